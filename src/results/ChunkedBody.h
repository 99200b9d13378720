#pragma once
// A reply sent in chunks (HTTP/1.1 "Transfer-Encoding: chunked") has a size
// line in front of every chunk. Gathered as it came, such a line cuts any URL
// it falls into: the first half is listed as a URL of its own and the rest is
// lost. A ChunkedBody follows one direction of one connection and takes that
// framing out of the bytes as they are gathered, so the finder reads the body
// the client reads. From the first byte that is not chunk framing where framing
// must stand (a lost segment, a reply without a body), the bytes are passed on
// as they are.

#include <cstddef>
#include <cstdint>

class ChunkedBody {
 public:
  // A size line cut by a segment's end is held back until it is known to be
  // one; when it is not, it goes out with the next bytes.
  static constexpr size_t kExtraRoom = 16;

  // Copies in[0, n) to out (room for n + kExtraRoom bytes, apart from in)
  // without the chunk framing; returns the number of bytes written. A reply's
  // header is recognised where in begins with one, or where one follows a
  // chunked body's end within in.
  size_t Take(const uint8_t* in, size_t n, uint8_t* out);
  // Inside a chunked body: more framing is expected.
  bool Active() const { return state_ != State::Idle; }

 private:
  enum class State : uint8_t {
    Idle,       // no chunked body: bytes pass as they are
    Header,     // a reply's header, which may announce one
    Size,       // the chunk's size, in hex digits
    Extension,  // ";name=value" after the size, up to the line end
    SizeLf,     // the line feed after the size line's carriage return
    Data,       // remaining_ bytes of chunk data
    DataCr,     // the line end after the data
    DataLf,
    Trailer,  // at the start of a trailer line, after the last chunk
    TrailerLine,
    TrailerLf,  // the empty line that ends the body
  };
  // The size line read so far goes out again when it turns out to be none.
  size_t Abandon(uint8_t* out);
  void StartChunk() {
    state_ = State::Size;
    remaining_ = 0;
    pending_ = 0;
    spaced_ = false;
    lineBytes_ = 0;
  }

  State state_ = State::Idle;
  uint64_t remaining_ = 0;
  // The size line's digits and blanks read so far.
  uint8_t pendingText_[kExtraRoom] = {};
  uint8_t pending_ = 0;
  bool spaced_ = false;
  uint32_t lineBytes_ = 0;  // of a header, extension or trailer line, which is bounded
  // The header read so far: its size, and the start of the line being read.
  uint32_t headerBytes_ = 0;
  uint8_t lineText_[64] = {};
  bool statusLine_ = false;
  bool chunked_ = false;
};
