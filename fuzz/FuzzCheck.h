#pragma once
// What the fuzz targets assert (a failed check aborts, so the fuzzer keeps the input), and how
// they read their input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// A byte a reported URL may hold. An apostrophe only in a double-quoted value: the reference
// search checks where.
inline bool UrlByte(unsigned char c) {
  return c >= 9 && c <= 126 && c != '"' && c != '\r' && c != '\n';
}

// The input's bytes one by one, then zeros.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  size_t Left() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace fuzzcheck
