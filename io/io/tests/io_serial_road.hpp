// The serial channel families on the whole road: IoRoad's device with the emulated SENT, SPI and UART channels, the
// sensor programmer and the BRR fault switch on its I/O controller. Cases that state requests byte-exact use IoRoad
// itself, as the request table takes every request of a command that has expectations.
#pragma once

#include <chrono>
#include <memory>

#include "io_road.hpp"
#include "qor_emulator/io/brr_fault_firmware.hpp"
#include "qor_emulator/io/sensor_programmer_firmware.hpp"
#include "qor_emulator/io/sent_firmware.hpp"
#include "qor_emulator/io/spi_firmware.hpp"
#include "qor_emulator/io/uart_firmware.hpp"
#include "qor_test/refused_calls.hpp"

namespace qor::test {

inline constexpr uint32_t kIoTimeout = 0x0208000B;
inline constexpr uint32_t kIoFirmwareRefusal = emulator::kIoFirmwareRefusal;

class IoSerialRoad : public IoRoad {
 protected:
  void SetUp() override {
    IoRoad::SetUp();
    sent_ = emulator::SentFirmware::attachTo(*device_, kIoInterface, clock_, kIoChannels.answerRoom);
    spi_ = emulator::SpiFirmware::attachTo(*device_, kIoInterface, clock_, kIoChannels.answerRoom);
    uart_ = emulator::UartFirmware::attachTo(*device_, kIoInterface, clock_, kIoChannels.answerRoom);
    programmer_ = emulator::SensorProgrammerFirmware::attachTo(*device_, kIoInterface);
    brr_ = emulator::BrrFaultFirmware::attachTo(*device_, kIoInterface);
  }

  // No request of this command reached the device.
  bool nothingSent(uint8_t command) const {
    return !device_->recorder().waitForCommand(command, std::chrono::milliseconds(0)).has_value();
  }

  std::shared_ptr<emulator::SentFirmware> sent_;
  std::shared_ptr<emulator::SpiFirmware> spi_;
  std::shared_ptr<emulator::UartFirmware> uart_;
  std::shared_ptr<emulator::SensorProgrammerFirmware> programmer_;
  std::shared_ptr<emulator::BrrFaultFirmware> brr_;
};

}  // namespace qor::test
