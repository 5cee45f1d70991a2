// libqor_api_cyclor's frame: its module and numbering, the check that every exported function makes first, the
// configuration command and the translations of the enumerations that several modules share.
#pragma once

#include <cstdint>
#include <span>

#include "qor_cyclor.h"
#include "qor_kit/call.hpp"
#include "qor_kit/library.hpp"
#include "qor_shared/restbus_commands.hpp"

namespace qor::cyclor {

enum CyclorError : uint16_t {
  kWrongInterfaceType = 0x01,
  kNotEnoughMemory = 0x02,
  kConfigurationError = 0x03,
  kFileNotFound = 0x04,
  kInvalidParameter = 0x05,
  kUnknownFlag = 0x06,
  kUnknownMode = 0x07,
  kSignalNotFound = 0x08,
  kBufferTooSmall = 0x09,
  kInvalidValueSize = 0x0A,
  kFileError = 0x0B,
  kUserNotFound = 0x0C,
  kPduNotFound = 0x0D,
  kNoDataAvailable = 0x0E,
};

// The library numbers its errors apart; the general errors it has no code of its own for take the nearest.
inline constexpr kit::GeneralNumbers kCyclorNumbers{
    .wrongInterfaceType = kWrongInterfaceType,
    .invalidDataLength = kInvalidParameter,
    .invalidResponseLength = kConfigurationError,
    .unknownFlag = kUnknownFlag,
    .unknownMode = kUnknownMode,
    .responseBufferUndersized = kBufferTooSmall,
    .invalidParameter = kInvalidParameter,
    .userTimeout = kConfigurationError,
    .invalidResponseParameter = kConfigurationError,
    .noLock = kInvalidParameter,
};

inline constexpr kit::Library kCyclor{0x0A, kNotEnoughMemory, kCyclorNumbers};

// The data a configuration record may carry at most.
inline constexpr uint32_t kConfigByIdHead = 8;
inline constexpr uint32_t kMaxConfigByIdData = 32760;

// The handle, then the interface type: every exported function's first check.
uint32_t checkRestBusInterface(const kit::Call& call);

// The configuration record of a module, sent and acknowledged; its length checked against the port first.
uint32_t configById(const kit::Call& call, uint8_t module, uint8_t id, std::span<const uint8_t> data);

// A command of the run-time family (33, 36, ...): one control byte, answer up to QOR_RESPONSE_CAPACITY bytes.
uint32_t runTime(const kit::Call& call, uint8_t command, const kit::RecordWriter& record, std::vector<uint8_t>& answer);
uint32_t runTime(const kit::Call& call, uint8_t command, const kit::RecordWriter& record);

// A record of a run-time command, of at most QOR_RESPONSE_CAPACITY bytes (the core refuses one beyond the port's
// parameter length).
kit::RecordWriter runTimeRecord();

// Shared enumerations: 0 when known (the value unchanged in *out), else the library's refusal.
uint32_t translateEndianness(const kit::Call& call, uint32_t value, uint8_t* out);
uint32_t translateBusType(const kit::Call& call, uint32_t value, Cyclor_Param_BusType_t* out);

// Copies a caller's text of at most room - 1 characters and terminates it; a longer text is cut.
void copyName(char* destination, size_t room, const char* source);

}  // namespace qor::cyclor
