// The road of the diagnostic tests: the engine on the emulated interface talks to a control unit on its bus.
#pragma once

#include <algorithm>

#include "qor_diag.h"
#include "qor_emulator/device_services/diag_firmware.hpp"
#include "qor_test/control_unit_road.hpp"

namespace qor::diag {

using emulator::Bytes;

class DiagRoad : public test::ControlUnitRoad<emulator::DiagFirmware> {
 protected:
  using ControlUnitRoad::ControlUnitRoad;

  // One request of a connected session; received holds the response.
  uint32_t request(const Bytes& data, Bytes& received, uint32_t timeout = 1000, size_t capacity = 70000) {
    received.assign(capacity, 0xEE);
    uint32_t size = static_cast<uint32_t>(capacity);
    const uint32_t code = Qor_Diag_Request(port_, kChannel, 0, timeout, data.data(), static_cast<uint32_t>(data.size()),
                                           &lastError_, received.data(), &size);
    received.resize(std::min<size_t>(size, capacity));
    return code;
  }

  // A request sent and its response collected by the single calls, which drain nothing first: what an earlier
  // response left in the firmware would come back here.
  uint32_t plainRequest(const Bytes& data, Bytes& received, size_t capacity = 70000) {
    if (uint32_t code = Qor_Diag_QueueRequest(port_, kChannel, 0, data.data(), static_cast<uint32_t>(data.size()))) {
      return code;
    }
    received.assign(capacity, 0xEE);
    uint32_t size = static_cast<uint32_t>(capacity);
    uint8_t state = 0;
    const uint32_t code = Qor_Diag_GetResponse(port_, kChannel, 1000, &state, &lastError_, received.data(), &size);
    received.resize(std::min<size_t>(size, capacity));
    return code;
  }

  static constexpr uint8_t kChannel = 2;
  uint32_t lastError_ = 0xFFFFFFFF;
};

}  // namespace qor::diag
