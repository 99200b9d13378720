// Joining a relative link to the URL of its page, and the parts of a URL
// (root, host) that joining and the finder read.

#include <algorithm>
#include <string>
#include <string_view>

#include "urlfind/UrlText.h"

namespace {

// Ends a URL's host, or (but "/") its path.
bool IsPathStart(char c) { return c == '/' || c == '?' || c == '#'; }

size_t QueryStart(std::string_view s, size_t from = 0) {
  while (from < s.size() && s[from] != '?' && s[from] != '#') ++from;
  return from;
}

// Appends path to out with its "." and ".." segments resolved (RFC 3986,
// 5.2.4); out already holds the scheme and host, which ".." never climbs over.
void AppendWithoutDotSegments(std::string_view path, std::string& out) {
  // Most links have none: copied as they are.
  if (path.empty() || (path[0] != '.' && path.find("/.") == std::string_view::npos)) {
    out.append(path);
    return;
  }
  const size_t root = out.size();
  while (!path.empty()) {
    if (path.substr(0, 3) == "../") {
      path.remove_prefix(3);
    } else if (path.substr(0, 2) == "./" || path.substr(0, 3) == "/./") {
      path.remove_prefix(2);
    } else if (path == "/.") {
      path = "/";
    } else if (path.substr(0, 4) == "/../" || path == "/..") {
      path = path.size() == 3 ? std::string_view("/") : path.substr(3);
      const size_t slash = out.rfind('/');
      out.resize(slash == std::string::npos || slash < root ? root : slash);
    } else if (path == "." || path == "..") {
      path = {};
    } else {
      const size_t next = path.find('/', 1);
      const size_t n = next == std::string_view::npos ? path.size() : next;
      out.append(path.substr(0, n));
      path.remove_prefix(n);
    }
  }
}

}  // namespace

namespace urlfind_detail {

std::string_view UrlRoot(std::string_view base) {
  const size_t k = base.find("://");
  if (k == std::string_view::npos) return base;
  size_t end = k + 3;
  while (end < base.size() && !IsPathStart(base[end])) ++end;
  return base.substr(0, end);
}

void JoinRelativeUrlInto(std::string_view base, std::string_view ref, std::string& out) {
  JoinRelativeUrlInto(base, UrlRoot(base).size(), ref, out);
}

void JoinRelativeUrlInto(std::string_view base, size_t rootLength, std::string_view ref,
                         std::string& out) {
  // The reference's query and fragment are kept as they are.
  const size_t tailAt = QueryStart(ref);
  std::string_view path = ref.substr(0, tailAt);
  const std::string_view tail = ref.substr(tailAt);
  const std::string_view root = base.substr(0, rootLength);
  out.clear();
  if (path.substr(0, 2) == "//") {
    const size_t k = base.find("://");
    out.assign(k == std::string_view::npos ? std::string_view("http") : base.substr(0, k));
    out.append(":");
    const size_t slash = std::min(path.find('/', 2), path.size());
    out.append(path.substr(0, slash));
    path.remove_prefix(slash);
    AppendWithoutDotSegments(path, out);
  } else if (path.empty()) {
    // Only a query or fragment: the base itself, without its own query when
    // the reference brings one (RFC 3986, 5.2.2).
    size_t end = QueryStart(base, root.size());
    if (!tail.empty() && tail[0] == '#') end = std::min(base.find('#', root.size()), base.size());
    out.assign(base.substr(0, end));
  } else {
    out.assign(root);
    if (path[0] == '/') {
      AppendWithoutDotSegments(path, out);
    } else {
      // The base's folder: its path up to the last "/".
      std::string_view folder = base.substr(root.size());
      folder = folder.substr(0, QueryStart(folder));
      const size_t slash = folder.rfind('/');
      folder = slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash + 1);
      if (folder.empty()) folder = "/";
      if (path[0] != '.' && path.find("/.") == std::string_view::npos) {
        out.append(folder).append(path);
      } else {
        std::string merged;
        merged.reserve(folder.size() + path.size());
        merged.append(folder).append(path);
        AppendWithoutDotSegments(merged, out);
      }
    }
  }
  out.append(tail);
}

}  // namespace urlfind_detail

std::string JoinRelativeUrl(std::string_view base, std::string_view ref) {
  std::string out;
  urlfind_detail::JoinRelativeUrlInto(base, ref, out);
  return out;
}

std::string UrlHost(std::string_view url) {
  const size_t k = url.find("://");
  if (k == std::string_view::npos) return {};
  std::string_view host = urlfind_detail::UrlRoot(url).substr(k + 3);
  const size_t at = host.rfind('@');
  if (at != std::string_view::npos) host.remove_prefix(at + 1);
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    return std::string(
        host.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  return std::string(host.substr(0, host.find(':')));
}
