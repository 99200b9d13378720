#include "app/FormSetZarvoPreset.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    if (onViewPresets) onViewPresets();
  });
}

void TFormSetZarvoPreset::Prepare(const QString& name, const QString& url) {
  acEditName->setText(name);
  acEditURL->setText(url);
  ComboBoxPresetSlot->setCurrentIndex(-1);
  LabelOldPreset->setText(QStringLiteral("<---- choose preset slot"));
  UpdateOkButton();
}

QString TFormSetZarvoPreset::SlotText() const {
  return ComboBoxPresetSlot->currentIndex() < 0 ? QString() : ComboBoxPresetSlot->currentText();
}

void TFormSetZarvoPreset::UpdateOkButton() { ButtonOk->setEnabled(ComboBoxPresetSlot->currentIndex() >= 0); }

void TFormSetZarvoPreset::showEvent(QShowEvent* event) {
  UpdateOkButton();
  QDialog::showEvent(event);
}

TFormInfo::TFormInfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormInfo"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* v = new QVBoxLayout(this);
  text_ = new QLabel(this);
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  v->addWidget(text_);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  v->addWidget(ok_);
  connect(ok_, &QPushButton::clicked, this, &QDialog::hide);
}

void TFormInfo::ShowInfo(const QString& text, bool okEnabled) {
  text_->setText(text);
  ok_->setEnabled(okEnabled);
  show();
  raise();
  // Painted before the GUI thread waits for the device.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TFormInfo::Text() const { return text_->text(); }
bool TFormInfo::OkEnabled() const { return ok_->isEnabled(); }
