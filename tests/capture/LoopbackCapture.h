#pragma once
// Live capture tests run on the loopback adapter, with traffic they make
// themselves on 127.0.0.1, and skip, with the reason, where this process may
// not capture.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pcap/pcap.h>

#include <cstdint>
#include <string>

inline sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Only a denied permission or a missing device counts as a refusal. Any other activation result,
// errors included, returns true, so the test runs and meets that error itself. The handle is
// closed on each path that created one.
inline bool LoopbackCaptureAllowed(std::string& why) {
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_t* p = pcap_create("lo", errbuf);
  if (!p) {
    why = errbuf;
    return false;
  }
  const int status = pcap_activate(p);
  if (status == PCAP_ERROR_PERM_DENIED || status == PCAP_ERROR_NO_SUCH_DEVICE) {
    why = std::string(pcap_statustostr(status)) + ": " + pcap_geterr(p);
    pcap_close(p);
    return false;
  }
  pcap_close(p);
  return true;
}

// The do/while(0) lets the macro stand as one statement before a semicolon.
#define SKIP_WITHOUT_CAPTURE_RIGHTS()                                                      \
  do {                                                                                     \
    std::string why;                                                                       \
    if (!LoopbackCaptureAllowed(why))                                                      \
      GTEST_SKIP() << "live capture on lo is not allowed for this process (needs root or " \
                      "CAP_NET_RAW): "                                                     \
                   << why;                                                                 \
  } while (0)
