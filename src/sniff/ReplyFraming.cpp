#include "sniff/ReplyFraming.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "sniff/ChunkSearch.h"

namespace {

using namespace chunk_search;

constexpr std::string_view kReplyStart = "HTTP/1.";
constexpr std::string_view kEncodingName = "transfer-encoding:";
constexpr std::string_view kLengthName = "content-length:";
// A header longer than this is not looked through.
constexpr size_t kMaxHeaderBytes = 16384;
// Chunks that prove framing taken up after lost bytes: in a reply whose
// header said chunked, and where the header was lost too (lines of numbers
// in text make a few chunks by chance; more where no header says there are
// any).
constexpr uint8_t kProof = 3;
constexpr uint8_t kProofHeaderLost = 5;

uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

bool StartsWithLower(const uint8_t* p, size_t n, std::string_view lower) {
  if (n < lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i)
    if (Lower(p[i]) != static_cast<uint8_t>(lower[i])) return false;
  return true;
}

bool ContainsLower(const uint8_t* p, size_t n, std::string_view lower) {
  for (size_t i = 0; i + lower.size() <= n; ++i)
    if (StartsWithLower(p + i, n - i, lower)) return true;
  return false;
}

// The status code of a status line ("HTTP/1.1 200 OK"); 0 when it has none.
int StatusCode(const uint8_t* line, size_t n) {
  size_t i = kReplyStart.size() + 1;  // past the minor version
  if (i >= n || line[i] != ' ') return 0;
  while (i < n && line[i] == ' ') ++i;
  if (i + 3 > n || (i + 3 < n && line[i + 3] != ' ' && line[i + 3] != '\r')) return 0;
  int code = 0;
  for (size_t k = i; k < i + 3; ++k) {
    if (line[k] < '0' || line[k] > '9') return 0;
    code = code * 10 + (line[k] - '0');
  }
  return code >= 100 ? code : 0;
}

// The value of a "Content-Length:" line (without its name); -1 when it is no length.
int64_t LengthValue(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
  int64_t value = 0;
  size_t digits = 0;
  for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i, ++digits) {
    if (digits == 15) return -1;
    value = value * 10 + (p[i] - '0');
  }
  while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
  return digits > 0 && i == n ? value : -1;
}

// Where a status line ("HTTP/1.1 200") begins a line in p[0, n); n when none.
size_t FindStatusLine(const uint8_t* p, size_t n) {
  const std::string_view text(reinterpret_cast<const char*>(p), n);
  for (size_t at = text.find(kReplyStart); at != std::string_view::npos;
       at = text.find(kReplyStart, at + 1)) {
    if ((at == 0 || p[at - 1] == '\n') &&
        StatusCode(p + at, std::min(n - at, kReplyStart.size() + 6)) != 0)
      return at;
  }
  return n;
}

}  // namespace

// One call of Take: its bytes, read up to i, and its output, written up to w.
struct ReplyFraming::Call {
  const uint8_t* in;
  size_t n;
  uint8_t* out;
  std::vector<int64_t>& starts;
  std::vector<int64_t>* ends;
  std::vector<int64_t>* cuts;
  size_t i = 0;
  size_t w = 0;
  // Where a reply's header may begin.
  bool replyMayStart = true;
  // The framing was taken up in this call: the marks after cutsProved go
  // once chunks prove it here beyond doubt; chunksSeen count those ended.
  bool resumedHere = false;
  size_t cutsProved = 0;
  int chunksSeen = 0;
  // Where the cuts of this call begin.
  size_t cutsFrom = 0;
  // Line ends in this call's chunks since the framing was taken up that a
  // size line follows whose chunk goes on past them: marked if it fails.
  std::vector<int64_t> doubtful{};
  void Proved() {
    if (resumedHere) cuts->resize(cutsProved);
    resumedHere = false;
    doubtful.clear();
  }

