#pragma once
// A file read ahead in large blocks on a thread of its own, handed to a stdio
// reader (libpcap) as a FILE. The caller's thread then only copies from memory;
// the system's read path runs beside it. At most kBlocks blocks are held.

#include <sys/types.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

class ReadAheadFile {
 public:
  // Blocks small enough that the ones in hand stay in the shared cache. A
  // reader that found the ring full resumes once kRefillBlocks are free: waking
  // a thread costs more than reading a block.
  static constexpr size_t kBlockBytes = 256 * 1024;
  static constexpr size_t kBlocks = 8;
  static constexpr size_t kRefillBlocks = kBlocks / 2;
  static constexpr size_t kStreamBufferBytes = 64 * 1024;
  using ReadFunction = ssize_t (*)(int fd, void* buffer, size_t count);

  // Takes fd, closed here; read stands in for the system call in tests.
  explicit ReadAheadFile(int fd, ReadFunction read = nullptr);
  ~ReadAheadFile();
  ReadAheadFile(const ReadAheadFile&) = delete;
  ReadAheadFile& operator=(const ReadAheadFile&) = delete;

  // Starts reading the file from its current offset and returns a stream of
  // its bytes for one thread, the caller's; call once. Closing the stream stops
  // the reading thread, frees the blocks and closes the file; this object must
  // outlive the stream. Null (errno set) on failure.
  FILE* OpenStream();

  // Stops and joins the reading thread, frees the blocks and closes the file.
  // On the caller's thread only; repeated calls do nothing.
  void Stop();

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    bool last = false;  // the file ends after this block's bytes
    int error = 0;      // ... because reading failed with this errno
  };

  void Run();
  bool FillBlock(Block& block);
  // The stream's read: what the blocks hold, in order; 0 at the end, -1 with
  // errno once the bytes before a failed read are delivered.
  ssize_t Read(char* buffer, size_t size);
  // Releases the block in hand and waits for the next one.
  void NextBlock();

  static ssize_t StreamRead(void* cookie, char* buffer, size_t size);
  static int StreamClose(void* cookie);

  int Fd;
  ReadFunction ReadFn;

  std::mutex Mutex;
  std::condition_variable BlockFilled;  // the caller waits for the reader
  std::condition_variable BlockFreed;   // the reader waits for room or Stop
  std::array<Block, kBlocks> Ring;
  size_t Head = 0;    // the caller's block
  size_t Filled = 0;  // blocks from Head on that the reader has published
  bool Stopping = false;

  // The caller's side only.
  bool Holding = false;  // Ring[Head] is in hand
  size_t Position = 0;

  std::unique_ptr<char[]> StreamBuffer;  // kept until this object goes: stdio may still hold it
  std::thread Reader;
};
