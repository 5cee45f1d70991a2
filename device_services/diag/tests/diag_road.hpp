// The road of the diagnostic tests: the library of this process, the daemon and an emulated interface whose firmware
// runs the diagnostic engine in front of a control unit.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_diag.h"
#include "qor_emulator/device_services/diag_firmware.hpp"
#include "qor_test/interface_fixture.hpp"

namespace qor::diag {

using emulator::Bytes;

inline std::string lastText() { return Qor_GetLastErrorDescription(); }

inline Bytes counting(size_t size, uint8_t seed = 0) {
  Bytes bytes(size);
  for (size_t index = 0; index < size; ++index) bytes[index] = static_cast<uint8_t>(seed + index * 7);
  return bytes;
}

class DiagRoad : public test::InterfaceFixture {
 protected:
  explicit DiagRoad(test::EmulatedModel model = test::ethernetController()) : InterfaceFixture(std::move(model)) {}

  void SetUp() override {
    InterfaceFixture::SetUp();
    firmware_ = emulator::DiagFirmware::attachTo(*device_, unit_);
    port_ = open();
  }

  // One request of a connected session; received holds the response.
  uint32_t request(const Bytes& data, Bytes& received, uint32_t timeout = 1000, size_t capacity = 70000) {
    received.assign(capacity, 0xEE);
    uint32_t size = static_cast<uint32_t>(capacity);
    const uint32_t code = Qor_Diag_Request(port_, kChannel, 0, timeout, data.data(), static_cast<uint32_t>(data.size()),
                                           &lastError_, received.data(), &size);
    received.resize(std::min<size_t>(size, capacity));
    return code;
  }

  static constexpr uint8_t kChannel = 2;
  std::shared_ptr<emulator::ControlUnit> unit_ = std::make_shared<emulator::ControlUnit>();
  std::shared_ptr<emulator::DiagFirmware> firmware_;
  uint32_t port_ = QOR_NO_PORT;
  uint32_t lastError_ = 0xFFFFFFFF;
};

} // namespace qor::diag
