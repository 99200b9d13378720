// The loss trial's traffic: where it notes a URL's text is where the text
// lies in the server's bytes (the lost-away count rests on it), and a short
// run replays every kind without listing anything it did not write.

#include "LossTraffic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Each connection's server bytes, put together from the segments in order.
std::map<uint32_t, std::string> ServerBytes(const loss::Traffic& t) {
  std::map<uint32_t, std::string> out;
  for (const loss::Segment& s : t.segments) {
    std::string& bytes = out[s.place.conn];
    EXPECT_EQ(s.place.from, bytes.size()) << "segments leave a hole or overlap";
    EXPECT_LE(s.place.to - s.place.from, loss::kMss);
    const gen::Bytes& f = t.frames[s.frame];
    bytes.append(f.begin() + 54, f.end());
    EXPECT_EQ(bytes.size(), s.place.to);
  }
  return out;
}

// The text without the chunk lines ("\r\n" size "\r\n") a URL may be cut by.
std::string WithoutChunkLines(std::string s) {
  for (size_t cr; (cr = s.find('\r')) != std::string::npos;) {
    const size_t next = s.find("\r\n", cr + 2);
    s.erase(cr, next == std::string::npos ? std::string::npos : next + 2 - cr);
  }
  return s;
}

TEST(LossTraffic, NotesWhereEachUrlsTextLiesInEveryKind) {
  for (const loss::Kind& kind : loss::kKinds) {
    SCOPED_TRACE(kind.name);
    gen::Rng rng(12345);
    const loss::Traffic t = loss::Generate(kind, rng);
    const auto streams = ServerBytes(t);
    size_t links = 0;
    for (const auto& [url, places] : t.truth) {
      for (const loss::Place& p : places) {
        if (!p.server) continue;
        ++links;
        const std::string& bytes = streams.at(p.conn);
        ASSERT_LE(p.to, bytes.size()) << url;
        std::string text = WithoutChunkLines(bytes.substr(p.from, p.to - p.from));
        // Absolute links are the URL itself; relative ones its end, with their attribute.
        if (text.starts_with(loss::Page::kHref)) {
          text.erase(0, loss::Page::kHref.size());
          EXPECT_FALSE(text.starts_with("http://")) << url;
        } else {
          EXPECT_TRUE(text.starts_with("http://")) << url << " noted at " << text;
          EXPECT_NE(std::string("\",\n").find(bytes[p.from - 1]), std::string::npos) << url;
        }
        EXPECT_TRUE(url.ends_with(text) && text.size() >= 10) << url << " noted at " << text;
        EXPECT_NE(std::string("\"\r\n").find(bytes[p.to]), std::string::npos) << url;
      }
    }
    EXPECT_GT(links, 20U);
  }
}

TEST(LossTraffic, TrialRunsEveryKindAndListsOnlyWhatWasWritten) {
  const std::string cmd = std::string(TK_LOSS_TRIAL_PATH) + " --trials 2 --examples 0 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ASSERT_EQ(pclose(p), 0) << out;
  for (const loss::Kind& kind : loss::kKinds) {
    const size_t row = out.find(std::string("\n") + kind.name + " ");
    ASSERT_NE(row, std::string::npos) << kind.name << " missing from\n" << out;
    const std::string line = out.substr(row + 1, out.find('\n', row + 1) - row - 1);
    // The last column: URLs listed without the loss that the traffic never held.
    EXPECT_TRUE(line.ends_with("| 0")) << line;
  }
}

}  // namespace
