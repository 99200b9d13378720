// ScanBuffer over any bytes with a recording host: every reported range lies
// inside the buffer (or the excerpt cut from it), every URL obeys the length
// and byte rules, and without a base URL the hits are exactly those of the
// plain search that looks for every pattern again on every pass.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "urlfind/PlainScan.h"
#include "urlfind/RecordingHost.h"
#include "urlfind/UrlVuxFileFinder.h"

using fuzzcheck::Check;
using fuzzcheck::UrlByte;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Byte 0: options; byte 1: length of the keyword list that follows.
  const uint8_t flags = data[0];
  const size_t keywordLength = std::min<size_t>(data[1] % 24, size - 2);
  const std::string keywords(reinterpret_cast<const char*>(data + 2), keywordLength);
  const std::vector<uint8_t> buffer(data + 2 + keywordLength, data + size);
  const int64_t n = static_cast<int64_t>(buffer.size());
  const bool isFile = flags & 1;
  const bool adjust = flags & 2;
  const std::string peer = (flags & 4) ? "10.0.0.7" : "";
  const bool afterGap = flags & 64;

  RecordingHost host;
  host.simple = flags & 8;
  UrlVuxFileFinder finder(host);
  finder.Reset();
  finder.SetSearchKeywords(keywords);
  finder.SetSubsequentPackets((flags & 16) ? 2 : 0);
  const ScanResult scan = finder.ScanBuffer({.buffer = buffer.data(),
                                             .length = n,
                                             .label = "PacketFile1.dat",
                                             .doneBefore = 0,
                                             .total = n,
                                             .quiet = (flags & 32) != 0,
                                             .timestamp = TDateTime(45000),
                                             .isFile = isFile,
                                             .adjustOffsets = adjust,
                                             .peer = peer,
                                             .afterGap = afterGap});
  const int32_t count = scan.count;
  const int64_t first = scan.firstHitStart;
  const int64_t last = scan.lastHitEnd;
  Check(count == static_cast<int32_t>(host.hits.size()), "count of reports");
  // An empty buffer is left at once, base URL untouched.
  Check(n == 0 || finder.BaseUrl == plain::BaseUrl(buffer.data(), n, 0, peer, ""),
        "same base URL as plain");
  Check(first >= 0 && first <= n, "first hit inside");
  Check(last >= 0 && last <= std::max<int64_t>(n, 1), "last hit inside");
  const int64_t excerpt = adjust ? host.ExcerptStartOffset(first) : 0;
  for (const RecordedHit& h : host.hits) {
    Check(h.start >= 0 && h.start <= h.end && h.end <= n - excerpt, "range inside the buffer");
    if (!h.isUrl) continue;
    Check(h.url.size() >= 7, "at least 7 characters");
    // Joined to the base, or a request to the host its own Host line names
    // ("http://", under 250 characters, "/").
    Check(h.url.size() <= 599 + std::max<size_t>(finder.BaseUrl.size(), 257), "length rule");
    for (char c : h.url) Check(UrlByte(static_cast<unsigned char>(c)), "URL byte rule");
    const std::string written(buffer.begin() + excerpt + h.start, buffer.begin() + excerpt + h.end);
    const auto holds = [&](const std::string& bytes) {
      const bool same = h.url == bytes;
      const bool joined = h.url.size() >= bytes.size() &&
                          h.url.compare(h.url.size() - bytes.size(), bytes.size(), bytes) == 0;
      const bool joinedPath =
          !bytes.empty() && bytes[0] == '/' && h.url.size() + 1 >= bytes.size() &&
          h.url.compare(h.url.size() + 1 - bytes.size(), bytes.size() - 1, bytes.substr(1)) == 0;
      // A joined link loses its "." and ".." segments.
      const std::string path = bytes.substr(0, bytes.find_first_of("?#"));
      const bool dotted =
          path.find("./") != std::string::npos || (!path.empty() && path.back() == '.');
      return same || joined || joinedPath || dotted;
    };
    // The range holds the URL as written: a link's "&amp;" is listed as "&".
    Check(holds(written) || holds(plain::AmpersandsRead(written)), "reported range holds the URL");
  }

  // Without a base URL nothing is joined: compare with the plain search.
  if (finder.BaseUrl.empty() && !(flags & 16)) {
    std::vector<std::string> patterns;
    for (int32_t j = 0; j < finder.PatternCount; ++j) {
      std::string p = finder.PatternText(j);
      for (char& c : p) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      }
      patterns.push_back(p);
    }
    const plain::Result want = plain::Scan(patterns, 5, buffer.data(), n, isFile, afterGap);
    std::vector<plain::Hit> reported;
    for (const plain::Hit& h : want.hits) {
      if (!h.isUrl || (h.url.size() >= 7 && h.url != host.adapterTestUrl &&
                       h.url.find(kDefaultMakerWebHost) == std::string::npos)) {
        reported.push_back(h);
      }
    }
    bool makerSeen = false;
    for (const plain::Hit& h : want.hits) {
      if (h.url.find(kDefaultMakerWebHost) != std::string::npos) makerSeen = true;
    }
    if (n > 0 && !makerSeen) {
      Check(first == want.firstHitStart && last == want.lastHitEnd, "same hit window as plain");
      Check(reported.size() == host.hits.size(), "same number of hits as plain");
      for (size_t i = 0; i < reported.size(); ++i) {
        const RecordedHit& h = host.hits[i];
        Check(h.isUrl == reported[i].isUrl, "same kind as plain");
        Check(h.start + excerpt == reported[i].start && h.end + excerpt == reported[i].end,
              "same range as plain");
        if (h.isUrl) Check(h.url == reported[i].url, "same URL as plain");
        Check(h.alsoFindHit == reported[i].alsoFindHit, "same keyword mark as plain");
      }
    }
  }
  return 0;
}
