#pragma once
// The mark a room sets on a widget, action or menu whose texts are outside
// text (adapter names, URLs, device texts, list rows, favourites, launch
// items): a language switch never touches it or anything below it.

#include <QObject>

namespace translatable {

inline constexpr const char* kNotTranslated = "notTranslated";

inline void KeepUntranslated(QObject* object) { object->setProperty(kNotTranslated, true); }

}  // namespace translatable
