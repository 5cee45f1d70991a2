// An emulated CAN bus: a medium whose nodes are CAN interfaces of emulated devices. What one node transmits (a single
// message, a cyclic one, one from the transmit FIFO or a trace) reaches the other nodes' listeners, their monitors.
//
//   CanBus bus;
//   bus.attach(*device_, 1);
//   bus.attach(*device_, 2);
//   bus.listen(*device_, 2, [&](const CanFrame& frame, uint64_t busTimeNs) { ... });
//   bus.transmit(*device_, 1, CanFrame{0x123, 0, 2, {0xAA, 0xBB}});
#pragma once

#include <cstdint>
#include <vector>

#include "qor_emulator/medium.hpp"

namespace qor::emulator {

struct CanFrame {
  uint32_t identifier = 0;
  uint8_t flags = 0;  // the firmware's message flags (bits 0 and 1)
  uint8_t dlc = 0;
  std::vector<uint8_t> data;  // the data bytes of the DLC
};

class CanBus : public Medium<CanFrame> {
 public:
  CanBus() : Medium("CAN bus", Topology::kBus) {}
};

}  // namespace qor::emulator
