/*
 * Builds and runs the detection window: a tool dialog kept above other windows, with a picture and
 * title, a result line, an info text and three buttons. The detection code calls ShowTesting,
 * ShowSuccess or ShowFailure. Each sets the texts and which buttons can be used, then brings the
 * window up through ShowDetectionFormOnTop. Every button handler runs through the host's Guard
 * under its own name. OK, Cancel, Escape and the window manager's close all end in HideDetection,
 * which hides the window and has the host apply its "always on top" choice again.
 */
#include "app/NetworkDetectionForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/FormHelpers.h"
#include "foundation/Prjconst.h"

using namespace formkit;

TNetworkDetectionForm::TNetworkDetectionForm(NetworkDetectionFormHost& host, QWidget* mainWindow)
    : QDialog(mainWindow,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      host_(host),
      mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("NetworkDetectionForm"));
  setWindowTitle(QStringLiteral("Tunekite"));
  // Non-modal, so the main window stays usable while a detection runs behind this window.
  setModal(false);

  auto* v = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  Picture = PlainLabel(QString(), this, "Picture");
  Picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48));
  LabelTitle =
      PlainLabel(QStringLiteral("Automatic\r\nNetwork Adapter\r\nDetector"), this, "LabelTitle");
  QFont bold = LabelTitle->font();
  bold.setBold(true);
  LabelTitle->setFont(bold);
  top->addWidget(Picture);
  top->addWidget(LabelTitle, 1);
  v->addLayout(top);
  LabelResult = PlainLabel(QString(), this, "LabelResult");
  LabelResult->setFont(bold);
  LabelResult->setAlignment(Qt::AlignCenter);
  // The result line stays hidden until SetResult gives it a text and colour.
  LabelResult->hide();
  v->addWidget(LabelResult);
  LabelInfo = PlainLabel(QString(), this, "LabelInfo");
  LabelInfo->setWordWrap(true);
  LabelInfo->setMinimumWidth(320);
  v->addWidget(LabelInfo, 1);

  auto* buttons = new QHBoxLayout;
  ButtonAutodetect = Button("ButtonAutodetect", QStringLiteral("&Autodetect Adapter Now"), this);
  ButtonAutodetect->setDefault(true);
  ButtonCancel = Button("ButtonCancel", QStringLiteral("Cancel"), this);
  ButtonOK2 = Button("ButtonOK2", QStringLiteral("OK"), this);
  // Cancel and OK share one place: OK appears only on success and Cancel is hidden then, so
  // exactly one of them closes the window.
  ButtonOK2->hide();
  buttons->addWidget(ButtonAutodetect);
  buttons->addStretch(1);
  buttons->addWidget(ButtonCancel);
  buttons->addWidget(ButtonOK2);
  v->addLayout(buttons);

  ConnectGuarded(host_, ButtonOK2, &QPushButton::clicked, this, "ButtonOK2Click",
                 [this] { HideDetection(); });
  // Cancel also asks the host to stop searching, so a detection search still running ends; OK only
  // hides the window.
  ConnectGuarded(host_, ButtonCancel, &QPushButton::clicked, this, "ButtonCancelClick", [this] {
    HideDetection();
    host_.WantStopSearching();
  });
  ConnectGuarded(host_, ButtonAutodetect, &QPushButton::clicked, this, "ButtonAutodetectClick",
                 [this] {
                   // The testing state with no adapter name comes first and disables this button,
                   // so a second click cannot start another detection while this one is being set
                   // up.
                   ShowTesting("");
                   host_.ButtonAutoDetermineNetworkClick();
                 });
}

void TNetworkDetectionForm::SetResult(const QString& text, const QColor& color) {
  LabelResult->setText(text);
  QPalette p = LabelResult->palette();
  p.setColor(QPalette::WindowText, color);
  LabelResult->setPalette(p);
  LabelResult->show();
}

void TNetworkDetectionForm::ShowTesting(const std::string& adapter) {
  std::string info = LoadMessage(Msg::STestingInternetCon);
  // With an empty adapter only the general testing message is shown, as on the button click above.
  if (!adapter.empty()) info += "\r\n\r\n" + LoadMessage(Msg::STesting) + " " + adapter;
  LabelInfo->setText(Q(info));
  ButtonAutodetect->setEnabled(false);
  ButtonOK2->hide();
  ButtonCancel->setEnabled(true);
  ButtonCancel->show();
  LabelResult->hide();
  ShowDetectionFormOnTop();
}

void TNetworkDetectionForm::ShowSuccess(const std::string& description) {
  LabelInfo->setText(Q(LoadMessage(Msg::SANetworkAdapterWa) + "\r\n   " + description +
                       ".\r\n\r\n" + LoadMessage(Msg::SYouAreNowReadyTo)));
  ButtonAutodetect->setEnabled(false);
  ButtonOK2->show();
  ButtonCancel->hide();
  SetResult(Q(Msg::SSUCCESS), Qt::darkGreen);
  ShowDetectionFormOnTop();
}

void TNetworkDetectionForm::ShowFailure() {
  LabelInfo->setText(
      Q(LoadMessage(Msg::SERRORFailedToFin) + "\r\n\r\n" + LoadMessage(Msg::SPleaseEnsureYouHa)));
  ButtonAutodetect->setEnabled(true);
  ButtonOK2->hide();
  ButtonCancel->show();
  SetResult(Q(Msg::SFAILED), Qt::red);
  ShowDetectionFormOnTop();
  // After a failure the options tab is brought forward so an adapter can be chosen by hand.
  host_.ShowAdvancedOptions();
}

void TNetworkDetectionForm::HideDetection() {
  hide();
  host_.AlwaysonTopMenuItemClick();
}

void TNetworkDetectionForm::ShowDetectionFormOnTop() {
  // Each state has its own text: the window takes its size while shown too,
  // or the longer texts are cut at both ends.
  adjustSize();
  // A window already in view is only resized: it is not centred again, so a window the user moved
  // stays where it is.
  if (isVisible()) return;
  if (mainWindow_) move(mainWindow_->geometry().center() - rect().center());
  show();
  // The main window leaves the topmost band so it cannot cover this one; HideDetection hands that
  // choice back to the host.
  host_.MainLeavesTopmost();
  raise();
}

// The button in view decides: while testing or after a failure Cancel is shown, so Escape also
// stops the search; after success it acts as OK.
void TNetworkDetectionForm::reject() {
  if (ButtonCancel->isVisible())
    ButtonCancel->click();
  else
    ButtonOK2->click();
}
