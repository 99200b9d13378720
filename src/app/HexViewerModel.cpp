/*
 * Backs a raw-byte viewer with one page of a file or an in-memory copy, plus the cursor, the
 * selection, the bookmarks and the scroll bar. SetGeometry turns the client size into rows_ and
 * cols_; while either is zero nothing is shown and the view is disabled. Every move (keys, mouse,
 * Goto, scroll bar) changes top_, lets FixPosition clamp and align it, then calls Fill. Fill reads
 * only the bytes between top_ and bottom_ into lines_ and raises OnViewChange. A file is opened
 * lazily by OpenFile and, with closeAfterUse, closed again after each read.
 */
#include "app/HexViewerModel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>

// 0x7F is in neither range, so it comes back as itself.
char HexViewerChar(uint8_t byte) {
  return (byte < 0x20 || byte >= 0x80) ? '.' : static_cast<char>(byte);
}

HexViewerModel::~HexViewerModel() { CloseFile(); }

// ---------------------------------------------------------------------------
// Sources

void HexViewerModel::Forget() {
  // Bookmarks survive; shrink_to_fit hands back the memory of a large copied block.
  CloseFile();
  memory_.clear();
  memory_.shrink_to_fit();
  source_ = Source::None;
}

void HexViewerModel::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool HexViewerModel::OpenFile() {
  // An open descriptor is reused; only a file source is ever opened.
  if (fd_ >= 0) return true;
  if (source_ != Source::File) return false;
  // Non-blocking, so a named pipe put in the file's place cannot hang the window.
  const int fd = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  // Directories, devices and pipes are refused as well as missing files.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // The file may have been replaced since it was last open.
  length_ = st.st_size;
  // A replaced file may be shorter, so the cursor and selection are pulled back inside the new
  // length.
  ClampPositions();
  return true;
}

bool HexViewerModel::LoadFile(const std::string& path, bool closeAfterUse) {
  Forget();
  fileName_ = path;
  closeAfterUse_ = closeAfterUse;
  source_ = Source::File;
  length_ = 0;
  cursor_ = top_ = 0;
  anchor_ = selectionEnd_ = -1;
  const bool opened = OpenFile();
  // Fill runs even when opening failed, so the page shows the error lines.
  Fill();
  return opened;
}

int HexViewerModel::LoadMemory(const uint8_t* block, const std::string& name, int64_t length) {
  Forget();
  // A null block or a length of 0 or less leaves an empty copy, so length_ is 0. The call answers
  // 1 in every case.
  if (block && length > 0) memory_.assign(block, block + length);
  memoryName_ = name;
  source_ = Source::Memory;
  length_ = static_cast<int64_t>(memory_.size());
  cursor_ = top_ = 0;
  anchor_ = selectionEnd_ = -1;
  Fill();
  return 1;
}

void HexViewerModel::ClearAndDisable() {
  enabled_ = false;
  Forget();
  fileName_.clear();
  length_ = top_ = bottom_ = cursor_ = 0;
  anchor_ = selectionEnd_ = -1;
  selecting_ = false;
  bookmarks_.clear();
  Fill();
}

void HexViewerModel::TurnDisplayOff() {
  displayOn_ = false;
  enabled_ = false;
  CloseFile();
  // Fill returns early while displayOn_ is false, so the page stays empty until TurnDisplayOn.
  lines_.clear();
}

void HexViewerModel::TurnDisplayOn() {
  displayOn_ = true;
  enabled_ = true;
  Fill();
}

int64_t HexViewerModel::ReadAt(int64_t offset, uint8_t* out, int64_t count) {
  if (offset < 0 || count <= 0) return 0;
  if (source_ == Source::Memory) {
    // Example: length 100, offset 90, count 32 copies 10 bytes. An offset at or past the end gives
    // 0.
    const int64_t n = std::clamp<int64_t>(length_ - offset, 0, count);
    if (n == 0) return 0;
    std::copy_n(memory_.data() + offset, n, out);
    return n;
  }
  if (!OpenFile()) return 0;
  int64_t done = 0;
  while (done < count) {
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped.
    const ssize_t n = ::pread(fd_, out + done, static_cast<size_t>(count - done), offset + done);
    // An interrupted read is retried rather than taken as the end.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end of a file that shrank, or an error: show what was read
    done += n;
  }
  return done;
}

