// The kind of a URL, as the results' protocol text describes it: its scheme,
// its media family (from the media table) and whether it is a stream.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "urlfind/MediaTable.h"
#include "urlfind/UrlText.h"

namespace {

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void AsciiLowerInPlace(std::string& s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
}

// An extension of at most 7 bytes as one number: its length, then its bytes.
constexpr size_t kMaxPackedExtension = 7;
constexpr uint64_t PackExtension(std::string_view e) {
  uint64_t v = e.size();
  for (size_t i = 0; i < e.size(); ++i) {
    v |= static_cast<uint64_t>(static_cast<uint8_t>(e[i])) << (8 * (i + 1));
  }
  return v;
}

constexpr auto kExtensions = MediaWordsWith<media_use::kExtension>();
constexpr auto kPackedExtensions = [] {
  std::array<uint64_t, kExtensions.size()> out{};
  for (size_t i = 0; i < kExtensions.size(); ++i) out[i] = PackExtension(kExtensions[i].text);
  return out;
}();
static_assert(
    [] {
      for (const MediaWord& w : kExtensions) {
        if (w.text.empty() || w.text.size() > kMaxPackedExtension) return false;
      }
      return true;
    }(),
    "every media extension has 1 to 7 bytes");

constexpr auto kStreamSchemes = MediaWordsWith<media_use::kStreamScheme>();

// Looked up as numbers, in table order: this runs for every URL found.
std::string_view MediaFamilyOf(std::string_view extension) {
  if (extension.empty() || extension.size() > kMaxPackedExtension) return {};
  const uint64_t key = PackExtension(extension);
  for (size_t i = 0; i < kPackedExtensions.size(); ++i) {
    if (kPackedExtensions[i] == key) return MediaFamilyName(kExtensions[i].family);
  }
  return {};
}

// The table's row of a stream scheme (lower case), or nullptr.
const MediaWord* StreamScheme(std::string_view scheme) {
  for (const MediaWord& w : kStreamSchemes) {
    if (w.text == scheme) return &w;
  }
  return nullptr;
}

// Schemes URLs are written with besides the stream schemes of the table.
constexpr std::array<std::string_view, 12> kWebSchemes = {"http",  "https", "ftp",   "ftps",
                                                          "file",  "icy",   "mmsh",  "mmst",
                                                          "rtmpe", "rtmps", "rtmpt", "rtmpts"};

}  // namespace

std::string MediaTypeOfExtension(const std::string& extension) {
  return std::string(MediaFamilyOf(extension));
}

namespace urlfind_detail {

void ClassifyUrlInto(std::string_view u, std::string_view note, bool simpleMode, std::string& out) {
  out.clear();
  // Both texts end in or hold a colon, which URLs seldom carry more than twice:
  // one walk over the colons finds the first "://" and any "mailto:".
  size_t k = std::string_view::npos;
  for (size_t c = u.find(':'); c != std::string_view::npos; c = u.find(':', c + 1)) {
    if (c >= 6 && u.substr(c - 6, 6) == "mailto") {
      out = "mailto";
      return;
    }
    if (k == std::string_view::npos && u.substr(c, 3) == "://") k = c;
  }
  // Reused from call to call: this runs for every URL found.
  thread_local std::string kind;
  kind.clear();
  if (k != std::string_view::npos && k >= 1) {
    kind.assign(u.substr(0, k));
    AsciiLowerInPlace(kind);
  }
  thread_local std::string scratch;
  const std::string_view ext = FileExtensionView(u, scratch);
  if (kind.size() == 1 && IsAsciiAlnum(kind[0])) kind = "Local";
  const std::string_view kv(kind);
  const MediaWord* stream = StreamScheme(kv);
  if (ext.empty() && stream != nullptr && (stream->uses & media_use::kSchemeFamily) != 0) {
    out.append(MediaFamilyName(stream->family)).append(" ").append(kv).append(" stream");
  } else if (ext.empty() && u.find("reflector:") != std::string_view::npos) {
    out = "Reflector stream";
  } else {
    const std::string_view suffix = stream != nullptr ? " stream" : " file";
    const std::string_view media = MediaFamilyOf(ext);
    if (!media.empty()) {
      out.append(media).append(" ").append(kv).append(suffix);
    } else if (!ext.empty()) {
      if (kv.substr(0, 4) == "www.") {
        out.append(ext).append(suffix);
      } else {
        out.append(kv).append(" ").append(ext).append(suffix);
      }
    } else {
      out.append(kv);
    }
  }
  if (!note.empty() && !simpleMode) out.append(" (").append(note).append(")");
}

}  // namespace urlfind_detail

bool urlfind_detail::BeginsWithWholeScheme(std::string_view url) {
  std::string head(url.substr(0, 12));
  AsciiLowerInPlace(head);
  if (head.starts_with("www.")) return true;
  const size_t k = head.find("://");
  if (k == std::string::npos || k == 0) return false;
  const std::string_view scheme = std::string_view(head).substr(0, k);
  return StreamScheme(scheme) != nullptr ||
         std::find(kWebSchemes.begin(), kWebSchemes.end(), scheme) != kWebSchemes.end();
}

std::string ClassifyUrl(const std::string& url, const std::string& note, bool simpleMode) {
  std::string out;
  urlfind_detail::ClassifyUrlInto(url, note, simpleMode, out);
  return out;
}
