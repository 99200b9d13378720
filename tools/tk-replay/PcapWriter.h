#pragma once
// Writes frames with their record headers into a capture, a fixed step apart
// in time from 2023-11-14 on; counts what it wrote.

#include <pcap/pcap.h>

#include <cstdint>

#include "GenFrames.h"

namespace gen {

class Writer {
 public:
  explicit Writer(pcap_dumper_t* dumper, uint64_t stepMicros = 40)
      : dumper_(dumper), step_(stepMicros) {}
  void Put(const Bytes& f) {
    pcap_pkthdr h{};
    h.ts.tv_sec = static_cast<time_t>(1700000000 + micros_ / 1000000);
    h.ts.tv_usec = static_cast<suseconds_t>(micros_ % 1000000);
    h.caplen = h.len = static_cast<bpf_u_int32>(f.size());
    pcap_dump(reinterpret_cast<u_char*>(dumper_), &h, f.data());
    written += 16 + f.size();
    micros_ += step_;
    ++packets;
  }
  uint64_t written = 24;
  uint64_t packets = 0;

 private:
  pcap_dumper_t* dumper_;
  uint64_t step_;
  uint64_t micros_ = 0;
};

}  // namespace gen
