#pragma once
// The HTTP framing of one direction of one connection, followed as its bytes
// are gathered.
// - A reply sent in chunks ("Transfer-Encoding: chunked") has a size line in
//   front of every chunk. Gathered as it came, such a line cuts any URL it
//   falls into: the first half is listed as a URL of its own and the rest is
//   lost. The framing is taken out, so the finder reads the body a client reads.
// - A client may send several requests before the first reply (pipelining):
//   the replies then follow one another in one stream, and each one's links
//   belong to the page it answers. Following each body's length tells where
//   the next reply begins.
// Bytes the capture missed are counted off a body of known length (Skip).
// From the first byte that is not framing where framing must stand (a reply
// without a body, a body shorter than announced), the bytes are passed on as
// they are.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The offsets ReplyFraming::Take gives of where URLs end, in order, for bytes
// gathered from one direction.
struct ReplyMarks {
  std::vector<int64_t> ends;  // a body ended or a reply begins
  std::vector<int64_t> cuts;  // a size line may have cut a URL
  void Clear() {
    ends.clear();
    cuts.clear();
  }
  // Those marked at Take's out from offset on, added to where out begins.
  void Place(size_t endsFrom, size_t cutsFrom, int64_t at);
  // Those after from, counted from there.
  void KeepAfter(int64_t from);
};

class ReplyFraming {
 public:
  // A size line cut by a segment's end is held back until it is known to be
  // one; when it is not, it goes out with the next bytes.
  static constexpr size_t kExtraRoom = 16;

  // Copies in[0, n) to out (room for n + kExtraRoom bytes, apart from in)
  // without the chunk framing; returns the number of bytes written. Where a
  // final reply begins (not an interim 1xx one), the offset in out just past
  // its status line is added to starts.
  // A reply's header is recognised where in begins with one while no body is
  // expected, where the last reply's body ends, and, when the other direction
  // has sent since this one last did (turn), in place of the body expected: a
  // reply to HEAD announces a length it does not send.
  // ends, when given, gets the offsets in out where a body ended as its
  // framing said, or a reply's status line begins: the bytes before are never
  // continued by those after, so no URL runs across them.
  // cuts, when given, gets the offsets in out where a size line may have cut
  // a URL after lost bytes (see Skip): the line end before a line that may be
  // one, left among bytes passed as they came (also one that the end of in
  // cuts), and where framing taken up again took bytes out before it was
  // proved. A URL that runs up to or across one is not whole.
  size_t Take(const uint8_t* in, size_t n, uint8_t* out, bool turn, std::vector<int64_t>& starts,
              std::vector<int64_t>* ends = nullptr, std::vector<int64_t>* cuts = nullptr);
  // Inside a body whose framing is followed: more of it is expected.
  bool Active() const { return state_ != State::Idle; }
  // A reply's status line has come this way: these are a server's bytes.
  bool Replies() const { return replies_; }

  // n bytes of the stream were lost (the capture missed them).
  enum class Lost {
    Inside,  // inside a body of known length: the framing goes on past them
    Began,   // a body ended among them: a reply began there
    Unknown  // whether replies began there is not known
  };
  // After Began or Unknown, a reply is looked for at every line start until
  // one is found; in a reply whose header said chunked or may have been lost,
  // so is a chunk's size line after a line end or where the next bytes begin.
  // It takes the framing up again unless what follows disproves it: its
  // chunk does not end where its size says, or no size line follows. The
  // framing so taken up is proved once three chunks (five where the header
  // was lost too) end where their sizes say, or the body ends where they said.
  Lost Skip(uint64_t n);

  // Where the line ends of chunks whose size lines came are due, in bytes of
  // the direction taken: the nearest few (a line of text may name any size).
  struct Due {
    std::array<uint64_t, 4> at{};
    uint8_t count = 0;
    void Add(uint64_t end) {
      if (count < at.size()) {
        at[count++] = end;
        return;
      }
      uint64_t* last = std::max_element(at.begin(), at.end());
      if (end < *last) *last = end;
    }
  };

 private:
  enum class State : uint8_t {
    Idle,       // no body followed: bytes pass as they are
    Header,     // a reply's header, which may announce a body
    Fixed,      // remaining_ bytes of a body sent whole by its length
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
  // One call's bytes, how far they are read and written, and where it marks.
  struct Call;

  // Take's steps, defined in ReplyFraming.cpp, the only place they are called.
  // Inline: some run per byte, and a library built with -fPIC keeps a call to
  // a function that is not.
  // Before the first byte of a call: the other side's turn, a held line end.
  inline void BeginCall(Call& t, bool turn);
  // One per state: takes what the state takes of t's bytes from t.i on (at
  // least one byte, or a change of state).
  inline void TakeIdle(Call& t);
  inline void TakeHeader(Call& t);
  inline void TakeFixed(Call& t);
  inline void TakeSize(Call& t);
  inline void TakeExtension(Call& t);
  inline void TakeSizeLf(Call& t);
  inline void TakeData(Call& t);
  inline void TakeDataCr(Call& t);
  inline void TakeDataLf(Call& t);
  inline void TakeTrailer(Call& t);
  inline void TakeTrailerLine(Call& t);
  inline void TakeTrailerLf(Call& t);

