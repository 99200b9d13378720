#pragma once
// The dialog that asks which of the Quavio's eighteen preset slots a URL goes
// into, and under what name; and the small stay-on-top window that tells the
// user what the device is being asked.

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormSetZarvoPreset : public QDialog {
  Q_OBJECT
 public:
  explicit TFormSetZarvoPreset(QWidget* parent = nullptr);

  // Refills the fields for one store: no slot chosen.
  void Prepare(const QString& name, const QString& url);
  // The slot's text ("A1" .. "C6"), empty when none is chosen.
  QString SlotText() const;
  void UpdateOkButton();
  // Runs the main window's view-presets action; the dialog stays open.
  std::function<void()> onViewPresets;

  QLabel* LabelInfo = nullptr;
  QLineEdit* acEditName = nullptr;
  QLineEdit* acEditURL = nullptr;
  QComboBox* ComboBoxPresetSlot = nullptr;
  QLabel* LabelOldPreset = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonZarvoViewPresets = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

// Stays on top, centred on its owner, sized to its text; without title-bar
// buttons, so only "&Ok" (when enabled) or the caller closes it.
class TFormInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TFormInfo(QWidget* parent = nullptr);
  // Shows the text (plain) and enables OK or not.
  void ShowInfo(const QString& text, bool okEnabled);
  QString Text() const;
  bool OkEnabled() const;
  void reject() override;

  QLabel* MemoInfo = nullptr;
  QPushButton* ButtonOk = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QString text_;
};
