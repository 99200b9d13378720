/*
 * Answers whether the web holds a newer version than the local one. CheckRemoteVersion fetches the
 * version file through DownloadWithRedirects, which fetches again while the body names a different
 * Override_VersionFileRemote. It then reads Program_Version, WhatsNewFile and Override_WebPage
 * from the last body with ReadTagFromText. CompareVersions turns the two version strings into the
 * 0/1/2/-1 result and its message. Only for 1 does GetWhatsNewText fetch the what's-new file
 * beside the last version file URL and cut out the part newer than the local version; every other
 * step reports failure as -1 with a message built from the update_text pieces.
 */
#include "update/RemoteVersion.h"

#include "foundation/HttpFetch.h"
#include "foundation/Qzutils.h"
#include "update/UpdateInfoFile.h"
#include "update/UpdateTexts.h"

namespace t = update_text;

namespace {

// Empty when no override was followed; otherwise it is appended to a message so the user also sees
// the URL first asked for, as " (originally U before redirect)".
std::string RedirectNote(const std::string& current, const std::string& requested) {
  if (current == requested) return {};
  return std::string(t::kOriginally) + requested + t::kBeforeRedirect;
}

// Redirects by HTTP status are few; the override chain has its own limit.
constexpr long kHttpRedirects = 5;

// Tries "@1.2" and then "@v1.2", so a what's-new file may mark its sections either way; npos when
// neither occurs.
std::size_t MarkPosition(const std::string& text, const std::string& version) {
  std::size_t pos = text.find("@" + version);
  if (pos == std::string::npos) pos = text.find("@v" + version);
  return pos;
}

}  // namespace

// The value is cleared first, so it is empty when no line holds the pair; the walk stops at the
// first line whose pair parses, so the first pair in the text wins.
bool ReadTagFromText(std::string_view text, std::string& value, const std::string& key) {
  value.clear();
  bool found = false;
  ForEachTextLine(text, [&](std::string_view line) {
    found = TagValueInLine(line, key, value);
    return !found;
  });
  return found;
}

int DownloadWithRedirects(const std::string& name, const std::string& url, std::string& finalUrl,
                          std::string& message, std::string& body, std::size_t maxBytes,
                          bool keepCappedBody, const RemoteFetchLimits& limits) {
  HttpFetchOptions options;
  options.connectTimeout = limits.connectTimeout;
  options.totalTimeout = limits.totalTimeout;
  options.cancel = limits.cancel;
  options.maxBytes = maxBytes;
  options.keepCappedBody = keepCappedBody;
  // Status-code redirects are followed inside HttpFetch, up to five per fetch; the override loop
  // below keeps its own count.
  options.maxRedirects = kHttpRedirects;
  finalUrl = url;
  int redirects = 0;
  for (;;) {
    HttpFetchResult fetched = HttpFetch(finalUrl, options);
    if (!fetched.ok) {
      message = std::string(t::kCouldNotDownload) + name + t::kAt + finalUrl +
                RedirectNote(finalUrl, url);
      return -1;
    }
    std::string override;
    ReadTagFromText(fetched.body, override, "Override_VersionFileRemote");
    // The loop ends when the body names no override, or names the URL just fetched, so a file
    // pointing at itself is not fetched again. Example: A overrides to B and B names none, giving
    // finalUrl B and the body of B.
    if (!override.empty() && override != finalUrl) {
      finalUrl = override;
      // The eleventh differing override fails before it is fetched, and the message names that
      // unfetched URL.
      if (++redirects > kMaxVersionFileRedirects) {
        message = std::string(t::kTooManyRedirects) + name + t::kFoundIn + finalUrl +
                  RedirectNote(finalUrl, url);
        return -1;
      }
      continue;
    }
    // Only the last body is kept; bodies that only redirected are dropped.
    body = std::move(fetched.body);
    return 1;
  }
}

int CompareVersions(const std::string& name, const std::string& localVersion,
                    const std::string& remoteVersion, std::string& message) {
  // Missing versions are reported before any parsing, each with a message naming the side that is
  // missing.
  if (remoteVersion.empty()) {
    message = std::string(t::kRemoteVersionInfoFor) + name + t::kNotFound;
    return -1;
  }
  if (localVersion.empty()) {
    message = std::string(t::kLocalVersionInfoFor) + name + t::kNotFound;
    return -1;
  }
  std::string remote = remoteVersion;
  std::string local = localVersion;
  std::string remotePart;
  std::string localPart;
  // Compares dot-separated parts as numbers: remote 1.10 against local 1.9 gives 1 against 1, then
  // 10 against 9, so the result is 1, where a text comparison would call it older. A part read as
  // -1 on either side is a format error.
  for (;;) {
    QZ_SplitToken(remote, remotePart, '.');
    QZ_SplitToken(local, localPart, '.');
    if (remotePart.empty() && localPart.empty()) return 0;
    const int32_t r = QZ_StrToLong(remotePart.c_str());
    const int32_t l = QZ_StrToLong(localPart.c_str());
    if (r == -1 || l == -1) {
      message = std::string(t::kVersionInfoFor) + name + t::kInWrongFormat;
      return -1;
    }
    if (r < l) {
      message = std::string(t::kYouHaveNewer) + name + t::kOpenV + localVersion + t::kThanOnWeb +
                remoteVersion + t::kCloseDot;
      return 2;
    }
    if (r > l) {
      message =
          std::string(t::kANewVersionOf) + name + t::kIsAvailable + remoteVersion + t::kCloseDot;
      return 1;
    }
  }
}

