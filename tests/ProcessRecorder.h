#pragma once
// A program for launch tests: a shell script that records the arguments it was
// started with, its own capability sets and its open files into its folder.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

class ProcessRecorder {
 public:
  explicit ProcessRecorder(const std::string& folder) : folder_(folder) {
    std::ofstream(Script()) << "#!/bin/sh\n"
                               "d='"
                            << folder_
                            << "'\n"
                               "printf '%s\\0' \"$@\" > \"$d/args.part\"\n"
                               "cat /proc/$$/status > \"$d/status\"\n"
                               "ls -l /proc/$$/fd > \"$d/fds\" 2>&1\n"
                               "mv \"$d/args.part\" \"$d/args\"\n";
    ::chmod(Script().c_str(), 0700);
  }

  std::string Script() const { return folder_ + "/record.sh"; }

  // Waits until the script has run; the limit only ends a start that failed.
  bool Wait(std::chrono::seconds limit = std::chrono::seconds(15)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(folder_ + "/args")) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  std::vector<std::string> Arguments() const {
    const std::string all = Read("args");
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t nul = all.find('\0'); nul != std::string::npos; nul = all.find('\0', start)) {
      args.push_back(all.substr(start, nul - start));
      start = nul + 1;
    }
    return args;
  }
  std::string Status() const { return Read("status"); }
  std::string OpenFiles() const { return Read("fds"); }

 private:
  std::string Read(const std::string& name) const {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string folder_;
};
