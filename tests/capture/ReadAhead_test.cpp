// The read-ahead stream: what its thread can get wrong (order, block edges,
// the end, a failed read, the bound on what it holds, stopping).

#include <fcntl.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FrameBuilder.h"
#include "TempDir.h"
#include "capture/ReadAheadFile.h"

using ::testing::HasSubstr;

namespace {

constexpr size_t kBlock = ReadAheadFile::kBlockBytes;
constexpr size_t kRing = ReadAheadFile::kBlocks * ReadAheadFile::kBlockBytes;

// Bytes whose every position differs from its neighbours', so a block out of
// order or a repeated piece shows.
std::vector<char> Pattern(size_t size) {
  std::vector<char> out(size);
  uint32_t x = 2463534242u;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

void WriteFile(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

size_t ThreadCount() {
  std::error_code ec;
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

// The count before a test's threads: a sanitizer starts its own helper thread
// with the process's first other thread.
size_t BaselineThreadCount() {
  std::thread([] {}).join();
  return ThreadCount();
}

// The thread count once a joined thread has left the system's list, which can
// lag the join by a moment.
size_t SettledThreadCount(size_t expected) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  size_t n = ThreadCount();
  while (n != expected && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = ThreadCount();
  }
  return n;
}

// Reads stream to its end in pieces of chunk bytes.
std::vector<char> ReadAll(FILE* stream, size_t chunk) {
  std::vector<char> out, piece(chunk);
  while (true) {
    const size_t n = std::fread(piece.data(), 1, chunk, stream);
    out.insert(out.end(), piece.begin(), piece.begin() + static_cast<ptrdiff_t>(n));
    if (n < chunk) return out;
  }
}

// A stand-in for read(2): fails with EIO from byte kFailAt on, or counts what is read.
std::atomic<int64_t> gFailAt{-1};
std::atomic<int64_t> gBytesRead{0};

ssize_t TestRead(int fd, void* buffer, size_t count) {
  const int64_t failAt = gFailAt.load();
  if (failAt >= 0) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= failAt) {
      errno = EIO;
      return -1;
    }
    count = std::min(count, static_cast<size_t>(failAt - at));
  }
  const ssize_t n = ::read(fd, buffer, count);
  if (n > 0) gBytesRead += n;
  return n;
}

class ReadAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    gFailAt = -1;
    gBytesRead = 0;
  }
  void TearDown() override { gFailAt = -1; }

  // The reader of path, reading with TestRead.
  std::unique_ptr<ReadAheadFile> Reader(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    return std::make_unique<ReadAheadFile>(fd, &TestRead);
  }

  TempDir dir{"tk-readahead"};
};

}  // namespace

TEST_F(ReadAhead, DeliversTheFileInOrderAcrossBlocksAndTheRing) {
  const size_t sizes[] = {0, 1, kBlock - 1, kBlock, kBlock + 1, 3 * kRing + 12345};
  const size_t chunks[] = {1, 16, 4093, ReadAheadFile::kStreamBufferBytes + 5, 2 * kBlock + 3};
  for (const size_t size : sizes) {
    const std::vector<char> bytes = Pattern(size);
    const std::string path = dir / ("f" + std::to_string(size));
    WriteFile(path, bytes);
    for (const size_t chunk : chunks) {
      if (chunk == 1 && size > kRing) continue;  // slow, and says nothing new
      SCOPED_TRACE("size " + std::to_string(size) + ", chunk " + std::to_string(chunk));
      auto reader = Reader(path);
      FILE* stream = reader->OpenStream();
      ASSERT_NE(stream, nullptr);
      EXPECT_TRUE(ReadAll(stream, chunk) == bytes);
      EXPECT_TRUE(std::feof(stream));
      EXPECT_FALSE(std::ferror(stream));
      char c;
      EXPECT_EQ(std::fread(&c, 1, 1, stream), 0u);  // the end stays the end
      EXPECT_EQ(std::fclose(stream), 0);
    }
  }
}

TEST_F(ReadAhead, AFailedReadEndsTheStreamWithItsErrorAfterTheBytesBeforeIt) {
  const std::vector<char> bytes = Pattern(2 * kRing);
  const std::string path = dir / "f";
  WriteFile(path, bytes);
  const int64_t failAts[] = {0, 100, static_cast<int64_t>(kBlock),
                             static_cast<int64_t>(kRing + kBlock + 77)};
  for (const int64_t failAt : failAts) {
    SCOPED_TRACE("fails at " + std::to_string(failAt));
    gFailAt = failAt;
    auto reader = Reader(path);
    FILE* stream = reader->OpenStream();
    ASSERT_NE(stream, nullptr);
    errno = 0;
    const std::vector<char> got = ReadAll(stream, 1000);
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(std::ferror(stream));
    EXPECT_FALSE(std::feof(stream));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
    EXPECT_EQ(static_cast<int64_t>(got.size()), failAt);
    std::clearerr(stream);
    char c;
    errno = 0;
    EXPECT_EQ(std::fread(&c, 1, 1, stream), 0u);  // and fails again when asked again
    EXPECT_EQ(errno, EIO);
    std::fclose(stream);
  }
}

