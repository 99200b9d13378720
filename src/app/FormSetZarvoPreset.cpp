/*
 * Defines two dialogs. TFormSetZarvoPreset collects a name, a URL and a preset slot. Prepare fills
 * it in and clears the slot, and OK stays disabled until a slot is chosen; this is checked on
 * every slot change and on every show. TFormInfo is a stay-on-top message box whose text is broken
 * at two thirds of the screen width. While its OK button is disabled, rejecting and closing are
 * refused, so the caller decides when it goes away. ShowInfo processes pending events so the text
 * is painted before control returns.
 */
#include "app/FormSetZarvoPreset.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFormSetZarvoPreset::TFormSetZarvoPreset(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormSetZarvoPreset"));
  setWindowTitle(QStringLiteral("Store a Quavio Preset"));
  setWindowFlag(Qt::Tool);
  setModal(true);
  auto* v = new QVBoxLayout(this);
  LabelInfo = new QLabel(
      QStringLiteral("Fill in the name to be associated with this URL and the preset slot to store "
                     "it into.  Any existing URL in that slot will be overwritten."),
      this);
  LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
  LabelInfo->setTextFormat(Qt::PlainText);
  LabelInfo->setWordWrap(true);
  v->addWidget(LabelInfo);
  auto* form = new QFormLayout();
  acEditName = new QLineEdit(this);
  acEditName->setObjectName(QStringLiteral("acEditName"));
  acEditURL = new QLineEdit(this);
  acEditURL->setObjectName(QStringLiteral("acEditURL"));
  // The URL and name shown are outside text: every label here is plain.
  auto plain = [this](const QString& text) {
    auto* l = new QLabel(text, this);
    l->setTextFormat(Qt::PlainText);
    return l;
  };
  form->addRow(plain(QStringLiteral("Name:")), acEditName);
  form->addRow(plain(QStringLiteral("URL:")), acEditURL);
  auto* slotRow = new QHBoxLayout();
  ComboBoxPresetSlot = new QComboBox(this);
  ComboBoxPresetSlot->setObjectName(QStringLiteral("ComboBoxPresetSlot"));
  // Eighteen slots, A1 to A6, B1 to B6 and C1 to C6, so index 7 is "B2".
  for (QChar bank : {QChar('A'), QChar('B'), QChar('C')})
    for (int i = 1; i <= 6; ++i) ComboBoxPresetSlot->addItem(QString(bank) + QString::number(i));
  LabelOldPreset = new QLabel(this);
  LabelOldPreset->setObjectName(QStringLiteral("LabelOldPreset"));
  LabelOldPreset->setTextFormat(Qt::PlainText);
  slotRow->addWidget(ComboBoxPresetSlot);
  slotRow->addWidget(LabelOldPreset);
  form->addRow(plain(QStringLiteral("Preset Slot:")), slotRow);
  v->addLayout(form);
  auto* buttons = new QHBoxLayout();
  ButtonZarvoViewPresets = new QPushButton(QStringLiteral("View Current Presets on Quavio"), this);
  ButtonZarvoViewPresets->setObjectName(QStringLiteral("ButtonZarvoViewPresets"));
  // Keeps this button from becoming the default while it has focus, so Enter does not open the
  // preset view.
  ButtonZarvoViewPresets->setAutoDefault(false);
  ButtonOk = new QPushButton(QStringLiteral("&Store Preset"), this);
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  buttons->addWidget(ButtonZarvoViewPresets);
  buttons->addStretch();
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  v->addLayout(buttons);
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ComboBoxPresetSlot, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { UpdateOkButton(); });
  connect(ButtonZarvoViewPresets, &QPushButton::clicked, this, [this] {
    // With no callback set, the click does nothing.
    if (onViewPresets) onViewPresets();
  });
}

void TFormSetZarvoPreset::Prepare(const QString& name, const QString& url) {
  acEditName->setText(name);
  acEditURL->setText(url);
  // An index of -1 leaves no slot selected, so OK is disabled until the user picks one. The
  // explicit UpdateOkButton covers the case where the index was already -1 and no change signal
  // fires.
  ComboBoxPresetSlot->setCurrentIndex(-1);
  LabelOldPreset->setText(QStringLiteral("<---- choose preset slot"));
  UpdateOkButton();
}

