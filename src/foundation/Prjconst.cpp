/*
 * Maps each Msg to a translation key and its built-in English text, both taken from Messages.def,
 * and serves the text in the current language. A language switch builds a complete new text vector
 * without holding the lock, then swaps it in under the exclusive lock. LoadMessage copies the
 * shared pointer under a shared lock, so a reader keeps a whole table even while a switch replaces
 * it. A null table means English.
 */
#include "foundation/Prjconst.h"

#include <array>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace {

struct Entry {
  std::string_view key;
  std::string_view text;
};

// Entries are in Messages.def order, the same order as the Msg enum, so an enum value indexes its
// entry; the key is the name with "_" in front.
constexpr std::array<Entry, kMessageCount> kTable = {{
#define TK_MSG(name, text) {"_" #name, text},
#include "foundation/Messages.def"
#undef TK_MSG
}};

// Translated texts; null means English. Readers take a snapshot under a shared lock.
std::shared_mutex g_lock;
std::shared_ptr<const std::vector<std::string>> g_translated;

// Rejects any cast value outside 0..kMessageCount-1, Count_ included; callers then answer empty
// text.
bool Valid(Msg id) {
  const int i = static_cast<int>(id);
  return i >= 0 && i < kMessageCount;
}

}  // namespace

std::string_view MessageKey(Msg id) {
  return Valid(id) ? kTable[static_cast<size_t>(id)].key : std::string_view{};
}

std::string_view MessageEnglish(Msg id) {
  return Valid(id) ? kTable[static_cast<size_t>(id)].text : std::string_view{};
}

std::string LoadMessage(Msg id) {
  if (!Valid(id)) return {};
  std::shared_ptr<const std::vector<std::string>> snapshot;
  {
    std::shared_lock lock(g_lock);
    snapshot = g_translated;
  }
  // The snapshot always holds kMessageCount texts, because SetMessageTranslator builds it from
  // every kTable entry.
  if (snapshot) return (*snapshot)[static_cast<size_t>(id)];
  return std::string(kTable[static_cast<size_t>(id)].text);
}

void SetMessageTranslator(const MessageTranslator& translator) {
  auto texts = std::make_shared<std::vector<std::string>>();
  texts->reserve(kMessageCount);
  for (const Entry& e : kTable) {
    std::optional<std::string> t;
    // With an empty translator every text is a copy of the English one.
    if (translator) t = translator(e.key, e.text);
    texts->push_back(t ? std::move(*t) : std::string(e.text));
  }
  std::unique_lock lock(g_lock);
  g_translated = std::move(texts);
}

void ResetMessageTranslations() {
  std::unique_lock lock(g_lock);
  g_translated.reset();
}
