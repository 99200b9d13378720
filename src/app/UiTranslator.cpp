/*
 * Walks a widget tree and hands each non-empty text slot to one visitor: captions, hints, tabs,
 * fixed combo items and table headers of the program's own widgets and actions. It writes back
 * whatever the visitor answers when that differs from the shown text. Retranslate and
 * RetranslateMenu use a visitor that translates each slot and records its English source and the
 * text it set as dynamic properties on the owner. SourceTexts uses a visitor that only collects
 * sources. A seen set per walk keeps the extra pass over menus from visiting an object twice.
 */
#include "app/UiTranslator.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeView>
#include <QWidget>

#include <set>

#include "app/Translatable.h"

namespace uitext {
namespace {

// Called for every text slot: answers the text the slot should show.
using Visitor =
    std::function<QString(QObject* owner, const QByteArray& slot, const QString& shown)>;

// Each slot keeps two dynamic properties on its owner, for example tk_source_toolTip and
// tk_shown_toolTip. A tab's properties live on its page, and a header's on its model.
QByteArray SourceName(const QByteArray& slot) { return "tk_source_" + slot; }
QByteArray ShownName(const QByteArray& slot) { return "tk_shown_" + slot; }

bool Marked(const QObject* o) { return o->property(translatable::kNotTranslated).toBool(); }

// The mark holds for everything below the marked object.
bool MarkedUp(const QObject* o) {
  // Climbs the parent chain, so a menu or action under a marked widget counts as marked even when
  // it is reached outside the tree walk.
  for (; o != nullptr; o = o->parent())
    if (Marked(o)) return true;
  return false;
}

// Tooltips are taken as rich text when they look like it; ours never are.
QString PlainTip(const QString& text) {
  // A translated tooltip that Qt would guess to be rich text is passed through
  // convertFromPlainText, so any markup-like characters in it show literally.
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

class Walker {
 public:
  explicit Walker(Visitor visit) : visit_(std::move(visit)) {}

  // A marked object ends the walk of its branch. A widget decides whether its children are walked;
  // the children of actions and of other objects are always walked.
  void Object(QObject* o) {
    if (Marked(o)) return;
    if (auto* w = qobject_cast<QWidget*>(o)) {
      if (!Widget(w)) return;  // its children are outside text or Qt's own
    } else if (auto* a = qobject_cast<QAction*>(o)) {
      Action(a);
    }
    for (QObject* child : o->children()) Object(child);
  }

  // Covers actions that a menu lists but does not own. An action whose submenu is marked is
  // skipped, and so is its title.
  void Menu(QMenu* menu) {
    if (MarkedUp(menu)) return;
    Widget(menu);
    for (QAction* a : menu->actions())
      if (!MarkedUp(a) && (a->menu() == nullptr || !MarkedUp(a->menu()))) Action(a);
  }

 private:
  // Empty slots never reach the visitor, so they get no source properties and SourceTexts does not
  // list them.
  QString Visit(QObject* owner, const QByteArray& slot, const QString& shown) {
    if (shown.isEmpty()) return shown;
    return visit_(owner, slot, shown);
  }

  void Action(QAction* a) {
    // The seen set stops the menu pass from visiting an action again after the tree walk has
    // handled it.
    if (!seen_.insert(a).second || a->isSeparator()) return;
    if (a->menu() == nullptr) {  // a submenu's item is its title
      const QString text = Visit(a, "text", a->text());
      if (text != a->text()) a->setText(text);
    }
    const QString status = Visit(a, "statusTip", a->statusTip());
    if (status != a->statusTip()) a->setStatusTip(status);
    const QString whats = Visit(a, "whatsThis", a->whatsThis());
    if (whats != a->whatsThis()) a->setWhatsThis(whats);
  }

  // False when the widget's children are not walked.
  bool Widget(QWidget* w) {
    if (qobject_cast<QFileDialog*>(w)) return false;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
        qobject_cast<QTextEdit*>(w)) {
      // What they hold is the user's; their hints are ours.
      if (seen_.insert(w).second) {
        Common(w);
        Placeholder(w);
      }
      return false;
    }
    // A widget that was already seen is not visited again, but its children are still walked; each
    // child is guarded by the seen set itself.
    if (!seen_.insert(w).second) return true;
    Common(w);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      const QString text = Visit(w, "text", b->text());
      if (text != b->text()) b->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      const QString text = Visit(w, "text", l->text());
      if (text != l->text()) {
        // Set before the text, so a translation containing markup is shown exactly as written.
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
      }
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      const QString title = Visit(w, "title", g->title());
      if (title != g->title()) g->setTitle(title);
    } else if (auto* m = qobject_cast<QMenu*>(w)) {
      const QString title = Visit(w, "title", m->title());
      if (title != m->title()) m->setTitle(title);
    } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
      Tabs(t);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      // An editable box holds items the user may type, so only a fixed list is visited. The box's
      // own children are never walked.
      if (!c->isEditable()) Items(c);
      return false;
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
      // A read-only note is the form's text; an editable box holds the user's.
      if (p->isReadOnly()) {
        const QString text = Visit(w, "plainText", p->toPlainText());
        if (text != p->toPlainText()) p->setPlainText(text);
      }
      return false;
    } else if (qobject_cast<QTableView*>(w) || qobject_cast<QTreeView*>(w)) {
      // Only the horizontal header labels are visited; the rows are outside text.
      Headers(static_cast<QAbstractItemView*>(w)->model());
      return false;
    } else if (qobject_cast<QAbstractItemView*>(w)) {
      return false;
    }
    return true;
  }

