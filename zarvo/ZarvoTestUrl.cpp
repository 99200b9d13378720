// libZarvoTestUrl.so: tells whether a Quavio can play a URL.
//
// The test fetches the URL the way the device would (http or https; "icy"
// is http answered with an "ICY 200 OK" status line), reads only the first bytes, and
// decides from the content type and those bytes. A playlist (.pls, .m3u) is
// followed one level. Time and size are bounded: a live stream never ends,
// and the URL comes from captured traffic.
//
// The device plays MP3 (MPEG-1/2 layer III) and standard WMA; every other
// codec gets its "unsupported" code.

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/ZarvoApi.h"

namespace {

// Each value is a result TestUrl returns and also the index of its text in kTexts, so the two must
// keep the same order and the same count.
enum Code : int {
  kSupported = 0,
  kFailure = 1,
  kFailedToFetchUrls = 2,
  kFailedToConnect = 3,
  kFailedToRead = 4,
  kWmaLossless = 5,
  kWmaProfessional = 6,
  kWmaVoice = 7,
  kAac = 8,
  kAacPlus = 9,
  kOtherCodec = 10,
  kUnsupportedMp3 = 11,
  kOgg = 12,
  kReal = 13,
  kNotStreaming = 14,
  kNoHttpStreaming = 15,
};

// Indexed by Code in TestUrlGetErrorString. The size 16 has to grow with each added code, and an
// entry left without a text would be returned as a null pointer.
constexpr std::array<const char*, 16> kTexts = {
    "Supported",
    "Failure",
    "Failed to Fetch Urls",
    "Failed to Connect to Server.",
    "Failed to Read Data from Server",
    "Unsupported Codec Wma Lossless",
    "Unsupported Codec Wma Professional",
    "Unsupported Codec Wma Voice",
    "Unsupported Codec AAC",
    "Unsupported Codec AAC Plus",
    "Unsupported Codec Other",
    "Unsupported MP3 File",
    "Unsupported Codec Ogg",
    "Unsupported Codec Real",
    "Not a Streaming URL",
    "Server can't stream http",
};

// Fallbacks used at start-up and whenever TestUrlSetTimeouts gets a value of zero or less.
constexpr long kDefaultConnectMs = 5000;
constexpr long kDefaultTotalMs = 15000;
// Atomic, so a TestUrlSetTimeouts call running beside a test does not race with it. Every fetch
// reads the connect bound afresh, while the total is read once per TestUrl call.
std::atomic<long> g_connectMs{kDefaultConnectMs};
std::atomic<long> g_totalMs{kDefaultTotalMs};

// Checked after trimming; longer input gives kFailure before any fetch.
constexpr std::size_t kMaxUrlLength = 4096;
constexpr std::size_t kSniffBytes = 8 * 1024;   // enough to see a media stream's format
constexpr std::size_t kMaxBytes = 64 * 1024;    // cap for playlists and text
constexpr std::size_t kMaxPlaylistEntries = 3;  // entries tried from one playlist
// Passed as libcurl's redirect limit. Going past it ends the fetch with an error that maps to
// kFailure.
constexpr long kMaxRedirects = 5;

using Clock = std::chrono::steady_clock;

// Works on ASCII only and does not depend on the locale: every byte outside A–Z, including the
// bytes of UTF-8 sequences, passes unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ToLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

// Compares ASCII letters without regard to case; an empty prefix always matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

// Case-sensitive, so callers lower-case the text first, as PlaylistOf does.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string_view Trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Body text after a UTF-8 byte-order mark and leading white space.
std::string_view TextStart(std::string_view body) {
  // Only the first 512 bytes after the mark are examined, so format markers must begin within
  // them. A body whose first 512 bytes are all white space yields an empty view.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  return Trim(body.substr(0, std::min<std::size_t>(body.size(), 512)));
}

// ---- format recognition ------------------------------------------------

std::uint8_t Byte(std::string_view data, std::size_t i) {
  // No bounds check: callers must already know that i lies inside data.
  return static_cast<std::uint8_t>(data[i]);
}

// Fields hold the raw header bit values, not decoded numbers. ParseMpegHeader never returns
// version 1 or layer 0, which are reserved values.
struct MpegFrame {
  int version = 0;  // 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5
  int layer = 0;    // 1 = layer III, 2 = layer II, 3 = layer I (header bits)
  int sampleRateIndex = 0;
  std::size_t length = 0;  // 0 for the free format
};

// Checks the 11 sync bits (0xFF, then the top three bits of the next byte). It rejects version 1,
// layer 0, bitrate index 15, sample-rate index 3 and emphasis value 2. An empty result means there
// is no header at i, which includes the case where fewer than four bytes remain.
std::optional<MpegFrame> ParseMpegHeader(std::string_view data, std::size_t i) {
  if (i + 4 > data.size()) return std::nullopt;
  const std::uint8_t b0 = Byte(data, i), b1 = Byte(data, i + 1), b2 = Byte(data, i + 2),
                     b3 = Byte(data, i + 3);
  if (b0 != 0xFF || (b1 & 0xE0) != 0xE0) return std::nullopt;
  MpegFrame f;
  f.version = (b1 >> 3) & 3;
  f.layer = (b1 >> 1) & 3;
  const int bitrateIndex = b2 >> 4;
  f.sampleRateIndex = (b2 >> 2) & 3;
  const int padding = (b2 >> 1) & 1;
  if (f.version == 1 || f.layer == 0 || bitrateIndex == 15 || f.sampleRateIndex == 3 ||
      (b3 & 3) == 2)
    return std::nullopt;
  static constexpr int kRates[3][3] = {
      {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  static constexpr int kV1[3][16] = {
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},       // III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},      // II
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}};  // I
  static constexpr int kV2[2][16] = {
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},        // II, III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}};  // I
  const int rateRow = f.version == 3 ? 0 : (f.version == 2 ? 1 : 2);
  const long rate = kRates[rateRow][f.sampleRateIndex];
  const int layerRow = f.layer == 1 ? 0 : (f.layer == 2 ? 1 : 2);
  const long kbps =
      f.version == 3 ? kV1[layerRow][bitrateIndex] : kV2[f.layer == 3 ? 1 : 0][bitrateIndex];
  // Bitrate index 0 gives 0 in every table, so the frame comes back with length 0 and
  // FindMpegFrames skips it.
  if (kbps == 0) return f;  // free format: no length to check
  const long bps = kbps * 1000;
  long length = 0;
  if (f.layer == 3)
    length = (12 * bps / rate + padding) * 4;
  else if (f.layer == 1 && f.version != 3)
    length = 72 * bps / rate + padding;
  else
    length = 144 * bps / rate + padding;
  f.length = static_cast<std::size_t>(length);
  return f;
}

// The first MPEG audio frame that is followed by a matching one.
std::optional<MpegFrame> FindMpegFrames(std::string_view data) {
  // Tries every offset, because audio may start after other bytes. A confirming pair is required,
  // so a stray 0xFF is not taken for audio. A frame whose successor lies beyond the bytes read
  // stays unconfirmed, because ParseMpegHeader then has fewer than four bytes to look at.
  for (std::size_t i = 0; i + 4 <= data.size(); ++i) {
    const auto frame = ParseMpegHeader(data, i);
    if (!frame || frame->length == 0) continue;
    const auto next = ParseMpegHeader(data, i + frame->length);
    if (next && next->version == frame->version && next->layer == frame->layer &&
        next->sampleRateIndex == frame->sampleRateIndex)
      return frame;
  }
  return std::nullopt;
}

// The lambda returns the 13-bit frame length from bytes 3–5, or 0 when there is no header. The
// mask requires the 12 sync bits with both layer bits zero and ignores the version and protection
// bits. ParseMpegHeader rejects that same zero layer, so the two scans never accept the same
// header.
bool FindAdtsFrames(std::string_view data) {
  const auto header = [&](std::size_t i) -> std::size_t {
    if (i + 7 > data.size()) return 0;
    if (Byte(data, i) != 0xFF || (Byte(data, i + 1) & 0xF6) != 0xF0) return 0;
    return (static_cast<std::size_t>(Byte(data, i + 3) & 3) << 11) |
           (static_cast<std::size_t>(Byte(data, i + 4)) << 3) | (Byte(data, i + 5) >> 5);
  };
  for (std::size_t i = 0; i + 7 <= data.size(); ++i) {
    const std::size_t length = header(i);
    // A length under 7 is shorter than the header itself and counts as no header; this also stops
    // i + length from pointing back at i.
    if (length >= 7 && header(i + length) >= 7) return true;
  }
  return false;
}

// Size of an ID3v2 tag at the start, 0 when there is none.
std::size_t Id3Size(std::string_view data) {
  // The size is a syncsafe integer in bytes 6–9, seven bits per byte, and a byte with its top bit
  // set gives 0. Example: 00 00 02 01 gives 2 × 128 + 1 = 257, so the tag spans 267 bytes, or 277
  // when byte 5 carries the footer flag.
  if (data.size() < 10 || data.substr(0, 3) != "ID3") return 0;
  std::size_t size = 0;
  for (std::size_t i = 6; i < 10; ++i) {
    if (Byte(data, i) & 0x80) return 0;
    size = (size << 7) | Byte(data, i);
  }
  const bool footer = (Byte(data, 5) & 0x10) != 0;
  return 10 + size + (footer ? 10 : 0);
}

// The explicit length 16 is needed for both GUIDs because their bytes include zeros, where a view
// built from the literal alone would end.
constexpr std::string_view kAsfHeaderGuid{
    "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16};
constexpr std::string_view kAsfAudioMediaGuid{
    "\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B", 16};

// Reads the 16-bit little-endian format tag that follows the first audio-media GUID found anywhere
// in the bytes read. A missing GUID, a tag beyond the data or an unlisted tag gives kOtherCodec.
int ClassifyAsf(std::string_view data) {
  // The audio stream's WAVEFORMATEX follows the stream-type GUID of its
  // Stream Properties object at a fixed distance.
  constexpr std::size_t kFormatTagOffset = 54;
  const std::size_t at = data.find(kAsfAudioMediaGuid);
  if (at == std::string_view::npos || at + kFormatTagOffset + 2 > data.size()) return kOtherCodec;
  const unsigned tag = Byte(data, at + kFormatTagOffset) |
                       (static_cast<unsigned>(Byte(data, at + kFormatTagOffset + 1)) << 8);
  switch (tag) {
    case 0x0160:  // WMA 1
    case 0x0161:  // WMA 2
    case 0x0055:  // MP3 in ASF
      return kSupported;
    case 0x0162: return kWmaProfessional;
    case 0x0163: return kWmaLossless;
    case 0x000A: return kWmaVoice;
    default: return kOtherCodec;
  }
}

enum class PlaylistKind { None, Pls, M3u };

// Built by Fetch only for a 2xx answer that delivered bytes. body holds only what OnData kept, not
// the whole resource.
struct Response {
  std::string contentType;  // lower case, without parameters
  std::string body;
  std::string url;  // after redirects
};

// A body that says it is a playlist is one, whatever type the server gave it.
PlaylistKind PlaylistOfBody(const Response& r) {
  const std::string_view text = TextStart(r.body);
  if (StartsWithNoCase(text, "[playlist]")) return PlaylistKind::Pls;
  if (StartsWithNoCase(text, "#EXTM3U")) return PlaylistKind::M3u;
  return PlaylistKind::None;
}

// Checks run in this order: body markers, then the content type, then the extension of the final
// URL with query and fragment cut off. Example: "…/List.M3U8?id=1" is lower-cased and cut at '?',
// ends in ".m3u8", and gives M3u.
PlaylistKind PlaylistOf(const Response& r) {
  if (const PlaylistKind body = PlaylistOfBody(r); body != PlaylistKind::None) return body;
  const std::string& type = r.contentType;
  if (type == "audio/x-scpls" || type == "audio/scpls" || type == "application/pls+xml")
    return PlaylistKind::Pls;
  if (type == "audio/x-mpegurl" || type == "audio/mpegurl" || type == "application/x-mpegurl" ||
      type == "application/vnd.apple.mpegurl")
    return PlaylistKind::M3u;
  std::string path = ToLower(r.url);
  path = path.substr(0, path.find_first_of("?#"));
  if (EndsWith(path, ".pls")) return PlaylistKind::Pls;
  if (EndsWith(path, ".m3u") || EndsWith(path, ".m3u8")) return PlaylistKind::M3u;
  return PlaylistKind::None;
}

bool IsHtml(const Response& r) {
  const std::string_view text = TextStart(r.body);
  return r.contentType == "text/html" || r.contentType == "application/xhtml+xml" ||
         StartsWithNoCase(text, "<!doctype html") || StartsWithNoCase(text, "<html");
}

// The code the first bytes give, when they show a known media format.
std::optional<int> ClassifyBytes(const Response& r) {
  std::string_view data = r.body;
  const std::string& type = r.contentType;
  if (data.substr(0, 4) == "OggS") return kOgg;
  if (data.substr(0, 4) == ".RMF" || data.substr(0, 4) == ".ra\xFD") return kReal;
  if (data.substr(0, 16) == kAsfHeaderGuid) return ClassifyAsf(data);
  if (data.substr(0, 4) == "fLaC") return kOtherCodec;
  const std::size_t id3 = Id3Size(data);
  if (id3 > 0) {
    // A long tag (cover art) may hide the first frame beyond what was read.
    if (id3 >= data.size()) return kSupported;
    // The frame scan starts after the tag, so bytes inside the tag cannot form a false frame pair.
    data.remove_prefix(id3);
  }
  if (const auto frame = FindMpegFrames(data)) {
    // Layer III of MPEG-1 and MPEG-2 is what the device decodes.
    if (frame->layer == 1 && frame->version != 0) return kSupported;
    return kUnsupportedMp3;
  }
  // ADTS headers alone cannot separate AAC from AAC+, so only an audio/aacp type from the server
  // marks the latter.
  if (FindAdtsFrames(data)) return type == "audio/aacp" ? kAacPlus : kAac;
  return std::nullopt;
}

// The code the content type gives when the bytes showed nothing known.
int ClassifyType(const std::string& type) {
  if (type == "audio/mpeg" || type == "audio/mp3" || type == "audio/x-mpeg" ||
      type == "audio/mpeg3")
    return kUnsupportedMp3;
  if (type == "audio/aacp") return kAacPlus;
  if (type == "audio/aac" || type == "audio/x-aac" || type == "audio/mp4" || type == "audio/x-m4a")
    return kAac;
  if (type == "audio/ogg" || type == "application/ogg" || type == "audio/vorbis" ||
      type == "audio/opus")
    return kOgg;
  if (type == "audio/x-pn-realaudio" || type == "audio/vnd.rn-realaudio" ||
      type == "application/vnd.rn-realmedia" || type == "audio/x-realaudio")
    return kReal;
  if (type == "audio/x-ms-wma" || type == "video/x-ms-asf" || type == "application/vnd.ms-asf")
    return kOtherCodec;
  if (StartsWithNoCase(type, "audio/") || StartsWithNoCase(type, "video/")) return kOtherCodec;
  return kNotStreaming;
}

// Entry URLs of a playlist, in order.
std::vector<std::string> PlaylistEntries(PlaylistKind kind, std::string_view body) {
  std::vector<std::string> entries;
  std::size_t pos = 0;
  while (pos < body.size() && entries.size() < kMaxPlaylistEntries) {
    std::size_t end = body.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = Trim(body.substr(pos, end - pos));
    // After the last line, pos becomes body.size() + 1, which ends the loop.
    pos = end + 1;
    if (line.substr(0, 3) == "\xEF\xBB\xBF") line = Trim(line.substr(3));
    if (line.empty()) continue;
    if (kind == PlaylistKind::Pls) {
      // FileN=url
      if (!StartsWithNoCase(line, "file")) continue;
      std::size_t i = 4;
      while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
      if (i == 4 || i >= line.size() || line[i] != '=') continue;
      line = Trim(line.substr(i + 1));
    } else if (line.front() == '#') {
      continue;
    }
    if (!line.empty()) entries.emplace_back(line);
  }
  return entries;
}

// ---- fetching ------------------------------------------------------------

std::once_flag g_curlInit;

// Shared by Fetch and both libcurl callbacks through the user pointer, so it must stay alive until
// curl_easy_perform returns.
struct Transfer {
  CURL* curl = nullptr;
  std::string body;
  bool stoppedEarly = false;
  bool connected = false;
};

// libcurl calls this after a connection is made and before the request is sent. The flag lets
// Fetch tell a connect timeout from a read timeout.
int OnConnected(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

// Runs while data arrives, after the headers, so the content type is already known; a missing type
// counts as empty. A body starting with '#' or "http" also counts as text, so M3U files and bare
// URL lists get the larger limit.
bool Textual(const Transfer& t) {
  char* type = nullptr;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_TYPE, &type);
  const std::string lower = ToLower(type != nullptr ? type : "");
  if (StartsWithNoCase(lower, "text/") || lower.find("mpegurl") != std::string::npos ||
      lower.find("scpls") != std::string::npos || lower.find("pls+xml") != std::string::npos)
    return true;
  const std::string_view text = TextStart(t.body);
  return StartsWithNoCase(text, "[playlist]") || StartsWithNoCase(text, "#") ||
         StartsWithNoCase(text, "http");
}

// Example: a 20000-byte ID3 tag raises the limit to 28192. A 100000-byte tag stops at 65536, still
// inside the tag, which ClassifyBytes then accepts as supported.
std::size_t Limit(const Transfer& t) {
  if (t.body.size() < kSniffBytes) return kSniffBytes;
  if (Textual(t)) return kMaxBytes;
  const std::size_t id3 = Id3Size(t.body);
  if (id3 > 0) return std::min(kMaxBytes, id3 + kSniffBytes);
  return kSniffBytes;
}

// Keeps at most the room left under the current limit, then asks for the limit again, because the
// grown body may now show text or an ID3 tag that raises it. Returning 0 makes libcurl abort with
// CURLE_WRITE_ERROR, which Fetch counts as success through stoppedEarly.
std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::size_t limit = std::max(Limit(t), kSniffBytes);
  const std::size_t room = t.body.size() < limit ? limit - t.body.size() : 0;
  t.body.append(data, std::min(n, room));
  if (t.body.size() >= kSniffBytes && t.body.size() >= Limit(t)) {
    t.stoppedEarly = true;
    return 0;  // enough seen: end the transfer
  }
  return n;
}

struct FetchOutcome {
  std::optional<Response> response;  // set when bytes were read
  int error = kFailure;              // the code when they were not
};

// Each fetch gets only what remains of the shared deadline, and a spent budget gives kFailedToRead
// without contacting the server. If curl_easy_init fails, the default kFailure is returned.
FetchOutcome Fetch(const std::string& url, Clock::time_point deadline) {
  FetchOutcome out;
  const long remaining = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
  if (remaining <= 0) {
    out.error = kFailedToRead;
    return out;
  }
  // call_once makes concurrent first calls initialise libcurl exactly once.
  std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Transfer t;
  t.curl = curl_easy_init();
  if (t.curl == nullptr) return out;
  // Makes libcurl accept an "ICY 200 OK" status line as if it were HTTP 200.
  curl_slist* aliases = curl_slist_append(nullptr, "ICY 200 OK");
  CURL* c = t.curl;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Makes libcurl avoid signals, which its timeouts require in a multithreaded process.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // The connect bound never exceeds the remaining budget. The total timeout ends any transfer the
  // write limit has not already stopped, such as a stream too slow to deliver the sniff bytes.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min(remaining, g_connectMs.load()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, remaining);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "ZarvoTestUrl/1.0");
  curl_easy_setopt(c, CURLOPT_HTTP200ALIASES, aliases);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &OnConnected);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, &t);
  const CURLcode rc = curl_easy_perform(c);

  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  char* type = nullptr;
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
  char* effective = nullptr;
  curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);

  // Bytes count when the transfer ended normally, was stopped by OnData, or hit a timeout,
  // truncation or receive error after data had arrived.
  const bool gotBytes =
      !t.body.empty() &&
      (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.stoppedEarly) ||
       rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR);
  // An error status wins even when a body was read. Other non-2xx statuses, including 0 when
  // nothing answered, fall through to the libcurl result.
  if (status >= 400) {
    out.error = kFailedToRead;
  } else if (gotBytes && status >= 200 && status < 300) {
    Response r;
    std::string_view ct = type != nullptr ? type : "";
    // Parameters after ';' are dropped, so "Audio/MPEG; charset=x" becomes "audio/mpeg".
    ct = Trim(ct.substr(0, ct.find(';')));
    r.contentType = ToLower(ct);
    r.body = std::move(t.body);
    // ResolveEntry and PlaylistOf's extension check both use this final URL.
    r.url = effective != nullptr ? effective : url;
    out.response = std::move(r);
  } else {
    switch (rc) {
      case CURLE_OK:
      case CURLE_OPERATION_TIMEDOUT:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING:
      case CURLE_PARTIAL_FILE:
      case CURLE_WRITE_ERROR:
        // A timeout before any connection existed counts as a connect failure. Every other listed
        // result means a server was reached but gave no usable bytes.
        out.error =
            (rc == CURLE_OPERATION_TIMEDOUT && !t.connected) ? kFailedToConnect : kFailedToRead;
        break;
      case CURLE_COULDNT_CONNECT:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION: out.error = kFailedToConnect; break;
      case CURLE_UNSUPPORTED_PROTOCOL:  // an answer that is not http, or a redirect away from it
      case CURLE_WEIRD_SERVER_REPLY: out.error = kNoHttpStreaming; break;
      default: out.error = kFailure; break;
    }
  }
  // type and effective point into the handle, so they are copied before it is freed. The alias
  // list is freed only after the handle that refers to it.
  curl_easy_cleanup(c);
  curl_slist_free_all(aliases);
  return out;
}

