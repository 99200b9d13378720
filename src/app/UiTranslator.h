#pragma once
// Puts the program's own texts of a widget tree into the current language.
// Rooms write their captions in English; each text slot (a caption, a hint, a
// tab text, a header label, an item of a fixed list) remembers its English
// source on the object the first time it is seen, so a later switch starts
// from the source, never from a translation. A slot whose text the program
// changed since is taken as it is now (mapped back to English where it is a
// message of the table). Outside text is never touched: line-edit contents,
// rows of lists and tables, editable boxes, and whatever is marked
// translatable::kNotTranslated (with everything below it).

#include <QString>
#include <QStringList>

#include <functional>

class QMenu;
class QWidget;

namespace uitext {

struct Catalogue {
  // A text as shown (possibly in the language it was written in) -> its English source.
  std::function<QString(const QString&)> toSource;
  // English source -> the current language; the source itself when it has no translation.
  std::function<QString(const QString&)> translate;
};

// The whole tree under root, root included.
void Retranslate(QWidget* root, const Catalogue& catalogue);
// A menu and its items (a menu about to be shown).
void RetranslateMenu(QMenu* menu, const Catalogue& catalogue);
// The English sources of every translatable text under root as it stands now.
QStringList SourceTexts(QWidget* root);

}  // namespace uitext