  void Common(QWidget* w) {
    if (w->isWindow()) {
      const QString title = Visit(w, "windowTitle", w->windowTitle());
      if (title != w->windowTitle()) w->setWindowTitle(title);
    }
    const QString tip = Visit(w, "toolTip", w->toolTip());
    if (tip != w->toolTip()) w->setToolTip(tip);
    const QString status = Visit(w, "statusTip", w->statusTip());
    if (status != w->statusTip()) w->setStatusTip(status);
    const QString whats = Visit(w, "whatsThis", w->whatsThis());
    if (whats != w->whatsThis()) w->setWhatsThis(whats);
  }

  void Placeholder(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      const QString text = Visit(w, "placeholderText", e->placeholderText());
      if (text != e->placeholderText()) e->setPlaceholderText(text);
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
      const QString text = Visit(w, "placeholderText", t->placeholderText());
      if (text != t->placeholderText()) t->setPlaceholderText(text);
    }
  }

  void Tabs(QTabWidget* t) {
    // Kept on the page: tabs may move, their pages stay.
    for (int i = 0; i < t->count(); ++i) {
      QWidget* page = t->widget(i);
      const QString text = Visit(page, "tabText", t->tabText(i));
      if (text != t->tabText(i)) t->setTabText(i, text);
      const QString tip = Visit(page, "tabToolTip", t->tabToolTip(i));
      if (tip != t->tabToolTip(i)) t->setTabToolTip(i, tip);
    }
  }

  void Items(QComboBox* c) {
    for (int i = 0; i < c->count(); ++i) {
      // Items are keyed by position, so item0 holds the source of whatever sits at index 0.
      const QString text = Visit(c, "item" + QByteArray::number(i), c->itemText(i));
      if (text != c->itemText(i)) c->setItemText(i, text);
    }
  }

  void Headers(QAbstractItemModel* model) {
    if (model == nullptr || Marked(model)) return;
    for (int s = 0; s < model->columnCount(); ++s) {
      const QString shown = model->headerData(s, Qt::Horizontal, Qt::DisplayRole).toString();
      const QString text = Visit(model, "header" + QByteArray::number(s), shown);
      if (text != shown) model->setHeaderData(s, Qt::Horizontal, text, Qt::DisplayRole);
    }
  }

  Visitor visit_;
  std::set<const QObject*> seen_;
};

// Example: a button first seen showing Save gets its source from toSource(Save); if translate
// answers Speichern, both texts are stored. At the next switch the shown text still equals
// tk_shown, so the walk starts again from Save. Had the program set Fertig in the meantime, Fertig
// would be mapped back through toSource instead.
Visitor Translating(const Catalogue& catalogue) {
  return [&catalogue](QObject* owner, const QByteArray& slot, const QString& shown) {
    const QVariant source = owner->property(SourceName(slot).constData());
    const QVariant last = owner->property(ShownName(slot).constData());
    // Unchanged since the last switch: start again from its source. Otherwise
    // the program wrote it since, in the language of that moment.
    const QString english = source.isValid() && last.toString() == shown
                                ? source.toString()
                                : catalogue.toSource(shown);
    QString text = catalogue.translate(english);
    // Matches toolTip and tabToolTip, but not statusTip or whatsThis.
    if (slot.endsWith("oolTip")) text = PlainTip(text);
    owner->setProperty(SourceName(slot).constData(), english);
    owner->setProperty(ShownName(slot).constData(), text);
    return text;
  };
}

}  // namespace

void Retranslate(QWidget* root, const Catalogue& catalogue) {
  if (root == nullptr) return;
  Walker walker(Translating(catalogue));
  walker.Object(root);
  // Menus list items they do not own.
  for (QMenu* m : root->findChildren<QMenu*>()) walker.Menu(m);
}

void RetranslateMenu(QMenu* menu, const Catalogue& catalogue) {
  if (menu == nullptr) return;
  Walker walker(Translating(catalogue));
  walker.Menu(menu);
  // The children are walked after the menu itself, so any owned action the menu pass already
  // handled is skipped by the seen set.
  for (QObject* child : menu->children()) walker.Object(child);
}

QStringList SourceTexts(QWidget* root) {
  QStringList texts;
  // Returns the shown text unchanged, so nothing is written and no source properties are stored.
  // Every non-empty slot adds one entry, duplicates included.
  Walker walker([&texts](QObject* owner, const QByteArray& slot, const QString& shown) {
    const QVariant source = owner->property(SourceName(slot).constData());
    const QVariant last = owner->property(ShownName(slot).constData());
    texts.append(source.isValid() && last.toString() == shown ? source.toString() : shown);
    return shown;
  });
  walker.Object(root);
  for (QMenu* m : root->findChildren<QMenu*>()) walker.Menu(m);
  return texts;
}

}  // namespace uitext
