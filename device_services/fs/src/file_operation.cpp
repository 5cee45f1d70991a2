/*
 * Drives one file operation through the file-operation command. startOperation sends the head and
 * the name field and returns the device's handle; writeOperationData sends data in pieces;
 * queryState reads and validates one state record; waitForState polls it under a raised response
 * timeout until the wanted state, the end or the time-out. failExitStatus decodes a wait-status
 * word, and StartedOperation::stop sends the stop at most once, so explicit and destructor stops
 * do not repeat it.
 */
#include "file_operation.hpp"

#include <chrono>
#include <cstddef>
#include <thread>

#include "firmware_text.hpp"
#include "fs_library.hpp"
#include "qor_kit/pieces.hpp"
#include "qor_kit/poll.hpp"
#include "qor_kit/response_timeout.hpp"

namespace qor::fs {
namespace {

constexpr uint8_t kOneControlByte = 1;
// The pause between state queries passed to pollUntil.
constexpr uint32_t kPollIntervalMs = 1;

uint32_t exchange(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer) {
  return call.exchange(kFileOperationCommand, kOneControlByte, record, answer);
}

}  // namespace

std::vector<char> nameField(std::string_view first) {
  // Any NUL inside the view is kept, and one more closes the field.
  std::vector<char> field(first.begin(), first.end());
  field.push_back('\0');
  return field;
}

std::vector<char> nameField(std::string_view first, std::string_view second) {
  // The second path follows the first path's NUL directly.
  std::vector<char> field = nameField(first);
  field.insert(field.end(), second.begin(), second.end());
  field.push_back('\0');
  return field;
}

uint32_t startOperation(const kit::Call& call, uint8_t type, uint8_t root, uint32_t size, std::span<const char> names,
                        uint32_t* handle) {
  // An unknown type is refused before any exchange.
  if (type > kLastOperationType) {
    return call.fail(kFs.code(kInvalidParameter), "operation type '0x%02x' is unknown", type);
  }
  uint32_t parameterLength = 0;
  if (uint32_t code = call.parameterLength(&parameterLength)) return code;
  // When the parameter length does not exceed the head, the room is 0 instead of an unsigned wrap,
  // so any non-empty name field is refused.
  const uint32_t nameRoom = parameterLength > kStartHeadBytes ? parameterLength - kStartHeadBytes : 0;
  if (names.size() > nameRoom) {
    return call.fail(kFs.code(kInvalidParameter), "maximum file name size = %u bytes", nameRoom);
  }
  kit::RecordWriter record(parameterLength);
  record.record(StartHead{kStart, 0, 0, size, type, root, 0}).bytes(names.data(), names.size());
  std::vector<uint8_t> answer;
  if (uint32_t code = exchange(call, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The handle is read first but written to *handle only when the answer held the whole field.
  const uint32_t started = reader.u32(offsetof(StartAnswer, handle));
  if (!reader.complete()) return call.shortAnswer(reader);
  *handle = started;
  return 0;
}

uint32_t stopOperation(const kit::Call& call, uint32_t handle) {
  kit::RecordWriter record(12);
  record.record(StopRecord{kStop, handle, 0});
  std::vector<uint8_t> answer;
  return exchange(call, record, answer);
}

uint32_t writeOperationData(const kit::Call& call, uint32_t handle, std::span<const uint8_t> data) {
  // Empty data sends nothing and does not ask for a piece length.
  if (data.empty()) return 0;
  uint32_t piece = 0;
  if (uint32_t code = call.pieceLength(kDataHeadBytes, &piece)) return code;
  std::vector<uint8_t> answer;
  const auto total = static_cast<uint32_t>(data.size());
  // A failure in the piece at offset 400 of 1000 bytes is reported as "written up to byte 400 of
  // 1000", with the code from the core appended.
  return kit::forEachPiece(total, piece, [&](uint32_t offset, uint32_t length) -> uint32_t {
    kit::RecordWriter record(kDataHeadBytes + length);
    record.record(DataHead{kWrite, handle}).bytes(data.subspan(offset, length));
    const uint32_t code = exchange(call, record, answer);
    // The core recorded why; the text says how far the data got, so no caller takes a half file for a whole one.
    if (code != 0) return call.fail(code, "file data written up to byte %u of %u, then 0x%08X", offset, total, code);
    return 0;
  });
}

uint32_t queryState(const kit::Call& call, uint32_t handle, OperationStatus* state) {
  kit::RecordWriter record(8);
  record.record(DataHead{kState, handle});
  std::vector<uint8_t> answer;
  if (uint32_t code = exchange(call, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The whole state record is checked once, so the field reads below stay inside the answer.
  if (!reader.has(kStateAnswerBytes)) return call.shortAnswer(reader);
  const OperationStatus read{
      reader.u32(offsetof(StateAnswer, firmwareError)), reader.u32(offsetof(StateAnswer, exitStatus)),
      reader.u32(offsetof(StateAnswer, fileSize)),      reader.u32(offsetof(StateAnswer, transferred)),
      reader.u8(offsetof(StateAnswer, type)),           reader.u8(offsetof(StateAnswer, state))};
  // *state is written only when both the type and the state are within the protocol.
  if (read.type > kLastOperationType) {
    return call.fail(kFs.code(kInvalidResponseParameter), "unknown firmware operation type '0x%02x'", read.type);
  }
  if (read.state > kLastOperationState) {
    return call.fail(kFs.code(kInvalidResponseParameter), "unknown firmware operation state '0x%02x'", read.state);
  }
  *state = read;
  return 0;
}

uint32_t failStateNotEntered(const kit::Call& call, uint8_t wanted) {
  return call.fail(kFs.code(kFileOperationError), "file operation state '0x%02x' not entered", wanted);
}

uint32_t waitForState(const kit::Call& call, uint32_t handle, uint8_t wanted, uint32_t timeout, uint32_t* exitStatus) {
  kit::ResponseTimeoutOverride responseTimeout(call.port());
  // The response timeout is raised to the wait's time-out for the polling.
  if (uint32_t code = responseTimeout.raise(timeout)) return code;
  // Returning a code ends the polling with that code; nullopt keeps polling; an empty result means
  // the time-out passed.
  const std::optional<uint32_t> result = kit::pollUntil(timeout, kPollIntervalMs, [&]() -> std::optional<uint32_t> {
    OperationStatus state{};
    if (uint32_t code = queryState(call, handle, &state)) return code;
    *exitStatus = state.exitStatus;
    if (state.firmwareError != 0) {
      // The normal response timeout is restored before the firmware error becomes the failure.
      responseTimeout.restore();
      return failWithFirmwareText(call, state.firmwareError);
    }
    if (state.state == wanted) return 0u;
    // The wanted state is tested first, so waiting for the end succeeds; reaching the end while
    // waiting for another state fails at once instead of running out the time-out.
    if (state.state == kEnded) return failStateNotEntered(call, wanted);
    return std::nullopt;
  });
  return result ? *result : failStateNotEntered(call, wanted);
}

uint32_t failExitStatus(const kit::Call& call, uint32_t exitStatus) {
  const uint32_t code = kFs.code(kFileOperationError);
  // The word follows the POSIX wait-status layout: 0x0300 exited with code 3; 0x137F stopped by
  // signal 19; 0x0009 terminated by signal 9; any other word, such as a low byte of 0xFF, is shown
  // raw.
  const uint32_t low7 = exitStatus & 0x7Fu;
  const uint32_t high = (exitStatus >> 8) & 0xFFu;
  if (low7 == 0) return call.fail(code, "the function exited with return code '%u'", high);
  if ((exitStatus & 0xFFu) == 0x7Fu)
    return call.fail(code, "the function stopped because signal '%u' was received", high);
  if (low7 != 0x7Fu) return call.fail(code, "the function terminated because signal '%u' was received", low7);
  return call.fail(code, "the function returned with exit code '0x%0x", exitStatus);
}

uint32_t StartedOperation::stop() {
  // A second stop returns 0 without an exchange; the flag is set before the exchange, so a failed
  // stop is not retried by the destructor.
  if (stopped_) return 0;
  stopped_ = true;
  return stopOperation(call_, handle_);
}

}  // namespace qor::fs
