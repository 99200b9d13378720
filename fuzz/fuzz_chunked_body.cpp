// Any bytes in any segments: the output of a call never outgrows its input by
// more than the held-back size line, and nothing is made up. Then a chunked
// reply built from the input, cut into segments where the input says, comes
// out as its header and body.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "results/ChunkedBody.h"

namespace {

using fuzzcheck::Check;
using fuzzcheck::Reader;

// bytes through one ChunkedBody, cut after each length in cuts (the rest last).
std::string Through(const std::string& bytes, const std::vector<size_t>& cuts) {
  ChunkedBody body;
  std::string out;
  size_t from = 0;
  for (size_t i = 0; i <= cuts.size() && from <= bytes.size(); ++i) {
    const size_t n = i < cuts.size() ? std::min(cuts[i], bytes.size() - from) : bytes.size() - from;
    std::vector<uint8_t> room(n + ChunkedBody::kExtraRoom);
    const size_t w =
        body.Take(reinterpret_cast<const uint8_t*>(bytes.data()) + from, n, room.data());
    Check(w <= n + ChunkedBody::kExtraRoom, "a call wrote more than its room");
    out.append(reinterpret_cast<const char*>(room.data()), w);
    from += n;
  }
  Check(out.size() <= bytes.size(), "more bytes came out than went in");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  std::vector<size_t> cuts;
  while (cuts.size() < 8 && in.Left() > 0) cuts.push_back(in.Byte() % 64);
  Through(std::string(reinterpret_cast<const char*>(data), size), cuts);

  // The same input read as a reply: chunk sizes, extensions, data, a trailer.
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string wire = head;
  std::string body = head;
  while (in.Left() > 0) {
    const size_t n = in.Byte() % 40;
    if (n == 0) break;
    std::string chunk;
    for (size_t i = 0; i < n; ++i) chunk.push_back(static_cast<char>(in.Byte()));
    char hex[24];
    std::snprintf(hex, sizeof hex, in.Byte() & 1 ? "%zX" : "%zx", n);
    wire += hex;
    if (in.Byte() & 1) wire += ";ext=\"a b\"";
    wire += "\r\n" + chunk + "\r\n";
    body += chunk;
  }
  wire += "0\r\n";
  if (in.Byte() & 1) wire += "Expires: never\r\n";
  wire += "\r\n";
  Check(Through(wire, cuts) == body, "a chunked reply did not come out as its body");
  return 0;
}
