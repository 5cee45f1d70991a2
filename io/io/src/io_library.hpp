// libqor_api_io's frame: its module and codes (texts in the core's table), the check every exported function makes
// first, and the answer room of its commands.
#pragma once

#include <cstdint>

#include "qor_kit/call.hpp"
#include "qor_kit/library.hpp"

namespace qor::io {

enum IoError : uint16_t {
  kWrongInterfaceType = 0x01,
  kUnknownFlag = 0x02,
  kUnknownMode = 0x03,
  kInvalidParameter = 0x04,
  kNoLock = 0x05,
  kFeatureNotSupported = 0x06,
  kNotEnoughResources = 0x07,
  kCurveError = 0x08,
  kBufferTooSmall = 0x09,
  kNotEnoughMemory = 0x0A,
  kTimeout = 0x0B,
};

// The module numbers its codes on its own; what it has no code for, a short or inconsistent answer among them, is
// "invalid parameter".
inline constexpr kit::GeneralNumbers kIoNumbers{
    .wrongInterfaceType = kWrongInterfaceType,
    .invalidDataLength = kInvalidParameter,
    .invalidResponseLength = kInvalidParameter,
    .unknownFlag = kUnknownFlag,
    .unknownMode = kUnknownMode,
    .responseBufferUndersized = kBufferTooSmall,
    .invalidParameter = kInvalidParameter,
    .userTimeout = kTimeout,
    .invalidResponseParameter = kInvalidParameter,
    .noLock = kNoLock,
};

inline constexpr kit::Library kIo{0x08, kNotEnoughMemory, kIoNumbers};

constexpr uint32_t codeOf(IoError error) { return kIo.code(error); }

// The handle, then the interface type: every exported function's first check. Only after it has passed may a
// function reach the library's per-port tables, whose index it has then proved.
uint32_t checkIoInterface(const kit::Call& call);

}  // namespace qor::io
