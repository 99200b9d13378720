/*
 * Lists the IPv4 addresses of the interfaces that are up, using getifaddrs, and reduces user text
 * to one dotted IPv4 address by a round trip through inet_pton and inet_ntop.
 */
#include "capture/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <memory>

std::string CanonicalIPv4(const std::string& text) {
  in_addr addr{};
  // Any text longer than 15 characters is refused before parsing. inet_ntop then writes the parsed
  // address back out in its standard dotted form.
  if (text.empty() || text.size() > 15 || inet_pton(AF_INET, text.c_str(), &addr) != 1) return {};
  char buf[INET_ADDRSTRLEN];
  if (!inet_ntop(AF_INET, &addr, buf, sizeof buf)) return {};
  return buf;
}

std::vector<std::string> SystemIPv4Addresses() {
  std::vector<std::string> out;
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return out;
  // freeifaddrs releases the list on every return path.
  const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(raw, &freeifaddrs);
  for (const ifaddrs* ifa = list.get(); ifa; ifa = ifa->ifa_next) {
    if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET || !(ifa->ifa_flags & IFF_UP))
      continue;
    sockaddr_in sin{};
    // Copied into a sockaddr_in before its address field is read.
    std::memcpy(&sin, ifa->ifa_addr, sizeof sin);
    char buf[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &sin.sin_addr, buf, sizeof buf)) out.emplace_back(buf);
  }
  return out;
}
