/*
 * Decides what an update check shows, then shows it. DecideUpdateCheck reads the update info file
 * in the given folder, asks the remote version file unless told not to, and turns the result and
 * the option words into an UpdateCheckOutcome. The remote check is settings.remoteCheck when set,
 * else CheckRemoteVersion. ShowUpdateCheckOutcome passes that outcome to the UpdateUi, and
 * BuiltInUpdateCheck chains the two.
 */
#include "update/BuiltInCheck.h"

#include <cctype>

#include "update/UpdateInfoFile.h"
#include "update/UpdateTexts.h"

namespace t = update_text;

namespace {

// A plain substring test, so an option word also matches inside a longer word in options.
bool Has(const std::string& options, const char* word) {
  return options.find(word) != std::string::npos;
}

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

// Each CR or CRLF pair becomes one LF and lone LFs stay, so "a\r\nb\rc" becomes "a\nb\nc".
std::string NormaliseLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Skips the LF of a CRLF pair so it is not emitted a second time.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool IsWebPageAddress(const std::string& address) {
  return (StartsWithNoCase(address, "http://") && address.size() > 7) ||
         (StartsWithNoCase(address, "https://") && address.size() > 8);
}

UpdateCheckOutcome DecideUpdateCheck(const std::string& name, const std::string& folder,
                                     const std::string& title, const std::string& options,
                                     const BuiltInCheckSettings& settings) {
  UpdateCheckOutcome outcome;
  outcome.title = title;
  std::string webPage;
  std::string localVersion;
  std::string versionFileUrl;
  ReadUpdateInfoFile(folder, webPage, localVersion, versionFileUrl);

  const bool webCheck = !Has(options, "-nohelperweb");
  // The recommendation sends the user to the updater's page "below": without
  // that page (this program sets none; the tool does not exist here) there is
  // no link to follow, so the headline says what the user can do instead.
  const bool offerUpdater =
      !Has(options, "-dontofferzerevivizpage") && !settings.updaterPage.empty();
  const bool silent = Has(options, "-silenterror");

  // Stays 0 when no remote check runs; then the what's-new path below is still taken, not the
  // up-to-date one.
  int result = 0;
  std::string message;
  std::string whatsNew;
  if (webCheck && !versionFileUrl.empty()) {
    if (settings.remoteCheck) {
      result = settings.remoteCheck(name, versionFileUrl, localVersion, webPage, message, whatsNew);
    } else {
      result = CheckRemoteVersion(name, versionFileUrl, localVersion, webPage, message, whatsNew,
                                  settings.limits);
    }
    // Up to date: the up-to-date text is shown unless -shownew or -nothingexit is given; either
    // way nothing else is shown.
    if (result == 0) {
      if (!Has(options, "-shownew") && !Has(options, "-nothingexit")) {
        outcome.show = UpdateCheckOutcome::Show::UpToDate;
        outcome.text =
            NormaliseLineEnds(name + t::kIsUpToDate + localVersion + t::kUpdateCheckComplete);
      }
      return outcome;
    }
    // With -silenterror, every result but 1 ends here with nothing shown.
    if (result != 1 && silent) return outcome;
  } else if (versionFileUrl.empty() && silent) {
    // No info file or no version file to ask: nothing to say at start-up.
    return outcome;
  }

  const std::string intro = message.empty() ? std::string() : message + "\r\n\r\n";
  // The updater offer wins whenever a program page exists; without one the check could not decide;
  // result 1 invites a visit now, other results a manual visit.
  std::string headline = intro;
  if (offerUpdater && !webPage.empty())
    headline += t::kInstallUpdater;
  else if (webPage.empty())
    headline += t::kCouldNotDetermine;
  else if (result == 1)
    headline += t::kCanNowVisit;
  else
    headline += t::kCanVisitManually;

  outcome.show = UpdateCheckOutcome::Show::WhatsNew;
  outcome.headline = NormaliseLineEnds(headline);
  // The fetched what's-new text, or when none came a generic text naming the program.
  outcome.text = NormaliseLineEnds(whatsNew.empty() ? std::string(t::kPleaseVisitThe) + name +
                                                          t::kProgramWebPageInfo
                                                    : whatsNew);
  outcome.programPage = webPage;
  // The updater page goes out only when offered, so the UI gets "" otherwise.
  outcome.updaterPage = offerUpdater ? settings.updaterPage : std::string();
  return outcome;
}

void ShowUpdateCheckOutcome(const UpdateCheckOutcome& outcome, UpdateUi& ui) {
  switch (outcome.show) {
    // Nothing calls no UI method at all.
    case UpdateCheckOutcome::Show::Nothing: break;
    case UpdateCheckOutcome::Show::UpToDate: ui.ShowUpToDate(outcome.title, outcome.text); break;
    case UpdateCheckOutcome::Show::WhatsNew:
      ui.ShowWhatsNew(outcome.programPage, outcome.updaterPage, outcome.title, outcome.headline,
                      outcome.text);
      break;
  }
}

void BuiltInUpdateCheck(const std::string& name, UpdateUi& ui, const std::string& folder,
                        const std::string& title, const std::string& options,
                        const BuiltInCheckSettings& settings) {
  ShowUpdateCheckOutcome(DecideUpdateCheck(name, folder, title, options, settings), ui);
}