  // A reply's header may begin at t.i.
  inline void ReplyBegins(Call& t);
  // A body ended where its framing said, at t.w.
  inline void BodyEnded(Call& t);
  // The size line read so far, and the line end before it, go out again when
  // it turns out to be none.
  size_t Abandon(uint8_t* out);
  // A chunk's data is not followed by its line end.
  void NoChunkEnd(Call& t);
  // A chunk's data ended in its line end (lineEnd bytes): a size line follows.
  inline void ChunkEnded(Call& t, uint8_t lineEnd);
  // A whole size line: its chunk's data, or the trailer, follows.
  void SizeLineEnded();
  // The framing is taken up again at a size line after lost bytes, at t.w;
  // unproved: the chunk ends still to be seen before it is proved.
  void Resume(Call& t, uint8_t unproved);
  // Copies up to remaining_ bytes of a body or chunk; returns how many.
  inline size_t TakeRemaining(Call& t);
  void StartChunk() {
    state_ = State::Size;
    remaining_ = 0;
    pending_ = 0;
    lineEnd_ = 0;
    spaced_ = false;
    lineBytes_ = 0;
  }
  void StartHeader();
  // A whole header line, held in lineText_ (its first bytes) and lineBytes_.
  void HeaderLine(size_t w, std::vector<int64_t>& starts);
  // The blank line that ends a header: the body it announced, if any, begins.
  bool BodyBegins();

  // What steers the search for the framing after bytes were lost (Skip), and
  // what Skip reads to tell what the lost bytes held.
  struct Recovery {
    // Where a reply begins is not known: a status line is looked for at every
    // line start. Set by Skip in a server's bytes, and again when framing
    // taken up after lost chunks fails (chunksLost); cleared where a reply's
    // header begins or the framing is taken up at a size line.
    bool lost = false;
    // Bytes were lost where chunks may follow: a size line is looked for. Set
    // by Skip in a server's bytes or before any were taken, and again when
    // framing taken up after lost chunks fails; cleared like lost.
    bool chunkLost = false;
    // Bytes of this reply's chunks were lost: framing that fails is looked for
    // again (sets lost and chunkLost). Set by Skip with chunkLost; cleared
    // where a reply's header begins, not when the framing is taken up.
    bool chunksLost = false;
    // lost, chunkLost and chunksLost where a header seemed to begin; put back
    // when only its first letters came (StartHeader saves them).
    bool lostBefore = false;
    bool chunkLostBefore = false;
    bool chunksLostBefore = false;
    // The framing was taken up at a size line: the chunk ends still to be seen
    // where their sizes say before it is proved. Until then a status line in
    // a chunk's data ends it, a size line in it is marked as a possible cut,
    // and so is each place where framing is taken out. Set to proof by Resume,
    // counted down at each chunk's line end; cleared when one is missing, by
    // Skip and where a reply's header begins.
    uint8_t unproved = 0;
    // The chunks that prove it: more where the header was lost too. Set by Skip.
    uint8_t proof = 3;
    // While a size line is looked for, a line end that ends a call's bytes is
    // held back: it goes out with the next call's bytes unless a size line
    // follows it there. Cleared by the next call with bytes and by Skip.
    bool heldLineEnd = false;
    // No bytes taken since bytes were lost: a size line is looked for where
    // the next bytes begin. Set by Skip, cleared by a call with bytes.
    bool afterSkip = false;
    // Bytes were taken; until then, those after lost ones may be chunks. Set
    // by the first call with bytes, never cleared.
    bool taken = false;
    // Idle after a body that ended where its framing said, or a reply without
    // one: bytes lost now begin with a reply. Set where such a body ends, and
    // by Skip when the lost bytes end a body of known length (cleared when
    // they end a chunk's data); cleared where a reply's header begins.
    bool done = false;
  };

  State state_ = State::Idle;
  uint64_t remaining_ = 0;
  // The size line's digits and blanks read so far.
  uint8_t pendingText_[kExtraRoom] = {};
  uint8_t pending_ = 0;
  // The line end after the last chunk's data (1 or 2 bytes), until the size
  // line after it is whole.
  uint8_t lineEnd_ = 0;
  bool spaced_ = false;
  uint32_t lineBytes_ = 0;  // of a header, extension or trailer line, which is bounded
  // The header read so far: its size, and the start of the line being read.
  uint32_t headerBytes_ = 0;
  uint8_t lineText_[64] = {};
  bool statusLine_ = false;
  bool chunked_ = false;
  int status_ = 0;              // the status code; 0 when not read
  int64_t contentLength_ = -1;  // -1: not given
  bool replies_ = false;
  Recovery recovery_;
  // Bytes taken so far; where a chunk's line end is due, after lost bytes.
  uint64_t streamAt_ = 0;
  Due due_;
};
