#pragma once
// The program's own update check: reads the update info file, asks the remote
// version check unless told not to, and decides what the user sees. Deciding
// runs on a worker thread; showing goes through UpdateUi on the GUI thread.

#include <functional>
#include <string>

#include "update/RemoteVersion.h"

// What a window offers the check; tests record the calls.
class UpdateUi {
 public:
  virtual ~UpdateUi() = default;
  // An information box with an OK button.
  virtual void ShowUpToDate(const std::string& title, const std::string& text) = 0;
  // The What's-New dialog; an empty page hides its button.
  virtual void ShowWhatsNew(const std::string& programPage, const std::string& updaterPage,
                            const std::string& title, const std::string& headline,
                            const std::string& text) = 0;
};

struct UpdateCheckOutcome {
  enum class Show { Nothing, UpToDate, WhatsNew };
  Show show = Show::Nothing;
  std::string title;
  std::string headline;     // What's-New only
  std::string text;         // the box's text or the dialog's what's-new text
  std::string programPage;  // What's-New only
  std::string updaterPage;  // What's-New only
};

// The remote check as the built-in check calls it; tests put a fake in.
using RemoteVersionCheck = std::function<int(
    const std::string& name, const std::string& versionFileUrl, const std::string& localVersion,
    std::string& webPage, std::string& message, std::string& whatsNew)>;

struct BuiltInCheckSettings {
  // The updater tool's web page; empty means the tool is not offered at all.
  std::string updaterPage;
  RemoteFetchLimits limits;
  RemoteVersionCheck remoteCheck;  // CheckRemoteVersion with the limits when empty
};

// Every line end becomes "\n", as the window shows text.
std::string NormaliseLineEnds(const std::string& text);

UpdateCheckOutcome DecideUpdateCheck(const std::string& name, const std::string& folder,
                                     const std::string& title, const std::string& options,
                                     const BuiltInCheckSettings& settings = {});

void ShowUpdateCheckOutcome(const UpdateCheckOutcome& outcome, UpdateUi& ui);

// Decides and shows on the calling thread.
void BuiltInUpdateCheck(const std::string& name, UpdateUi& ui, const std::string& folder,
                        const std::string& title, const std::string& options,
                        const BuiltInCheckSettings& settings = {});

// True for an http or https address: the only pages the check's buttons open.
bool IsWebPageAddress(const std::string& address);
