// Replays a small capture of the vhost profile (many host names behind one
// address, six parallel connections per visit, Ethernet frames and 64 KB
// loopback segments) and checks what the finder lists against every URL the
// generator wrote: at least 99% of the absolute URLs, every request with its
// own host, every relative link joined as a browser would fetch it, and
// nothing that was never written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "TempDir.h"
#include "UrlCoverage.h"

namespace {

// The first few URLs of a list, for a failure message.
std::string Some(const std::vector<std::string>& urls) {
  std::string out;
  for (size_t i = 0; i < urls.size() && i < 8; ++i) out += "\n  " + urls[i];
  return out;
}

TEST(ReplayCoverage, ListsTheUrlsOfAVhostCaptureAsABrowserFetchesThem) {
  TempDir dir;
  const std::string capture = dir / "vhost.pcap";
  const std::string truth = dir / "vhost.truth";
  const std::string listing = dir / "vhost.before";
  const std::string gen = std::string(TK_GEN_CAPTURE_PATH) +
                          " --profile vhost --size-mb 3 --truth " + truth + " " + capture +
                          " 2>/dev/null";
  ASSERT_EQ(std::system(gen.c_str()), 0) << gen;
  const std::string replay =
      std::string(TK_REPLAY_PATH) + " --before-filters " + capture + " >" + listing;
  ASSERT_EQ(std::system(replay.c_str()), 0) << replay;

  std::ifstream t(truth);
  std::ifstream l(listing);
  const coverage::Report r = coverage::Compare(t, l, 1);
  ASSERT_GT(r.written[coverage::kAbsolute], 500u);
  ASSERT_GT(r.written[coverage::kRequest], 50u);
  ASSERT_GT(r.written[coverage::kRelative], 500u);
  EXPECT_GE(r.Share(coverage::kAbsolute), 99.0) << Some(r.missing[coverage::kAbsolute]);
  EXPECT_TRUE(r.missing[coverage::kRequest].empty()) << Some(r.missing[coverage::kRequest]);
  EXPECT_TRUE(r.missing[coverage::kRelative].empty()) << Some(r.missing[coverage::kRelative]);
  EXPECT_TRUE(r.extra.empty()) << r.extra.size() << " listed, never written:" << Some(r.extra);
}

// The comparison itself: escapes undone, the scheme a browser adds, a
// trailing "/" the finder drops, and URLs listed that were never written.
TEST(ReplayCoverage, ComparesAListingWithTheWrittenUrls) {
  std::istringstream truth(
      "absolute\thttp://a.example/x.mp3\n"
      "absolute\thttp://www.b.example/weekend\n"
      "absolute\thttp://xspf.org/ns/0/\n"
      "request\thttp://c.example/p?a=1\n"
      "relative\thttp://c.example/shows/clip1.mp3\n"
      "relative\thttp://c.example/archive/ep2.mp3\n");
  std::istringstream listing(
      "000001\thttp://a.example/x.mp3\tAudioMedia\n"
      "000002\twww.b.example/weekend\tdomain\n"
      "000003\thttp://xspf.org/ns/0\tdomain\n"
      "000004\thttp://c.example/p?a=1\tGET\n"
      "000005\thttp://c.example/shows/clip1.mp3\\tx\tmp3\n"
      "000006\thttp://198.51.100.20/../archive/ep2.mp3\tmp3\n");
  const coverage::Report r = coverage::Compare(truth, listing, 2);
  EXPECT_EQ(r.listed, 6u);
  EXPECT_EQ(r.Found(coverage::kAbsolute), 3u);
  EXPECT_EQ(r.Found(coverage::kRequest), 1u);
  EXPECT_EQ(r.missing[coverage::kRelative],
            (std::vector<std::string>{"http://c.example/shows/clip1.mp3",
                                      "http://c.example/archive/ep2.mp3"}));
  std::vector<std::string> extra = r.extra;
  std::sort(extra.begin(), extra.end());
  EXPECT_EQ(extra, (std::vector<std::string>{"http://198.51.100.20/../archive/ep2.mp3",
                                             "http://c.example/shows/clip1.mp3\tx"}));
  EXPECT_FALSE(r.GoalsMet());
}

}  // namespace
