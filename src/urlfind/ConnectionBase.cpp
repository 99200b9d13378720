#include "urlfind/ConnectionBase.h"

void ConnectionBase::Ask(std::string_view askedHost, std::string_view askedPage) {
  // Bounded: replies that are never seen to begin must not make it grow.
  if (asked.size() >= kMaxAsked) asked.erase(asked.begin());
  asked.push_back({std::string(askedHost), std::string(askedPage)});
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
  if (asked.empty()) return;
  host.swap(asked.front().host);
  page.swap(asked.front().page);
  asked.erase(asked.begin());
}

void ConnectionBase::LoseTrack() {
  if (!asked.empty()) {
    host.swap(asked.back().host);
    page.swap(asked.back().page);
    asked.clear();
  }
  followsReplies = false;
}
