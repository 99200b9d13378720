// A stand-in libZarvoTestUrl.so for the binding tests. Built once with both
// names and once without each (OMIT_TestUrl, OMIT_TestUrlGetErrorString).

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "player/ZarvoApi.h"

#define VARIANT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<bool> g_entered{false};
std::atomic<bool> g_left{false};
}  // namespace

#ifndef OMIT_TestUrl
// "slow" holds the caller for a while, so a test can unload meanwhile.
VARIANT_EXPORT ZarvoTestUrlResult TestUrl(const char* url) {
  if (url != nullptr && std::strcmp(url, "slow") == 0) {
    g_entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    g_left = true;
    return 9;
  }
  return 7;
}
#endif

#ifndef OMIT_TestUrlGetErrorString
VARIANT_EXPORT const char* TestUrlGetErrorString(ZarvoTestUrlResult) { return "stub"; }
#endif

VARIANT_EXPORT int variantTestUrlEntered() { return g_entered ? 1 : 0; }
VARIANT_EXPORT int variantTestUrlLeft() { return g_left ? 1 : 0; }
