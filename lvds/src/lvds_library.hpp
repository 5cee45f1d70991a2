// libqor_api_lvds's frame: its codes (module 0x06, numbered apart from the general numbering) and the checks that the
// functions make before any LVDS command leaves. The firmware commands of its families are in the records headers
// beside the library (lvds/records).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "qor_kit/call.hpp"
#include "qor_kit/library.hpp"
#include "qor_shared/host_types.hpp"

namespace qor::lvds {

enum LvdsError : uint16_t {
  kWrongInterfaceType = 0x01,
  kNotEnoughMemory = 0x02,
  kFileError = 0x03,
  kUnknownFlag = 0x04,
  kInvalidParameter = 0x05,
  kResponseBufferUndersized = 0x06,
  kFrameError = 0x07,
  kCompareError = 0x08,
  kWrongHostDeviceType = 0x09,
  kFileTypeNotSupported = 0x0A,
  kUnknownMode = 0x0B,
  kUserBufferTooSmall = 0x0C,
  kSyncError = 0x0D,
  kFeatureNotAvailable = 0x0E,
  kResponseTimeout = 0x0F,
  kNotInitialized = 0x10,
  kInitializationFailed = 0x11,
  kTimeout = 0x12,
  kCaptureRunning = 0x13,
  kInvalidSerdesType = 0x14,
  kChipBusError = 0x15,
};

// The general errors in the library's numbering. An answer shorter than what it declares, or than what a function
// reads of it, is "response buffer undersized": the device's answer cannot fill what was asked.
inline constexpr kit::GeneralNumbers kLvdsNumbers{
    .wrongInterfaceType = kWrongInterfaceType,
    .invalidDataLength = kInvalidParameter,
    .invalidResponseLength = kResponseBufferUndersized,
    .unknownFlag = kUnknownFlag,
    .unknownMode = kUnknownMode,
    .responseBufferUndersized = kUserBufferTooSmall,
    .invalidParameter = kInvalidParameter,
    .userTimeout = kTimeout,
    .invalidResponseParameter = kResponseBufferUndersized,
    .noLock = kInvalidParameter,
};

inline constexpr kit::Library kLvds{0x06, kNotEnoughMemory, kLvdsNumbers};

// The largest register or APIX file the library reads, far beyond any real one: a larger file is refused, not read.
inline constexpr size_t kMaxTextFileSize = 16u << 20;

// What the host-type table says of the port's model, or of a host type; LvdsFacts{} beyond the table.
const LvdsFacts& modelOf(uint32_t port);
const LvdsFacts& modelOfType(uint32_t hostType);

// The handle (the core's code unchanged), then interface type 8: "LVDS Interface expected".
uint32_t checkLvds(const kit::Call& call);
// checkLvds, then a port whose commands the firmware executes (0x2060009 with an empty text).
uint32_t checkLvdsFirmware(const kit::Call& call);
// Run fn(call) for a port that checkLvds, or checkLvdsFirmware, admits; an exception becomes the library's failed
// call.
template <class Fn>
uint32_t onLvds(uint32_t port, Fn fn) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  return fn(call);
} catch (...) {
  return kLvds.failedCall(port);
}
template <class Fn>
uint32_t onFirmware(uint32_t port, Fn fn) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  return fn(call);
} catch (...) {
  return kLvds.failedCall(port);
}
// Flags other than those allowed: 0x2060004 with an empty text.
uint32_t checkFlags(const kit::Call& call, uint32_t flags, uint32_t allowed = 0);

// The port's LVDS channel, which every record addressing a channel carries in its second byte.
uint8_t channelOf(uint32_t port);

}  // namespace qor::lvds
