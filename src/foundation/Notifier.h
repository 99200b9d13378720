#pragma once
// How core code tells the user something. The GUI shows message boxes; tests record.

#include <string>

class Notifier {
 public:
  virtual ~Notifier() = default;
  // A plain message box with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
};

// A notifier that drops every message, for code run without a user.
Notifier& SilentNotifier();
