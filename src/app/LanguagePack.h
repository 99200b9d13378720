#pragma once
// The program's languages: English built in, and one compiled translation per
// further language beside the program, named like the program file
// ("tunekite.de.qm"). Switching is synchronous: the message table, the main
// window and every window of the program change at once, then OnLangSwitch is
// raised. The user's choice is kept in a small file of its own in the
// settings folder, readable before the settings store exists.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QActionGroup;
class QMenu;
class QTranslator;
class QWidget;

struct LanguageEntry {
  QString locale;   // "en", "de", "pt_BR"
  QString caption;  // the language's English name
  QString file;     // empty for the built-in language
  bool native = false;
};

class LanguagePack : public QObject {
 public:
  static constexpr const char* kNativeLocale = "en";
  // Contexts of the translation files.
  static constexpr const char* kCaptionContext = "Captions";
  static constexpr const char* kMessageContext = "Messages";

  // window: walked on every switch.
  explicit LanguagePack(QWidget* window);
  ~LanguagePack() override;

  // The language file of a locale for the program file programFile.
  static QString LanguageFileName(const QString& programFile, const QString& locale);
  // The name of the running program file.
  static QString ProgramFileName();

  // Lists the built-in language and every readable language file of folder;
  // a file that does not load is passed over. The current locale becomes the
  // choice remembered in choiceFile, else the built-in one.
  void Initialize(const QString& folder, const QString& programFile, const QString& choiceFile);
  const std::vector<LanguageEntry>& Languages() const { return languages_; }
  const QString& CurrentLocale() const { return current_; }
  // One exclusive item per language; choosing one switches and remembers it.
  // Answers how many items were added.
  int AddMenuItems(QMenu* menu);
  // Switches to a listed locale; false (nothing changed) for any other or
  // for a file that no longer loads.
  bool SwitchTo(const QString& locale);
  // Keeps the choice for the next start; false when it could not be written.
  bool RememberChoice(const QString& locale);
  void SetChoiceFile(const QString& path) { choiceFile_ = path; }
  // A caption or a message's English text in the current language.
  QString Translate(const QString& source) const;

  // Raised after each switch.
  std::function<void()> OnLangSwitch;
  // Runs before a menu item switches (the menu's own click comes first there).
  std::function<void(const QString& locale)> OnMenuChoice;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Reads a language file into data and loads translator from it; false for
  // anything but a regular, whole and sound translation file.
  static bool LoadLanguageFile(const QString& path, QByteArray& data, QTranslator& translator);
  // The message table's texts as they are now -> their English.
  static QHash<QString, QString> MessageSources();
  void RetranslateWindows(const QHash<QString, QString>& writtenIn);
  void CheckCurrentItem();

  QWidget* window_;
  std::vector<LanguageEntry> languages_;
  QString current_ = QString::fromLatin1(kNativeLocale);
  QString choiceFile_;
  QByteArray translatorData_;  // what translator_ reads: outlives it
  std::unique_ptr<QTranslator> translator_;
  QHash<QString, QString> messageKeys_;     // English -> key of its first message
  QHash<QString, QString> currentSources_;  // texts of the current language -> English
  bool watching_ = false;
  QActionGroup* group_ = nullptr;
};
