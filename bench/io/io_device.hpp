// The emulated device of the I/O benchmarks: an Ethernet model (parameter length 4084) with the I/O controller on
// interface 1 and the sequence controller on interface 2, on 127.0.0.2, its frames not kept.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "emulated_interfaces.hpp"
#include "qor_api.h"
#include "qor_emulator/io/io_controller_firmware.hpp"
#include "qor_emulator/io/sequence_firmware.hpp"

namespace qor::bench {

inline constexpr uint32_t kIoModel = 58;
inline constexpr uint32_t kIoModelDeviceCode = 61;
inline constexpr uint32_t kIoParameterLength = 4084;
inline constexpr uint8_t kIoInterfaceNumber = 1;
inline constexpr uint8_t kSequenceInterfaceNumber = 2;

struct IoDevice {
  std::unique_ptr<emulator::Device> device;
  std::unique_ptr<emulator::TcpFrontEnd> network;
  emulator::DeviceClock clock;
  std::shared_ptr<emulator::SequenceFirmware> sequencer;
  std::shared_ptr<emulator::IoControllerFirmware> io;

  explicit IoDevice(emulator::IoChannels channels) {
    emulator::Identity identity;
    identity.deviceCode = kIoModelDeviceCode;
    identity.interfaces = {{12, kIoInterfaceNumber}, {17, kSequenceInterfaceNumber}};
    device = std::make_unique<emulator::Device>(emulator::DeviceConfig{1000u, kIoModel, identity});
    device->recorder().setEnabled(false);
    network = std::make_unique<emulator::TcpFrontEnd>(*device, "127.0.0.2", 5134);
    network->start();
    sequencer = emulator::SequenceFirmware::attachTo(*device, kSequenceInterfaceNumber, clock);
    io = emulator::IoControllerFirmware::attachTo(*device, kIoInterfaceNumber, channels, clock, sequencer);
  }

  // Opens the interface through the library; QOR_NO_PORT (with the reason printed) when the open fails.
  uint32_t open(uint8_t interfaceNumber) const {
    InterfaceKind kind;
    kind.model = kIoModel;
    Qor_InterfaceInfo_t info = interfaceInfo(network->address(), kind);
    info.interfaceNumber = interfaceNumber;
    uint32_t port = QOR_NO_PORT;
    if (Qor_OpenInterface(&info, &port) == 0) return port;
    std::printf("open failed: %s\n", Qor_GetLastErrorDescription());
    return QOR_NO_PORT;
  }
};

}  // namespace qor::bench
