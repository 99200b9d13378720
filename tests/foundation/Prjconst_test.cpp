/*
 * These tests check the message table: it holds 162 messages, each with a unique key and a
 * non-empty English text. Each key must follow the naming rule applied to its text, except the
 * keys in the included edited-later list, and that list must name only keys that truly break the
 * rule. Some rows, which the rule cannot pin down, are compared word for word. The translator hook
 * is tested for overriding single keys, for falling back to English, for resetting, and for
 * switching while other threads keep loading.
 */
#include "foundation/Prjconst.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The naming rule: "_S", then the first twenty characters of the text as first
// written, each word capitalised, everything but letters dropped.
std::string DeriveKey(std::string_view text) {
  // For example, "Sniffing network traffic.. " is cut to its first 20 characters, "Sniffing
  // network tra", and becomes "_SSniffingNetworkTra".
  std::string out = "_S";
  bool wordStart = true;
  // On a string_view, substr clamps to the text's length, so shorter texts are taken whole.
  for (char ch : text.substr(0, 20)) {
    const auto c = static_cast<unsigned char>(ch);
    // The cast to unsigned char keeps isalpha and toupper defined for bytes above 127. Letters
    // that do not start a word keep their case, and any non-letter starts a new word.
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
  // The search goes on after the inserted text, so a replacement that contains the searched text
  // is not replaced again.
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
  EXPECT_EQ(kMessageCount, 162);
  std::set<std::string_view> keys;
  for (int i = 0; i < kMessageCount; ++i) {
    const auto id = static_cast<Msg>(i);
    // insert's second member is false for a key seen before, which catches duplicate keys.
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
    // Keys whose text was edited after naming are checked by the next test instead.
    if (kEditedLater.count(key)) continue;
    // A digit was appended where a name was taken already.
    std::string stem = key;
    while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) stem.pop_back();
    // Texts first named the device by its maker's name.
    const std::string now(MessageEnglish(id));
    // Texts first used a different device name. Swapping it back recovers the text as first
    // written, and either form may yield the stem. For example, "processed" yields "_SProcessed",
    // which matches the stem of "_SProcessed1".
    const std::string first = ReplaceAll(now, "Quavio", "Zarvo");
    EXPECT_TRUE(DeriveKey(first) == stem || DeriveKey(now) == stem)
        << key << " = \"" << now << "\"";
  }
}

// The exception list holds only keys that really no longer match their text;
// a stale entry there would hide a wrong text.
TEST(MessageTable, EditedLaterListHoldsOnlyTrueExceptions) {
  std::set<std::string> seen;
  for (int i = 0; i < kMessageCount; ++i) {
    const auto id = static_cast<Msg>(i);
    const std::string key(MessageKey(id));
    if (!kEditedLater.count(key)) continue;
    seen.insert(key);
    std::string stem = key;
    while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) stem.pop_back();
    const std::string now(MessageEnglish(id));
    // Both the current text and the name-swapped text must miss the stem. Otherwise the entry
    // would be a needless exception.
    EXPECT_NE(DeriveKey(now), stem) << key;
    EXPECT_NE(DeriveKey(ReplaceAll(now, "Quavio", "Zarvo")), stem) << key;
  }
  // Equality also proves that every listed key exists in the table.
  EXPECT_EQ(seen, kEditedLater) << "the list names a key that is not in the table";
}

