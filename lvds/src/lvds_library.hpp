// libqor_api_lvds's frame: its codes (module 0x06, numbered apart from the general numbering), the firmware commands
// of its families, and the checks that the functions make before any LVDS command leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "qor_kit/call.hpp"
#include "qor_kit/library.hpp"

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

inline constexpr uint32_t kLvdsInterface = 8;

// The largest register or APIX file the library reads, far beyond any real one: a larger file is refused, not read.
inline constexpr size_t kMaxTextFileSize = 16u << 20;

// Firmware commands of the families.
inline constexpr uint8_t kVideoRoutingCommand = 0x21;   // one control byte
inline constexpr uint8_t kDeviceInfoCommand = 0x53;     // none
inline constexpr uint8_t kVideoSettingsCommand = 0x61;  // one control byte
inline constexpr uint8_t kIdentityCommand = 0xFF;       // none

// Host interface types of the models the functions tell apart.
enum LvdsModel : uint32_t {
  kFirstGenerationGrabber = 19,
  kFrameGenerator = 39,
  kUsbMultiplexer = 42,
  kUsbSplitter = 43,
  kApixTransmitter = 53,
  kApixReceiver = 54,
  kSecondGenerationCombo = 55,  // the only model with a configurable deserializer vector
  kPxiMultiplexer = 56,
  kPxiSplitter = 57,
  kPcieGrabber = 78,
  kCrxGrabber = 80,
  kPxieGrabber = 81,
  kCrxOneChannel = 84,
};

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
