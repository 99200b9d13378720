// ExtractUrlAtKeyword at every hit of every built-in pattern: the URL lies
// inside the buffer at the reported index, obeys the length and byte rules,
// and equals what the plain byte-by-byte cut gives.

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "urlfind/PlainScan.h"
#include "urlfind/UrlText.h"

using fuzzcheck::Check;
using fuzzcheck::UrlByte;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so any read past the end is caught.
  const std::vector<uint8_t> raw(data, data + size);
  std::vector<uint8_t> lo(raw);
  for (uint8_t& c : lo) {
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
  }
  const int64_t n = static_cast<int64_t>(size);
  static const char* kPatterns[] = {" href", ":\\\\", "://", "www.", "get /"};
  for (const char* pattern : kPatterns) {
    for (int64_t at = plain::Find(lo.data(), n, pattern, 0); at >= 0;
         at = plain::Find(lo.data(), n, pattern, at + 1)) {
      std::string url;
      std::string note;
      const int64_t r = ExtractUrlAtKeyword(pattern, lo.data(), n, at, raw.data(), url, note);
      std::string plainUrl;
      std::string plainNote;
      const int64_t pr = plain::Extract(pattern, lo.data(), n, at, raw.data(), plainUrl, plainNote);
      Check(r == pr && url == plainUrl && note == plainNote, "same as the plain cut");
      if (r < 0) {
        Check(url.empty(), "no URL without a start");
        continue;
      }
      Check(r + static_cast<int64_t>(url.size()) <= n, "URL inside the buffer");
      Check(url.size() <= 599, "at most 599 characters");
      Check(std::string(raw.begin() + r, raw.begin() + r + static_cast<int64_t>(url.size())) == url,
            "URL bytes at its start");
      for (char c : url) Check(UrlByte(static_cast<unsigned char>(c)), "URL byte rule");
      Check(note.empty() || note == "href", "note");
      (void)ClassifyUrl(url, note, false);
      (void)SimplifyUrl(url, static_cast<int>(size % 4));
    }
  }
  return 0;
}
