#include "urlfind/ConnectionBase.h"

void ConnectionBase::Ask(std::string_view askedHost, std::string_view askedPage) {
  // Bounded: replies that are never seen to begin must not make it grow.
  if (asked.size() >= kMaxAsked) {
    askedBytes -= asked.front().host.size() + asked.front().page.size();
    asked.erase(asked.begin());
  }
  // Over the byte budget the request is kept without its page (its reply's
  // links go to the host, as for a page too long to learn), or even its host:
  // the requests before it still find their replies.
  if (askedBytes + askedHost.size() + askedPage.size() > kMaxAskedBytes) {
    askedPage = {};
    if (askedBytes + askedHost.size() > kMaxAskedBytes) askedHost = {};
  }
  asked.push_back({std::string(askedHost), std::string(askedPage)});
  askedBytes += askedHost.size() + askedPage.size();
  // From the copies: askedHost may be host itself.
  if (!followsReplies) {
    host = asked.back().host;
    page = asked.back().page;
  }
}

void ConnectionBase::ReplyBegins() {
  followsReplies = true;
  // A reply to a request that was not seen (or not learnt, as a POST) keeps
  // the page it had.
  if (asked.empty()) {
    unsure = false;
    return;
  }
  // Replies lost with the bytes may leave requests waiting that were
  // answered. A client that sends one request at a time waits for the reply
  // to its last; one that sends several may wait for any of them.
  const bool newest = unsure && !pipelined;
  pipelined = pipelined || (!unsure && asked.size() > 1);
  unsure = false;
  Asked& answered = newest ? asked.back() : asked.front();
  host.swap(answered.host);
  page.swap(answered.page);
  if (newest) {
    asked.clear();
    askedBytes = 0;
  } else {
    askedBytes -= host.size() + page.size();
    asked.erase(asked.begin());
  }
}

void ConnectionBase::LoseTrack(bool replyBegan) {
  unsure = true;
  // A client that sends one request at a time has read the whole reply to
  // each before it sends the next: what follows answers its last request.
  if (replyBegan || (!pipelined && !asked.empty())) ReplyBegins();
  unsure = true;
}
