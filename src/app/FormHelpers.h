/*
 * Each builder creates its widget or action with the given parent or menu, so Qt's parent deletes
 * it, and sets its objectName from a Latin-1 name so it can be found by name. Q and S convert
 * through UTF-8, and Q(Msg) uses the message text loaded by LoadMessage.
 */
#pragma once
// Small helpers the window's areas share to build their controls and to pass
// texts between std::string and Qt.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QString>

#include <charconv>
#include <cstdint>
#include <string>

#include "foundation/Prjconst.h"

namespace formkit {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline QString Q(Msg id) { return QString::fromStdString(LoadMessage(id)); }
inline std::string S(const QString& s) { return s.toStdString(); }
// The 24-byte buffer holds any int64_t, at most 19 digits plus a minus sign, so to_chars cannot
// run out of room. For example, -42 gives "-42".
inline std::string Num(int64_t n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

// Rich text never reaches a label that may show outside text.
inline QLabel* PlainLabel(const QString& text, QWidget* parent, const char* name = nullptr) {
  auto* label = new QLabel(text, parent);
  // PlainText is forced because the default AutoText would treat text that looks like markup as
  // rich text.
  label->setTextFormat(Qt::PlainText);
  if (name) label->setObjectName(QString::fromLatin1(name));
  return label;
}

inline QPushButton* Button(const char* name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

inline QCheckBox* Check(const char* name, const QString& caption, bool checked, QWidget* parent) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setChecked(checked);
  return c;
}

inline QLineEdit* Edit(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

inline QAction* Item(QMenu* menu, const char* name, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

}  // namespace formkit