QString TFormSetZarvoPreset::SlotText() const {
  // Empty when no slot is chosen.
  return ComboBoxPresetSlot->currentIndex() < 0 ? QString() : ComboBoxPresetSlot->currentText();
}

void TFormSetZarvoPreset::UpdateOkButton() {
  ButtonOk->setEnabled(ComboBoxPresetSlot->currentIndex() >= 0);
}

void TFormSetZarvoPreset::showEvent(QShowEvent* event) {
  // Checked again on every show, so OK matches the current slot selection.
  UpdateOkButton();
  QDialog::showEvent(event);
}

namespace {

// Lines wider than the limit are broken where they reach it: a long URL has
// no blank to wrap at.
QString BreakLines(const QString& text, const QFontMetrics& metrics, int limit) {
  QStringList out;
  QString shown = text;
  // CRLF is turned into a single newline first, so no stray carriage return is left at the end of
  // a split line.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (const QString& line : shown.split(QLatin1Char('\n'))) {
    QString rest = line;
    // A line is broken only while it is wider than the limit and has more than one character, so a
    // single character that is too wide stays on its own line.
    while (metrics.horizontalAdvance(rest) > limit && rest.size() > 1) {
      qsizetype n = 1;
      while (n < rest.size() && metrics.horizontalAdvance(rest.left(n + 1)) <= limit) ++n;
      out << rest.left(n);
      rest.remove(0, n);
    }
    out << rest;
  }
  return out.join(QLatin1Char('\n'));
}

}  // namespace

TFormInfo::TFormInfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormInfo"));
  setWindowTitle(QStringLiteral("Information"));
  // CustomizeWindowHint with only the title hint gives a title bar without the system buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowStaysOnTopHint);
  auto* v = new QVBoxLayout(this);
  // A fixed-size constraint makes the dialog follow the label's size hint each time the text
  // changes.
  v->setSizeConstraint(QLayout::SetFixedSize);
  MemoInfo = new QLabel(this);
  MemoInfo->setObjectName(QStringLiteral("MemoInfo"));
  MemoInfo->setTextFormat(Qt::PlainText);
  MemoInfo->setAlignment(Qt::AlignCenter);
  // The text can be selected and copied; the plain format stops outside text from being read as
  // markup.
  MemoInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  v->addWidget(MemoInfo);
  ButtonOk = new QPushButton(QStringLiteral("&Ok"), this);
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonOk->setDefault(true);
  v->addWidget(ButtonOk, 0, Qt::AlignHCenter);
  // The dialog is hidden instead of accepted, so it closes without a result and can be shown again
  // by the next ShowInfo.
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::hide);
}

void TFormInfo::ShowInfo(const QString& text, bool okEnabled) {
  text_ = text;
  const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
  // Two thirds of the available screen width, so a 1920-wide screen gives 1280. The limit is 800
  // when no screen is found.
  const int limit = screen ? screen->availableGeometry().width() * 2 / 3 : 800;
  MemoInfo->setText(BreakLines(text, MemoInfo->fontMetrics(), limit));
  ButtonOk->setEnabled(okEnabled);
  show();
  // Sized to the text once shown, then centred on the owner.
  layout()->activate();
  if (QWidget* owner = parentWidget()) {
    QRect r = frameGeometry();
    r.moveCenter(owner->frameGeometry().center());
    move(r.topLeft());
  }
  raise();
  // Painted before the GUI thread waits for the device.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormInfo::reject() {
  // Escape and other rejects are ignored while OK is disabled.
  if (ButtonOk->isEnabled()) QDialog::reject();
}

void TFormInfo::closeEvent(QCloseEvent* event) {
  // Closing the window is ignored under the same condition, so only the caller can dismiss it
  // then.
  if (ButtonOk->isEnabled())
    QDialog::closeEvent(event);
  else
    event->ignore();
}

// Returns the text as it was passed in, not the broken form that is shown.
QString TFormInfo::Text() const { return text_; }
bool TFormInfo::OkEnabled() const { return ButtonOk->isEnabled(); }
