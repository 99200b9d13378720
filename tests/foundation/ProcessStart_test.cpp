// Starting a user's program: arguments pass as they are, no shell reads them,
// and neither capture rights nor open files reach the program.

#include "foundation/ProcessStart.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessRecorder.h"
#include "TempDir.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// The capability set of one line of /proc/PID/status ("CapPrm:\t...").
uint64_t CapSet(const std::string& status, const std::string& name) {
  std::istringstream in(status);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ":", 0) == 0)
      return std::stoull(line.substr(name.size() + 1), nullptr, 16);
  ADD_FAILURE() << "no " << name << " in\n" << status;
  return ~uint64_t{0};
}

constexpr uint64_t kCaptureCaps = (uint64_t{1} << CAP_NET_RAW) | (uint64_t{1} << CAP_NET_ADMIN);

TEST(StartDetachedProcess, HostileArgumentsArriveAsTheyAreAndNoShellReadsThem) {
  TempDir dir;
  const ProcessRecorder recorder(dir.path());
  const std::vector<std::string> args = {
      "http://h/a b;c|d.mp3",
      "$(touch " + dir / "pwned1" + ")",
      "`touch " + dir / "pwned2" + "`",
      "'q\"r' ; touch " + dir / "pwned3",
      "",
      "--x=1&y=2",
  };
  std::string error;
  ASSERT_TRUE(StartDetachedProcess(recorder.Script(), args, error)) << error;
  ASSERT_TRUE(recorder.Wait());
  EXPECT_THAT(recorder.Arguments(), ElementsAreArray(args));
  for (const char* canary : {"pwned1", "pwned2", "pwned3"})
    EXPECT_FALSE(std::filesystem::exists(dir / canary)) << canary;
}

TEST(StartDetachedProcess, TheProgramGetsNoCaptureRightsAndNoOpenFiles) {
  TempDir dir;
  const ProcessRecorder recorder(dir.path());
  // An open file without close-on-exec, as a capture socket may be.
  const std::string secret = dir / "capture-socket-stand-in";
  std::ofstream(secret) << "traffic";
  const int leaky = ::open(secret.c_str(), O_RDONLY);
  ASSERT_GE(leaky, 3);

  // Where this test may, it hands the rights on as inheritable and ambient, so
  // only the start's own dropping keeps them from the program.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved[2]{};
  ASSERT_EQ(::syscall(SYS_capget, &header, saved), 0);
  __user_cap_data_struct raised[2] = {saved[0], saved[1]};
  raised[0].inheritable |= saved[0].permitted & static_cast<uint32_t>(kCaptureCaps);
  const bool handedOn = ::syscall(SYS_capset, &header, raised) == 0 &&
                        ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_RAW, 0, 0) == 0;

  std::string error;
  const bool started = StartDetachedProcess(recorder.Script(), {"x"}, error);
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  ::syscall(SYS_capset, &header, saved);
  ::close(leaky);
  ASSERT_TRUE(started) << error;
  ASSERT_TRUE(recorder.Wait());

  const std::string status = recorder.Status();
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
    EXPECT_EQ(CapSet(status, set) & kCaptureCaps, 0u) << set << (handedOn ? " (handed on)" : "");
  EXPECT_THAT(recorder.OpenFiles(), Not(HasSubstr("capture-socket-stand-in")));
}

TEST(StartDetachedProcess, AMissingOrNonExecutableProgramIsReported) {
  TempDir dir;
  std::ofstream(dir / "plain.txt") << "not a program";
  for (const std::string& program :
       {dir / "missing", dir / "plain.txt", std::string("no-such-program-tk"), std::string()}) {
    std::string error;
    EXPECT_FALSE(StartDetachedProcess(program, {}, error)) << program;
    EXPECT_FALSE(error.empty()) << program;
  }
  EXPECT_EQ(FindProgram(dir / "plain.txt"), "");
  EXPECT_FALSE(FindProgram("sh").empty());  // a bare name is looked up in PATH
}

// A watched program's end is learnt, whatever way it ends.
TEST(StartWatchedProcess, TellsHowTheProgramEnded) {
  struct Case {
    const char* script;
    bool exited;
    int code;
  } const cases[] = {
      {"exit 0", true, 0},
      {"exit 3", true, 3},
      {"kill -9 $$", false, 0},
  };
  for (const Case& c : cases) {
    std::string error;
    const int fd = StartWatchedProcess("/bin/sh", {"-c", c.script}, error);
    ASSERT_GE(fd, 0) << c.script << ": " << error;
    int status = -1;
    EXPECT_EQ(::read(fd, &status, sizeof status), static_cast<ssize_t>(sizeof status)) << c.script;
    ::close(fd);
    EXPECT_EQ(WIFEXITED(status), c.exited) << c.script;
    if (c.exited) {
      EXPECT_EQ(WEXITSTATUS(status), c.code) << c.script;
    }
  }
  std::string error;
  EXPECT_EQ(StartWatchedProcess("no-such-program-tk", {}, error), -1);
  EXPECT_FALSE(error.empty());
}

// The watcher may wait as long as the program runs: it keeps none of our
// descriptors (a socket, a capture, a lock) open meanwhile.
TEST(StartWatchedProcess, TheWatcherHoldsNoneOfOurFiles) {
  TempDir dir;
  const std::string fifo = dir.path() + "/go";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int ours[2];
  ASSERT_EQ(::pipe2(ours, O_NONBLOCK), 0);  // inherited: no close-on-exec
  std::string error;
  const int fd = StartWatchedProcess("/bin/sh", {"-c", "read x < \"$0\"", fifo}, error);
  ASSERT_GE(fd, 0) << error;
  ::close(ours[1]);
  // With no copy of its write end left elsewhere, the pipe reads as ended.
  pollfd end{ours[0], POLLIN, 0};
  EXPECT_EQ(::poll(&end, 1, 10000), 1);
  char c;
  EXPECT_EQ(::read(ours[0], &c, 1), 0);
  ::close(ours[0]);
  const int go = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(go, 0);
  EXPECT_EQ(::write(go, "\n", 1), 1);
  ::close(go);
  int status = -1;
  EXPECT_EQ(::read(fd, &status, sizeof status), static_cast<ssize_t>(sizeof status));
  ::close(fd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
