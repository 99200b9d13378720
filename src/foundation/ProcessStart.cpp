#include "foundation/ProcessStart.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char**
    environ;  // NOLINT(readability-redundant-declaration): POSIX has the program declare it

namespace {

// Everything below runs between fork and exec: system calls only.

// The capture rights never pass to what this process starts: clear the
// inheritable and ambient sets (an exec keeps what they hold) and, where this
// process may (it runs as root), drop them from the bounding set, which root's
// exec would otherwise grant in full.
void DropCaptureRights() {
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  for (int cap : {CAP_NET_RAW, CAP_NET_ADMIN}) ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  data[0].inheritable = data[1].inheritable = 0;
  ::syscall(SYS_capset, &header, data);
}

// An open capture socket would let the program read the traffic: nothing but
// the standard files survives the exec.
void CloseOnExecAll() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  rlimit limit{};
  int highest = 65536;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    highest = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
  for (int fd = 3; fd < highest; ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

// Closes every descriptor from 3 on but keep.
void CloseAllBut(int keep) {
  const auto closeRange = [](unsigned first, unsigned last) {
    if (first > last || ::close_range(first, last, 0) == 0) return;
    rlimit limit{};
    unsigned highest = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      highest = static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    for (unsigned fd = first; fd <= last && fd < highest; ++fd) ::close(static_cast<int>(fd));
  };
  closeRange(3, static_cast<unsigned>(keep) - 1);
  closeRange(static_cast<unsigned>(keep) + 1, ~0U);
}

void ResetSignals() {
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // An ignored signal stays ignored across exec.
  for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) ::signal(sig, SIG_DFL);
}

[[noreturn]] void Fail(int reportFd, int error) {
  while (::write(reportFd, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

}  // namespace

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string FindProgram(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

namespace {

// Starts the program detached; with exitFd, a watcher that is detached too
// waits for it and writes its wait status into the pipe *exitFd reads.
bool Start(const std::string& program, const std::vector<std::string>& arguments,
           std::string& error, const std::string& workingFolder, int* exitFd) {
  const std::string path = FindProgram(program);
  if (path.empty()) {
    error = std::strerror(ENOENT);
    return false;
  }
  // Built before the fork: the child may not allocate.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const char* folder = workingFolder.empty() ? nullptr : workingFolder.c_str();

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  int exited[2] = {-1, -1};
  if (exitFd != nullptr && ::pipe2(exited, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    error = std::strerror(errno);
    for (int fd : {report[0], report[1], exited[0], exited[1]})
      if (fd >= 0) ::close(fd);
    return false;
  }
  if (child == 0) {
    ::close(report[0]);
    if (exited[0] >= 0) ::close(exited[0]);
    // A second fork leaves the program to init, so nobody has to reap it.
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild < 0) Fail(report[1], errno);
    if (grandchild > 0) ::_exit(0);
    ResetSignals();
    if (exited[1] >= 0) {
      // The watcher waits for the program and reports how it ended.
      const pid_t started = ::fork();
      if (started < 0) Fail(report[1], errno);
      if (started > 0) {
        // It may wait as long as the program runs: none of our sockets,
        // capture handles or locks stays open in it meanwhile.
        CloseAllBut(exited[1]);
        int status = 0;
        while (::waitpid(started, &status, 0) < 0 && errno == EINTR) {
        }
        while (::write(exited[1], &status, sizeof status) < 0 && errno == EINTR) {
        }
        ::_exit(0);
      }
    }
    if (folder && ::chdir(folder) != 0) Fail(report[1], errno);
    DropCaptureRights();
    CloseOnExecAll();
    ::execve(path.c_str(), argv.data(), environ);
    Fail(report[1], errno);
  }
  ::close(report[1]);
  if (exited[1] >= 0) ::close(exited[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int childError = 0;
  ssize_t n;
  while ((n = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof childError)) {
    error = std::strerror(childError);
    if (exited[0] >= 0) ::close(exited[0]);
    return false;
  }
  if (exitFd != nullptr) *exitFd = exited[0];
  return true;
}

}  // namespace

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                          std::string& error, const std::string& workingFolder) {
  return Start(program, arguments, error, workingFolder, nullptr);
}

int StartWatchedProcess(const std::string& program, const std::vector<std::string>& arguments,
                        std::string& error) {
  int exitFd = -1;
  return Start(program, arguments, error, "", &exitFd) ? exitFd : -1;
}
