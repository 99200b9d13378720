/*
 * Runs a producer thread that reads a capture file with pcap_next_ex, turns each frame into
 * Ethernet form and classifies it, filling batches in a fixed ring; Next hands out packets from
 * the head batch to one consumer. Head, Filled, Ended and ErrorText are shared under Mutex, with
 * BatchFilled waking the consumer and BatchFreed waking the reader. The thread starts on the first
 * Next and again after each Stop, and it writes only the slot at Head + Filled.
 */
#include "capture/PcapFileReader.h"

#include <span>
#include <utility>

#include "capture/EthernetFrame.h"
#include "capture/VuxPcapNetMonitor.h"

PcapFileReader::PcapFileReader(pcap_t* capture, int linkType, size_t maxFrameBytes)
    : Capture(capture), LinkType(linkType), MaxFrameBytes(maxFrameBytes) {
  // Sized up front, so FillBatch refills existing packets and reuses their byte vectors.
  for (Batch& b : Ring) b.packets.resize(kBatchPackets);
}

PcapFileReader::~PcapFileReader() { Stop(); }

void PcapFileReader::Stop() {
  if (!Reader.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(Mutex);
    // Set under the lock, so the reader cannot test its wait predicate and then sleep through the
    // notify.
    Stopping.store(true, std::memory_order_relaxed);
  }
  BatchFreed.notify_one();
  Reader.join();
  // Cleared after the join, so a later Next can start a new thread that reads on.
  Stopping.store(false, std::memory_order_relaxed);
}

TVuxNetPacket* PcapFileReader::Next() {
  if (Holding) {
    if (Position < Ring[Head].count) return &Ring[Head].packets[Position++];
    Holding = false;
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Head = (Head + 1) % kBatches;
      --Filled;
      // Wakes the reader only at the moment its predicate turns true: with 8 batches, when Filled
      // drops from 5 to 4.
      wake = kBatches - Filled == kRefillBatches;
    }
    if (wake) BatchFreed.notify_one();
  }
  std::unique_lock<std::mutex> lock(Mutex);
  // Started here, and again after Stop, unless the file has already ended.
  if (!Ended && !Reader.joinable()) Reader = std::thread(&PcapFileReader::Run, this);
  BatchFilled.wait(lock, [this] { return Filled > 0 || Ended; });
  // Ended with nothing published: the caller gets null, and TakeError holds the reason.
  if (Filled == 0) return nullptr;
  Holding = true;
  Position = 0;
  return &Ring[Head].packets[Position++];
}

std::string PcapFileReader::TakeError() {
  std::lock_guard<std::mutex> lock(Mutex);
  return std::exchange(ErrorText, std::string());
}

void PcapFileReader::Run() {
  for (;;) {
    size_t index = 0;
    {
      std::unique_lock<std::mutex> lock(Mutex);
      if (Filled == kBatches) {
        BatchFreed.wait(lock, [this] {
          return Stopping.load(std::memory_order_relaxed) || kBatches - Filled >= kRefillBatches;
        });
      }
      if (Stopping.load(std::memory_order_relaxed)) return;
      // The first slot past the published ones; the consumer reads only Head through Head + Filled
      // - 1.
      index = (Head + Filled) % kBatches;
    }
    // Ring[index] is this thread's until it is published.
    Batch& batch = Ring[index];
    std::string error;
    const bool more = FillBatch(batch, error);
    {
      std::lock_guard<std::mutex> lock(Mutex);
      // An empty batch, from an end, an error or Stop before any packet, is never published, so
      // Next never hands out a batch with count 0.
      if (batch.count > 0) ++Filled;
      if (!more) {
        Ended = true;
        ErrorText = std::move(error);
      }
    }
    BatchFilled.notify_one();
    // A stopped thread keeps what it read: the library has moved past it.
    if (!more || Stopping.load(std::memory_order_relaxed)) return;
  }
}

bool PcapFileReader::FillBatch(Batch& batch, std::string& error) {
  batch.count = 0;
  size_t bytes = 0;
  while (batch.count < kBatchPackets && bytes < kBatchBytes &&
         !Stopping.load(std::memory_order_relaxed)) {
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    const int status = pcap_next_ex(Capture, &header, &data);
    // At the end of an offline file pcap_next_ex returns PCAP_ERROR_BREAK.
    if (status == PCAP_ERROR_BREAK) return false;  // the end of the file
    if (status == PCAP_ERROR) {
      error = pcap_geterr(Capture);
      return false;
    }
    // Any other status yields no packet and is skipped.
    if (status != 1) continue;
    size_t captured = header->caplen;
    // A 1514-byte frame with maxFrameBytes 200 keeps its first 200 bytes, and the cut comes before
    // the Ethernet rewrite.
    if (MaxFrameBytes > 0 && captured > MaxFrameBytes) captured = MaxFrameBytes;
    TVuxNetPacket& packet = batch.packets[batch.count++];
    MakeEthernetFrame(LinkType, std::span<const uint8_t>(data, captured), packet.Data);
    const auto length = static_cast<int64_t>(packet.Data.size());
    packet.Assign(std::move(packet.Data), 0, 0, length);
    // Reset so that ClassifyPacket starts from nothing left over from the packet's previous use.
    packet.PacketType = PacketUnclassified;
    packet.SourceAddress = {};
    packet.DestAddress = {};
    TVuxPcapNetMonitor::ClassifyPacket(packet);
    // Counts the size in Ethernet form, and the loop tests the total only before each read, so a
    // batch can pass kBatchBytes by up to one frame.
    bytes += packet.Data.size();
  }
  return true;
}
