/*
 * Computes a FlexRay frame's length in bits for bus timing, and checks frames before
 * FlexRayCluster hands them to the generic Medium.
 */
#include "qor_emulator/flexray/flexray_cluster.hpp"

#include <stdexcept>

namespace qor::emulator {
namespace {

constexpr uint32_t kStartBits = 11 + 1;  // transmission and frame start sequences
constexpr uint32_t kEndBits = 2;         // frame end sequence
constexpr uint32_t kHeaderAndTrailerBytes = 5 + 3;
constexpr uint32_t kBitsPerByte = 10;  // byte start sequence and eight bits

}  // namespace

// For example, a 16-byte payload takes 12 + (8 + 16) * 10 + 2 = 254 bits.
uint32_t flexRayFrameBits(size_t payloadBytes) {
  return kStartBits + (kHeaderAndTrailerBytes + static_cast<uint32_t>(payloadBytes)) * kBitsPerByte + kEndBits;
}

uint64_t FlexRayCluster::transmit(const Device& device, uint8_t interfaceNumber, const FlexRayFrame& frame) {
  // The payload must be an even number of bytes within the maximum, and the channel mask must set
  // at least one of channels A and B and nothing else.
  if (frame.payload.size() % 2 != 0 || frame.payload.size() > kFlexRayMaxPayloadBytes ||
      (frame.channels & kFlexRayChannelsAB) == 0 || (frame.channels & ~kFlexRayChannelsAB) != 0) {
    throw std::invalid_argument("no FlexRay frame");
  }
  return Medium::transmit(device, interfaceNumber, frame);
}

}  // namespace qor::emulator
