#pragma once
// What the URL fuzz targets assert: a failed check aborts, so the fuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// A byte a reported URL may hold.
inline bool UrlByte(unsigned char c) {
  return c >= 9 && c <= 126 && c != '"' && c != '\'' && c != '\r' && c != '\n';
}

}  // namespace fuzzcheck
