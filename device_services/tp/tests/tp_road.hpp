// The road of the transport-protocol tests: the library of this process, the daemon and an emulated interface whose
// firmware runs the transport-protocol engine in front of a control unit.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_emulator/device_services/tp_firmware.hpp"
#include "qor_test/interface_fixture.hpp"
#include "qor_tp.h"

namespace qor::tp {

using emulator::Bytes;

inline std::string lastText() { return Qor_GetLastErrorDescription(); }

inline Bytes counting(size_t size, uint8_t seed = 0) {
  Bytes bytes(size);
  for (size_t index = 0; index < size; ++index) bytes[index] = static_cast<uint8_t>(seed + index * 7);
  return bytes;
}

class TpRoad : public test::InterfaceFixture {
 protected:
  explicit TpRoad(test::EmulatedModel model = test::ethernetController()) : InterfaceFixture(std::move(model)) {}

  void SetUp() override {
    InterfaceFixture::SetUp();
    firmware_ = emulator::TpFirmware::attachTo(*device_, unit_);
    port_ = open();
  }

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
  std::shared_ptr<emulator::ControlUnit> unit_ = std::make_shared<emulator::ControlUnit>();
  std::shared_ptr<emulator::TpFirmware> firmware_;
  uint32_t port_ = QOR_NO_PORT;
  Qor_Tp_Direct_State_t state_{};
};

} // namespace qor::tp
