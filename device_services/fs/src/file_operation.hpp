// One file operation on the device, through firmware command 0x20: its start, data, state and stop. Every record
// begins with a u32 sub-function whose first byte the answer repeats (one control byte).
//
//   sub  request                                               answer
//   0    start {0, 0, 0, u32 size, u8 type, u8 root, u16 0, names}  u32 handle at +8
//   1    stop {1, handle, 0}                                   -
//   2    write {2, handle, data}                               -
//   3    read {3, handle}                                      data from +8
//   4    state {4, handle}                                     OperationState from +12
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qor_kit/call.hpp"

namespace qor::fs {

inline constexpr uint8_t kFileOperationCommand = 0x20;
inline constexpr uint32_t kStartHeadBytes = 20;
inline constexpr uint32_t kDataHeadBytes = 8;
inline constexpr uint8_t kLastOperationType = 8;
inline constexpr uint8_t kLastOperationState = 3;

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

enum OperationStateValue : uint8_t { kEnded = 0, kIntermediate = 1, kReadyToReceive = 2, kDataReady = 3 };

// The state record of sub-function 4, as the device reports it from +12 of the answer.
struct OperationState {
  uint32_t firmwareError;  // +12 not 0: the operation failed on the device
  uint32_t exitStatus;     // +16 a wait-status word
  uint32_t fileSize;       // +20 read operations
  uint32_t transferred;    // +24 read operations: bytes given so far
  uint8_t type;            // +28
  uint8_t state;           // +29
};

// The name field of a start: one path, or two back to back, each with its NUL.
std::vector<char> nameField(std::string_view first);
std::vector<char> nameField(std::string_view first, std::string_view second);

uint32_t startOperation(const kit::Call& call, uint8_t type, uint8_t root, uint32_t size, std::span<const char> names,
                        uint32_t* handle);
uint32_t stopOperation(const kit::Call& call, uint32_t handle);
// The data in records of at most the maximum parameter length - 8 bytes; a record that fails is reported with how
// far the data got.
uint32_t writeOperationData(const kit::Call& call, uint32_t handle, std::span<const uint8_t> data);
// One state query; a type or state outside the protocol is "invalid response parameter".
uint32_t queryState(const kit::Call& call, uint32_t handle, OperationState* state);
// The wait of Qor_FS_Internal_FileOperation_WaitForOperationState.
uint32_t waitForState(const kit::Call& call, uint32_t handle, uint8_t wanted, uint32_t timeout, uint32_t* exitStatus);
// "file operation error" with the text of a non-zero wait-status word.
uint32_t failExitStatus(const kit::Call& call, uint32_t exitStatus);
// The wanted state did not come.
uint32_t failStateNotEntered(const kit::Call& call, uint8_t wanted);

// An operation that was started is stopped on every way out of the function that started it.
class StartedOperation {
 public:
  StartedOperation(const kit::Call& call, uint32_t handle) : call_(call), handle_(handle) {}
  ~StartedOperation() { stop(); }
  StartedOperation(const StartedOperation&) = delete;
  StartedOperation& operator=(const StartedOperation&) = delete;

  uint32_t handle() const { return handle_; }
  // The stop's code (0 once stopped).
  uint32_t stop();
  // Stops it: a failure of the operation stands, else the stop's code is the result.
  uint32_t finish(uint32_t code) {
    const uint32_t stopCode = stop();
    return code != 0 ? code : stopCode;
  }

 private:
  const kit::Call& call_;
  uint32_t handle_;
  bool stopped_ = false;
};

}  // namespace qor::fs