// Rows whose text cannot be told from the naming rule alone: same-named
// texts, edited texts, and fragments whose blanks the callers rely on.
TEST(MessageTable, HardRowsHoldTheirExactText) {
  // Several rows keep trailing blanks or CR LF line breaks, and these must match exactly.
  const struct {
    Msg id;
    std::string_view text;
  } rows[] = {
      {Msg::SProcessed, "Processed"},
      {Msg::SProcessed1, "processed"},
      {Msg::SFile, "File"},
      {Msg::SBytes, "bytes"},
      {Msg::SAt, "at"},
      {Msg::SPacketsReceived, "packets received"},
      {Msg::SSniffingNetworkTra, "Sniffing network traffic.. "},
      {Msg::SSniffingNetworkTra1, "Sniffing network traffic from"},
      {Msg::STesting, "Testing"},
      {Msg::STesting1, "testing.."},
      {Msg::SShellCommand, "Shell Command: "},
      {Msg::SForNetworkSniffing, "for network sniffing, please wait... "},
      {Msg::SZarvoSupport, "Zarvo Support"},
      {Msg::SProgrammingErrorN,
       "Programming Error: no filename or projectname specified in call to loadfile()."},
      {Msg::SProgrammingErrorN1,
       "Programming Error: no filename or projectname specified in call to savefile()."},
      {Msg::SErrorCouldNotOpe1, "Error: could not open configuration file"},
      {Msg::SUnsupportedCodecWm, "Unsupported Codec Wma Lossless"},
      {Msg::SUnsupportedCodecWm1, "Unsupported Codec Wma Professional"},
      {Msg::SUnsupportedCodecWm2, "Unsupported Codec Wma Voice"},
      {Msg::SUnsupportedCodecAA, "Unsupported Codec AAC"},
      {Msg::SUnsupportedCodecAA1, "Unsupported Codec AAC Plus"},
      {Msg::SUnsupportedCodecOgg, "Unsupported Codec Ogg"},
      {Msg::SERRORUnableToLoa,
       "ERROR: Unable to load ZarvoDiscover.dll for Quavio hardware discovery."},
      {Msg::SERRORUnableToLoa1, "ERROR: Unable to load ZarvoTestUrl.dll for Quavio url checking."},
      {Msg::SIfYouContinueToR1,
       "If you continue to run the program it will not be able to test urls for Quavio "
       "compatibility."},
      {Msg::SERRORNotAbleToL1, "ERROR: not able to load needed functions in ZarvoTestUrl.dll"},
      {Msg::SYouHaveToLocateA, "You have to locate a Quavio before you can play a URL on it."},
      {Msg::SYouHaveToLocateA1, "A Quavio has to be located before you can view its Presets."},
      {Msg::SYouHaveToLocateA2, "You have to locate a Quavio before you can store a Preset."},
      {Msg::STryUsingTheZarvo, "You can rescan for devices using the 'Quavio' Menu"},
      {Msg::SNoZarvoDevicesFoun, "No Quavios Found."},
      {Msg::STryForcingARestar,
       "Try restarting devices\r\nand then re-scanning.  See the\r\nhelp file for advanced "
       "solutions."},
      {Msg::SERRORFailedToCon,
       "ERROR: Failed to connect to the radio functions of your Quavio.\r\nPlease make sure you "
       "have upgraded your Quavio to the latest software version."},
      {Msg::SServerCanTStream, "Server can't stream http"},
  };
  for (const auto& r : rows) EXPECT_EQ(MessageEnglish(r.id), r.text) << MessageKey(r.id);
  // The full text is checked here, and the next test checks only its start through LoadMessage.
  EXPECT_EQ(MessageEnglish(Msg::SPleaseEnsureYouHa),
            "Don't panic!\r\n\r\nThere are many reasons that automatic adapter detection can "
            "fail.\r\n\r\nThe easiest fix is to switch to advanced mode and select your network "
            "adaptter manually.");
}

TEST(MessageTable, TellingRows) {
  EXPECT_EQ(LoadMessage(Msg::SERRORWorkingDirec1), "ERROR: working directory");
  EXPECT_EQ(LoadMessage(Msg::SCouldNotBeCreated), "could not be created.");
  EXPECT_EQ(LoadMessage(Msg::SUnsupportedCodecMP3), "Unsupported MP3 File");
  EXPECT_EQ(LoadMessage(Msg::SIPHeader), "Source IP");
  // rfind with position 0 can only match at the start, so a result of 0 means the loaded text
  // begins with this prefix.
  EXPECT_EQ(
      LoadMessage(Msg::SPleaseEnsureYouHa)
          .rfind("Don't panic!\r\n\r\nThere are many reasons that automatic adapter detection can "
                 "fail.",
                 0),
      0u);
}

TEST(MessageTable, TranslatorReplacesTextsAndResetRestoresEnglish) {
  // Returning nullopt lets every key except "_SPause" fall back to its English text.
  SetMessageTranslator([](std::string_view key, std::string_view) -> std::optional<std::string> {
    if (key == "_SPause") return std::string("Anhalten");
    return std::nullopt;
  });
  EXPECT_EQ(LoadMessage(Msg::SPause), "Anhalten");
  EXPECT_EQ(LoadMessage(Msg::SResume), MessageEnglish(Msg::SResume));
  // After the reset, LoadMessage returns English again even though the translator was set.
  ResetMessageTranslations();
  EXPECT_EQ(LoadMessage(Msg::SPause), MessageEnglish(Msg::SPause));
}

TEST(MessageTable, LoadFromManyThreadsWhileSwitching) {
  std::vector<std::thread> readers;
  std::atomic<bool> stop{false};
  for (int t = 0; t < 4; ++t) {
    // Every reader must see either the translated "X" or the English text, never any other string,
    // while the main thread switches translators.
    readers.emplace_back([&] {
      while (!stop) {
        const std::string s = LoadMessage(Msg::SPause);
        ASSERT_TRUE(s == "X" || s == MessageEnglish(Msg::SPause));
      }
    });
  }
  // Two hundred set-and-reset rounds give the readers many switches to race against.
  for (int i = 0; i < 200; ++i) {
    SetMessageTranslator([](std::string_view key, std::string_view) -> std::optional<std::string> {
      if (key == "_SPause") return std::string("X");
      return std::nullopt;
    });
    ResetMessageTranslations();
  }
  // The atomic flag ends the reader loops, and join waits for every reader before the test
  // returns.
  stop = true;
  for (auto& r : readers) r.join();
}
