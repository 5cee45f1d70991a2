// The road of the transport-protocol tests: the engine on the emulated interface talks to a control unit on its bus.
#pragma once

#include <algorithm>

#include "qor_emulator/device_services/tp_firmware.hpp"
#include "qor_test/control_unit_road.hpp"
#include "qor_tp.h"

namespace qor::tp {

using emulator::Bytes;

class TpRoad : public test::ControlUnitRoad<emulator::TpFirmware> {
 protected:
  using ControlUnitRoad::ControlUnitRoad;

  uint32_t request(const Bytes& data, uint32_t timeout = 1000) {
    return Qor_Tp_Direct_Request(port_, kChannel, QOR_TP_MODE_1, timeout, static_cast<uint32_t>(data.size()),
                                 data.data());
  }
  // The next response into a buffer of capacity bytes; the bytes it holds afterwards.
  uint32_t response(Bytes& data, size_t capacity = 70000) {
    data.assign(capacity, 0xEE);
    uint32_t size = static_cast<uint32_t>(capacity);
    const uint32_t code = Qor_Tp_Direct_GetResponse(port_, kChannel, &state_, &size, data.data());
    data.resize(std::min<size_t>(size, capacity));
    return code;
  }

  static constexpr uint8_t kChannel = 1;
  Qor_Tp_Direct_State_t state_{};
};

}  // namespace qor::tp