  const uint8_t* In() const { return in + i; }
  size_t Left() const { return n - i; }
  // Passes k bytes on as they are.
  void Copy(size_t k) {
    std::memcpy(out + w, in + i, k);
    w += k;
    i += k;
  }
  // A size line may have cut a URL at out offset at.
  void Cut(size_t at) {
    const auto mark = static_cast<int64_t>(at);
    if (cuts != nullptr && (cuts->empty() || cuts->back() != mark)) cuts->push_back(mark);
  }
  // A body ended, or a reply begins, at w.
  void Ended() {
    if (ends != nullptr && (ends->empty() || ends->back() != static_cast<int64_t>(w)))
      ends->push_back(static_cast<int64_t>(w));
  }
  bool BeginsReply() const {
    // A segment may end inside the status line's first word.
    return std::memcmp(In(), kReplyStart.data(), std::min(Left(), kReplyStart.size())) == 0;
  }
};

ReplyFraming::Lost ReplyFraming::Skip(uint64_t n) {
  const bool body = state_ == State::Fixed || state_ == State::Data;
  if (body && n < remaining_) {
    remaining_ -= n;
    return Lost::Inside;
  }
  if (body && n == remaining_) {
    // The next reply, or the chunk's line end, comes with the next bytes.
    state_ = state_ == State::Fixed ? State::Idle : State::DataCr;
    recovery_.done = state_ == State::Idle;
    return Lost::Inside;
  }
  // The chunk's data and line end: the next size line comes with the next bytes.
  const uint64_t toSizeLine = state_ == State::Data     ? remaining_ + 2
                              : state_ == State::DataCr ? 2
                              : state_ == State::DataLf ? 1
                                                        : 0;
  if (toSizeLine > 0 && n == toSizeLine) {
    StartChunk();
    return Lost::Inside;
  }
  // Bytes after a finished body are the next reply's; after a body of known
  // length that ended among the lost ones, too.
  const bool began =
      (state_ == State::Fixed || (state_ == State::Idle && recovery_.done)) && replies_;
  // The bytes that follow may be chunks only in a reply whose header said so,
  // or one whose header may be among the lost bytes: one began there, its
  // header was being read, or they are the first bytes of a direction. A
  // reply sent by its length or closed by the server has none, and its short
  // lines are text.
  recovery_.chunkLost =
      began || !recovery_.taken || state_ == State::Header || chunked_ || recovery_.chunkLost;
  recovery_.chunksLost = recovery_.chunkLost;
  recovery_.proof =
      chunked_ && !began && state_ != State::Header && recovery_.taken ? kProof : kProofHeaderLost;
  recovery_.unproved = 0;
  due_.count = 0;
  recovery_.heldLineEnd = false;
  recovery_.afterSkip = true;
  state_ = State::Idle;
  pending_ = 0;
  recovery_.lost = replies_;
  return began ? Lost::Began : Lost::Unknown;
}

void ReplyFraming::StartHeader() {
  recovery_.lostBefore = recovery_.lost;
  recovery_.chunkLostBefore = recovery_.chunkLost;
  recovery_.chunksLostBefore = recovery_.chunksLost;
  recovery_.lost = false;
  recovery_.chunkLost = false;
  recovery_.chunksLost = false;
  recovery_.unproved = 0;
  due_.count = 0;
  recovery_.done = false;
  state_ = State::Header;
  headerBytes_ = 0;
  lineBytes_ = 0;
  statusLine_ = true;
  chunked_ = false;
  status_ = 0;
  contentLength_ = -1;
}

void ReplyFraming::HeaderLine(size_t w, std::vector<int64_t>& starts) {
  size_t line = std::min<size_t>(lineBytes_, sizeof lineText_);
  const bool whole = lineBytes_ <= sizeof lineText_;
  if (whole && line > 0 && lineText_[line - 1] == '\r') --line;
  if (statusLine_) {
    status_ = StatusCode(lineText_, line);
    // An interim reply is followed by the final one, which answers the request.
    if (status_ >= 200) {
      replies_ = true;
      starts.push_back(static_cast<int64_t>(w));
    }
  } else if (StartsWithLower(lineText_, line, kEncodingName)) {
    const size_t value = kEncodingName.size();
    chunked_ = ContainsLower(lineText_ + value, line - value, "chunked");
  } else if (whole && StartsWithLower(lineText_, line, kLengthName)) {
    contentLength_ = LengthValue(lineText_ + kLengthName.size(), line - kLengthName.size());
  }
}