// An absolute URL for a playlist entry, resolved against the playlist's URL.
std::string ResolveEntry(const std::string& base, const std::string& entry) {
  CURLU* u = curl_url();
  if (u == nullptr) return {};
  std::string resolved;
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, entry.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* text = nullptr;
    if (curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr) {
      resolved = text;
      curl_free(text);
    }
  }
  curl_url_cleanup(u);
  return resolved;
}

// http/https URL to fetch, or the code for a URL that is not fetched.
struct Target {
  std::string url;
  int code = kSupported;
};

Target Normalise(std::string_view raw) {
  Target t;
  const std::string_view url = Trim(raw);
  if (url.empty() || url.size() > kMaxUrlLength) {
    t.code = kFailure;
    return t;
  }
  for (char c : url) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      t.code = kFailure;
      return t;
    }
  }
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) {
    t.url = "http://" + std::string(url);  // a bare host name and path
    return t;
  }
  const std::string scheme = ToLower(url.substr(0, sep));
  if (scheme == "http" || scheme == "https") {
    t.url = std::string(url);
  } else if (scheme == "icy") {
    t.url = "http" + std::string(url.substr(sep));
  } else if (scheme == "mms" || scheme == "mmsh" || scheme == "mmst" || scheme == "mmsu" ||
             scheme == "rtsp" || scheme == "rtspu" || scheme == "rtsps" || scheme == "rtmp" ||
             scheme == "rtmpt" || scheme == "rtmps" || scheme == "rtmpe" || scheme == "pnm") {
    t.code = kNoHttpStreaming;  // a streaming server of another protocol
  } else {
    t.code = kNotStreaming;
  }
  return t;
}

