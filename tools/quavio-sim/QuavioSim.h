#pragma once
// A simulated Quavio for tests and demonstrations: listens on a loopback
// address only, speaks the control protocol, records every line it receives,
// and can be scripted to fall silent, send NUL bytes or CR line ends, or close
// the connection in the middle of a line.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quaviosim {

// What the simulator does with one received command line instead of answering it.
struct Reply {
  std::string bytes;   // sent as they are (may hold CR, NUL, half lines); empty: silence
  bool close = false;  // close the connection after sending them
  // Above 0: the bytes are sent one at a time, one every dripMs, over and over
  // until the connection closes (a device that drips or talks without end).
  int dripMs = 0;
};

struct Preset {
  std::string name;
  std::string url;
};

struct Options {
  // Not 127.0.0.1: the window ignores URLs sent by the selected device's
  // address, and loopback servers tried with it live on 127.0.0.1.
  std::string address = "127.4.4.4";
  uint16_t port = 4444;  // 0: an ephemeral port
  std::string name = "Quavio Simulator";
  std::string recordFile;  // appends every received line when set
};

class Simulator {
 public:
  explicit Simulator(Options options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Binds and starts serving; false with a reason for an address outside
  // 127.0.0.0/8 or when the port cannot be bound.
  bool Start(std::string* error = nullptr);
  void Stop();
  uint16_t Port() const { return port_; }
  const std::string& Name() const { return options_.name; }

  // Every line received, oldest first, without its line feed (a CR stays).
  std::vector<std::string> Lines() const;
  void ClearLines();
  // Waits until at least count lines were received; false after timeoutMs.
  bool WaitForLines(size_t count, int timeoutMs) const;
  int64_t ConnectionCount() const;
  int64_t OpenConnections() const;

  // Device behaviour.
  void SetServers(std::vector<std::string> servers);
  void SetPrompt(bool on);      // answer lines before "mmc" with the prompt
  void SetCrLineEnds(bool on);  // end replies with CR LF
  void SetSilent(bool on);      // accept connections, never answer
  // The next line whose command (first word; "" for an empty line) is `command`
  // gets `reply` instead of the normal answer. Replies queue up per command.
  void QueueReply(const std::string& command, Reply reply);

  // Device state as the commands left it.
  std::map<std::string, std::string> WorkingSong() const;
  std::vector<std::string> PlayedUrls() const;
  std::map<std::string, Preset> Presets() const;
  int ConnectedServer() const;  // -1: none
  std::string ServerFilter() const;

  // Reads a script: one directive per line, '#' starts a comment.
  //   servers NAME|NAME...          option prompt|noprompt|cr|lf|silent
  //   reply COMMAND BYTES           close COMMAND BYTES      silent COMMAND
  //   drip COMMAND MS BYTES         (BYTES one at a time every MS, without end)
  // COMMAND "-" stands for the empty line; BYTES take \n \r \0 \t \\ \xHH and \s (blank).
  bool LoadScript(const std::string& text, std::string* error);

 private:
  struct Connection;
  void Serve();
  void HandleLine(Connection& c, const std::string& line);
  std::string Answer(Connection& c, const std::string& line, bool& close);
  std::string Ending() const;

  Options options_;
  uint16_t port_ = 0;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;

  mutable std::mutex mutex_;  // guards everything below
  std::vector<std::string> lines_;
  int64_t connections_ = 0;
  int64_t open_ = 0;
  std::vector<std::string> servers_{"Music Library", "Internet Radio"};
  bool prompt_ = true;
  bool crlf_ = false;
  bool silent_ = false;
  std::map<std::string, std::deque<Reply>> scripted_;
  std::map<std::string, std::string> working_;
  std::vector<std::string> played_;
  std::map<std::string, Preset> presets_;
  int connectedServer_ = -1;
  std::string filter_;
};

// Decodes the escapes of a script's BYTES field.
bool DecodeEscapes(const std::string& text, std::string& out);
// True for a dotted IPv4 address inside 127.0.0.0/8.
bool IsLoopbackAddress(const std::string& address);

}  // namespace quaviosim
