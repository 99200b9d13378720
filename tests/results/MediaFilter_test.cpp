// The filters take a protocol text for media by the words of the media table,
// the table the finder names its URLs by.

#include <gtest/gtest.h>

#include <string>

#include "results/ResultEntry.h"
#include "urlfind/MediaTable.h"
#include "urlfind/UrlText.h"

namespace {

// Whether text holds a word the filters take anywhere, dot or not.
bool HoldsProtocolWord(const std::string& text) {
  for (const MediaWord& w : kMediaWords) {
    if ((w.uses & media_use::kProtocolWord) != 0 && text.find(w.text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(ClassifyProtocol, TakesTheTableWords) {
  for (const MediaWord& w : kMediaWords) {
    const std::string text(w.text);
    SCOPED_TRACE(text);
    if ((w.uses & media_use::kProtocolWord) != 0) {
      EXPECT_TRUE(ClassifyProtocol("x" + text + "y").media);
    }
    if ((w.uses & media_use::kProtocolExtension) != 0) {
      EXPECT_TRUE(ClassifyProtocol("." + text).media);
      EXPECT_TRUE(ClassifyProtocol("x ." + text + " y").media);
      EXPECT_TRUE(ClassifyProtocol(text + " ." + text).media);  // the dotted one after a bare one
      if (!HoldsProtocolWord(text)) {
        EXPECT_FALSE(ClassifyProtocol("x " + text + " y").media);  // not without its dot
        EXPECT_FALSE(ClassifyProtocol(text + ".").media);
      }
    }
  }
  EXPECT_FALSE(ClassifyProtocol("html http file").media);
  EXPECT_FALSE(ClassifyProtocol("").media);
}

// Whatever the finder names by the table, the filters take for media.
TEST(ClassifyProtocol, TakesWhatTheFinderNamesByTheTable) {
  for (const MediaWord& w : kMediaWords) {
    const std::string text(w.text);
    SCOPED_TRACE(text);
    if ((w.uses & media_use::kExtension) != 0) {
      EXPECT_TRUE(ClassifyProtocol(ClassifyUrl("http://h/a." + text, "", false)).media);
    }
    if ((w.uses & media_use::kStreamScheme) != 0) {
      EXPECT_TRUE(ClassifyProtocol(ClassifyUrl(text + "://h/a", "", false)).media);
      EXPECT_TRUE(ClassifyProtocol(ClassifyUrl(text + "://h/a.txt", "", false)).media);
    }
  }
}

}  // namespace
