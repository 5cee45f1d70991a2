// The records of a file-system controller's firmware: command 0x20 (file operations) and 0x21 (file information).
// Offsets are from the first data byte. libqor_api_fs writes the requests and reads the answers, the emulator's
// file-system controller reads the requests and builds the answers.
//
// Command 0x20, one control byte (the answer repeats the sub-function's first byte):
//   sub  request                                 answer
//   0    StartHead, then the name field          StartAnswer
//   1    StopRecord                              the sub-function word
//   2    DataHead, then data                     the sub-function word
//   3    DataHead                                DataHead, then the file's next bytes
//   4    DataHead                                StateAnswer
// Command 0x21, one control byte: InformationHead (sub-functions 1, 2, 4) or IndexedInformationHead (3, 5), then a
// path with its NUL; answers: FileInformationAnswer (1), CountAnswer (2, 4), a name with its NUL from +4 (3, 5).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::file_operation {

inline constexpr uint8_t kCommand = 0x20;
inline constexpr uint8_t kInformationCommand = 0x21;

enum SubFunction : uint32_t { kStart = 0, kStop = 1, kWrite = 2, kRead = 3, kState = 4 };

enum InformationSubFunction : uint8_t {
  kFileInformation = 1,
  kNumberOfFiles = 2,
  kFileName = 3,
  kNumberOfDirectories = 4,
  kDirectoryName = 5,
};

enum OperationType : uint8_t {
  kWriteFile = 0,
  kReadFile = 1,
  kDeleteFile = 2,
  kExecuteFile = 3,
  kCreateDirectory = 4,
  kDeleteDirectory = 5,
  kRename = 6,
  kCopyFile = 7,
  kMoveFile = 8,
};
inline constexpr uint8_t kLastOperationType = kMoveFile;

enum OperationState : uint8_t { kEnded = 0, kIntermediate = 1, kReadyToReceive = 2, kDataReady = 3 };
inline constexpr uint8_t kLastOperationState = kDataReady;

inline constexpr uint8_t kLastRoot = 2;

struct StartHead {
  uint32_t subFunction;  // +0 kStart
  uint32_t reserved4;    // +4 0
  uint32_t reserved8;    // +8 0
  uint32_t size;         // +12 data of a write, input of an execute, buffer of a read, else 0
  uint8_t type;          // +16 OperationType
  uint8_t root;          // +17 0 to kLastRoot
  uint16_t reserved18;   // +18 0
};
static_assert(sizeof(StartHead) == 20 && offsetof(StartHead, size) == 12 && offsetof(StartHead, type) == 16);

struct StartAnswer {
  uint32_t subFunction;  // +0
  uint32_t reserved4;    // +4
  uint32_t handle;       // +8
};
static_assert(sizeof(StartAnswer) == 12 && offsetof(StartAnswer, handle) == 8);

struct StopRecord {
  uint32_t subFunction;  // +0 kStop
  uint32_t handle;       // +4
  uint32_t reserved8;    // +8 0
};
static_assert(sizeof(StopRecord) == 12);

// Writes, reads and state queries; a write's data and a read answer's data follow it.
struct DataHead {
  uint32_t subFunction;  // +0
  uint32_t handle;       // +4
};
static_assert(sizeof(DataHead) == 8);

struct StateAnswer {
  uint32_t subFunction;    // +0 kState
  uint32_t handle;         // +4
  uint32_t reserved8;      // +8
  uint32_t firmwareError;  // +12 not 0: the operation failed on the device
  uint32_t exitStatus;     // +16 a wait-status word
  uint32_t fileSize;       // +20 read operations
  uint32_t transferred;    // +24 read operations: bytes given so far
  uint8_t type;            // +28 OperationType
  uint8_t state;           // +29 OperationState
  uint16_t reserved30;     // +30
};
static_assert(sizeof(StateAnswer) == 32 && offsetof(StateAnswer, firmwareError) == 12 &&
              offsetof(StateAnswer, transferred) == 24 && offsetof(StateAnswer, state) == 29);
// The bytes of a state answer that the library reads.
inline constexpr size_t kStateAnswerBytes = offsetof(StateAnswer, state) + 1;

struct InformationHead {
  uint8_t subFunction;  // +0 InformationSubFunction
  uint8_t root;         // +1
  uint16_t reserved2;   // +2 0
};
static_assert(sizeof(InformationHead) == 4);

struct IndexedInformationHead {
  uint8_t subFunction;  // +0
  uint8_t root;         // +1
  uint16_t reserved2;   // +2 0
  uint16_t index;       // +4
  uint16_t reserved6;   // +6 0
};
static_assert(sizeof(IndexedInformationHead) == 8);

struct FileInformationAnswer {
  uint32_t head;        // +0 the request's first word
  uint32_t attributes;  // +4
  uint8_t info[24];     // +8 the device's description, passed on unchanged
};
static_assert(sizeof(FileInformationAnswer) == 32 && offsetof(FileInformationAnswer, info) == 8);

struct CountAnswer {
  uint32_t head;   // +0
  uint16_t count;  // +4
};
inline constexpr size_t kCountAnswerBytes = offsetof(CountAnswer, count) + sizeof(uint16_t);
// Names in answers of sub-functions 3 and 5 begin here.
inline constexpr size_t kNameOffset = 4;

}  // namespace qor::file_operation
