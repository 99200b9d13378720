#pragma once
// Frames of every link type are handed to the header tests as Ethernet II
// frames: Ethernet passes unchanged, the other framings get a 14-byte Ethernet
// header made from their protocol field, and 802.1Q/802.1ad tags are removed.

#include <cstdint>
#include <span>
#include <vector>

// The frame as Ethernet. An unknown link type or a link header cut short gets an
// Ethernet header with EtherType 0 in front of the bytes, so the frame is kept
// but never taken for IPv4.
std::vector<uint8_t> MakeEthernetFrame(int linkType, std::span<const uint8_t> frame);
// As above, into out (its capacity reused).
void MakeEthernetFrame(int linkType, std::span<const uint8_t> frame, std::vector<uint8_t>& out);
