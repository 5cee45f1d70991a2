// libqor_api_tp's frame: its codes, the interface check that every function makes first, the modes, and the two
// commands every function sends.
#pragma once

#include <cstdint>
#include <vector>

#include "qor_kit/call.hpp"
#include "qor_kit/library.hpp"
#include "qor_kit/record_writer.hpp"
#include "tp_protocol.hpp"

namespace qor::tp {

enum TpError : uint16_t {
  kInvalidInterfaceType = 0x01,
  kNoFreeChannel = 0x02,
  kUnknownFlag = 0x03,
  kUnknownMode = 0x04,
  kInvalidLength = 0x05,
  kInvalidResponse = 0x07,
  kResponseBufferTooSmall = 0x08,
  kTransmitTimeout = 0x09,
};

// The general errors in the library's numbering; it has no code of its own for a lock or a parameter.
inline constexpr kit::GeneralNumbers kTpNumbers{
    .wrongInterfaceType = kInvalidInterfaceType,
    .invalidDataLength = kInvalidLength,
    .invalidResponseLength = kInvalidResponse,
    .unknownFlag = kUnknownFlag,
    .unknownMode = kUnknownMode,
    .responseBufferUndersized = kResponseBufferTooSmall,
    .invalidParameter = kInvalidLength,
    .userTimeout = kTransmitTimeout,
    .invalidResponseParameter = kInvalidResponse,
    .noLock = kInvalidInterfaceType,
};

inline constexpr kit::Library kTp{0x12, 0, kTpNumbers};

inline constexpr const char* kResponseTooSmallText = "firmware response too small";
inline constexpr const char* kInconsistentText = "firmware data inconsistent";

// CAN, FlexRay or Ethernet: a bad handle gives the core's code, another interface type 0x2120001.
uint32_t checkTp(const kit::Call& call);

// A pointer the function must write or read: the core's "invalid parameter" naming it (the module has no code).
uint32_t checkPointer(const kit::Call& call, const void* pointer, const char* name);

// The API's mode 1 or 2 as the firmware's code 0 or 1.
uint32_t modeCode(const kit::Call& call, uint8_t mode, uint8_t* code);

// One direct command on the channel, its answer matched by {sub-function, channel}.
uint32_t exchangeDirect(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer);

// The record head {sub-function, channel, u16 0} of most direct commands.
kit::RecordWriter directRecord(uint8_t subFunction, uint8_t channel, size_t capacity = 4);

}  // namespace qor::tp
