// The rest-bus library on the whole road: this process's library, the daemon as a process and an emulated device
// whose rest-bus interface (3) runs the emulated rest-bus firmware, which keeps COM's signals, PDUs and blocks and
// logs every configuration record.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qor_api.h"
#include "qor_cyclor.h"
#include "qor_emulator/cyclor/restbus_firmware.hpp"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {

using emulator::Bytes;

inline constexpr uint8_t kRestBusInterface = 3;
inline constexpr uint8_t kCanInterface = 1;

// A caller's record as the bytes the device should get when it goes out unchanged.
template <class Record>
Bytes bytesOf(const Record& record) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  return Bytes(bytes, bytes + sizeof record);
}

inline std::string lastText() { return Qor_GetLastErrorDescription(); }
inline bool lastTextHas(const std::string& text) { return lastText().find(text) != std::string::npos; }

class RestBusRoad : public InterfaceFixture {
 protected:
  void SetUp() override {
    InterfaceFixture::SetUp();
    firmware_ = emulator::RestBusFirmware::attachTo(*device_);
    port_ = open(kRestBusInterface);
  }

  // One signal record.
  static Qor_Cyclor_Signal_Config_t signalRecord(uint16_t id, const char* name, uint8_t internalType,
                                                 uint8_t physicalType, double factor = 1, double offset = 0,
                                                 double physicalMin = -1e300, double physicalMax = 1e300) {
    Qor_Cyclor_Signal_Config_t record{};
    snprintf(record.name, sizeof record.name, "%s", name);
    record.signalId = id;
    record.transmissionMode = 1;
    record.internalType = internalType;
    record.physicalType = physicalType;
    record.internalBitSize = 64;
    record.internalMinValue = 0;
    record.internalMaxValue = 0xFFFFFFFF;
    record.factor = factor;
    record.offset = offset;
    record.physicalMinValue = physicalMin;
    record.physicalMaxValue = physicalMax;
    return record;
  }

  std::shared_ptr<emulator::RestBusFirmware> firmware_;
  uint32_t port_ = QOR_NO_PORT;
};

}  // namespace qor::test
