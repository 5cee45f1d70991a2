/*
 * Moves file contents between host and device with file-operation records. writeFile starts a
 * write sized by the data, waits until the device is ready to receive, sends the data under a
 * raised response timeout and waits for the end. readFile starts a read sized by the caller's
 * buffer, waits for data-ready, drains the data into the buffer and waits for the end;
 * fileSizeOnDevice stops after data-ready, having only read the size. StartedOperation stops the
 * operation on every return, and each state wait turns a non-zero exit status into a failure.
 */
#include "file_transfer.hpp"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "file_operation.hpp"
#include "fs_library.hpp"
#include "qor_kit/response_timeout.hpp"

namespace qor::fs {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kOneControlByte = 1;

// Waits for the state; a non-zero exit status of the operation is its failure.
uint32_t awaitState(const kit::Call& call, uint32_t handle, uint8_t wanted, uint32_t timeout) {
  uint32_t exitStatus = 0;
  if (uint32_t code = waitForState(call, handle, wanted, timeout, &exitStatus)) return code;
  // The exit status counts only when the wait itself succeeded.
  return exitStatus != 0 ? failExitStatus(call, exitStatus) : 0;
}

uint32_t failAnswer(const kit::Call& call, const char* format, uint32_t first, uint32_t second) {
  return call.fail(kFs.code(kInvalidResponseParameter), format, first, second);
}

// The data of a read operation in data-ready state. The device's state record says how many bytes it has given;
// each read answer carries at least the bytes it added, which are taken from its start (bytes behind them are not
// the file's), and no count may pass the buffer, so a byte is stored only where the device sent it. A transfer that
// does not move for longer than the time-out ends.
uint32_t drainFile(const kit::Call& call, uint32_t handle, uint32_t timeout, uint32_t room, uint8_t* buffer,
                   uint32_t* size) {
  OperationStatus state{};
  if (uint32_t code = queryState(call, handle, &state)) return code;
  // A file larger than the buffer is refused before any data is read.
  if (state.fileSize > room) {
    return call.fail(kFs.code(kResponseBufferTooSmall), "file size (%u bytes) > response buffer size (%u bytes)",
                     state.fileSize, room);
  }
  uint32_t received = 0;
  std::vector<uint8_t> answer;
  auto lastProgress = Clock::now();
  // The loop reads at least once, so a file of 0 bytes still gets one read exchange.
  do {
    kit::RecordWriter record(8);
    record.record(DataHead{kRead, handle});
    if (uint32_t code = call.exchange(kFileOperationCommand, kOneControlByte, record, answer)) return code;
    if (uint32_t code = queryState(call, handle, &state)) return code;
    // The device's transferred count must never fall below what was already taken.
    if (state.transferred < received) {
      return failAnswer(call, "transferred count %u below the %u bytes received", state.transferred, received);
    }
    if (state.transferred > room || state.fileSize > room) {
      return failAnswer(call, "transferred count %u or file size beyond the buffer of %u bytes", state.transferred,
                        room);
    }
    // With 100 bytes received and a transferred count of 250, 150 bytes are new and go to buffer
    // offsets 100 to 249.
    const uint32_t added = state.transferred - received;
    // The file bytes follow the data head in the read answer.
    const std::span<const uint8_t> data = kit::AnswerReader(answer).rest(kDataHeadBytes);
    if (data.size() < added) {
      return failAnswer(call, "read answer of %u data bytes for %u bytes transferred",
                        static_cast<uint32_t>(data.size()), added);
    }
    if (added != 0) {
      std::memcpy(buffer + received, data.data(), added);
      received += added;
      lastProgress = Clock::now();
    } else if (Clock::now() - lastProgress > std::chrono::milliseconds(timeout)) {
      return call.fail(kFs.code(kFileOperationError), "no file data for %u ms after %u of %u bytes", timeout, received,
                       state.fileSize);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } while (received < state.fileSize);
  *size = state.fileSize;
  return 0;
}

}  // namespace

uint32_t writeFile(const kit::Call& call, uint8_t root, const char* path, uint32_t timeout,
                   std::span<const uint8_t> data) {
  const auto length = static_cast<uint32_t>(data.size());
  uint32_t handle = 0;
  if (uint32_t code = startOperation(call, kWriteFile, root, length, nameField(path), &handle)) return code;
  StartedOperation operation(call, handle);
  // A zero-length write skips the ready-to-receive wait and sends no data.
  if (length != 0) {
    if (uint32_t code = awaitState(call, handle, kReadyToReceive, timeout)) return code;
    // The raised response timeout covers only the data writes; restore's failure is returned as
    // the result.
    kit::ResponseTimeoutOverride responseTimeout(call.port());
    if (uint32_t code = responseTimeout.raise(timeout)) return code;
    if (uint32_t code = writeOperationData(call, handle, data)) return code;
    if (uint32_t code = responseTimeout.restore()) return code;
  }
  // finish keeps a failure of the end wait ahead of the stop's code.
  return operation.finish(awaitState(call, handle, kEnded, timeout));
}

uint32_t readFile(const kit::Call& call, uint8_t root, const char* path, uint32_t timeout, uint32_t* size,
                  uint8_t* buffer) {
  // *size is read as the buffer capacity, so size must be valid on entry; it is replaced by the
  // file size only on success.
  const uint32_t room = *size;
  uint32_t handle = 0;
  // The buffer capacity is sent as the operation's size.
  if (uint32_t code = startOperation(call, kReadFile, root, room, nameField(path), &handle)) return code;
  StartedOperation operation(call, handle);
  kit::ResponseTimeoutOverride responseTimeout(call.port());
  if (uint32_t code = responseTimeout.raise(timeout)) return code;
  if (uint32_t code = awaitState(call, handle, kDataReady, timeout)) return code;
  uint32_t fileSize = 0;
  if (uint32_t code = drainFile(call, handle, timeout, room, buffer, &fileSize)) return code;
  if (uint32_t code = awaitState(call, handle, kEnded, timeout)) return code;
  // The restore's result is not checked here.
  responseTimeout.restore();
  *size = fileSize;
  return operation.finish(0);
}

uint32_t fileSizeOnDevice(const kit::Call& call, uint8_t root, const char* path, uint32_t timeout, uint32_t* size) {
  uint32_t handle = 0;
  // Size 0 is sent; no data is drained, and finish stops the operation after the size was read.
  if (uint32_t code = startOperation(call, kReadFile, root, 0, nameField(path), &handle)) return code;
  StartedOperation operation(call, handle);
  if (uint32_t code = awaitState(call, handle, kDataReady, timeout)) return code;
  OperationStatus state{};
  if (uint32_t code = queryState(call, handle, &state)) return code;
  *size = state.fileSize;
  return operation.finish(0);
}

}  // namespace qor::fs
