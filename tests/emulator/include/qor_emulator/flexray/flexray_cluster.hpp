// An emulated FlexRay cluster: a medium whose nodes are FlexRay interfaces of emulated devices, on two channels, A and
// B, at 10 Mbit/s each. What one node transmits reaches the other nodes' listeners, their firmware (receive buffers
// and monitors), with the channels the frame went on.
//
//   FlexRayCluster cluster;
//   cluster.attach(*device_, 1);
//   cluster.attach(*device_, 2);
//   cluster.listen(*device_, 2, [&](const FlexRayFrame& frame, uint64_t busTimeNs) { ... });
//   cluster.transmit(*device_, 1, FlexRayFrame{0x12, 0, kFlexRayChannelA, {0xAA, 0xBB}});
#pragma once

#include <cstdint>

#include "qor_emulator/medium.hpp"

namespace qor::emulator {

// Channel codes are masks of the channels.
inline constexpr uint8_t kFlexRayChannelA = 1;
inline constexpr uint8_t kFlexRayChannelB = 2;
inline constexpr uint8_t kFlexRayChannelsAB = 3;
inline constexpr size_t kFlexRayMaxPayloadBytes = 254;
inline constexpr double kFlexRayBitsPerSecond = 10e6;  // per channel

struct FlexRayFrame {
  uint16_t slot = 0;     // the frame identifier
  uint8_t cycle = 0;     // the cycle counter, the receive buffers' selector
  uint8_t channels = 0;  // kFlexRayChannelA, kFlexRayChannelB or both
  Bytes payload;         // an even number of bytes, at most 254
};

// Bits a frame occupies on one channel: the start sequences, a 5-byte header and a 3-byte trailer, each byte sent
// as ten bits, and the end sequence.
uint32_t flexRayFrameBits(size_t payloadBytes);

class FlexRayCluster : private Medium<FlexRayFrame> {
 public:
  using Medium::Listener;

  FlexRayCluster() : Medium("FlexRay cluster", Topology::kBus) {}

  using Medium::addListener;
  using Medium::attach;
  using Medium::listen;
  // Sends the frame from an attached node to all others; returns its bus time. Throws std::invalid_argument for a
  // node that is not attached, a payload of an odd or too large size or no channel.
  uint64_t transmit(const Device& device, uint8_t interfaceNumber, const FlexRayFrame& frame);
  using Medium::now;
  using Medium::transmitted;
};

}  // namespace qor::emulator
