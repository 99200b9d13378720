/*
 * Lists the translation files beside the program, lets the user pick one from a menu, and switches
 * the running program's texts to it. Initialize builds the list, with the native language first,
 * and reads the remembered choice into current_ without loading anything. AddMenuItems adds a
 * checkable action per language; choosing one runs SwitchTo and, on success, RememberChoice.
 * SwitchTo loads the checked bytes into a QTranslator and routes the program's messages through
 * it. It then retranslates the visible windows by mapping each shown text back to its English
 * source. From the first non-native switch on, an application-wide filter does the same for each
 * window or menu as it shows.
 */
#include "app/LanguagePack.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QTranslator>
#include <QWidget>

#include <algorithm>

#include "app/Translatable.h"
#include "app/TranslationFileCheck.h"
#include "app/UiTranslator.h"
#include "foundation/ConfigDir.h"
#include "foundation/OwnFiles.h"
#include "foundation/Prjconst.h"

namespace {

// The choice file holds one line of the form LANGUAGE=<locale>.
constexpr const char* kChoiceKey = "LANGUAGE";
// Far above any real translation; a larger file is no language file.
constexpr size_t kMaxLanguageFileBytes = 8 * 1024 * 1024;

bool ValidLocaleName(const QString& name) {
  // Accepts two or three lower-case letters with an optional territory, as "de" or "pt_BR".
  static const QRegularExpression pattern(QStringLiteral("^[a-z]{2,3}(_[A-Z]{2})?$"));
  return pattern.match(name).hasMatch();
}

QString EnglishName(const QString& localeName) {
  const QLocale locale(localeName);
  // A name QLocale does not know stays as written.
  if (locale.language() == QLocale::C) return localeName;
  QString name = QLocale::languageToString(locale.language());
  // Example: "pt_BR" gives "Portuguese (Brazil)", while "de" gives just "German".
  if (localeName.contains(QLatin1Char('_')))
    name +=
        QStringLiteral(" (") + QLocale::territoryToString(locale.territory()) + QLatin1Char(')');
  return name;
}

}  // namespace

bool LanguagePack::LoadLanguageFile(const QString& path, QByteArray& data,
                                    QTranslator& translator) {
  std::string bytes;
  // Anything short of a full read under the size cap, or bytes failing CompiledTranslationSound,
  // is refused before the translator sees them.
  if (ReadRegularFile(path.toStdString(), kMaxLanguageFileBytes, bytes) != FileRead::kRead ||
      !CompiledTranslationSound(bytes))
    return false;
  // The translator reads the bytes it was given for as long as it lives: they
  // are the ones checked, whatever becomes of the file.
  data = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return translator.load(reinterpret_cast<const uchar*>(data.constData()),
                         static_cast<int>(data.size())) &&
         !translator.isEmpty();
}

LanguagePack::LanguagePack(QWidget* window) : QObject(window), window_(window) {
  for (int i = 0; i < kMessageCount; ++i) {
    const auto id = static_cast<Msg>(i);
    const QString english = QString::fromUtf8(MessageEnglish(id).data(),
                                              static_cast<qsizetype>(MessageEnglish(id).size()));
    // Maps each message's English text to its key; the first id wins when two share a text.
    if (!messageKeys_.contains(english))
      messageKeys_.insert(
          english,
          QString::fromUtf8(MessageKey(id).data(), static_cast<qsizetype>(MessageKey(id).size())));
  }
}

LanguagePack::~LanguagePack() {
  // The message table is the program's, not this window's.
  if (translator_) ResetMessageTranslations();
}

QString LanguagePack::LanguageFileName(const QString& programFile, const QString& locale) {
  // Example: "prog" and "de" give "prog.de.qm".
  return programFile + QLatin1Char('.') + locale + QStringLiteral(".qm");
}

