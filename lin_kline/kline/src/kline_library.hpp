// libqor_api_kline's frame: its codes (its own numbering, not the general one of the other bus libraries) and the
// interface check that every function makes first.
#pragma once

#include <cstdint>

#include "qor_kit/call.hpp"
#include "qor_kit/library.hpp"

namespace qor::kline {

enum KLineError : uint16_t {
  kUnknownFlag = 0x01,
  kInvalidParameter = 0x02,
  kResponseBufferTooSmall = 0x03,  // also: more data wait
  kNotEnoughMemory = 0x04,
  kUnknownMode = 0x05,
  kWrongInterfaceType = 0x06,
  kUnknownId = 0x07,
  kMonitorNotConfigured = 0x10,
  kMonitorAlreadyConfigured = 0x11,
};

// The general errors in the library's numbering; those it has no code of its own for are "invalid parameter".
inline constexpr kit::GeneralNumbers kKLineNumbers{
    .wrongInterfaceType = kWrongInterfaceType,
    .invalidDataLength = kInvalidParameter,
    .invalidResponseLength = kInvalidParameter,
    .unknownFlag = kUnknownFlag,
    .unknownMode = kUnknownMode,
    .responseBufferUndersized = kResponseBufferTooSmall,
    .invalidParameter = kInvalidParameter,
    .userTimeout = kInvalidParameter,
    .invalidResponseParameter = kInvalidParameter,
    .noLock = kInvalidParameter,
};

inline constexpr kit::Library kKLine{0x0F, kNotEnoughMemory, kKLineNumbers};

// The text of a refused command flag, with the flags.
inline constexpr const char* kUnknownCommandFlagText = "command flag value '0x%04x' is unknown";

// The port's interface type first: a port that is no K-Line interface gives the handle's code when the handle is
// bad, else "wrong interface type".
uint32_t checkKLine(const kit::Call& call);

}  // namespace qor::kline
