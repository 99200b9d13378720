#pragma once
// The stay-on-top window of the adapter auto-detection: testing, success and
// failure, with the buttons to detect again, cancel and close.

#include <QDialog>

#include <string>

#include "app/WindowArea.h"

class QLabel;
class QPushButton;

// What the window asks of the main window.
class NetworkDetectionFormHost : public WindowAreaHost {
 public:
  // "&Autodetect Adapter Now": the detection command.
  virtual void ButtonAutoDetermineNetworkClick() = 0;
  virtual void WantStopSearching() = 0;
  // The main window leaves the topmost band while this window is shown, and
  // goes back to what "Always on &Top" says when it hides.
  virtual void MainLeavesTopmost() = 0;
  virtual void AlwaysonTopMenuItemClick() = 0;
  // Advanced mode, on the options page.
  virtual void ShowAdvancedOptions() = 0;
};

class TNetworkDetectionForm : public QDialog {
 public:
  TNetworkDetectionForm(NetworkDetectionFormHost& host, QWidget* mainWindow);

  void ShowTesting(const std::string& adapter);
  void ShowSuccess(const std::string& description);
  void ShowFailure();
  void HideDetection();

  QLabel* LabelTitle = nullptr;
  QLabel* Picture = nullptr;
  QLabel* LabelResult = nullptr;
  QLabel* LabelInfo = nullptr;
  QPushButton* ButtonAutodetect = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonOK2 = nullptr;

 protected:
  // Escape and the window manager's close act as the button in view.
  void reject() override;

 private:
  void ShowDetectionFormOnTop();
  void SetResult(const QString& text, const QColor& color);

  NetworkDetectionFormHost& host_;
  QWidget* mainWindow_;
};
