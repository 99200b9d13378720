#pragma once
// The raw-byte viewer's page and selection arithmetic, free of widgets. The
// viewer hands it the window's size, the keys and the mouse, and paints the
// lines it answers. Only one page of the source is read at a time, so a file
// of any size costs the same memory.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct MemBookmark {
  std::string Name;  // the menu caption
  int64_t Start = 0;
  int64_t End = -1;  // -1: no range
};

// How a byte shows: 0x00-0x1F and 0x80-0xFF as '.', every other byte as itself.
char HexViewerChar(uint8_t byte);

class HexViewerModel {
 public:
  static constexpr size_t kMaxBookmarks = 50;
  static constexpr int64_t kMaxCopyBytes = 50000;

  enum class Key { PageUp, PageDown, Up, Down, Home, End };

  struct ScrollBarState {
    bool Enabled = false;
    int Maximum = 0;  // the position of the last page
    int PageStep = 1;
    int Position = 0;
  };

  HexViewerModel() = default;
  ~HexViewerModel();
  HexViewerModel(const HexViewerModel&) = delete;
  HexViewerModel& operator=(const HexViewerModel&) = delete;

  // Sources. Each resets the cursor, the top and the selection and keeps the
  // bookmarks. LoadFile answers false when the file cannot be opened (the view
  // then says so); LoadMemory keeps a copy of the block.
  bool LoadFile(const std::string& path, bool closeAfterUse);
  int LoadMemory(const uint8_t* block, const std::string& name, int64_t length);
  void ClearAndDisable();
  void TurnDisplayOff();
  void TurnDisplayOn();
  // Closes an open file; it is opened again when bytes are needed.
  void CloseFile();

  // The client area in pixels and the font's cell; lays the view out anew.
  void SetGeometry(int clientWidth, int clientHeight, int charWidth, int charHeight);

  void ClearBookmarks() { bookmarks_.clear(); }
  // -1 when the list is full.
  int AddBookmark(const std::string& name, int64_t start, int64_t end);
  void GotoBookmark(size_t index);
  const std::vector<MemBookmark>& Bookmarks() const { return bookmarks_; }
  // Selects start..end (end -1: only moves there) and shows it around the page's middle.
  void Goto(int64_t start, int64_t end);
  void SelectAll();
  // Reads the source again from the disk.
  void Refresh();
  // Fills the page from the source (the view shows it again).
  void Fill();

  void KeyDown(Key key);
  // The offset under a point of the client area.
  int64_t OffsetAt(int x, int y) const;
  void MouseDown(int x, int y);
  // Answers true when the point is at the top or bottom edge: the view scrolled
  // a row, and goes on scrolling while the pointer stays there.
  bool MouseMove(int x, int y);
  void MouseUp() { selecting_ = false; }
  bool Selecting() const { return selecting_; }

  ScrollBarState ScrollBar() const;
  void ScrollBarMoved(int position);

  // The selected bytes (at most kMaxCopyBytes) as text, zero bytes as blanks,
  // or as upper-case hex digits; nothing without a selection.
  std::optional<std::string> SelectionCopy(bool asText);

  std::string get_statusline() const;

  // What the view shows.
  bool Enabled() const { return enabled_; }
  bool DisplayOn() const { return displayOn_; }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  int64_t Length() const { return length_; }
  int64_t Top() const { return top_; }
  int64_t Bottom() const { return bottom_; }
  int64_t Cursor() const { return cursor_; }
  int64_t Anchor() const { return anchor_; }
  int64_t SelectionEnd() const { return selectionEnd_; }
  bool HasSelection() const { return selectionEnd_ != -1; }
  // The selected offsets shown on this page, [first, last); false when none.
  bool VisibleSelection(int64_t& first, int64_t& last) const;
  const std::string& FileName() const { return fileName_; }

  // Raised whenever the caret or the selection shown may have changed.
  std::function<void()> OnViewChange;

 private:
  enum class Source { None, File, Memory };

  int64_t BytesPerPage() const { return int64_t{rows_} * cols_; }
  void Forget();
  bool OpenFile();
  // Reads up to count bytes at offset; answers how many were read.
  int64_t ReadAt(int64_t offset, uint8_t* out, int64_t count);
  void ClampPositions();
  void FixPosition();
  void ShowSelection();

  Source source_ = Source::None;
  std::string fileName_;
  int fd_ = -1;
  bool closeAfterUse_ = false;
  std::string memoryName_;
  std::vector<uint8_t> memory_;

  int64_t length_ = 0;
  int64_t top_ = 0;
  int64_t bottom_ = 0;
  int64_t cursor_ = 0;
  int64_t anchor_ = -1;
  int64_t selectionEnd_ = -1;
  int rows_ = 0;
  int cols_ = 0;
  int clientHeight_ = 0;
  int charWidth_ = 0;
  int charHeight_ = 0;
  bool displayOn_ = true;
  bool enabled_ = false;
  bool selecting_ = false;
  std::vector<MemBookmark> bookmarks_;
  std::vector<std::string> lines_;
  std::vector<uint8_t> page_;
};
