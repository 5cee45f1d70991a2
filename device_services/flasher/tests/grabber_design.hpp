// The one model whose FPGA loads its design from a file the host names, as the FPGA path's tests flash it: its host
// type, a design file of its name, its FPGA's reset register, and the update of its controller 1 with progress
// recorded (progress_record.hpp).
#pragma once

#include <cstdint>

#include "progress_record.hpp"
#include "qor_api.h"
#include "qor_flasher.h"

namespace qor::test {

inline constexpr uint32_t kGrabber = 19;  // host and driver type alike
inline constexpr char kDesign[] = "/tmp/qor/grabber_DOZ8340_v3.dld";
inline constexpr uint8_t kResetRegister = 2;

inline uint32_t flashGrabber(const char* path) {
  Qor_InterfaceInfo_t info{};
  info.hostInterfaceType = kGrabber;
  info.controllerNumber = 1;
  info.interfaceNumber = 1;
  info.deviceNumber = 1;
  return Qor_Flasher_FlashDevice(0, &info, path, recordProgress);
}

}  // namespace qor::test