bool ReplyFraming::BodyBegins() {
  // Interim replies and these codes have no body, whatever the header says.
  const bool none = (status_ > 0 && status_ < 200) || status_ == 204 || status_ == 304;
  if (!none && chunked_) {
    StartChunk();
    return false;
  }
  if (!none && contentLength_ > 0) {
    state_ = State::Fixed;
    remaining_ = static_cast<uint64_t>(contentLength_);
    return false;
  }
  // No body, or one that lasts until the connection closes: a reply without
  // one may be followed by the next at once.
  state_ = State::Idle;
  recovery_.done = none || contentLength_ == 0;
  return true;
}

size_t ReplyFraming::TakeRemaining(Call& t) {
  const size_t k = static_cast<size_t>(std::min<uint64_t>(remaining_, t.Left()));
  t.Copy(k);
  remaining_ -= k;
  return k;
}

void ReplyFraming::Resume(Call& t, uint8_t unproved) {
  StartChunk();
  recovery_.chunkLost = false;
  recovery_.lost = false;
  due_.count = 0;
  // Until three chunks end where their sizes say, what it takes out may have
  // been text (lines of numbers make two by chance): no URL runs across the
  // place.
  recovery_.unproved = unproved;
  t.Cut(t.w);
  t.resumedHere = t.cuts != nullptr;
  t.doubtful.clear();
  t.chunksSeen = 0;
  if (t.resumedHere) t.cutsProved = t.cuts->size();
}

void ReplyFraming::ChunkEnded(Call& t, uint8_t lineEnd) {
  StartChunk();
  // After lost bytes, the line end goes out again when no size line follows.
  if (recovery_.chunksLost) lineEnd_ = lineEnd;
  ++t.chunksSeen;
  if (recovery_.unproved > 0 && --recovery_.unproved > 0) t.Cut(t.w);
  // Proved in these bytes: what was taken out after where it was taken up
  // was framing.
  if (recovery_.unproved == 0) t.Proved();
}

void ReplyFraming::SizeLineEnded() {
  state_ = remaining_ == 0 ? State::Trailer : State::Data;
  lineEnd_ = 0;
}

void ReplyFraming::NoChunkEnd(Call& t) {
  state_ = State::Idle;
  // The line taken up at was text after all, or the framing was taken up
  // wrong: the search goes on.
  if (recovery_.unproved > 0 || recovery_.chunksLost) {
    recovery_.unproved = 0;
    recovery_.chunkLost = true;
    recovery_.lost = replies_;
    t.resumedHere = false;
    // A size line read as text inside what were no chunks may be one.
    if (t.cuts != nullptr && !t.doubtful.empty()) {
      t.cuts->insert(t.cuts->end(), t.doubtful.begin(), t.doubtful.end());
      t.doubtful.clear();
      const auto from = t.cuts->begin() + static_cast<std::ptrdiff_t>(t.cutsFrom);
      std::sort(from, t.cuts->end());
      t.cuts->erase(std::unique(from, t.cuts->end()), t.cuts->end());
    }
  }
}

size_t ReplyFraming::Abandon(uint8_t* out) {
  // The line end before it goes out too: it ended no chunk.
  size_t n = 0;
  if (lineEnd_ == 2) out[n++] = '\r';
  if (lineEnd_ > 0) out[n++] = '\n';
  std::memcpy(out + n, pendingText_, pending_);
  n += pending_;
  state_ = State::Idle;
  pending_ = 0;
  lineEnd_ = 0;
  recovery_.unproved = 0;
  if (recovery_.chunksLost) {
    recovery_.chunkLost = true;
    recovery_.lost = replies_;
  }
  return n;
}

void ReplyMarks::Place(size_t endsFrom, size_t cutsFrom, int64_t at) {
  for (size_t i = endsFrom; i < ends.size(); ++i) ends[i] += at;
  for (size_t i = cutsFrom; i < cuts.size(); ++i) cuts[i] += at;
  // A body that ended where the last bytes did is marked there once.
  if (endsFrom > 0 && ends.size() > endsFrom && ends[endsFrom] == ends[endsFrom - 1])
    ends.erase(ends.begin() + static_cast<std::ptrdiff_t>(endsFrom));
}

