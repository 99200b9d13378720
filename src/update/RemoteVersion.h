#pragma once
// Asks the web whether a newer version exists: the remote version file with
// its override chain, the version comparison and the what's-new text. Blocking;
// run it on a worker thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

struct RemoteFetchLimits {
  std::chrono::milliseconds connectTimeout{10000};
  std::chrono::milliseconds totalTimeout{30000};
  const std::atomic<bool>* cancel = nullptr;
};

inline constexpr int kMaxVersionFileRedirects = 10;
inline constexpr std::size_t kVersionFileCap = 1024 * 1024;
inline constexpr std::size_t kWhatsNewCap = 999999;

// 0 up to date, 1 newer on the web, 2 the local one is newer, -1 error. The
// web page is replaced only by an Override_WebPage value; the message is set
// for every result but 0; the what's-new text only for 1, when one came.
int CheckRemoteVersion(const std::string& name, const std::string& versionFileUrl,
                       const std::string& localVersion, std::string& webPage, std::string& message,
                       std::string& whatsNew, const RemoteFetchLimits& limits = {});

// Fetches url and follows the Override_VersionFileRemote values of what comes
// back, up to ten times. 1 with the body and the URL last fetched, or -1 with
// a message.
int DownloadWithRedirects(const std::string& name, const std::string& url, std::string& finalUrl,
                          std::string& message, std::string& body, std::size_t maxBytes,
                          bool keepCappedBody, const RemoteFetchLimits& limits);

// The value of the first line of text that holds the key's tag pair.
bool ReadTagFromText(std::string_view text, std::string& value, const std::string& key);

int CompareVersions(const std::string& name, const std::string& localVersion,
                    const std::string& remoteVersion, std::string& message);

// 1 when the part newer than the local version is not empty, else -1.
int CutWhatsNewText(const std::string& whole, const std::string& localVersion,
                    const std::string& remoteVersion, std::string& part);

// The what's-new file as the version file names it ("", "none", a full URL or
// a name beside the version file), cut at the first zero byte; 1 or -1.
int FetchWhatsNewText(const std::string& name, const std::string& versionFileUrl,
                      const std::string& whatsNewValue, std::string& message, std::string& whole,
                      const RemoteFetchLimits& limits);

int GetWhatsNewText(const std::string& name, const std::string& versionFileUrl,
                    const std::string& whatsNewValue, std::string& message, std::string& whatsNew,
                    const std::string& localVersion, const std::string& remoteVersion,
                    const RemoteFetchLimits& limits);
