#pragma once
// The raw-byte viewer: a file or a memory block shown as characters, one page
// of rows at a time, with keys, the wheel, an attached scroll bar, mouse
// selection, copies and bookmarks. The arithmetic lives in HexViewerModel;
// this class paints it and turns events into its calls.

#include <QFrame>
#include <QTimer>

#include <cstdint>
#include <string>

#include "app/HexViewerModel.h"

class QAction;
class QKeyEvent;
class QMenu;
class QScrollBar;

class TVuxHexViewerMemo : public QFrame {
  Q_OBJECT
 public:
  explicit TVuxHexViewerMemo(QWidget* parent = nullptr);

  bool LoadFile(const std::string& path, bool closeAfterUse);
  int LoadMemory(const uint8_t* block, const std::string& name, int64_t length);
  void ClearAndDisable();
  void turndisplayoff();
  void turndisplayon();
  void ClearBookmarks();
  int AddBookmark(const std::string& name, int64_t start, int64_t end);
  void GotoBookmark(int index);
  void Goto(int64_t start, int64_t end);
  void CopyToClipboard(bool asText);
  void SelectAll();
  void set_scrollbarp(QScrollBar* bar);
  std::string get_statusline() const { return model_.get_statusline(); }

  const HexViewerModel& Model() const { return model_; }
  // The context menu as it opens now.
  QMenu* ContextMenu();

 signals:
  // The caret or the selection shown changed.
  void ViewChange();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Relayout();
  // Brings the widget, its scroll bar and its menu in line with the model.
  void Sync();
  void RebuildMenu();
  // The copy and return items work only while something is selected.
  void UpdateMenuItems();
  // The menu item whose keys these are, if any.
  QAction* MenuActionFor(const QKeyEvent* event) const;
  QPoint ClientPoint(const QPoint& widgetPoint) const;
  void DragTo(const QPoint& widgetPoint);

  HexViewerModel model_;
  QScrollBar* scrollBar_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* copyText_ = nullptr;
  QAction* copyHex_ = nullptr;
  QAction* returnToSelection_ = nullptr;
  QAction* selectAll_ = nullptr;
  QAction* refresh_ = nullptr;
  // Keeps the view scrolling while a selecting pointer is held at an edge.
  QTimer edgeTimer_;
  QPoint lastMouse_;
  int wheelRest_ = 0;
  int charWidth_ = 0;
  int charHeight_ = 0;
  int charAscent_ = 0;
  bool fixedFontTried_ = false;
};
