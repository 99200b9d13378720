// Shortening a URL for display, and finding its file extension (which the
// shortening keeps).

#include <array>
#include <string>
#include <string_view>

#include "urlfind/UrlText.h"

namespace {

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Characters that end the step back over trailing punctuation.
bool KeepsArgumentTail(unsigned char c) {
  return (c >= '0' && c <= ';') || c == '=' || (c >= '?' && c <= 'Z') || (c >= '\\' && c <= 'z');
}

std::string_view SimplifyView(std::string_view url, int level, std::string& scratch);

}  // namespace

namespace urlfind_detail {

std::string_view FileExtensionView(std::string_view url, std::string& scratch) {
  // Level 3 makes SimplifyView skip its own extension look-up, so the two functions never call
  // each other in a loop.
  const std::string_view s = SimplifyView(url, 3, scratch);
  const size_t dot = s.rfind('.');
  if (dot == std::string_view::npos || dot < 2) return {};
  size_t e = dot + 1;
  while (e < s.size() && IsAsciiAlnum(s[e])) ++e;
  // A dot in the host part names no extension.
  size_t slash = std::string_view::npos;
  // Walks back from just before the dot to index 2 at the lowest. Any slash found is therefore at
  // index 2 or more, which keeps slash - 2 in range.
  for (size_t i = dot; i-- > 2;) {
    if (s[i] == '/') {
      slash = i;
      break;
    }
  }
  if (slash != std::string_view::npos) {
    if (s[slash - 2] == ':' && s[slash - 1] == '/') return {};
  } else if (s.substr(0, 4) == "www.") {
    return {};
  }
  return s.substr(dot + 1, e - dot - 1);
}

}  // namespace urlfind_detail

namespace {

// Shortening only cuts the tail, except where the cloak-port parameter is
// taken out of the middle; only then is a new text built (in scratch).
std::string_view SimplifyView(std::string_view url, int level, std::string& scratch) {
  std::string_view s = url;
  std::string extScratch;
  const std::string_view ext =
      level >= 3 ? std::string_view() : urlfind_detail::FileExtensionView(s, extScratch);
  if (!ext.empty()) {
    const size_t dot = s.rfind('.');
    if (dot != std::string_view::npos) {
      const size_t slash = s.find('/', dot + 1);
      if (slash != std::string_view::npos) s = s.substr(0, slash);
    }
  } else {
    const size_t slash = s.rfind('/');
    if (slash != std::string_view::npos && slash > 0 &&
        s.find('.', slash + 1) == std::string_view::npos) {
      static constexpr std::array<std::string_view, 8> kStreamTails = {
          "/audio", "/video", "/stream", "/rtx", "/rtsp", "/rtmp", "/seq", "/rtptime"};
      const std::string_view tail = s.substr(slash);
      for (std::string_view t : kStreamTails) {
        if (tail.substr(0, t.size()) == t) {
          s = s.substr(0, slash);
          break;
        }
      }
    }
  }
  if (level >= 1) {
    const size_t c = s.find("?cloakport=", 1);
    if (c != std::string_view::npos) {
      const size_t sep = s.find_first_of("&?", c + 1);
      // With no separator after it, or only a trailing one, the parameter is cut off with all that
      // follows. Otherwise "a?cloakport=80&b=1" becomes "a?b=1".
      if (sep == std::string_view::npos || sep + 1 >= s.size()) {
        s = s.substr(0, c);
      } else {
        std::string joined;
        joined.reserve(s.size());
        joined.append(s.substr(0, c)).append("?").append(s.substr(sep + 1));
        // The returned view points into scratch, so the caller's scratch must outlive it.
        scratch = std::move(joined);
        s = scratch;
      }
    }
  }
  if (level >= 2 && !s.empty()) {
    const size_t q = s.find('?', 1);
    size_t i = q != std::string_view::npos ? q - 1 : s.size() - 1;
    while (i > 0 && !KeepsArgumentTail(static_cast<unsigned char>(s[i]))) --i;
    if (i + 1 < s.size()) s = s.substr(0, i + 1);
  }
  return s;
}

}  // namespace

std::string UrlFileExtension(const std::string& url) {
  std::string scratch;
  return std::string(urlfind_detail::FileExtensionView(url, scratch));
}

std::string SimplifyUrl(const std::string& url, int level) {
  std::string scratch;
  return std::string(SimplifyView(url, level, scratch));
}

void SimplifyUrlInto(std::string_view url, int level, std::string& out) {
  std::string scratch;
  out.assign(SimplifyView(url, level, scratch));
}
