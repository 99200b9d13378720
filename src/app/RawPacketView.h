#pragma once
// The raw packet view below the results: the raw-byte viewer showing the
// selected entry's excerpt file at its hit, or the packets as they come.

#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

class QEvent;
class QScrollBar;
class QWidget;
class TResultEntry;
class TVuxHexViewerMemo;

// What the view asks of the window.
class RawPacketViewHost {
 public:
  virtual ~RawPacketViewHost() = default;
  virtual void MarkSettingsChanged() = 0;
  // Excerpts still on their way to the disk are written out.
  virtual void FlushExcerpts() = 0;
  // Unticks "Auto show new packets".
  virtual void StopAutoShowPackets() = 0;
  virtual bool IsSearching() const = 0;
  virtual void SetStatusText(const std::string& text) = 0;
};

class RawPacketView : public QObject {
  Q_OBJECT
 public:
  RawPacketView(RawPacketViewHost& host, QObject* parent);

  // Builds the lower splitter pane into parent and answers it.
  QWidget* BuildPanel(QWidget* parent);

  bool RawViewShowing() const;
  void ShowEntryExcerpt(const TResultEntry& entry);
  void ShowRawPacket(const std::vector<uint8_t>& frame);
  // Empties the view; it stays disabled until something is shown.
  void Clear();

  // Controls, named as their objectName.
  QWidget* acSplitterPanelLower = nullptr;
  TVuxHexViewerMemo* UrlExcerpt2 = nullptr;
  QScrollBar* ExcerptScrollBar2 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UrlExcerpt2ViewChange();

  RawPacketViewHost& host_;
};