// ---------------------------------------------------------------------------
// Layout and filling

void HexViewerModel::SetGeometry(int clientWidth, int clientHeight, int charWidth, int charHeight) {
  clientHeight_ = clientHeight;
  charWidth_ = charWidth;
  charHeight_ = charHeight;
  rows_ = cols_ = 0;
  if (charWidth > 0 && charHeight > 0) {
    // Example: a client area of 802 by 402 with 8 by 16 cells gives 25 rows and 800/8 - 1 = 99
    // columns.
    rows_ = (clientHeight - 2) / charHeight;
    cols_ = (clientWidth - 2) / charWidth - 1;
  }
  // Too small for one byte: the view is disabled rather than shown in a cell of nothing.
  if (rows_ < 1 || cols_ < 1) rows_ = cols_ = 0;
  Fill();
}

void HexViewerModel::ClampPositions() {
  // Nothing past the last byte: a selection's end is at most the length.
  cursor_ = std::clamp<int64_t>(cursor_, 0, length_);
  if (anchor_ != -1) anchor_ = std::clamp<int64_t>(anchor_, 0, length_);
  if (selectionEnd_ != -1) selectionEnd_ = std::clamp<int64_t>(selectionEnd_, 0, length_);
}

void HexViewerModel::FixPosition() {
  if (rows_ == 0 || cols_ == 0) return;  // nothing shown; keep the place for a bigger window
  const int64_t page = BytesPerPage();
  // The page is pulled back so it ends at the last byte. It is then rounded up to a row start, so
  // the last page may be partly empty.
  if (top_ > length_ - page) top_ = length_ - page;
  if (top_ < 0) top_ = 0;
  // Example: 4 rows of 16 columns (page 64) and length 100 with top_ 50: top_ becomes 36, then
  // rounds up to 48. bottom_ is min(112, 100) = 100.
  top_ = (top_ + cols_ - 1) / cols_ * cols_;
  bottom_ = std::min(top_ + page, length_);
  cursor_ = std::clamp(cursor_, top_, bottom_);
}

void HexViewerModel::Fill() {
  lines_.clear();
  if (!displayOn_ || rows_ == 0 || cols_ == 0) {
    enabled_ = false;
    return;
  }
  lines_.assign(static_cast<size_t>(rows_), std::string());
  // A memory source is always readable; a file must open first.
  if (source_ == Source::Memory || OpenFile()) {
    enabled_ = true;
    if (source_ == Source::File) {
      // Catches a file that changed size while it stayed open.
      struct stat st {};
      if (::fstat(fd_, &st) == 0) length_ = st.st_size;
      ClampPositions();
    }
    FixPosition();
    // page_ is reused between fills and resized to the bytes of this page.
    page_.resize(static_cast<size_t>(bottom_ - top_));
    // Only the bytes read this time are shown, never those of an earlier page.
    const int64_t got = ReadAt(top_, page_.data(), bottom_ - top_);
    // Rows past the bytes read stay empty strings, as do rows past a short last page.
    for (int64_t r = 0; r < rows_ && r * cols_ < got; ++r) {
      std::string& line = lines_[static_cast<size_t>(r)];
      const int64_t end = std::min<int64_t>((r + 1) * cols_, got);
      for (int64_t i = r * cols_; i < end; ++i)
        line += HexViewerChar(page_[static_cast<size_t>(i)]);
    }
    ShowSelection();
    // The descriptor is closed after each page; the next read opens the file again.
    if (closeAfterUse_) CloseFile();
    return;
  }
  enabled_ = false;
  top_ = bottom_ = 0;
  if (!fileName_.empty()) {
    const char* error[] = {"Error. File:", fileName_.c_str(), "could not be opened."};
    // Each of the three parts takes a line, and fewer are written when rows_ is below 3.
    for (size_t i = 0; i < 3 && i < lines_.size(); ++i) lines_[i] = error[i];
    // The status line would go on naming the place in what was shown before.
    if (OnViewChange) OnViewChange();
  }
}

void HexViewerModel::ShowSelection() {
  if (OnViewChange) OnViewChange();
}

bool HexViewerModel::VisibleSelection(int64_t& first, int64_t& last) const {
  if (selectionEnd_ == -1 || anchor_ == -1) return false;
  // The anchor may lie after the end when a drag went backwards, hence min and max. The result is
  // then cut to the page.
  first = std::max(std::min(anchor_, selectionEnd_), top_);
  last = std::min(std::max(anchor_, selectionEnd_), bottom_);
  return first < last;
}

