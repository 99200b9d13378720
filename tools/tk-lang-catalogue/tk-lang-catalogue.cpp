// Refreshes a translation source file (.ts) from the program itself: starts
// the main window off screen in a private folder, collects every caption,
// hint, menu text, tab and group title, header label and fixed list item it
// shows (context "Captions") and every text of the message table (context
// "Messages", the message's key as its comment), keeps the translations the
// file already has, and lists what is still untranslated.
//
//   tk-lang-catalogue translations/tunekite.de.ts [--check]
//
// New texts are added as unfinished. Texts this run did not see are kept and
// listed (the tray menu, for one, exists only on a desktop with a tray), so
// no translation is lost. With --check the exit code is 1
// while anything is untranslated.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/LanguagePack.h"
#include "app/MainForm.h"
#include "app/UiTranslator.h"
#include "app/WhatsNewDialog.h"
#include "foundation/Prjconst.h"

namespace {

struct Entry {
  QString context, source, comment, translation;
  bool present = false;  // the program shows it
};
using Key = std::pair<QString, std::pair<QString, QString>>;  // context, source, comment

QString FromView(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool HasLetter(const QString& text) {
  for (QChar c : text)
    if (c.isLetter()) return true;
  return false;
}

// The translations an existing file holds.
void ReadExisting(const QString& path, std::map<Key, Entry>& entries, QString& language) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  QXmlStreamReader xml(&file);
  QString context;
  Entry e;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const auto name = xml.name();
      if (name == QLatin1String("TS"))
        language = xml.attributes().value(QLatin1String("language")).toString();
      else if (name == QLatin1String("name"))
        context = xml.readElementText();
      else if (name == QLatin1String("message"))
        e = Entry{context, {}, {}, {}, false};
      else if (name == QLatin1String("source"))
        e.source = xml.readElementText();
      else if (name == QLatin1String("comment"))
        e.comment = xml.readElementText();
      else if (name == QLatin1String("translation"))
        e.translation = xml.readElementText();
    } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
      entries[{e.context, {e.source, e.comment}}] = e;
    }
  }
  if (xml.hasError())
    std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(xml.errorString()));
}

void Add(std::map<Key, Entry>& entries, const QString& context, const QString& source,
         const QString& comment) {
  Entry& e = entries[{context, {source, comment}}];
  e.context = context;
  e.source = source;
  e.comment = comment;
  e.present = true;
}

// Every source text the window and its dialogs show.
QStringList WindowSources() {
  QTemporaryDir tmp;
  const std::string root = tmp.path().toStdString();
  const std::string program = root + "/program/";
  QDir().mkpath(QString::fromStdString(program));
  QFile key(QString::fromStdString(program + "ConfigDir.ini"));
  if (key.open(QIODevice::WriteOnly))
    key.write(QByteArray("CONFIGDIR=") + (root + "/settings/").c_str() + "\n");
  key.close();

  TMainForm form(program);
  form.SetMessageSink([](const std::string&, const std::string&) {});
  form.SetUrlOpener([](const QUrl&) { return false; });
  // The texts the window is built with, and those start-up adds or changes.
  QStringList texts = uitext::SourceTexts(&form);
  form.SetupLanguages();
  form.StartupIdentity();
  form.StartupInitialise({});
  form.Searches().StartSniffTimer().stop();
  WhatsNewDialog whatsNew(nullptr);

  texts += uitext::SourceTexts(&form);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != &form && form.findChildren<QWidget*>().indexOf(w) < 0) texts += uitext::SourceTexts(w);
  form.ShutdownMain();
  return texts;
}

bool Write(const QString& path, const QString& language, const std::map<Key, Entry>& entries) {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(4);
  xml.writeStartDocument();
  xml.writeDTD(QStringLiteral("<!DOCTYPE TS>"));
  xml.writeStartElement(QStringLiteral("TS"));
  xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.1"));
  xml.writeAttribute(QStringLiteral("language"), language);
  xml.writeAttribute(QStringLiteral("sourcelanguage"), QStringLiteral("en"));
  QString context;
  for (const auto& [k, e] : entries) {
    if (e.context != context) {
      if (!context.isEmpty()) xml.writeEndElement();
      context = e.context;
      xml.writeStartElement(QStringLiteral("context"));
      xml.writeTextElement(QStringLiteral("name"), context);
    }
    xml.writeStartElement(QStringLiteral("message"));
    xml.writeTextElement(QStringLiteral("source"), e.source);
    if (!e.comment.isEmpty()) xml.writeTextElement(QStringLiteral("comment"), e.comment);
    xml.writeStartElement(QStringLiteral("translation"));
    if (e.translation.isEmpty())
      xml.writeAttribute(QStringLiteral("type"), QStringLiteral("unfinished"));
    xml.writeCharacters(e.translation);
    xml.writeEndElement();
    xml.writeEndElement();
  }
  if (!context.isEmpty()) xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  // A bare carriage return would be read back as a plain line end.
  out.replace("\r", "&#13;");
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(out);
  return file.commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments().mid(1);
  QString path;
  bool check = false;
  for (const QString& a : args) {
    if (a == QLatin1String("--check"))
      check = true;
    else
      path = a;
  }
  if (path.isEmpty()) {
    std::fprintf(stderr, "usage: tk-lang-catalogue FILE.ts [--check]\n");
    return 2;
  }

  std::map<Key, Entry> entries;
  QString language;
  ReadExisting(path, entries, language);
  if (language.isEmpty()) {
    // "tunekite.de.ts" is German.
    const QStringList parts = QFileInfo(path).completeBaseName().split(QLatin1Char('.'));
    language = parts.size() > 1 ? parts.last() : QStringLiteral("de");
  }
  std::set<QString> messages;
  for (int i = 0; i < kMessageCount; ++i) {
    const auto id = static_cast<Msg>(i);
    messages.insert(FromView(MessageEnglish(id)));
    Add(entries, QString::fromLatin1(LanguagePack::kMessageContext), FromView(MessageEnglish(id)),
        FromView(MessageKey(id)));
  }
  // A caption that is a message's text is translated as that message.
  for (const QString& text : WindowSources())
    if (HasLetter(text) && !messages.contains(text))
      Add(entries, QString::fromLatin1(LanguagePack::kCaptionContext), text, {});

  int present = 0, untranslated = 0, vanished = 0;
  for (const auto& [k, e] : entries) {
    if (!e.present) {
      ++vanished;
      std::fprintf(stderr, "not seen [%s] %s\n", qPrintable(e.context), qPrintable(e.source));
      continue;
    }
    ++present;
    if (e.translation.isEmpty()) {
      ++untranslated;
      std::fprintf(stderr, "untranslated [%s] %s\n", qPrintable(e.context),
                   qPrintable(QString(e.source).replace(QLatin1Char('\n'), QLatin1String("\\n"))));
    }
  }
  if (!Write(path, language, entries)) {
    std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
    return 2;
  }
  std::printf("%s: %d texts, %d untranslated, %d not seen\n", qPrintable(path), present,
              untranslated, vanished);
  return check && untranslated > 0 ? 1 : 0;
}
