#include "foundation/Prjconst.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The naming rule: "_S", then the first twenty characters of the text as first
// written, each word capitalised, everything but letters dropped.
std::string DeriveKey(std::string_view text) {
  std::string out = "_S";
  bool wordStart = true;
  for (char ch : text.substr(0, 20)) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalpha(c)) {
      out += wordStart ? static_cast<char>(std::toupper(c)) : ch;
      wordStart = false;
    } else {
      wordStart = true;
    }
  }
  return out;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
  return s;
}

// Texts edited after their identifier was given; the identifier stays.
const std::set<std::string> kEditedLater = {
#include "foundation/MessagesEditedLater.inc"
};

}  // namespace

TEST(MessageTable, HasEveryMessageOnceWithItsKey) {
  EXPECT_EQ(kMessageCount, 156);
  std::set<std::string_view> keys;
  for (int i = 0; i < kMessageCount; ++i) {
    const auto id = static_cast<Msg>(i);
    EXPECT_TRUE(keys.insert(MessageKey(id)).second) << MessageKey(id);
    EXPECT_FALSE(MessageEnglish(id).empty()) << MessageKey(id);
  }
  EXPECT_EQ(MessageKey(Msg::SEditFavorites), "_SEditFavorites");
  EXPECT_EQ(MessageKey(Msg::SIPHeader), "_SIPHeader");
}

TEST(MessageTable, KeysFollowTheNamingRule) {
  for (int i = 0; i < kMessageCount; ++i) {
    const auto id = static_cast<Msg>(i);
    std::string key(MessageKey(id));
    if (kEditedLater.count(key)) continue;
    // A digit was appended where a name was taken already.
    std::string stem = key;
    while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) stem.pop_back();
    // Texts first named the device by its maker's name.
    const std::string first = ReplaceAll(std::string(MessageEnglish(id)), "Quavio", "Zarvo");
    EXPECT_EQ(DeriveKey(first), stem) << key << " = \"" << MessageEnglish(id) << "\"";
  }
}

TEST(MessageTable, TellingRows) {
  EXPECT_EQ(LoadMessage(Msg::SERRORWorkingDirec1), "ERROR: working directory");
  EXPECT_EQ(LoadMessage(Msg::SCouldNotBeCreated), "could not be created.");
  EXPECT_EQ(LoadMessage(Msg::SUnsupportedCodecMP3), "Unsupported MP3 File");
  EXPECT_EQ(LoadMessage(Msg::SIPHeader), "Source IP");
  EXPECT_EQ(LoadMessage(Msg::SPleaseEnsureYouHa).rfind(
                "Don't panic!\r\n\r\nThere are many reasons that automatic adapter detection can "
                "fail.",
                0),
            0u);
}

TEST(MessageTable, TranslatorReplacesTextsAndResetRestoresEnglish) {
  SetMessageTranslator([](std::string_view key, std::string_view) -> std::optional<std::string> {
    if (key == "_SPause") return std::string("Anhalten");
    return std::nullopt;
  });
  EXPECT_EQ(LoadMessage(Msg::SPause), "Anhalten");
  EXPECT_EQ(LoadMessage(Msg::SResume), MessageEnglish(Msg::SResume));
  ResetMessageTranslations();
  EXPECT_EQ(LoadMessage(Msg::SPause), MessageEnglish(Msg::SPause));
}

TEST(MessageTable, LoadFromManyThreadsWhileSwitching) {
  std::vector<std::thread> readers;
  std::atomic<bool> stop{false};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::string s = LoadMessage(Msg::SPause);
        ASSERT_TRUE(s == "X" || s == MessageEnglish(Msg::SPause));
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    SetMessageTranslator([](std::string_view key, std::string_view) -> std::optional<std::string> {
      if (key == "_SPause") return std::string("X");
      return std::nullopt;
    });
    ResetMessageTranslations();
  }
  stop = true;
  for (auto& r : readers) r.join();
}
