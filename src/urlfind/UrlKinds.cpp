// The kind of a URL, as the results' protocol text describes it: its scheme,
// its media family and whether it is a stream.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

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

struct MediaRow {
  std::string_view family;
  std::array<std::string_view, 8> extensions;
};
constexpr std::array<MediaRow, 7> kMediaRows = {{
    {"RealMedia", {"ram", "ra", "rm", "sdp", "smi", "smil", "rtsp"}},
    {"WindowsMedia", {"asf", "wma", "wmv", "avi", "asx"}},
    {"QuicktimeMedia", {"mov", "qt", "mp4", "m4e"}},
    {"MpegMedia", {"mpg", "mpeg", "divx"}},
    {"AudioMedia", {"wav", "mp3", "mid", "ogg", "m3u", "apr", "pls", "aac"}},
    {"FlashMedia", {"swf", "swa", "flv", "rtmp", "rtmpt", "rtmpts"}},
    {"VideoMedia", {"3gp"}},
}};

// An extension of at most 6 bytes as one number: its length, then its bytes.
constexpr uint64_t PackExtension(std::string_view e) {
  uint64_t v = e.size();
  for (size_t i = 0; i < e.size(); ++i) {
    v |= static_cast<uint64_t>(static_cast<uint8_t>(e[i])) << (8 * (i + 1));
  }
  return v;
}

// Every extension of the table packed, in table order (0: unused entry).
struct PackedExtension {
  uint64_t key = 0;
  size_t row = 0;
};
constexpr auto kPackedExtensions = [] {
  std::array<PackedExtension, 7 * 8> out{};
  size_t n = 0;
  for (size_t r = 0; r < kMediaRows.size(); ++r) {
    for (size_t i = 0; i < kMediaRows[r].extensions.size(); ++i) {
      const std::string_view& e = kMediaRows[r].extensions[i];
      if (!e.empty()) out[n++] = {PackExtension(e), r};
    }
  }
  return out;
}();

// Looked up as numbers: this runs for every URL found.
std::string_view MediaFamily(std::string_view extension) {
  if (extension.empty() || extension.size() > 6) return {};
  const uint64_t key = PackExtension(extension);
  for (const PackedExtension& p : kPackedExtensions) {
    if (p.key == key) return kMediaRows[p.row].family;
  }
  return {};
}

}  // namespace

std::string MediaTypeOfExtension(const std::string& extension) {
  return std::string(MediaFamily(extension));
}

namespace urlfind_detail {

void ClassifyUrlInto(std::string_view u, std::string_view note, bool simpleMode,
                     std::string& out) {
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
  if (ext.empty() && (kv == "pnm" || kv == "smil" || kv == "smi" || kv == "datartsp")) {
    out.append("RealMedia ").append(kv).append(" stream");
  } else if (ext.empty() && kv == "mms") {
    out.append("WindowsMedia ").append(kv).append(" stream");
  } else if (ext.empty() && u.find("reflector:") != std::string_view::npos) {
    out = "Reflector stream";
  } else {
    static constexpr std::array<std::string_view, 9> kStreamKinds = {
        "rtsp", "rtspt", "e-rtsp", "rtmp", "datartsp", "pnm", "smil", "smi", "mms"};
    const bool stream = std::find(kStreamKinds.begin(), kStreamKinds.end(), kv) != kStreamKinds.end();
    const std::string_view suffix = stream ? " stream" : " file";
    const std::string_view media = MediaFamily(ext);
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

std::string ClassifyUrl(const std::string& url, const std::string& note, bool simpleMode) {
  std::string out;
  urlfind_detail::ClassifyUrlInto(url, note, simpleMode, out);
  return out;
}
