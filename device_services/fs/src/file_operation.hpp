// One file operation on the device, through firmware command 0x20: its start, data, state and stop. Every record
// begins with a u32 sub-function whose first byte the answer repeats (one control byte); the records are those of
// file_operation_records.hpp.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "file_operation_records.hpp"
#include "qor_kit/call.hpp"

namespace qor::fs {

using namespace file_operation;

inline constexpr uint8_t kFileOperationCommand = file_operation::kCommand;
inline constexpr uint32_t kStartHeadBytes = sizeof(StartHead);
inline constexpr uint32_t kDataHeadBytes = sizeof(DataHead);

// The fields of a state answer (StateAnswer) that the library reads.
struct OperationStatus {
  uint32_t firmwareError;
  uint32_t exitStatus;
  uint32_t fileSize;
  uint32_t transferred;
  uint8_t type;
  uint8_t state;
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
uint32_t queryState(const kit::Call& call, uint32_t handle, OperationStatus* state);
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
