// The I/O library on the whole road: this process's library, the daemon as a process and an emulated device with an
// I/O controller (interface 1) and a sequence controller (interface 2) on one clock, so that a replay started on the
// sequence controller changes the I/O controller's outputs as the clock advances. A case states requests byte-exact
// with device_->expect where the bytes matter; every other command reaches the emulated controllers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "qor_api.h"
#include "qor_emulator/frame.hpp"
#include "qor_emulator/io/device_clock.hpp"
#include "qor_emulator/io/io_controller_firmware.hpp"
#include "qor_emulator/io/sequence_firmware.hpp"
#include "qor_helpers.h"
#include "qor_io.h"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {

using emulator::Bytes;

inline constexpr uint8_t kIoFirmwareCode = 12;
inline constexpr uint8_t kSequenceFirmwareCode = 17;
inline constexpr uint8_t kIoInterface = 1;
inline constexpr uint8_t kSequenceInterface = 2;

inline constexpr uint32_t kIoWrongInterface = 0x02080001;
inline constexpr uint32_t kIoUnknownFlag = 0x02080002;
inline constexpr uint32_t kIoUnknownMode = 0x02080003;
inline constexpr uint32_t kIoInvalidParameter = 0x02080004;
inline constexpr uint32_t kIoNoLock = 0x02080005;
inline constexpr uint32_t kIoFeatureNotSupported = 0x02080006;
inline constexpr uint32_t kIoNotEnoughResources = 0x02080007;
inline constexpr uint32_t kIoCurveError = 0x02080008;
inline constexpr uint32_t kIoBufferTooSmall = 0x02080009;

inline std::string lastText() { return Qor_GetLastErrorDescription(); }
inline bool lastTextHas(const std::string& text) { return lastText().find(text) != std::string::npos; }

inline Bytes operator+(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// An Ethernet model (parameter length 4084) whose device has the I/O and the sequence controller.
inline EmulatedModel ioAndSequenceController(uint32_t hostType = kEthernetModel) {
  return {hostType, {{kIoFirmwareCode, kIoInterface}, {kSequenceFirmwareCode, kSequenceInterface}}};
}

inline constexpr emulator::IoChannels kIoChannels{
    .analogInputs = 4, .analogOutputs = 6, .digitalInputs = 12, .digitalOutputs = 10, .relays = 16, .answerRoom = 4084};

class IoRoad : public InterfaceFixture {
 protected:
  explicit IoRoad(EmulatedModel model = ioAndSequenceController()) : InterfaceFixture(std::move(model)) {}

  void SetUp() override {
    InterfaceFixture::SetUp();
    sequencer_ = emulator::SequenceFirmware::attachTo(*device_, kSequenceInterface, clock_);
    io_ = emulator::IoControllerFirmware::attachTo(*device_, kIoInterface, kIoChannels, clock_, sequencer_);
    port_ = open(kIoInterface);
  }

  // The ports this process has open, by their handles' count.
  static uint32_t openPorts() {
    uint32_t open = 0;
    for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) open += Qor_CheckPortHandle(port) == 0 ? 1 : 0;
    return open;
  }

  emulator::DeviceClock clock_;
  std::shared_ptr<emulator::SequenceFirmware> sequencer_;
  std::shared_ptr<emulator::IoControllerFirmware> io_;
  uint32_t port_ = QOR_NO_PORT;
};

}  // namespace qor::test