QString LanguagePack::ProgramFileName() {
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void LanguagePack::Initialize(const QString& folder, const QString& programFile,
                              const QString& choiceFile) {
  languages_.clear();
  // The native language has no file and is always listed first.
  languages_.push_back({QString::fromLatin1(kNativeLocale),
                        EnglishName(QString::fromLatin1(kNativeLocale)), QString(), true});
  const QString prefix = programFile + QLatin1Char('.');
  const QDir dir(folder);
  const QStringList files =
      dir.entryList({prefix + QStringLiteral("*.qm")}, QDir::Files | QDir::Readable, QDir::Name);
  for (const QString& name : files) {
    // Strips the prefix and the three letters of "qm" (the dot was in the prefix). Example:
    // "prog.pt_BR.qm" gives "pt_BR".
    const QString locale = name.mid(prefix.size(), name.size() - prefix.size() - 3);
    if (!ValidLocaleName(locale) || locale == QLatin1String(kNativeLocale)) continue;
    // A damaged or unreadable file is no language.
    QTranslator probe;
    QByteArray probeData;
    // The probe only proves the file loads; SwitchTo reads the file again.
    if (!LoadLanguageFile(dir.filePath(name), probeData, probe)) continue;
    languages_.push_back({locale, EnglishName(locale), dir.filePath(name), false});
  }
  choiceFile_ = choiceFile;
  current_ = QString::fromLatin1(kNativeLocale);
  std::string remembered;
  if (!choiceFile.isEmpty() &&
      QZ_ReadKeyFromTextFile(choiceFile.toStdString(), kChoiceKey, remembered)) {
    const QString locale = QString::fromStdString(remembered).trimmed();
    // An invalid remembered name leaves the native language as current.
    if (ValidLocaleName(locale)) current_ = locale;
  }
}

int LanguagePack::AddMenuItems(QMenu* menu) {
  // The group is made once, so further calls add their actions to the same exclusive group.
  if (group_ == nullptr) {
    group_ = new QActionGroup(this);
    group_->setExclusive(true);
  }
  for (const LanguageEntry& l : languages_) {
    QAction* item = menu->addAction(l.caption);
    item->setObjectName(QStringLiteral("Language_") + l.locale);
    // Each language is named in English whatever the language shown.
    translatable::KeepUntranslated(item);
    item->setCheckable(true);
    item->setData(l.locale);
    group_->addAction(item);
    const QString locale = l.locale;
    connect(item, &QAction::triggered, this, [this, locale] {
      // OnMenuChoice runs before the switch, and the choice is saved only when the switch
      // succeeds.
      if (OnMenuChoice) OnMenuChoice(locale);
      if (SwitchTo(locale)) RememberChoice(locale);
    });
  }
  CheckCurrentItem();
  return static_cast<int>(languages_.size());
}

void LanguagePack::CheckCurrentItem() {
  if (group_ == nullptr) return;
  for (QAction* a : group_->actions()) a->setChecked(a->data().toString() == current_);
}

bool LanguagePack::SwitchTo(const QString& locale) {
  const auto it = std::find_if(languages_.begin(), languages_.end(),
                               [&](const LanguageEntry& l) { return l.locale == locale; });
  if (it == languages_.end()) return false;
  // For the native language next stays null, so the switch drops any translator.
  std::unique_ptr<QTranslator> next;
  QByteArray nextData;
  if (!it->native) {
    next = std::make_unique<QTranslator>();
    if (!LoadLanguageFile(it->file, nextData, *next)) return false;
  }
  // Texts the program wrote since the last switch are in the language left now.
  const QHash<QString, QString> writtenIn = MessageSources();
  // MessageSources was taken above, before the translator changes: it reads the messages in the
  // language being left.
  translator_ = std::move(next);
  translatorData_ = std::move(nextData);
  if (translator_) {
    QTranslator* t = translator_.get();
    SetMessageTranslator(
        [t](std::string_view key, std::string_view english) -> std::optional<std::string> {
          const QString text =
              t->translate(kMessageContext, std::string(english).c_str(), std::string(key).c_str());
          if (text.isEmpty()) return std::nullopt;
          return text.toStdString();
        });
  } else {
    ResetMessageTranslations();
  }
  current_ = locale;
  // The filter maps texts of windows shown later back through these sources.
  currentSources_ = MessageSources();
  RetranslateWindows(writtenIn);
  // Windows shown later, and menus filled later, follow at their showing.
  if (!watching_ && translator_) {
    // Installed once and never removed, so switching back to native leaves it on.
    qApp->installEventFilter(this);
    watching_ = true;
  }
  CheckCurrentItem();
  if (OnLangSwitch) OnLangSwitch();
  return true;
}

bool LanguagePack::RememberChoice(const QString& locale) {
  if (choiceFile_.isEmpty() || !ValidLocaleName(locale)) return false;
  // As the settings: a link to a file is written through, and nothing that is
  // not a regular file is replaced.
  return ReplaceFileText(choiceFile_.toStdString(),
                         std::string(kChoiceKey) + "=" + locale.toStdString() + "\n", false);
}

QString LanguagePack::Translate(const QString& source) const {
  if (!translator_) return source;
  const QByteArray utf8 = source.toUtf8();
  // The caption context is tried first, then the message context with the message's key.
  QString text = translator_->translate(kCaptionContext, utf8.constData());
  if (!text.isEmpty()) return text;
  const auto key = messageKeys_.constFind(source);
  if (key != messageKeys_.constEnd())
    text = translator_->translate(kMessageContext, utf8.constData(), key->toUtf8().constData());
  return text.isEmpty() ? source : text;
}

QHash<QString, QString> LanguagePack::MessageSources() {
  QHash<QString, QString> sources;
  for (int i = 0; i < kMessageCount; ++i) {
    const auto id = static_cast<Msg>(i);
    const QString now = QString::fromStdString(LoadMessage(id));
    const std::string_view english = MessageEnglish(id);
    // The first id wins when two messages show the same text.
    if (!sources.contains(now))
      sources.insert(now,
                     QString::fromUtf8(english.data(), static_cast<qsizetype>(english.size())));
  }
  return sources;
}

void LanguagePack::RetranslateWindows(const QHash<QString, QString>& writtenIn) {
  const uitext::Catalogue catalogue{
      [&writtenIn](const QString& shown) { return writtenIn.value(shown, shown); },
      [this](const QString& source) { return Translate(source); }};
  uitext::Retranslate(window_, catalogue);
  // Windows of their own that show now; hidden ones follow when shown.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != window_ && w->isVisible()) uitext::Retranslate(w, catalogue);
}

bool LanguagePack::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  // Tooltips and file dialogs are left alone.
  if (!w->isWindow() || w->windowType() == Qt::ToolTip || qobject_cast<QFileDialog*>(w))
    return false;
  const uitext::Catalogue catalogue{
      [this](const QString& shown) { return currentSources_.value(shown, shown); },
      [this](const QString& source) { return Translate(source); }};
  if (auto* menu = qobject_cast<QMenu*>(w))
    uitext::RetranslateMenu(menu, catalogue);
  else
    uitext::Retranslate(w, catalogue);
  // Answers false, so the show event still reaches the window.
  return false;
}