void ReplyMarks::KeepAfter(int64_t from) {
  for (std::vector<int64_t>* marks : {&ends, &cuts}) {
    std::erase_if(*marks, [&](int64_t at) { return at <= from; });
    for (int64_t& at : *marks) at -= from;
  }
}

// The steps write out through the Call.
size_t ReplyFraming::Take(const uint8_t* in, size_t n,
                          uint8_t* out,  // NOLINT(readability-non-const-parameter)
                          bool turn, std::vector<int64_t>& starts, std::vector<int64_t>* ends,
                          std::vector<int64_t>* cuts) {
  // What waits for the next bytes (a held line end, the look at the first
  // bytes after a loss) waits on past a segment without any.
  if (n == 0) return 0;
  Call t{in, n, out, starts, ends, cuts};
  t.cutsFrom = cuts != nullptr ? cuts->size() : 0;
  BeginCall(t, turn);
  while (t.i < t.n) {
    switch (state_) {
      case State::Idle: TakeIdle(t); break;
      case State::Header: TakeHeader(t); break;
      case State::Fixed: TakeFixed(t); break;
      case State::Size: TakeSize(t); break;
      case State::Extension: TakeExtension(t); break;
      case State::SizeLf: TakeSizeLf(t); break;
      case State::Data: TakeData(t); break;
      case State::DataCr: TakeDataCr(t); break;
      case State::DataLf: TakeDataLf(t); break;
      case State::Trailer: TakeTrailer(t); break;
      case State::TrailerLine: TakeTrailerLine(t); break;
      case State::TrailerLf: TakeTrailerLf(t); break;
    }
  }
  streamAt_ += n;
  return t.w;
}

void ReplyFraming::BeginCall(Call& t, bool turn) {
  // The client spoke and the server answers with a new reply where the
  // framing expected more body: the framing was wrong, the reply is not.
  if (turn && state_ != State::Idle && state_ != State::Header && t.BeginsReply()) {
    if (state_ == State::Size || state_ == State::Extension || state_ == State::SizeLf) {
      t.w += Abandon(t.out);
    }
    state_ = State::Idle;
  }
  // The line end held back by the last call closes a chunk where a size line
  // begins this one.
  const bool look = state_ == State::Idle && recovery_.chunkLost &&
                    (recovery_.heldLineEnd || recovery_.afterSkip);
  uint64_t end = 0;
  const SizeLine first = look ? ReadSizeLine(t.in, t.n, &end) : SizeLine::None;
  if (first == SizeLine::Chunk) {
    // The bytes after the lost ones, or a line end, are followed by one.
    recovery_.heldLineEnd = false;
    Resume(t, recovery_.proof);
  } else if (MayCut(first)) {
    // Left in until its chunk's end is seen.
    if (first == SizeLine::Open) due_.Add(streamAt_ + end);
    if (MayGlue(t.in, t.n)) t.Cut(t.w);
  }
  if (recovery_.heldLineEnd) {
    recovery_.heldLineEnd = false;
    t.out[t.w++] = '\r';
    t.out[t.w++] = '\n';
  }
  recovery_.afterSkip = false;
  recovery_.taken = true;
}

void ReplyFraming::ReplyBegins(Call& t) {
  // Not on a word cut by the segment's end, which may turn out to be text.
  if (t.Left() >= kReplyStart.size()) t.Ended();
  StartHeader();
}

void ReplyFraming::BodyEnded(Call& t) {
  // So it was where the body ends after the chunks that proved it.
  if (t.chunksSeen >= 2) {
    recovery_.unproved = 0;
    t.Proved();
  }
  state_ = State::Idle;
  recovery_.done = true;
  t.replyMayStart = true;
  t.Ended();
}

