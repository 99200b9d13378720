#pragma once
// The program's message table. Code never writes a user-visible message as a
// literal: it asks LoadMessage for it, so a language switch reaches every text.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class Msg : int {
#define TK_MSG(name, text) name,
#include "foundation/Messages.def"
#undef TK_MSG
  Count_
};

inline constexpr int kMessageCount = static_cast<int>(Msg::Count_);

// The key as translation files know it, e.g. "_SEditFavorites".
std::string_view MessageKey(Msg id);
// The built-in English text.
std::string_view MessageEnglish(Msg id);
// The text in the current language. Safe from any thread.
std::string LoadMessage(Msg id);

// Called once per message on a language switch (GUI thread) to build the new
// table; returning nullopt keeps the English text.
using MessageTranslator =
    std::function<std::optional<std::string>(std::string_view key, std::string_view english)>;
void SetMessageTranslator(const MessageTranslator& translator);
// Back to the English texts.
void ResetMessageTranslations();