TEST_F(ReadAhead, LibraryReportsAFailedReadInsideARecordAsAReadError) {
  std::vector<frames::Bytes> frames;
  for (int i = 0; i < 400; ++i) frames.push_back(frames::TcpFrame(frames::kA, frames::kB,
                                                                  frames::Bytes(1400, 'x')));
  const frames::CaptureFile file(DLT_EN10MB, frames::CaptureFile::Of(frames));
  // The 24-byte file header, then records of 16 + 1454 bytes: fail inside the 300th's data.
  gFailAt = 24 + 299 * (16 + 1454) + 16 + 700;
  auto reader = Reader(file.path());
  FILE* stream = reader->OpenStream();
  ASSERT_NE(stream, nullptr);
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_t* p = pcap_fopen_offline(stream, errbuf);
  ASSERT_NE(p, nullptr) << errbuf;
  int packets = 0;
  const int n = pcap_dispatch(
      p, -1, [](u_char* user, const pcap_pkthdr*, const u_char*) { ++*reinterpret_cast<int*>(user); },
      reinterpret_cast<u_char*>(&packets));
  EXPECT_EQ(n, PCAP_ERROR);
  EXPECT_EQ(packets, 299);
  EXPECT_THAT(pcap_geterr(p), HasSubstr(std::strerror(EIO)));
  pcap_close(p);  // closes the stream, and with it the reader
}

TEST_F(ReadAhead, HoldsNoMoreThanTheRingAheadOfTheCaller) {
  const std::string path = dir / "f";
  WriteFile(path, Pattern(4 * kRing));
  auto reader = Reader(path);
  FILE* stream = reader->OpenStream();
  ASSERT_NE(stream, nullptr);
  const auto waitFor = [](int64_t bytes) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gBytesRead < bytes && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // Nothing taken yet: the ring fills, and the reader then waits.
  waitFor(kRing);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(gBytesRead, static_cast<int64_t>(kRing));
  // One block taken and the next begun: the reader waits for more room.
  constexpr size_t kRefill = ReadAheadFile::kRefillBlocks;
  std::vector<char> piece(kBlock + 1);
  ASSERT_EQ(std::fread(piece.data(), 1, piece.size(), stream), piece.size());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(gBytesRead, static_cast<int64_t>(kRing));
  // kRefill blocks taken and the next begun (stdio takes less than a block at
  // a time): the reader refills as many blocks as were freed, no more.
  piece.resize((kRefill - 1) * kBlock);
  ASSERT_EQ(std::fread(piece.data(), 1, piece.size(), stream), piece.size());
  waitFor(kRing + kRefill * kBlock);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(gBytesRead, static_cast<int64_t>(kRing + kRefill * kBlock));
  std::fclose(stream);
}

TEST_F(ReadAhead, ClosingAtAnyPointStopsTheThreadAndClosesTheFile) {
  const std::string path = dir / "f";
  WriteFile(path, Pattern(3 * kRing));
  const size_t threads = BaselineThreadCount();
  // Before any read, while the reader is still filling, once it waits on a
  // full ring, part-way, and at the end.
  const size_t reads[] = {0, 1, kBlock + 5, 2 * kRing, 3 * kRing};
  for (int round = 0; round < 5; ++round) {
    for (const size_t bytes : reads) {
      SCOPED_TRACE("round " + std::to_string(round) + ", read " + std::to_string(bytes));
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ReadAheadFile reader(fd);
      FILE* stream = reader.OpenStream();
      ASSERT_NE(stream, nullptr);
      std::vector<char> piece(bytes);
      EXPECT_EQ(std::fread(piece.data(), 1, bytes, stream), bytes);
      if (round % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_EQ(std::fclose(stream), 0);
      EXPECT_EQ(SettledThreadCount(threads), threads);
      EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    }
  }
}

TEST_F(ReadAhead, StoppedBeforeItsStreamIsClosedOrNeverStarted) {
  const std::string path = dir / "f";
  WriteFile(path, Pattern(2 * kRing));
  const size_t threads = BaselineThreadCount();
  {
    auto reader = Reader(path);
    FILE* stream = reader->OpenStream();
    ASSERT_NE(stream, nullptr);
    reader->Stop();
    EXPECT_EQ(SettledThreadCount(threads), threads);
    // The stream outlives the stop: it reads nothing more, and closes cleanly.
    char c;
    EXPECT_EQ(std::fread(&c, 1, 1, stream), 0u);
    EXPECT_TRUE(std::ferror(stream));
    EXPECT_EQ(std::fclose(stream), 0);
  }
  {
    auto reader = Reader(path);  // never opened: no thread, the file is closed
  }
  EXPECT_EQ(SettledThreadCount(threads), threads);
}
