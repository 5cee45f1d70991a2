// libqor_api_can_stm's frame: its module, its three codes (texts in the core's table) and the checks of its own.
// The module has no "invalid response length" of its own; an answer too short for what is read of it gives "invalid
// parameter".
#pragma once

#include <cstdint>

#include "qor_kit/call.hpp"
#include "qor_kit/library.hpp"

namespace qor::can_stm {

enum StmError : uint16_t {
  kInvalidInterfaceType = 0x01,
  kUnknownFlag = 0x02,
  kInvalidParameter = 0x03,
};

// The general errors in the module's numbering; those it has no code of its own for are "invalid parameter".
inline constexpr kit::GeneralNumbers kStmNumbers{
    .wrongInterfaceType = kInvalidInterfaceType,
    .invalidDataLength = kInvalidParameter,
    .invalidResponseLength = kInvalidParameter,
    .unknownFlag = kUnknownFlag,
    .unknownMode = kInvalidParameter,
    .responseBufferUndersized = kInvalidParameter,
    .invalidParameter = kInvalidParameter,
    .userTimeout = kInvalidParameter,
    .invalidResponseParameter = kInvalidParameter,
    .noLock = kInvalidParameter,
};

inline constexpr kit::Library kStm{0x15, 0, kStmNumbers};

// The firmware commands (the sub-function, first in the record, is their one control byte) and the node's answer
// capacity.
inline constexpr uint8_t kNodeCommand = 0x20;
inline constexpr uint8_t kDisturbanceCommand = 0x21;
inline constexpr uint8_t kTriggerCommand = 0x22;
inline constexpr uint32_t kNodeAnswerCapacity = 36;

// The handle, then the interface type: every exported function's first check.
uint32_t checkStmInterface(const kit::Call& call);

// A property id above the highest the record takes: "invalid parameter", "property ID is unknown".
uint32_t checkPropertyId(const kit::Call& call, uint32_t property, uint32_t highest);

}  // namespace qor::can_stm
