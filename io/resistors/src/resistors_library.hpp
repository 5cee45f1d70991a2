// libqor_api_resistors' frame: its module and codes (texts in the core's table), the check every value function
// makes first, and the decades of a device.
#pragma once

#include <cstdint>

#include "qor_kit/call.hpp"
#include "qor_kit/library.hpp"

namespace qor::resistors {

enum ResistorsError : uint16_t {
  kUnknownFlag = 0x01,
  kNotEnoughMemory = 0x02,
  kWrongInterfaceType = 0x03,
  kInvalidParameter = 0x04,
};

// Four codes only: whatever else goes wrong, a short answer among it, is "invalid parameter".
inline constexpr kit::GeneralNumbers kResistorsNumbers{
    .wrongInterfaceType = kWrongInterfaceType,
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

inline constexpr kit::Library kResistors{0x10, kNotEnoughMemory, kResistorsNumbers};

// The handle, then the interface type (resistors).
uint32_t checkResistorsInterface(const kit::Call& call);
// Arrays the caller gives with a count: refused when null and the count is not 0.
uint32_t checkArray(const kit::Call& call, uint32_t count, const void* array, const char* name);
// "invalid resistor index" naming it.
uint32_t invalidIndex(const kit::Call& call, uint32_t index);

// The decades in FPGA registers; each returns the first failing register access's code.
uint32_t setFpgaDecades(const kit::Call& call, uint32_t count, const uint32_t* indexes, const uint32_t* values);
uint32_t getFpgaDecades(const kit::Call& call, uint32_t count, const uint32_t* indexes, uint32_t* values);
uint32_t resetFpgaDecades(const kit::Call& call, uint32_t count, const uint32_t* indexes);

}  // namespace qor::resistors
