/*
 * Builds a modal tool dialog for one launch command: three line edits, a read-only list of macros,
 * and OK and Cancel buttons wired to accept and reject. The browse button calls the
 * caller-supplied chooseFile callback, so the dialog opens no file dialog of its own, and a chosen
 * path replaces the text in LinkPath.
 */
#include "app/EditLinkForm.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FormHelpers.h"

using namespace formkit;

TEditLink::TEditLink(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("EditLink"));
  setWindowTitle(QStringLiteral("Edit Application Link"));
  setWindowFlag(Qt::Tool);
  setModal(true);
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  LinkText = Edit("LinkText", this);
  LinkPath = Edit("LinkPath", this);
  LinkArgs = Edit("LinkArgs", this);
  BrowseButton = Button("BrowseButton", QStringLiteral("..."), this);
  BrowseButton->setToolTip(QStringLiteral("Browse for program to execute"));
  // Without this, the browse button would become the default while it has focus, and Enter would
  // browse instead of pressing OK, which is the default button.
  BrowseButton->setAutoDefault(false);
  auto* path = new QHBoxLayout();
  path->addWidget(LinkPath, 1);
  path->addWidget(BrowseButton);
  form->addRow(PlainLabel(QStringLiteral("Menu Text:"), this), LinkText);
  form->addRow(PlainLabel(QStringLiteral("Commandline:"), this), path);
  form->addRow(PlainLabel(QStringLiteral("Command Arguments"), this), LinkArgs);
  v->addLayout(form);
  MacroHelp = new QPlainTextEdit(this);
  MacroHelp->setObjectName(QStringLiteral("MacroHelp"));
  MacroHelp->setReadOnly(true);
  MacroHelp->setPlainText(
      QStringLiteral("$url = url string\n"
                     "$urlfilename = url string (ending filename only)\n"
                     "$file = full filename (with path) of file containing the url\n"
                     "$dir = directory where file containing the url resides\n"
                     "$offset = offset into file where url string begins (in decimal)\n"
                     "$offseth = offset into file where url string begins (in hex)\n"
                     "$length = length of url in bytes"));
  // Leaves room for eight lines at the widget font's height, so the seven macro lines show without
  // scrolling.
  MacroHelp->setMinimumHeight(8 * MacroHelp->fontMetrics().height());
  v->addWidget(MacroHelp);
  auto* buttons = new QHBoxLayout();
  ButtonOk = Button("ButtonOk", QStringLiteral("OK"), this);
  ButtonOk->setDefault(true);
  ButtonCancel = Button("ButtonCancel", QStringLiteral("Cancel"), this);
  buttons->addStretch();
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  v->addLayout(buttons);
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BrowseButton, &QPushButton::clicked, this, [this] { BrowseButtonClick(); });
}

void TEditLink::BrowseButtonClick() {
  // With no callback set, the click does nothing.
  if (!chooseFile) return;
  const QString current = LinkPath->text().trimmed();
  // Browsing starts in the folder of the current path, so "/usr/bin/tool" starts in "/usr/bin". An
  // empty box passes an empty folder and leaves the starting place to the callback.
  const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
  const QString chosen = chooseFile(QStringLiteral("Locate application to launch"), folder);
  // A cancelled choice returns an empty string and leaves the existing path as it was.
  if (!chosen.isEmpty()) LinkPath->setText(chosen);
}
