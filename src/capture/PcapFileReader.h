#pragma once
// A capture file read, copied and classified on a thread of its own. The thread
// fills batches of ready packets in a ring; one caller thread takes them in
// file order. A batch changes hands under one lock, and its packets keep their
// byte vectors: the caller puts a spare frame in place of each one it takes, so
// frames go round instead of being allocated.

#include <pcap/pcap.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/VuxNetPacket.h"

class PcapFileReader {
 public:
  // A batch is handed over at this many packets or bytes; the reader waits
  // once the ring is full and resumes when kRefillBatches are free again, so it
  // is woken once per few batches, not per batch.
  static constexpr size_t kBatchPackets = 128;
  static constexpr size_t kBatchBytes = 256 * 1024;
  static constexpr size_t kBatches = 8;
  static constexpr size_t kRefillBatches = kBatches / 2;

  // capture (opened offline, not owned) must outlive this object; frames are
  // cut to maxFrameBytes (none when 0).
  PcapFileReader(pcap_t* capture, int linkType, size_t maxFrameBytes);
  ~PcapFileReader();
  PcapFileReader(const PcapFileReader&) = delete;
  PcapFileReader& operator=(const PcapFileReader&) = delete;

  // The next ready packet in file order, waiting for the reading thread (and
  // starting it) when none is; null once everything before the end of the
  // file, or before a read error, has been taken. The packet belongs to the
  // ring: take what it holds before the next call. Its Sequence is not set.
  TVuxNetPacket* Next();
  // After Next returned null: libpcap's text of the error that ended the file,
  // "" at a clean end or once taken.
  std::string TakeError();

  // Stops and joins the thread; what it read stays ready, and the next Next
  // resumes reading where it stopped. The capture may then be changed (its
  // filter) or closed. Repeated calls do nothing.
  void Stop();

 private:
  struct Batch {
    std::vector<TVuxNetPacket> packets;
    size_t count = 0;
  };

  void Run();
  // Reads into batch until it is full, the file ends or Stop; false at the end.
  bool FillBatch(Batch& batch, std::string& error);

  pcap_t* const Capture;
  const int LinkType;
  const size_t MaxFrameBytes;

  std::mutex Mutex;
  std::condition_variable BatchFilled;  // the caller waits for the reader
  std::condition_variable BatchFreed;   // the reader waits for room or Stop
  std::array<Batch, kBatches> Ring;
  size_t Head = 0;     // the caller's batch
  size_t Filled = 0;   // batches from Head on that the reader has published
  bool Ended = false;  // nothing follows the published batches
  std::string ErrorText;
  std::atomic<bool> Stopping{false};

  // The caller's side only.
  bool Holding = false;  // Ring[Head] is in hand
  size_t Position = 0;
  std::thread Reader;
};
