// Reading and writing the files the program keeps: what is not a regular file
// is neither read nor written, and reads stay within their bound. (Long names
// and links in shared folders are shown through the export.)

#include "foundation/OwnFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OwnFiles, ReadsOnlyRegularFilesAndNoMoreThanTheBound) {
  TempDir dir;
  Put(dir / "plain.txt", "0123456789");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "fifo", dir / "to-fifo");
  fs::create_symlink(dir / "plain.txt", dir / "to-plain");
  fs::create_directory(dir / "folder");
  struct Case {
    std::string path;
    size_t bound;
    FileRead result;
    std::string data;
  } cases[] = {
      {dir / "plain.txt", 10, FileRead::kRead, "0123456789"},
      {dir / "to-plain", 64, FileRead::kRead, "0123456789"},
      {dir / "plain.txt", 4, FileRead::kTooLarge, "0123"},
      {dir / "missing.txt", 64, FileRead::kMissing, ""},
      {dir / "plain.txt/x", 64, FileRead::kMissing, ""},
      // A FIFO nobody writes to would wait for ever; a device may never end.
      {dir / "fifo", 64, FileRead::kNotRegular, ""},
      {dir / "to-fifo", 64, FileRead::kNotRegular, ""},
      {"/dev/zero", 64, FileRead::kNotRegular, ""},
      {dir / "folder", 64, FileRead::kNotRegular, ""},
  };
  for (const Case& c : cases) {
    std::string data = "stale";
    EXPECT_EQ(ReadRegularFile(c.path, c.bound, data), c.result) << c.path;
    EXPECT_EQ(data, c.data) << c.path;
  }
}

TEST(OwnFiles, WhatIsNotARegularFileIsNeverWrittenOrReplaced) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "fifo", dir / "to-fifo");
  fs::create_directory(dir / "folder");
  Put(dir / "plain.txt", "keep\n");
  fs::create_symlink(dir / "plain.txt", dir / "to-plain");
  // A reader holds the FIFO open, so an open for writing would succeed.
  const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  for (const std::string& path : {dir / "fifo", dir / "to-fifo", dir / "folder"}) {
    std::string error;
    EXPECT_FALSE(ReplaceFileText(path, "x\n", false, &error)) << path;
    EXPECT_FALSE(AppendFileText(path, "x\n", &error)) << path;
    EXPECT_NE(error, "") << path;
  }
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  // Refusing links: the link stays and its file is untouched.
  std::string error;
  EXPECT_FALSE(ReplaceFileText(dir / "to-plain", "x\n", true, &error, LinkUse::kRefuse));
  EXPECT_TRUE(fs::is_symlink(dir / "to-plain"));
  EXPECT_EQ(Get(dir / "plain.txt"), "keep\n");
}

// A write through links reaches the file the system's own path walk reaches:
// ".." after a link to a folder is that folder's parent, relative links count
// from their own folder, and a dangling link names the file to create.
TEST(OwnFiles, WritesThroughLinksReachTheFileTheSystemReaches) {
  TempDir dir;
  fs::create_directories(dir / "a/b");
  Put(dir / "a/file.txt", "old\n");
  fs::create_symlink("a/b", dir / "to-b");
  fs::create_symlink("../file.txt", dir / "a/b/up");
  fs::create_symlink("a/b/up", dir / "chain");
  fs::create_symlink("to-b/../b/new.txt", dir / "dangling");
  const struct {
    std::string path;
    std::string reaches;
  } cases[] = {
      {dir / "to-b/../file.txt", dir / "a/file.txt"},
      {dir / "to-b/up", dir / "a/file.txt"},
      {dir / "chain", dir / "a/file.txt"},
      {dir / "a/./b/../b/up", dir / "a/file.txt"},
      {dir / "dangling", dir / "a/b/new.txt"},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (const bool append : {false, true}) {
      const std::string text = std::to_string(++n) + "\n";
      std::string error;
      const bool written = append ? AppendFileText(c.path, text, &error)
                                  : ReplaceFileText(c.path, text, false, &error);
      EXPECT_TRUE(written) << c.path << ": " << error;
      const std::string now = Get(c.reaches);
      EXPECT_EQ(now.substr(now.size() - std::min(now.size(), text.size())), text) << c.path;
    }
  }
  EXPECT_FALSE(fs::exists(dir / "file.txt"));
  EXPECT_FALSE(fs::exists(dir / "b"));
  for (const char* link : {"to-b", "a/b/up", "chain", "dangling"})
    EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
}

}  // namespace
