// Records that controllers' firmware sends in answer data (the bytes behind the 12-byte frame header) and the
// parameters that ask for them. Offsets are from the first data byte. The library parses them, the daemon asks the
// serial number with them, the emulator builds them. The monitors' frames are in firmware_monitor_commands.hpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qor_protocol.h"
#include "qor_types.h"

namespace qor::firmware {

// ---- identity: command 0xFF ----
inline constexpr uint8_t kIdentityCommand = 0xFF;

// The fixed head of the identity answer; interfaceCount entries follow it.
struct IdentityHead {
  uint32_t reserved0;       // +0
  uint32_t bootLoader;      // +4: bit 0 set while the controller's boot loader runs
  uint32_t controllerKind;  // +8: controller type and subtype
  uint8_t reserved12[16];   // +12
  uint32_t deviceCode;      // +28: the firmware's device code, translated to a host interface type
  uint32_t reserved32;      // +32
  uint32_t interfaceCount;  // +36
};
static_assert(sizeof(IdentityHead) == 40, "the identity head is 40 bytes");
static_assert(offsetof(IdentityHead, bootLoader) == 4, "boot loader word at 4");
static_assert(offsetof(IdentityHead, controllerKind) == 8, "controller kind at 8");
static_assert(offsetof(IdentityHead, deviceCode) == 28, "device code at 28");
static_assert(offsetof(IdentityHead, interfaceCount) == 36, "interface count at 36");

// Where the device code stands in a whole answer frame, as the card probes read it.
inline constexpr size_t kDeviceCodeInAnswerFrame = QOR_FRAME_HEADER_SIZE + offsetof(IdentityHead, deviceCode);

inline constexpr uint32_t kBootLoaderRunning = 1u << 0;

// An LVDS controller's firmware version, as the LVDS library reads it: two bytes in the device code's upper half.
inline constexpr size_t kFirmwareMinorInIdentity = offsetof(IdentityHead, deviceCode) + 2;
inline constexpr size_t kFirmwareMajorInIdentity = offsetof(IdentityHead, deviceCode) + 3;
static_assert(kFirmwareMinorInIdentity == 30 && kFirmwareMajorInIdentity == 31, "firmware version at 30 and 31");

// One interface of the controller, from +40.
struct IdentityEntry {
  uint8_t firmwareCode;  // +0: the firmware's interface code, translated to a Qor_InterfaceType
  uint8_t number;        // +1: the interface number
};
static_assert(sizeof(IdentityEntry) == 2, "an identity entry is 2 bytes");

// ---- serial number: command 0x0C, sub-function 5 ----
inline constexpr uint8_t kControllerControlCommand = 0x0C;
inline constexpr uint32_t kSerialNumberSubFunction = 5;

struct SerialNumberQuery {
  uint32_t subFunction;  // +0: kSerialNumberSubFunction
};
static_assert(sizeof(SerialNumberQuery) == 4, "the serial-number query is 4 bytes");

struct SerialNumberAnswer {
  uint32_t subFunction;   // +0: the sub-function asked
  uint32_t serialNumber;  // +4
};
static_assert(sizeof(SerialNumberAnswer) == 8, "the serial-number answer is 8 bytes");
static_assert(offsetof(SerialNumberAnswer, serialNumber) == 4, "serial number at 4");

// ---- error text: command 0xFD ----
inline constexpr uint8_t kErrorTextCommand = 0xFD;

struct ErrorTextQuery {
  uint32_t code;  // +0: the firmware's error code
};
static_assert(sizeof(ErrorTextQuery) == 4, "the error-text query is 4 bytes");

// The answer: this head, then the text up to its NUL or the answer's end.
struct ErrorTextHead {
  uint32_t code;  // +0: the code asked
};
static_assert(sizeof(ErrorTextHead) == 4, "the error text starts at 4");

}  // namespace qor::firmware
