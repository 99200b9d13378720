#pragma once
// The media words: the file extensions the finder names by their family, the
// schemes whose URLs it calls streams, and the words that make the result
// filters take a protocol text for media. The finder's classification
// (UrlKinds.cpp) and the filters (results/ResultList.cpp) both read this one
// table; a new playlist extension is one row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class MediaFamily : uint8_t {
  kNone,
  kReal,
  kWindows,
  kQuicktime,
  kMpeg,
  kAudio,
  kFlash,
  kVideo
};

// A family's name in the results' protocol text.
constexpr std::string_view MediaFamilyName(MediaFamily family) {
  constexpr std::array<std::string_view, 8> kNames = {
      "",          "RealMedia",  "WindowsMedia", "QuicktimeMedia",
      "MpegMedia", "AudioMedia", "FlashMedia",   "VideoMedia"};
  return kNames[static_cast<size_t>(family)];
}

// What a media word is, and to whom; one word may be several.
namespace media_use {
// A file extension (letter case significant): the finder names the URL by the family.
inline constexpr uint8_t kExtension = 1;
// A scheme: the finder calls its URLs streams.
inline constexpr uint8_t kStreamScheme = 2;
// A stream scheme whose URLs without an extension the finder names by the family.
inline constexpr uint8_t kSchemeFamily = 4;
// The filters take a protocol text holding the word for media.
inline constexpr uint8_t kProtocolWord = 8;
// The same with a dot before it (".mp3").
inline constexpr uint8_t kProtocolExtension = 16;
}  // namespace media_use

struct MediaWord {
  std::string_view text;
  MediaFamily family = MediaFamily::kNone;
  uint8_t uses = 0;  // media_use bits
};

// The finder tries extensions in this order, and names the first that fits.
inline constexpr auto kMediaWords = [] {
  using enum MediaFamily;
  using namespace media_use;
  return std::to_array<MediaWord>({
      {"ram", kReal, kExtension},
      {"ra", kReal, kExtension},
      {"rm", kReal, kExtension},
      {"sdp", kReal, kExtension},
      {"smi", kReal, kExtension | kStreamScheme | kSchemeFamily},
      {"smil", kReal, kExtension | kStreamScheme | kSchemeFamily},
      {"rtsp", kReal, kExtension | kStreamScheme | kProtocolWord},
      {"asf", kWindows, kExtension | kProtocolExtension},
      {"wma", kWindows, kExtension | kProtocolExtension},
      {"wmv", kWindows, kExtension},
      {"avi", kWindows, kExtension},
      {"asx", kWindows, kExtension | kProtocolExtension},
      {"mov", kQuicktime, kExtension | kProtocolExtension},
      {"qt", kQuicktime, kExtension},
      {"mp4", kQuicktime, kExtension},
      {"m4e", kQuicktime, kExtension},
      {"mpg", kMpeg, kExtension},
      {"mpeg", kMpeg, kExtension},
      {"divx", kMpeg, kExtension},
      {"wav", kAudio, kExtension},
      {"mp3", kAudio, kExtension | kProtocolExtension},
      {"mid", kAudio, kExtension},
      {"ogg", kAudio, kExtension},
      {"m3u", kAudio, kExtension},
      {"apr", kAudio, kExtension},
      {"pls", kAudio, kExtension | kProtocolExtension},
      {"aac", kAudio, kExtension},
      {"swf", kFlash, kExtension | kProtocolExtension},
      {"swa", kFlash, kExtension},
      {"flv", kFlash, kExtension | kProtocolExtension},
      {"rtmp", kFlash, kExtension | kStreamScheme | kProtocolWord},
      {"rtmpt", kFlash, kExtension},
      {"rtmpts", kFlash, kExtension},
      {"3gp", kVideo, kExtension},
      // Stream schemes that are no file extension.
      {"rtspt", kNone, kStreamScheme | kProtocolWord},
      {"e-rtsp", kNone, kStreamScheme},
      {"datartsp", kReal, kStreamScheme | kSchemeFamily},
      {"pnm", kReal, kStreamScheme | kSchemeFamily | kProtocolWord},
      {"mms", kWindows, kStreamScheme | kSchemeFamily | kProtocolWord},
      // Words only the filters look for, as protocol texts from elsewhere hold them.
      {"wmf", kNone, kProtocolExtension},
      {"quicktime", kNone, kProtocolWord},
      // The finder's own: every family name ends in "Media", a stream's text in "stream".
      {"Media", kNone, kProtocolWord},
      {"stream", kNone, kProtocolWord},
  });
}();

// The rows that have any of the uses in mask, in table order.
template <uint8_t kMask>
constexpr auto MediaWordsWith() {
  constexpr size_t kCount = [] {
    size_t n = 0;
    for (const MediaWord& w : kMediaWords) n += (w.uses & kMask) != 0 ? 1 : 0;
    return n;
  }();
  std::array<MediaWord, kCount> out{};
  size_t n = 0;
  for (const MediaWord& w : kMediaWords) {
    if ((w.uses & kMask) != 0) out[n++] = w;
  }
  return out;
}
