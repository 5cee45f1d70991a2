/*
 * Validates and builds raw Ethernet frames. EthernetLink wraps the generic Medium so that
 * listeners receive plain bytes and transmit rejects malformed frames before they reach the
 * medium.
 */
#include "qor_emulator/ethernet/ethernet_link.hpp"

#include <stdexcept>
#include <utility>

namespace qor::emulator {
namespace {

constexpr size_t kTypeOffset = 12;
constexpr uint16_t kFirstEtherType = 0x0600;  // below: an 802.3 length

uint16_t bigEndianAt(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

}  // namespace

// A VLAN tag moves the type field and raises the size limit by the tag length. A type of at least
// 0x0600 is an EtherType; anything below is an 802.3 length that must fit in the bytes after the
// field. For example, a 60-byte untagged frame accepts lengths up to 60 - 12 - 2 = 46.
bool wellFormedEthernetFrame(std::span<const uint8_t> frame) {
  if (frame.size() < kEthernetMinFrameBytes) return false;
  size_t typeOffset = kTypeOffset;
  size_t largest = kEthernetMaxFrameBytes;
  if (bigEndianAt(frame, typeOffset) == kVlanEtherType) {
    typeOffset += kVlanTagBytes;
    largest += kVlanTagBytes;
  }
  if (frame.size() > largest) return false;
  const uint16_t type = bigEndianAt(frame, typeOffset);
  return type >= kFirstEtherType || type <= frame.size() - typeOffset - 2;
}

EthernetFrame EthernetFrame::make(const MacAddress& destination, const MacAddress& source, uint16_t etherType,
                                  std::span<const uint8_t> payload) {
  // The size is checked before anything is built, so an oversized payload throws instead of
  // producing a frame that transmit would reject.
  if (kEthernetHeaderBytes + payload.size() > kEthernetMaxFrameBytes) {
    throw std::invalid_argument("Ethernet payload beyond the largest frame");
  }
  EthernetFrame frame;
  frame.bytes.assign(destination.begin(), destination.end());
  frame.bytes.insert(frame.bytes.end(), source.begin(), source.end());
  frame.bytes.push_back(static_cast<uint8_t>(etherType >> 8));
  frame.bytes.push_back(static_cast<uint8_t>(etherType));
  frame.bytes.insert(frame.bytes.end(), payload.begin(), payload.end());
  // A short frame is zero-padded up to the minimum size, so small payloads still pass
  // wellFormedEthernetFrame.
  if (frame.bytes.size() < kEthernetMinFrameBytes) frame.bytes.resize(kEthernetMinFrameBytes, 0);
  return frame;
}

// Adapts the medium's frame callback to the byte-span listener the firmware uses.
void EthernetLink::addListener(const Device& device, uint8_t interfaceNumber, Listener listener) {
  Medium::addListener(device, interfaceNumber,
                      [listener = std::move(listener)](const EthernetFrame& frame, uint64_t linkTimeNs) {
                        listener(frame.bytes, linkTimeNs);
                      });
}

uint64_t EthernetLink::transmit(const Device& device, uint8_t interfaceNumber, const EthernetFrame& frame) {
  if (!wellFormedEthernetFrame(frame.bytes)) throw std::invalid_argument("not a well-formed Ethernet frame");
  return Medium::transmit(device, interfaceNumber, frame);
}

}  // namespace qor::emulator
