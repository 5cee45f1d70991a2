// libqor_api_sequence's frame: its module and codes (texts in the core's table), the check every exported function
// makes first, and the one firmware command that carries every replay function.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "qor_kit/call.hpp"
#include "qor_kit/library.hpp"

namespace qor::sequence {

enum SequenceError : uint16_t {
  kWrongInterfaceType = 0x01,
  kUnknownFlag = 0x02,
  kUnknownMode = 0x03,
  kInvalidParameter = 0x04,
  kNotEnoughMemory = 0x05,
  kNotSupported = 0x06,
};

// The module numbers its codes on its own; what it has no code for is "invalid parameter", a caller's buffer that is
// too small "not enough memory".
inline constexpr kit::GeneralNumbers kSequenceNumbers{
    .wrongInterfaceType = kWrongInterfaceType,
    .invalidDataLength = kInvalidParameter,
    .invalidResponseLength = kInvalidParameter,
    .unknownFlag = kUnknownFlag,
    .unknownMode = kUnknownMode,
    .responseBufferUndersized = kNotEnoughMemory,
    .invalidParameter = kInvalidParameter,
    .userTimeout = kInvalidParameter,
    .invalidResponseParameter = kInvalidParameter,
    .noLock = kInvalidParameter,
};

inline constexpr kit::Library kSequence{0x09, kNotEnoughMemory, kSequenceNumbers};

constexpr uint32_t codeOf(SequenceError error) { return kSequence.code(error); }

// Sub-functions of the replay command, the record's first word.
enum class ReplaySub : uint32_t {
  Allocate = 0,
  Deallocate = 1,
  RecordingStart = 2,
  RecordingStop = 3,
  PlaybackStart = 4,
  PlaybackStop = 5,
  State = 6,
  AddDelay = 7,
  PropertySet = 8,
  PropertyGet = 9,
  SaveToFile = 10,
  LoadFromFile = 11,
  AutoPlayEnable = 12,
  AutoPlayDisable = 13,
  DeleteFile = 14,
  AutoPlayByInputConfigSet = 15,
  AutoPlayByInputConfigGet = 16,
  AutoPlayByInputFileNameSet = 17,
  AutoPlayByInputFileNameGet = 18,
  NumberOfFiles = 22,
  FileName = 23,
};

// The handle, then the interface type: every exported function's first check.
uint32_t checkSequenceInterface(const kit::Call& call);

// A record of the replay command: its sub-function word first.
kit::RecordWriter replayRecord(ReplaySub sub, size_t capacity);
// Sends it and waits for the answer, whose data begin with the record's first byte.
uint32_t exchangeReplay(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer);
uint32_t exchangeReplay(const kit::Call& call, const kit::RecordWriter& record);

// A name for a record whose head is headBytes long: it must fit with its NUL into the rest of the port's maximum
// parameter length; *length gets the room. The caller names the failure's text ("%u" is the room).
uint32_t checkName(const kit::Call& call, const char* name, uint32_t headBytes, const char* tooLongFormat,
                   uint32_t* room);
// A name the controller answers with from offset: it ends at its NUL or at the end of the answer, whichever comes
// first. It goes into the caller's buffer with its NUL; a buffer too small is "not enough memory" with the size.
uint32_t copyAnsweredName(const kit::Call& call, const std::vector<uint8_t>& answer, size_t offset, uint32_t bufferSize,
                          char* name);
// The answer of the file-name query (the file's index at +8, its name from +12, at least 12 bytes): the name as
// copyAnsweredName copies it, then *fileIndex.
uint32_t fileNameOf(const kit::Call& call, const std::vector<uint8_t>& answer, uint32_t bufferSize, uint32_t* fileIndex,
                    char* name);

}  // namespace qor::sequence