// Known media bytes win over everything else. An HTML page without playlist markers is not
// streaming, even if its URL ends in .pls. depth is 0 for the caller's URL and 1 for playlist
// entries.
int TestTarget(std::string_view raw, int depth, Clock::time_point deadline) {
  const Target target = Normalise(raw);
  if (target.url.empty()) return target.code;
  FetchOutcome fetched = Fetch(target.url, deadline);
  if (!fetched.response) return fetched.error;
  const Response& r = *fetched.response;
  if (const auto code = ClassifyBytes(r)) return *code;
  // Many servers hand out playlists as text/html.
  if (PlaylistOfBody(r) == PlaylistKind::None && IsHtml(r)) return kNotStreaming;
  const PlaylistKind playlist = PlaylistOf(r);
  if (playlist == PlaylistKind::None) return ClassifyType(r.contentType);
  if (depth > 0) return kFailedToFetchUrls;  // one playlist level only
  std::optional<int> first;
  // All entries share one deadline, and the first supported entry ends the search. Otherwise the
  // code of the first entry tried is returned: entries giving kAac and then kOgg return kAac. An
  // empty playlist, or one reached after the deadline, gives kFailedToFetchUrls.
  for (const std::string& entry : PlaylistEntries(playlist, r.body)) {
    if (Clock::now() >= deadline) break;
    const std::string url = ResolveEntry(r.url, entry);
    const int code = url.empty() ? kFailure : TestTarget(url, depth + 1, deadline);
    if (code == kSupported) return code;
    if (!first) first = code;
  }
  return first.value_or(kFailedToFetchUrls);
}

}  // namespace

extern "C" {

// The deadline is fixed here once and shared by every fetch in this test, playlist entries
// included. Any exception, such as a failed allocation, becomes kFailure.
__attribute__((visibility("default"))) ZarvoTestUrlResult TestUrl(const char* url) {
  if (url == nullptr) return kFailure;
  const long total = g_totalMs.load();
  const auto deadline = Clock::now() + std::chrono::milliseconds(total);
  try {
    return TestTarget(url, 0, deadline);
  } catch (...) {
    return kFailure;  // nothing may leave a C interface
  }
}

// The texts are string literals with static lifetime, so callers must not free them.
__attribute__((visibility("default"))) const char* TestUrlGetErrorString(ZarvoTestUrlResult code) {
  if (code < 0 || code >= static_cast<int>(kTexts.size())) return "Unknown";
  return kTexts[static_cast<std::size_t>(code)];
}

// A test already running keeps its deadline, but its later fetches read the new connect bound.
__attribute__((visibility("default"))) void TestUrlSetTimeouts(long connect_ms, long total_ms) {
  g_connectMs = connect_ms > 0 ? connect_ms : kDefaultConnectMs;
  g_totalMs = total_ms > 0 ? total_ms : kDefaultTotalMs;
}

}  // extern "C"
