#include "capture/ReadAheadFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

ReadAheadFile::ReadAheadFile(int fd, ReadFunction read) : Fd(fd), ReadFn(read ? read : &::read) {}

ReadAheadFile::~ReadAheadFile() { Stop(); }

void ReadAheadFile::Stop() {
  {
    std::lock_guard lock(Mutex);
    Stopping = true;
  }
  BlockFreed.notify_all();
  if (Reader.joinable()) Reader.join();
  for (Block& b : Ring) b = Block{};
  Head = 0;
  Filled = 0;
  Holding = false;
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
}

void ReadAheadFile::Run() {
  size_t tail = 0;
  for (;;) {
    {
      std::unique_lock lock(Mutex);
      if (Filled == kBlocks)
        BlockFreed.wait(lock, [this] { return Stopping || Filled <= kBlocks - kRefillBlocks; });
      if (Stopping) return;
    }
    // Ring[tail] lies past the published blocks: the caller does not look at it.
    Block& block = Ring[tail];
    const bool more = FillBlock(block);
    {
      std::lock_guard lock(Mutex);
      ++Filled;
    }
    BlockFilled.notify_one();
    if (!more) return;
    tail = (tail + 1) % kBlocks;
  }
}

bool ReadAheadFile::FillBlock(Block& block) {
  block.size = 0;
  block.last = false;
  block.error = 0;
  if (!block.data) {
    // Allocated on first use: a small file takes one block.
    block.data.reset(new (std::nothrow) char[kBlockBytes]);
    if (!block.data) {
      block.last = true;
      block.error = ENOMEM;
      return false;
    }
  }
  while (block.size < kBlockBytes) {
    const ssize_t n = ReadFn(Fd, block.data.get() + block.size, kBlockBytes - block.size);
    if (n > 0) {
      block.size += static_cast<size_t>(n);
    } else if (n == 0) {
      block.last = true;
      return false;
    } else if (errno != EINTR) {
      block.last = true;
      block.error = errno;
      return false;
    }
  }
  return true;
}

void ReadAheadFile::NextBlock() {
  std::unique_lock lock(Mutex);
  if (Holding) {
    Head = (Head + 1) % kBlocks;
    if (--Filled == kBlocks - kRefillBlocks) BlockFreed.notify_one();
  }
  // The reader always publishes a block unless stopped, and only this thread stops it.
  BlockFilled.wait(lock, [this] { return Filled > 0; });
  Holding = true;
  Position = 0;
}

ssize_t ReadAheadFile::Read(char* buffer, size_t size) {
  if (Fd < 0) {  // stopped
    errno = EBADF;
    return -1;
  }
  size_t done = 0;
  while (done < size) {
    if (!Holding) {
      NextBlock();
      continue;
    }
    const Block& block = Ring[Head];
    if (Position == block.size) {
      if (block.last) break;
      NextBlock();
      continue;
    }
    const size_t n = std::min(size - done, block.size - Position);
    std::memcpy(buffer + done, block.data.get() + Position, n);
    Position += n;
    done += n;
  }
  if (done > 0) return static_cast<ssize_t>(done);
  // Past the last byte: the end, or the failure that ended the file, every time.
  const Block& block = Ring[Head];
  if (block.error != 0) {
    errno = block.error;
    return -1;
  }
  return 0;
}

ssize_t ReadAheadFile::StreamRead(void* cookie, char* buffer, size_t size) {
  return static_cast<ReadAheadFile*>(cookie)->Read(buffer, size);
}

int ReadAheadFile::StreamClose(void* cookie) {
  static_cast<ReadAheadFile*>(cookie)->Stop();
  return 0;
}

FILE* ReadAheadFile::OpenStream() {
  cookie_io_functions_t functions{};
  functions.read = &ReadAheadFile::StreamRead;
  functions.close = &ReadAheadFile::StreamClose;
  FILE* stream = fopencookie(this, "rb", functions);
  if (!stream) return nullptr;
  // The stream's own reads come through a buffer (stdio asks for it byte by
  // byte otherwise); a small one stays in cache between the two copies. The
  // stream is used by one thread, so stdio need not lock it.
  StreamBuffer.reset(new (std::nothrow) char[kStreamBufferBytes]);
  if (StreamBuffer) std::setvbuf(stream, StreamBuffer.get(), _IOFBF, kStreamBufferBytes);
  __fsetlocking(stream, FSETLOCKING_BYCALLER);

  (void)posix_fadvise(Fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  try {
    Reader = std::thread(&ReadAheadFile::Run, this);
  } catch (const std::system_error& e) {
    std::fclose(stream);
    errno = e.code().value();
    return nullptr;
  }
  pthread_setname_np(Reader.native_handle(), "tk-readahead");
  return stream;
}
