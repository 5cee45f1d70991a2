// What the emulated I/O, sequence and serial channel firmware build their answers from.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

#include "qor_emulator/device.hpp"

namespace qor::emulator {

inline void put16(Bytes& bytes, uint16_t value) { appendLittleEndian(bytes, value, 2); }
inline void put32(Bytes& bytes, uint32_t value) { appendLittleEndian(bytes, value, 4); }

// The first count parameter bytes, zero-filled where the parameters are shorter: an answer's head.
inline Bytes head(std::span<const uint8_t> parameters, size_t count) {
  Bytes bytes(parameters.begin(), parameters.begin() + static_cast<std::ptrdiff_t>(std::min(count, parameters.size())));
  bytes.resize(count, 0);
  return bytes;
}

// Hands the commands of the device's interface ioInterface to firmware->answer(frame) from now on; the firmware keeps
// them only while it lives. Frames of other interfaces, and all once it is gone, get a negative acknowledge with
// refusal.
template <class Firmware>
void serveInterface(Device& device, std::initializer_list<uint8_t> commands, uint8_t ioInterface,
                    const std::shared_ptr<Firmware>& firmware, uint32_t refusal) {
  const std::weak_ptr<Firmware> weak = firmware;
  const Handler handler = [weak, ioInterface, refusal](const ReceivedFrame& frame) -> Reply {
    const auto alive = weak.lock();
    if (!alive || frame.header().TPort != ioInterface) return frame.negativeAcknowledge(refusal, "refused");
    return alive->answer(frame);
  };
  for (uint8_t command : commands) device.onCommand(command, handler);
}

}  // namespace qor::emulator
