#include "app/WhatsNewDialog.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QUrl>

#include "app/Translatable.h"
#include "update/BuiltInCheck.h"
#include "update/UpdateTexts.h"

namespace {

QString Q(const char* text) { return QString::fromUtf8(text); }

// Dialog units from the dialog font: a quarter of the average character width
// across, an eighth of the line height down.
QRect Dlu(const QFontMetrics& fm, int x, int y, int w, int h) {
  const double ux = fm.averageCharWidth() / 4.0;
  const double uy = fm.height() / 8.0;
  return QRect(qRound(x * ux), qRound(y * uy), qRound(w * ux), qRound(h * uy));
}

QPlainTextEdit* TextBox(QWidget* parent) {
  auto* box = new QPlainTextEdit(parent);
  box->setReadOnly(true);
  box->setFrameShape(QFrame::NoFrame);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box->setFocusPolicy(Qt::StrongFocus);
  box->setTabChangesFocus(true);
  return box;
}

// A push button whose centred caption wraps onto further lines when it is
// wider than the button.
class WrappingButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    style()->drawItemText(&painter, area, Qt::AlignCenter | Qt::TextWordWrap, palette(),
                          isEnabled(), text(), QPalette::ButtonText);
  }
};

QPushButton* Button(QWidget* parent, const char* caption, const char* name) {
  auto* button = new WrappingButton(Q(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

QString WhatsNewDialog::InPieces(const QString& text) {
  // Each line is laid out whole, at a cost that grows faster than its length:
  // a downloaded text of a megabyte on one line would hold the window for
  // half a minute. Long lines are broken after a blank near the piece's end,
  // or at the piece's end when there is none; the box wraps them anyway.
  QString out;
  out.reserve(text.size() + text.size() / kMaxPiece + 1);
  qsizetype lineStart = 0;
  while (lineStart <= text.size()) {
    qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
    if (lineEnd < 0) lineEnd = text.size();
    qsizetype at = lineStart;
    while (lineEnd - at > kMaxPiece) {
      qsizetype cut = at + kMaxPiece;
      qsizetype blank = cut;
      while (blank > at + kMaxPiece / 2 && !text.at(blank - 1).isSpace()) --blank;
      if (blank > at + kMaxPiece / 2)
        cut = blank;
      else if (text.at(cut - 1).isHighSurrogate())
        --cut;  // never between the two halves of one character
      out += QStringView(text).mid(at, cut - at);
      out += QLatin1Char('\n');
      at = cut;
    }
    out += QStringView(text).mid(at, lineEnd - at);
    if (lineEnd == text.size()) break;
    out += QLatin1Char('\n');
    lineStart = lineEnd + 1;
  }
  return out;
}

WhatsNewDialog::WhatsNewDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("WhatsNewDialog"));
  // The update check keeps its own English texts; the rest is downloaded text.
  translatable::KeepUntranslated(this);
  setModal(false);
  const QFontMetrics fm(font());

  EditHeadline = TextBox(this);
  EditHeadline->setObjectName(QStringLiteral("EditHeadline"));
  EditHeadline->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  EditHeadline->setGeometry(Dlu(fm, 7, 7, 376, 21));

  EditWhatsNewLabel = new QLineEdit(this);
  EditWhatsNewLabel->setObjectName(QStringLiteral("EditWhatsNewLabel"));
  EditWhatsNewLabel->setReadOnly(true);
  EditWhatsNewLabel->setFrame(false);
  EditWhatsNewLabel->setGeometry(Dlu(fm, 7, 32, 60, 10));

  EditWhatsNew = TextBox(this);
  EditWhatsNew->setObjectName(QStringLiteral("EditWhatsNew"));
  EditWhatsNew->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  EditWhatsNew->setGeometry(Dlu(fm, 7, 42, 376, 151));

  ButtonProgramPage = Button(this, update_text::kVisitProgramPage, "ButtonProgramPage");
  ButtonProgramPage->setGeometry(Dlu(fm, 7, 198, 155, 24));
  ButtonUpdaterPage = Button(this, update_text::kVisitUpdaterPage, "ButtonUpdaterPage");
  ButtonUpdaterPage->setGeometry(Dlu(fm, 165, 198, 155, 24));
  ButtonDone = Button(this, update_text::kDone, "ButtonDone");
  ButtonDone->setGeometry(Dlu(fm, 333, 198, 50, 24));
  setFixedSize(Dlu(fm, 0, 0, 390, 229).size());

  openPage = [](const QString& page) { QDesktopServices::openUrl(QUrl(page)); };
  connect(ButtonProgramPage, &QPushButton::clicked, this, [this] { OpenPage(programPage_); });
  connect(ButtonUpdaterPage, &QPushButton::clicked, this, [this] { OpenPage(updaterPage_); });
  connect(ButtonDone, &QPushButton::clicked, this, &WhatsNewDialog::CloseDialog);
}

void WhatsNewDialog::ShowWhatsNewDialog(const QString& programPage, const QString& updaterPage,
                                        const QString& title, const QString& headline,
                                        const QString& text) {
  programPage_ = programPage;
  updaterPage_ = updaterPage;
  setWindowTitle(title);
  // Outside text: always plain.
  EditHeadline->setPlainText(headline);
  EditWhatsNew->setPlainText(InPieces(text));
  EditWhatsNewLabel->setText(Q(update_text::kWhatsNewLabel));
  ButtonDone->setVisible(true);
  ButtonProgramPage->setVisible(!programPage.isEmpty());
  ButtonUpdaterPage->setVisible(!updaterPage.isEmpty());
  if (!isVisible()) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
    show();
    EditHeadline->setFocus();
  }
  raise();
  activateWindow();
}

void WhatsNewDialog::CloseDialog() {
  closing_ = true;
  close();
  closing_ = false;
}

void WhatsNewDialog::OpenPage(const QString& page) {
  // Pages may come from a downloaded file: only web addresses open.
  if (openPage && IsWebPageAddress(page.toStdString())) openPage(page);
}

void WhatsNewDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A button with the focus takes Enter; otherwise Enter closes.
      if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isVisible())
        button->click();
      else
        CloseDialog();
      event->accept();
      return;
    case Qt::Key_Escape:
      event->accept();  // does not close
      return;
    default: QDialog::keyPressEvent(event);
  }
}

void WhatsNewDialog::closeEvent(QCloseEvent* event) {
  // The window has no close box; a close request from outside is refused.
  if (closing_)
    event->accept();
  else
    event->ignore();
}
