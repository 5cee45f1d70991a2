// An emulated MOST ring: a medium whose nodes are MOST interfaces of emulated devices, in the order they were
// attached, each with its node address. A control message one node sends travels the ring once, starting with the
// sender's successor. A node's listeners are its firmware: the control side (receive side and monitor) hears a message
// first, then the application message service.
//
//   MostRing ring;
//   ring.attach(*device_, 1, 0x100);
//   ring.attach(*device_, 2, 0x101);
//   ring.listen(*device_, 2, [&](const MostControlMessage& message, uint64_t ringTimeNs) { ... });
//   ring.transmit(*device_, 1, MostControlMessage{.targetAddress = 0x101, .functionId = 0x200, .data = {1, 2}});
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "qor_emulator/medium.hpp"

namespace qor::emulator {

struct MostControlMessage {
  uint16_t sourceAddress = 0;  // set by the ring to the sender's node address
  uint16_t targetAddress = 0;
  uint8_t fblockId = 0;
  uint8_t instanceId = 0;
  uint16_t functionId = 0;
  uint8_t operationType = 0;
  uint8_t messageType = 0;
  // A message longer than one telegram goes as several: 1 the first, 2 the middle ones, 3 the last, each beginning
  // with a message counter byte. 0: a message of one telegram.
  uint8_t telegramId = 0;
  std::vector<uint8_t> data;  // at most 255 bytes
};

enum class MostListenerRole : uint8_t { kControl, kApplication };

class MostRing : private Medium<MostControlMessage> {
 public:
  using Medium::Listener;

  MostRing() : Medium("MOST ring", Topology::kRing) {}

  // Adds the node behind the last one. Throws std::invalid_argument when the node is attached already.
  void attach(const Device& device, uint8_t interfaceNumber, uint16_t nodeAddress);
  // Replaces the node's listener of that role; an empty one stops it listening. Listeners run one at a time, on the
  // sending thread, and must not transmit themselves.
  void listen(const Device& device, uint8_t interfaceNumber, Listener listener,
              MostListenerRole role = MostListenerRole::kControl);
  // The node's address. Throws std::invalid_argument for a node that is not attached.
  uint16_t addressOf(const Device& device, uint8_t interfaceNumber);

  // Sends the message from an attached node around the ring; returns its ring time. Throws std::invalid_argument for
  // a node that is not attached or data longer than 255 bytes.
  uint64_t transmit(const Device& device, uint8_t interfaceNumber, MostControlMessage message);

  using Medium::now;
  using Medium::transmitted;

 private:
  std::mutex addressMutex_;  // guards the addresses
  std::map<std::pair<const Device*, uint8_t>, uint16_t> addresses_;
};

}  // namespace qor::emulator
