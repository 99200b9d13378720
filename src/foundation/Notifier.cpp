/*
 * Supplies one shared notifier that discards every message given to it.
 */
#include "foundation/Notifier.h"

namespace {
class Silent final : public Notifier {
 public:
  void ShowMessage(const std::string&) override {}
};
}  // namespace

Notifier& SilentNotifier() {
  static Silent silent;
  return silent;
}
