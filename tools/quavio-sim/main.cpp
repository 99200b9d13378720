// quavio-sim: a simulated Quavio on a loopback address, for demonstrations and
// manual tests. Serves until interrupted.

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "QuavioSim.h"

namespace {

// Prints the default address from a fresh Options, so the help text follows the default in the
// header.
void Usage() {
  std::cerr
      << "usage: quavio-sim [--address A] [--port P] [--name N] [--record FILE] [--script FILE]\n"
         "  --address  loopback address to listen on (127.0.0.0/8 only; default "
      << quaviosim::Options{}.address
      << ")\n"
         "  --port     TCP port (default 4444; 0 picks a free one)\n"
         "  --name     the device name shown in the log\n"
         "  --record   append every received line to FILE\n"
         "  --script   read scripted replies and options from FILE\n";
}

}  // namespace

int main(int argc, char** argv) {
  quaviosim::Options options;
  std::string scriptFile;
  // Every option except --help takes a value, so the loop consumes arguments in pairs.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    }
    // An option without a value, even an unknown one, prints usage and exits with 2.
    if (i + 1 >= argc) {
      Usage();
      return 2;
    }
    const std::string value = argv[++i];
    if (arg == "--address") {
      options.address = value;
    } else if (arg == "--port") {
      unsigned port = 0;
      const auto res = std::from_chars(value.data(), value.data() + value.size(), port);
      // Parsed as unsigned, so a sign, trailing text or a value above 65535 fails. "0" is accepted
      // and lets the kernel choose.
      if (res.ec != std::errc() || res.ptr != value.data() + value.size() || port > 65535) {
        std::cerr << "quavio-sim: bad port '" << value << "'\n";
        return 2;
      }
      options.port = static_cast<uint16_t>(port);
    } else if (arg == "--name") {
      options.name = value;
    } else if (arg == "--record") {
      options.recordFile = value;
    } else if (arg == "--script") {
      scriptFile = value;
    } else {
      Usage();
      return 2;
    }
  }
  // Start checks this too. Checking here rejects a bad address before the script is read.
  if (!quaviosim::IsLoopbackAddress(options.address)) {
    std::cerr << "quavio-sim: refusing '" << options.address << "': only 127.0.0.0/8 is allowed\n";
    return 2;
  }

  // Block the stop signals here so that sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Must come before Start creates the serving thread, which inherits this mask. SIGINT and
  // SIGTERM then reach only the sigwait below.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  quaviosim::Simulator sim(options);
  // Loaded before Start, so even the first connection sees the scripted settings and replies.
  if (!scriptFile.empty()) {
    std::ifstream in(scriptFile, std::ios::binary);
    if (!in) {
      std::cerr << "quavio-sim: cannot read " << scriptFile << "\n";
      return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (!sim.LoadScript(text.str(), &error)) {
      std::cerr << "quavio-sim: " << scriptFile << ": " << error << "\n";
      return 1;
    }
  }
  std::string error;
  if (!sim.Start(&error)) {
    std::cerr << "quavio-sim: " << error << "\n";
    return 1;
  }
  std::cout << "quavio-sim \"" << options.name << "\" listening on " << options.address << ":"
            << sim.Port() << std::endl;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  sim.Stop();
  // The count stops growing at the simulator's recording limit, and read after Stop it no longer
  // changes.
  std::cout << "quavio-sim: " << sim.Lines().size() << " lines received" << std::endl;
  return 0;
}
