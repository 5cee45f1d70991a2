/*
 * Runs device-side operations through the file-operation records. runOnDevice starts the operation
 * with size 0 and the given name field, waits for its end and turns a non-zero exit status into a
 * failure. runProgram starts an execute operation sized by the input, writes the input, then waits
 * for the end and hands back the raw status. In both, StartedOperation stops the operation on
 * every early return, and finish gives an operation failure precedence over the stop's code.
 */
#include "device_operations.hpp"

#include "file_operation.hpp"

namespace qor::fs {

uint32_t runOnDevice(const kit::Call& call, uint8_t type, uint8_t root, std::span<const char> names, uint32_t timeout) {
  uint32_t handle = 0;
  if (uint32_t code = startOperation(call, type, root, 0, names, &handle)) return code;
  StartedOperation operation(call, handle);
  uint32_t exitStatus = 0;
  uint32_t code = waitForState(call, handle, kEnded, timeout, &exitStatus);
  // The exit status is judged only when the wait itself succeeded.
  if (code == 0 && exitStatus != 0) code = failExitStatus(call, exitStatus);
  return operation.finish(code);
}

uint32_t runProgram(const kit::Call& call, uint8_t root, const char* path, uint32_t timeout,
                    std::span<const uint8_t> input, uint32_t* status) {
  uint32_t handle = 0;
  const auto length = static_cast<uint32_t>(input.size());
  if (uint32_t code = startOperation(call, kExecuteFile, root, length, nameField(path), &handle)) return code;
  StartedOperation operation(call, handle);
  // An empty input writes nothing and returns 0; a write failure returns early and the destructor
  // still stops the operation.
  if (uint32_t code = writeOperationData(call, handle, input)) return code;
  if (uint32_t code = waitForState(call, handle, kEnded, timeout, status)) return code;
  // *status is not inspected, so a program's non-zero status still yields 0 when the stop
  // succeeds.
  return operation.finish(0);
}

}  // namespace qor::fs