// ---------------------------------------------------------------------------
// Moving

int HexViewerModel::AddBookmark(const std::string& name, int64_t start, int64_t end) {
  // At kMaxBookmarks (50) entries the bookmark is refused.
  if (bookmarks_.size() >= kMaxBookmarks) return -1;
  bookmarks_.push_back({name, start, end});
  return static_cast<int>(bookmarks_.size()) - 1;
}

void HexViewerModel::GotoBookmark(size_t index) {
  if (index >= bookmarks_.size()) return;
  const MemBookmark& b = bookmarks_[index];
  // An End of -1 stays -1 under min, since length_ is never negative, so such a bookmark only
  // moves the cursor.
  Goto(std::max<int64_t>(b.Start, 0), std::min(b.End, length_));
}

void HexViewerModel::Goto(int64_t start, int64_t end) {
  start = std::clamp<int64_t>(start, 0, length_);
  const int64_t half = BytesPerPage() / 2;
  if (end != -1) {
    end = std::clamp<int64_t>(end, 0, length_);
    anchor_ = start;
    selectionEnd_ = end;
    const int64_t middle = (start + end) / 2;
    // Example: a page of 64 (half 32). Range 100..300 has middle 200, and 168 >= 100, so the
    // cursor goes to 200. Range 100..140 has middle 120, and 88 < 100, so it goes to 100.
    cursor_ = middle - half >= start ? middle : start;
  } else {
    cursor_ = start;
  }
  selecting_ = false;
  // top_ may go negative or past the end here; FixPosition clamps and aligns it.
  top_ = cursor_ - half;
  FixPosition();
  Fill();
}

void HexViewerModel::SelectAll() {
  anchor_ = 0;
  selectionEnd_ = length_;
  ShowSelection();
}

void HexViewerModel::Refresh() {
  CloseFile();
  selecting_ = false;
  Fill();
}

void HexViewerModel::KeyDown(Key key) {
  if (!enabled_ || rows_ == 0 || cols_ == 0) return;
  const int64_t page = BytesPerPage();
  const int64_t before = top_;
  switch (key) {
    case Key::PageUp:
      // PageUp and End may push top_ below 0 or mid-row; FixPosition corrects both.
      if (top_ > 0) top_ -= page;
      break;
    case Key::PageDown:
      if (bottom_ < length_) top_ += page;
      break;
    case Key::Up:
      if (top_ > 0) top_ -= cols_;
      break;
    case Key::Down:
      if (bottom_ < length_) top_ += cols_;
      break;
    case Key::Home: top_ = 0; break;
    case Key::End:
      top_ = length_ - page;  // FixPosition rounds up, so the last byte is on the page
      break;
  }
  FixPosition();
  // The page is read again only when it moved; otherwise the view is just told.
  if (top_ != before)
    Fill();
  else
    ShowSelection();
}

int64_t HexViewerModel::OffsetAt(int x, int y) const {
  if (rows_ == 0 || cols_ == 0) return top_;
  // The column is capped at cols_, so a point past a row's end gives the start of the next row.
  // charWidth_ and charHeight_ are non-zero whenever rows_ and cols_ are.
  const int64_t column = std::min<int64_t>(std::max(x, 0) / charWidth_, cols_);
  const int64_t row = std::max(y, 0) / charHeight_;
  // Example: top_ 48, 16 columns, row 2, column 3 gives 48 + 35 = 83, capped at the page's end and
  // at the length.
  return std::min(top_ + std::min(row * cols_ + column, BytesPerPage()), length_);
}

void HexViewerModel::MouseDown(int x, int y) {
  if (!enabled_) return;
  selecting_ = true;
  cursor_ = OffsetAt(x, y);
  // A click starts a selection of nothing; selectionEnd_ is set only by a move.
  anchor_ = cursor_;
  selectionEnd_ = -1;
  ShowSelection();
}

bool HexViewerModel::MouseMove(int x, int y) {
  if (!selecting_ || !enabled_) return false;
  bool atEdge = false;
  // At the top or bottom edge KeyDown scrolls a row and refills before the offset is taken.
  if (y <= 0) {
    atEdge = true;
    KeyDown(Key::Up);
  } else if (y >= clientHeight_ - 2) {
    atEdge = true;
    KeyDown(Key::Down);
  }
  cursor_ = OffsetAt(x, y);
  // Back at the anchor nothing is selected, rather than what was before.
  selectionEnd_ = cursor_ != anchor_ ? cursor_ : -1;
  ShowSelection();
  return atEdge;
}

