/*
 * Fetches one URL per call with a blocking libcurl easy transfer and returns the body, status,
 * final URL and a single error text. HttpFetch turns HttpFetchOptions into libcurl options and
 * passes a stack Transfer to two callbacks. OnData appends to the body and stops the transfer once
 * maxBytes would be passed; OnProgress polls the cancel flag. Afterwards the code reads the status
 * and effective URL, frees the handle, and picks one error in a fixed order: size cap, cancel,
 * time-out, libcurl failure, non-2xx status. libcurl's global set-up runs once per process through
 * std::call_once.
 */
#include "foundation/HttpFetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace {

struct Transfer {
  const HttpFetchOptions* options = nullptr;
  std::string body;
  bool capped = false;
};

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Bytes still allowed; std::min stops the subtraction wrapping when the body is already full.
  // With maxBytes 10, a body of 8 and a 5-byte chunk: room is 2, two bytes are kept, and the
  // transfer ends.
  const std::size_t room = t.options->maxBytes - std::min(t.options->maxBytes, t.body.size());
  if (n > room) {
    t.body.append(data, room);
    t.capped = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  t.body.append(data, n);
  return n;
}

// A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& t = *static_cast<Transfer*>(user);
  return (t.options->cancel != nullptr && t.options->cancel->load()) ? 1 : 0;
}

long Millis(std::chrono::milliseconds ms) {
  // libcurl reads 0 as no time-out, so zero or negative durations become 1 ms instead.
  return static_cast<long>(std::max<long long>(1, ms.count()));
}

}  // namespace

HttpFetchResult HttpFetch(const std::string& url, const HttpFetchOptions& options) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  HttpFetchResult result;
  result.finalUrl = url;
  if (options.cancel != nullptr && options.cancel->load()) {
    result.error = "cancelled";
    return result;
  }
  CURL* c = curl_easy_init();
  if (c == nullptr) {
    result.error = "could not start a transfer";
    return result;
  }
  Transfer t;
  t.options = &options;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, std::max(0L, options.maxRedirects));
  // Keeps libcurl from using signals for its time-outs, which calls from worker threads need.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, Millis(options.connectTimeout));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, Millis(options.totalTimeout));
  curl_easy_setopt(c, CURLOPT_USERAGENT, options.userAgent.c_str());
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // An empty proxy string turns proxies off, including any from proxy environment variables.
  if (options.direct) curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_slist* headers = nullptr;
  if (options.noCache) {
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  }
  if (options.lowSpeedTime.count() > 0) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, options.lowSpeedBytes));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.lowSpeedTime.count()));
  }
  if (options.bufferSize > 0) curl_easy_setopt(c, CURLOPT_BUFFERSIZE, options.bufferSize);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  // Refuse a body announced as too long before any of it arrives.
  if (!options.keepCappedBody)
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
  const CURLcode rc = curl_easy_perform(c);

  // Read before cleanup because the effective URL string belongs to the handle; it is copied into
  // finalUrl first. The header list is freed only after the handle that uses it.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  char* effective = nullptr;
  curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
  if (effective != nullptr) result.finalUrl = effective;
  curl_easy_cleanup(c);
  curl_slist_free_all(headers);

  result.capped = t.capped || rc == CURLE_FILESIZE_EXCEEDED;
  // With keepCappedBody and a 2 MB body capped at 1 MB, both the cap and the write error are
  // passed over. A 2xx status then returns ok with the first 1 MB.
  const bool cutOnPurpose = t.capped && options.keepCappedBody;
  if (result.capped && !cutOnPurpose) {
    result.error = "the answer is larger than " + std::to_string(options.maxBytes) + " bytes";
  } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
    result.error = "cancelled";
  } else if (rc == CURLE_OPERATION_TIMEDOUT) {
    result.error = "timed out";
  } else if (rc != CURLE_OK && !cutOnPurpose) {
    // Uses libcurl's detail text when it filled the buffer, otherwise the generic text for the
    // code.
    result.error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : curl_easy_strerror(rc);
  } else if (result.status < 200 || result.status > 299) {
    result.error = "HTTP status " + std::to_string(result.status);
  }
  result.ok = result.error.empty();
  if (result.ok) result.body = std::move(t.body);
  return result;
}
