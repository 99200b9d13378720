#pragma once
// The results table: the model, the sort proxy and the grid with its columns,
// the 100 ms row repaint, selection, copy and drag, double-click and the
// popup menu with its enabling.

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QSortFilterProxyModel;
class QTableView;
class QWidget;
class ResultStore;
class ResultTableModel;
class TResultEntry;

// Whether the two clipboard variants of the results menu are enabled, by the
// protocol filter's position (-1: none chosen).
struct PopupCopyEnabling {
  bool includeArgs = false;
  bool stripArgs = false;
};
PopupCopyEnabling PopupCopyEnablingFor(int filterIndex);

// What the view asks of the window.
class ResultsViewHost {
 public:
  virtual ~ResultsViewHost() = default;
  // Null before start-up and after shutdown.
  virtual ResultStore* Results() = 0;
  virtual void Message(const std::string& text, const std::string& caption) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  // Launches the selected row's URL on this computer.
  virtual void UrlLaunch() = 0;
  // The protocol filter's position (-1: none chosen).
  virtual int ProtocolFilterIndex() = 0;
  virtual bool RawViewShowing() const = 0;
  virtual void ShowEntryExcerpt(const TResultEntry& entry) = 0;
  // A double click plays on the Quavio when one is selected.
  virtual bool QuavioDeviceSelected() = 0;
  virtual void PlaySelectedOnQuavio() = 0;
};

class ResultsView : public QObject {
  Q_OBJECT
 public:
  static constexpr int kUpdateRowsMs = 100;
  // Runs a slot body; an exception is shown instead of leaving the slot.
  using GuardFunction = std::function<void(const char* where, const std::function<void()>& body)>;

  // window: the popup menu's parent.
  ResultsView(QWidget* window, ResultsViewHost& host, GuardFunction guard);

  // Builds the grid into parent and answers it.
  QTableView* BuildGrid(QWidget* parent);
  void BuildResultsPopup();
  // The Quavio edition's menu items and hint.
  void ApplyQuavioEdition();
  // The items and the multiple selection of the advanced mode.
  void ApplyUserMode(bool advanced);

  int64_t SelectedResultRow() const;
  const TResultEntry* EntryOfRow(int64_t row) const;
  int64_t RowOfEntry(const TResultEntry& entry) const;
  // Any thread; the caller must not hold the result lock.
  void MarkEntryChanged(TResultEntry& entry);
  void ArmUpdateRows();
  void RepaintEntryRow(TResultEntry& entry);
  void ShowSelectEntryNotice();
  void ClearResultSelection();
  void SelectAllResults();
  // The model's rows (all, or the selected ones) in the order the grid shows them.
  std::vector<int64_t> RowsInGridOrder(bool selectedOnly);
  void UrlCopyClipboard();
  void CopyUrlsToClipboard(int variant);
  void ResultsPopupPopup();

  ResultTableModel* Model() const { return model_; }
  QTableView* Grid() const { return resultGrid_; }
  QSortFilterProxyModel* Proxy() const { return proxy_; }
  QMenu* ResultsPopup() const { return resultsPopup_; }
  QTimer& UpdateRowsTimer() { return timerUpdateRows_; }

  // The popup's items, named as their objectName.
  QAction* CopyURLstoclipboard1 = nullptr;
  QAction* CopyURLstoclipboardArgs = nullptr;
  QAction* CopyURLstoclipboardStripArgs = nullptr;
  QAction* SelectAllURLs2 = nullptr;
  QAction* LaunchCurrentURL1 = nullptr;
  QAction* TestZarvoCompatibility = nullptr;
  QAction* PlaythisURLontheZarvo = nullptr;
  QAction* StorethisURLinaZarvoPreset = nullptr;
  QAction* ClearAllURLsShown = nullptr;
  // The last fixed item: the launch commands follow it.
  QAction* N15 = nullptr;

  // Runs a slot body under the window's guard.
  void Guard(const char* where, const std::function<void()>& body) { guard_(where, body); }

 private:
  void TimerUpdateRowsTimer();
  void ResultGridDblClick();

  QWidget* window_;
  ResultsViewHost& host_;
  GuardFunction guard_;
  QTimer timerUpdateRows_;
  ResultTableModel* model_ = nullptr;
  QSortFilterProxyModel* proxy_ = nullptr;
  QTableView* resultGrid_ = nullptr;
  QMenu* resultsPopup_ = nullptr;
};