// ---------------------------------------------------------------------------
// The scroll bar

namespace {
// Beyond an int's range the bar's positions stand for evenly spread rows.
int64_t Rescale(int64_t value, int64_t from, int64_t to) {
  // from == 0 would divide by zero. Equal ranges need no scaling.
  if (from == to || from == 0) return value;
  if (value >= from) return to;  // the last page exactly, whatever the rounding
  // long double keeps value * to from overflowing. Example: with 4,000,000,000 rows mapped to
  // INT_MAX, row 2,000,000,000 becomes about 1,073,741,823.
  return static_cast<int64_t>(static_cast<long double>(value) * to / from);
}
}  // namespace

HexViewerModel::ScrollBarState HexViewerModel::ScrollBar() const {
  ScrollBarState s;
  if (rows_ == 0 || cols_ == 0 || length_ == 0 || !enabled_) return s;
  // Example: length 100 and 16 columns give 7 rows; with 4 rows shown, lastTopRow is 3.
  const int64_t totalRows = (length_ + cols_ - 1) / cols_;
  // When every row fits, the bar stays disabled.
  if (rows_ >= totalRows) return s;
  const int64_t lastTopRow = totalRows - rows_;
  const int64_t maximum = std::min<int64_t>(lastTopRow, INT_MAX);
  s.Enabled = true;
  s.Maximum = static_cast<int>(maximum);
  s.PageStep = std::max(1, rows_ - 1);
  s.Position =
      static_cast<int>(std::clamp<int64_t>(Rescale(top_ / cols_, lastTopRow, maximum), 0, maximum));
  return s;
}

void HexViewerModel::ScrollBarMoved(int position) {
  const ScrollBarState s = ScrollBar();
  if (!s.Enabled) return;
  const int64_t lastTopRow = (length_ + cols_ - 1) / cols_ - rows_;
  // The position is mapped back to a row and multiplied by cols_ to give a byte offset.
  const int64_t top = Rescale(std::clamp(position, 0, s.Maximum), s.Maximum, lastTopRow) * cols_;
  // An unchanged top needs no reread.
  if (top == top_) return;
  top_ = top;
  FixPosition();
  Fill();
}

// ---------------------------------------------------------------------------
// Copies and the status line

std::optional<std::string> HexViewerModel::SelectionCopy(bool asText) {
  if (selectionEnd_ == -1 || anchor_ == -1) return std::nullopt;
  const int64_t first = std::min(anchor_, selectionEnd_);
  const int64_t count =
      std::min(std::min(std::max(anchor_, selectionEnd_), length_) - first, kMaxCopyBytes);
  // A count below zero leaves the vector empty.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(count, 0)));
  // A file that shrank yields fewer bytes; the vector keeps only those read.
  bytes.resize(static_cast<size_t>(ReadAt(first, bytes.data(), count)));
  if (closeAfterUse_) CloseFile();
  std::string out;
  if (asText) {
    out.assign(bytes.begin(), bytes.end());
    // Zero bytes become blanks in the text copy.
    std::replace(out.begin(), out.end(), '\0', ' ');
  } else {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
      out += kDigits[b >> 4];
      out += kDigits[b & 0x0f];
    }
  }
  return out;
}

std::string HexViewerModel::get_statusline() const {
  std::string line;
  if (source_ == Source::Memory) {
    if (!memoryName_.empty()) line = memoryName_ + "    ";
  } else {
    // A file source with no name has no status line.
    if (fileName_.empty()) return "";
    line = fileName_ + "    ";
  }
  char where[48];
  // Example: cursor 255 of length 4096 reads "FFh / 1000h".
  std::snprintf(where, sizeof where, "%" PRIX64 "h / %" PRIX64 "h", static_cast<uint64_t>(cursor_),
                static_cast<uint64_t>(length_));
  line += where;
  // The count is added only when the end lies past the anchor.
  if (selectionEnd_ != -1 && selectionEnd_ - anchor_ > 0)
    line += "    selected " + std::to_string(selectionEnd_ - anchor_) + " bytes.";
  return line;
}