void ReplyFraming::TakeIdle(Call& t) {
  if (t.replyMayStart) {
    t.replyMayStart = false;
    if (t.BeginsReply()) {
      ReplyBegins(t);
      return;
    }
  }
  // Framing lost with some bytes: the next reply is looked for at each line start.
  const size_t k = recovery_.lost ? FindStatusLine(t.In(), t.Left()) : t.Left();
  if (!recovery_.chunkLost) {
    t.Copy(k);
    if (t.i < t.n) ReplyBegins(t);
    return;
  }
  // Lost inside chunks: the next size line takes the framing up again, or
  // the end of a chunk whose size line came with earlier bytes.
  const uint64_t at = streamAt_ + t.i;
  size_t due = k;
  size_t keep = 0;
  for (size_t d = 0; d < due_.count; ++d) {
    const uint64_t end = due_.at[d];
    if (end >= at + k) {
      due_.at[keep++] = end;
    } else if (end >= at) {
      const auto rel = static_cast<size_t>(end - at);
      const uint8_t* p = t.In() + rel;
      const size_t n = t.Left() - rel;
      if (n >= 2 && p[0] == '\r' && p[1] == '\n' && ReadSizeLine(p + 2, n - 2) != SizeLine::None)
        due = std::min(due, rel);
    }
  }
  due_.count = static_cast<uint8_t>(keep);
  const size_t chunkEnd =
      FindSizeLine(t.In(), due, t.Left(), due_, at, t.cuts, static_cast<int64_t>(t.w));
  t.Copy(chunkEnd);
  if (chunkEnd < k) {
    t.i += 2;  // the line end that closes the chunk
    // A chunk carried from earlier bytes ended where its size said.
    Resume(t, chunkEnd == due ? recovery_.proof - 1 : recovery_.proof);
  } else if (t.i < t.n) {
    ReplyBegins(t);
  } else if (chunkEnd >= 2 && t.in[t.i - 2] == '\r' && t.in[t.i - 1] == '\n') {
    // A server often sends a chunk's size line at the start of a segment.
    t.w -= 2;
    recovery_.heldLineEnd = true;
  }
}

void ReplyFraming::TakeHeader(Call& t) {
  if (statusLine_ && lineBytes_ < kReplyStart.size()) {
    const size_t k = std::min(t.Left(), kReplyStart.size() - lineBytes_);
    if (std::memcmp(t.In(), kReplyStart.data() + lineBytes_, k) != 0) {
      // Only its first letters, cut by a segment's end: no reply began.
      recovery_.lost = recovery_.lostBefore;
      recovery_.chunkLost = recovery_.chunkLostBefore;
      recovery_.chunksLost = recovery_.chunksLostBefore;
      state_ = State::Idle;
      return;
    }
  }
  // A header goes out as it is, a line at a time; the start of a line
  // cut by the segment's end is kept, to be read once it is whole.
  const void* lf = std::memchr(t.In(), '\n', t.Left());
  const size_t piece =
      lf != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - t.In()) : t.Left();
  if (lineBytes_ < sizeof lineText_) {
    std::memcpy(lineText_ + lineBytes_, t.In(),
                std::min<size_t>(piece, sizeof lineText_ - lineBytes_));
  }
  lineBytes_ = static_cast<uint32_t>(std::min<size_t>(lineBytes_ + piece, kMaxHeaderBytes));
  const size_t taken = lf != nullptr ? piece + 1 : piece;
  t.Copy(taken);
  headerBytes_ = static_cast<uint32_t>(std::min<size_t>(headerBytes_ + taken, kMaxHeaderBytes + 1));
  if (headerBytes_ > kMaxHeaderBytes) {
    state_ = State::Idle;
    return;
  }
  if (lf == nullptr) return;
  // A whole line: lineText_ holds its start, lineBytes_ its length.
  if (!statusLine_ && (lineBytes_ == 0 || (lineBytes_ == 1 && lineText_[0] == '\r'))) {
    t.replyMayStart = BodyBegins();
  } else {
    HeaderLine(t.w, t.starts);
  }
  statusLine_ = false;
  lineBytes_ = 0;
}

void ReplyFraming::TakeFixed(Call& t) {
  TakeRemaining(t);
  if (remaining_ == 0) BodyEnded(t);
}