int CutWhatsNewText(const std::string& whole, const std::string& localVersion,
                    const std::string& remoteVersion, std::string& part) {
  const std::size_t local = MarkPosition(whole, localVersion);
  const std::size_t remote = MarkPosition(whole, remoteVersion);
  // Without both marks the whole text is used.
  if (local == std::string::npos || remote == std::string::npos) {
    part = whole;
  } else if (remote > local) {
    // Oldest first: from the section after the local version's to the end.
    const std::size_t lf = whole.find("\n@", local + 1);
    const std::size_t cr = whole.find("\r@", local + 1);
    const std::size_t next = std::min(lf, cr);
    // The + 1 drops the line-end byte, so the part starts at the '@'; with no later section the
    // whole text is kept.
    part = next == std::string::npos ? whole : whole.substr(next + 1);
  } else {
    // Newest first: everything above the local version's section.
    part = whole.substr(0, local);
  }
  // An empty cut counts as having no text.
  return part.empty() ? -1 : 1;
}

int FetchWhatsNewText(const std::string& name, const std::string& versionFileUrl,
                      const std::string& whatsNewValue, std::string& message, std::string& whole,
                      const RemoteFetchLimits& limits) {
  // Relative names resolve against the folder of the version file URL. No value means
  // whatsnew.txt, "none" turns the text off, and any value holding "://" is used as a full URL.
  const std::string base = QZ_ParentPath(versionFileUrl);
  std::string url;
  if (whatsNewValue.empty()) {
    url = base + "/whatsnew.txt";
  } else if (whatsNewValue == "none") {
    return -1;
  } else if (whatsNewValue.find("://") != std::string::npos) {
    url = whatsNewValue;
  } else {
    url = base + "/" + whatsNewValue;
  }
  std::string finalUrl;
  std::string body;
  if (DownloadWithRedirects(name, url, finalUrl, message, body, kWhatsNewCap, true, limits) != 1)
    return -1;
  // Text after a zero byte is dropped; with none, find gives npos and substr keeps everything.
  whole = body.substr(0, body.find('\0'));
  return 1;
}

int GetWhatsNewText(const std::string& name, const std::string& versionFileUrl,
                    const std::string& whatsNewValue, std::string& message, std::string& whatsNew,
                    const std::string& localVersion, const std::string& remoteVersion,
                    const RemoteFetchLimits& limits) {
  std::string whole;
  if (FetchWhatsNewText(name, versionFileUrl, whatsNewValue, message, whole, limits) != 1)
    return -1;
  return CutWhatsNewText(whole, localVersion, remoteVersion, whatsNew);
}

int CheckRemoteVersion(const std::string& name, const std::string& versionFileUrl,
                       const std::string& localVersion, std::string& webPage, std::string& message,
                       std::string& whatsNew, const RemoteFetchLimits& limits) {
  std::string finalUrl;
  std::string body;
  if (DownloadWithRedirects(name, versionFileUrl, finalUrl, message, body, kVersionFileCap, false,
                            limits) != 1)
    return -1;
  std::string remoteVersion;
  std::string whatsNewValue;
  ReadTagFromText(body, remoteVersion, "Program_Version");
  ReadTagFromText(body, whatsNewValue, "WhatsNewFile");
  if (remoteVersion.empty()) {
    message = std::string(t::kRemoteVersionInfoFor) + name + t::kNotFoundIn + finalUrl +
              RedirectNote(finalUrl, versionFileUrl);
    return -1;
  }
  std::string overrideWebPage;
  ReadTagFromText(body, overrideWebPage, "Override_WebPage");
  // Otherwise webPage keeps whatever the caller passed in.
  if (!overrideWebPage.empty()) webPage = overrideWebPage;
  const int result = CompareVersions(name, localVersion, remoteVersion, message);
  if (result == 1) {
    // What's-new failures never reach the user nor change the result.
    std::string ignored;
    // finalUrl rather than versionFileUrl, so a relative what's-new name resolves beside the file
    // actually read after overrides. Its message goes to a throwaway, so the comparison's message
    // survives.
    GetWhatsNewText(name, finalUrl, whatsNewValue, ignored, whatsNew, localVersion, remoteVersion,
                    limits);
  }
  return result;
}
