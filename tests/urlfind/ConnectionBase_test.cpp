// Which request a connection's reply answers: the oldest waiting one, and
// after lost bytes the best guess for the kind of client.

#include "urlfind/ConnectionBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A script of events: "ask X" (a request for page X), "reply" (a reply
// begins), "lost" (bytes lost), "lost+reply" (bytes lost, among them a
// reply's start); after each, the page the connection's replies join to.
struct Step {
  std::string event;
  std::string page;
};

void Play(const std::vector<Step>& steps, const char* what) {
  ConnectionBase base;
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::string& e = steps[i].event;
    if (e.rfind("ask ", 0) == 0) {
      base.Ask("h", e.substr(4));
    } else if (e == "reply") {
      base.ReplyBegins();
    } else {
      base.LoseTrack(e == "lost+reply");
    }
    EXPECT_EQ(base.page, steps[i].page) << what << ", step " << i << " (" << e << ")";
  }
}

TEST(ConnectionBase, RepliesAnswerTheRequestsInTurn) {
  // Before any reply is seen to begin, the last request is the best guess.
  Play({{"ask /a", "/a"},
        {"ask /b", "/b"},
        {"ask /c", "/c"},
        {"reply", "/a"},
        {"reply", "/b"},
        {"ask /d", "/b"},
        {"reply", "/c"},
        {"reply", "/d"},
        {"reply", "/d"}},
       "pipelined");
  Play({{"ask /a", "/a"}, {"reply", "/a"}, {"ask /b", "/a"}, {"reply", "/b"}}, "one at a time");
}

TEST(ConnectionBase, AfterLostBytesTheKindOfClientTellsWhichRequestIsAnswered) {
  // One request at a time: what follows the loss answers the last request,
  // whether its reply's start was lost or not.
  Play({{"ask /a", "/a"},
        {"reply", "/a"},
        {"ask /b", "/a"},
        {"lost", "/b"},
        {"ask /c", "/b"},
        {"reply", "/c"}},
       "one at a time, a reply's start lost");
  Play({{"ask /a", "/a"}, {"reply", "/a"}, {"lost", "/a"}, {"ask /b", "/a"}, {"reply", "/b"}},
       "one at a time, inside a reply");
  // Several at a time: a reply that began among the lost bytes answers the
  // next request; otherwise the reply goes on.
  Play({{"ask /a", "/a"},
        {"ask /b", "/b"},
        {"ask /c", "/c"},
        {"reply", "/a"},
        {"lost+reply", "/b"},
        {"reply", "/c"}},
       "pipelined, a reply's start lost");
  Play({{"ask /a", "/a"}, {"ask /b", "/b"}, {"reply", "/a"}, {"lost", "/a"}, {"reply", "/b"}},
       "pipelined, inside a reply");
}

TEST(ConnectionBase, WaitingRequestsTakeABoundedNumberOfBytes) {
  // Requests for long pages that no reply answers yet.
  ConnectionBase base;
  const std::string folder = "/" + std::string(1900, 'f') + "/";
  for (int i = 0; i < 30; ++i) base.Ask("host.example", folder + std::to_string(i) + ".html");
  size_t bytes = 0;
  for (const ConnectionBase::Asked& a : base.asked) bytes += a.host.size() + a.page.size();
  EXPECT_LE(bytes, ConnectionBase::kMaxAskedBytes);
  EXPECT_EQ(bytes, base.askedBytes);
  // Every reply still answers its own request: those within the budget
  // with their pages, the others with their hosts' roots.
  ASSERT_EQ(base.asked.size(), 30u);
  base.ReplyBegins();
  EXPECT_EQ(base.page, folder + "0.html");
  base.ReplyBegins();
  EXPECT_EQ(base.page, folder + "1.html");
  base.ReplyBegins();
  EXPECT_EQ(base.page, "");
  EXPECT_EQ(base.host, "host.example");
  while (!base.asked.empty()) base.ReplyBegins();
  EXPECT_EQ(base.askedBytes, 0u);
  // The connection's ordinary requests after them are learnt again.
  base.Ask("host.example", "/radio/list.html");
  base.ReplyBegins();
  EXPECT_EQ(base.page, "/radio/list.html");
}

}  // namespace