void ReplyFraming::TakeSize(Call& t) {
  const uint8_t c = t.in[t.i];
  const int v = HexValue(c);
  // The line end before it may be given back with it.
  const bool room = pending_ + lineEnd_ < sizeof pendingText_;
  if (v >= 0 && !spaced_ && room) {
    pendingText_[pending_++] = c;
    remaining_ = remaining_ * 16 + static_cast<uint64_t>(v);
    ++t.i;
  } else if (pending_ > 0 && (c == ' ' || c == '\t') && room) {
    // Some servers pad the size with blanks.
    pendingText_[pending_++] = c;
    spaced_ = true;
    ++t.i;
  } else if (pending_ > 0 && c == ';') {
    state_ = State::Extension;
    ++t.i;
  } else if (pending_ > 0 && c == '\r') {
    state_ = State::SizeLf;
    ++t.i;
  } else if (pending_ > 0 && c == '\n') {
    SizeLineEnded();
    ++t.i;
  } else {
    // No size line: what it began is ordinary text, and a reply may
    // begin here (after one without a body).
    t.w += Abandon(t.out + t.w);
    t.replyMayStart = true;
  }
}

void ReplyFraming::TakeExtension(Call& t) {
  const uint8_t c = t.in[t.i];
  if (c == '\r') {
    state_ = State::SizeLf;
  } else if (c == '\n') {
    SizeLineEnded();
  } else if (++lineBytes_ > kMaxLineBytes) {
    t.w += Abandon(t.out + t.w);
    return;
  }
  ++t.i;
}

void ReplyFraming::TakeSizeLf(Call& t) {
  if (t.in[t.i] != '\n') {
    t.w += Abandon(t.out + t.w);
    return;
  }
  SizeLineEnded();
  lineBytes_ = 0;
  ++t.i;
}

void ReplyFraming::TakeData(Call& t) {
  // Taken up at a line that may have been text: a reply beginning a line in
  // its data says it was.
  const auto data = static_cast<size_t>(std::min<uint64_t>(remaining_, t.Left()));
  const size_t reply = recovery_.unproved > 0 ? FindStatusLine(t.In(), data) : data;
  if (reply < data) {
    t.Copy(reply);
    ReplyBegins(t);
    return;
  }
  const size_t from = t.w;
  const uint8_t* in = t.In();
  const size_t left = t.Left();
  const size_t k = TakeRemaining(t);
  // A size line may prove a chunk by chance: one inside it is marked; in a
  // chunk that goes on past these bytes, whose end is not seen before they go
  // out, also one that may be framing left in. In one that ends here, such
  // a one is marked if the framing fails.
  if (recovery_.unproved > 0 && t.cuts != nullptr) {
    MarkSizeLines(in, k, left, static_cast<int64_t>(from), *t.cuts, remaining_ > 0);
    if (remaining_ == 0) MarkSizeLines(in, k, left, static_cast<int64_t>(from), t.doubtful, true);
  }
  if (remaining_ == 0) state_ = State::DataCr;
}

void ReplyFraming::TakeDataCr(Call& t) {
  const uint8_t c = t.in[t.i];
  if (c == '\n') {
    ++t.i;
    ChunkEnded(t, 1);
    return;
  }
  if (c == '\r') {
    state_ = State::DataLf;
  } else {
    NoChunkEnd(t);
    return;
  }
  ++t.i;
}

void ReplyFraming::TakeDataLf(Call& t) {
  if (t.in[t.i] != '\n') {
    // After lost bytes, the carriage return taken for the line end was the data's.
    if (recovery_.chunksLost) t.out[t.w++] = '\r';
    NoChunkEnd(t);
    return;
  }
  ++t.i;
  ChunkEnded(t, 2);
}

void ReplyFraming::TakeTrailer(Call& t) {
  const uint8_t c = t.in[t.i];
  if (c == '\r') {
    state_ = State::TrailerLf;
    ++t.i;
  } else if (c == '\n') {
    ++t.i;
    BodyEnded(t);
  } else {
    state_ = State::TrailerLine;
    lineBytes_ = 0;
  }
}

void ReplyFraming::TakeTrailerLine(Call& t) {
  if (t.in[t.i] == '\n') {
    state_ = State::Trailer;
  } else if (++lineBytes_ > kMaxLineBytes) {
    state_ = State::Idle;
    return;
  }
  ++t.i;
}

void ReplyFraming::TakeTrailerLf(Call& t) {
  if (t.in[t.i] == '\n') {
    ++t.i;
    BodyEnded(t);
  }
  state_ = State::Idle;
}
