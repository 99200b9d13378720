/*
 * Holds the fixed English pieces that the update code joins with names, versions and URLs into
 * messages, titles and labels. Each piece carries its own leading or trailing spaces and
 * punctuation, because the joining code adds none between them.
 */
#pragma once
// The update check's own English texts, word for word as the program shows
// them; messages are put together from these pieces.

namespace update_text {

// Remote version check.
inline constexpr const char* kCouldNotDownload = "Could not download internet version file for ";
// Joined as kCouldNotDownload, name, kAt and the URL: "Could not download internet version file
// for N at U".
inline constexpr const char* kAt = " at ";
inline constexpr const char* kTooManyRedirects = "Too many redirect Overrides for ";
inline constexpr const char* kFoundIn = " found in ";
inline constexpr const char* kRemoteVersionInfoFor = "Remote version information for ";
inline constexpr const char* kNotFoundIn = " not found in ";
// These two wrap the URL first requested when overrides were followed.
inline constexpr const char* kOriginally = " (originally ";
inline constexpr const char* kBeforeRedirect = " before redirect)";
inline constexpr const char* kNotFound = " not found.";
inline constexpr const char* kLocalVersionInfoFor = "Local version information for ";
inline constexpr const char* kVersionInfoFor = "Version information for ";
inline constexpr const char* kInWrongFormat = " in wrong format.";
inline constexpr const char* kYouHaveNewer = "You have a newer version of ";
// kYouHaveNewer, name, kOpenV, local version, kThanOnWeb, remote version and kCloseDot give "…
// newer version of N (v1.3) than what's on the web (v1.2).".
inline constexpr const char* kOpenV = " (v";
inline constexpr const char* kThanOnWeb = ") than what's on the web (v";
inline constexpr const char* kCloseDot = ").";
inline constexpr const char* kANewVersionOf = "A new version of ";
inline constexpr const char* kIsAvailable = " is available (v";

// Built-in check.
inline constexpr const char* kIsUpToDate = " is up to date (v";
// Carries its own CR LF pairs, and a space that starts the last sentence.
inline constexpr const char* kUpdateCheckComplete = ").\r\n\r\n Update check complete.";
inline constexpr const char* kPleaseVisitThe = "Please visit the ";
inline constexpr const char* kProgramWebPageInfo =
    " program web page for more information and to learn about the latest features.";
inline constexpr const char* kInstallUpdater =
    "You may want to install the full ZeReviviz application to support more powerful update "
    "checking (see link below).";
inline constexpr const char* kCouldNotDetermine = "Could not determine web page to check.";
inline constexpr const char* kCanNowVisit =
    "You can now visit the web page and download the latest update.";
inline constexpr const char* kCanVisitManually =
    "You can visit the web page and check for updates manually.";

// Hand-off.
inline constexpr const char* kUpdateCheck = "Update Check";
// After kUpdateCheck this gives the default title "Update Check for: N".
inline constexpr const char* kFor = " for: ";

// What's-New dialog.
inline constexpr const char* kWhatsNewLabel = "WHAT'S NEW:";
// The spaces at both ends belong to the text.
inline constexpr const char* kVisitProgramPage = " Visit program web page to download update. ";
inline constexpr const char* kVisitUpdaterPage =
    " Visit ZeReviviz web page for advanced update checking. ";
inline constexpr const char* kDone = " Done. ";

}  // namespace update_text
