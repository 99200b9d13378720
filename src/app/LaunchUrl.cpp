#include "app/LaunchUrl.h"

#include <algorithm>
#include <array>
#include <cctype>

QUrl LaunchableUrl(const std::string& url) {
  static const std::array<const char*, 18> kSchemes = {
      "http",  "https", "ftp",   "ftps",  "mms",   "mmsh",  "mmst",   "mmsu",  "rtsp",
      "rtspt", "rtspu", "rtsps", "rtmp",  "rtmpt", "rtmps", "rtmpe",  "rtmpte", "rtmpts"};
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return {};
  const size_t colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (std::find_if(kSchemes.begin(), kSchemes.end(),
                   [&](const char* s) { return scheme == s; }) == kSchemes.end())
    return {};
  // What the finder lists ("My Song.mp3", "ids=1|2", "100%.mp3") is taken as
  // written and encoded, not refused.
  QUrl parsed(QString::fromStdString(url), QUrl::TolerantMode);
  if (!parsed.isValid() || parsed.host().isEmpty()) return {};
  return parsed;
}

bool IsLaunchableUrl(const std::string& url) { return LaunchableUrl(url).isValid(); }
