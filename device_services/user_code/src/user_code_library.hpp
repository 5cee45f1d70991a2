// libqor_api_user_code's frame: its codes (module 0x0E, numbered apart) and the check every function makes first.
#pragma once

#include <cstdint>

#include "qor_kit/call.hpp"
#include "qor_kit/library.hpp"

namespace qor::user_code {

enum UserCodeError : uint16_t {
  kWrongInterfaceType = 0x01,
  kFileError = 0x02,
  kUnknownFlag = 0x03,
  kConfigurationError = 0x04,
  kNotEnoughMemory = 0x05,
  kInvalidParameter = 0x06,
  kResponseBufferTooSmall = 0x07,
};

// The general errors in the library's numbering; those it has no code of its own for are "invalid parameter".
inline constexpr kit::GeneralNumbers kUserCodeNumbers{
    .wrongInterfaceType = kWrongInterfaceType,
    .invalidDataLength = kInvalidParameter,
    .invalidResponseLength = kInvalidParameter,
    .unknownFlag = kUnknownFlag,
    .unknownMode = kInvalidParameter,
    .responseBufferUndersized = kResponseBufferTooSmall,
    .invalidParameter = kInvalidParameter,
    .userTimeout = kInvalidParameter,
    .invalidResponseParameter = kInvalidParameter,
    .noLock = kInvalidParameter,
};

inline constexpr kit::Library kUserCode{0x0E, kNotEnoughMemory, kUserCodeNumbers};

// The handle's code for a bad handle, else "wrong interface type".
uint32_t checkUserCode(const kit::Call& call);

}  // namespace qor::user_code
