/*
 * Delivers the firmware version and the firmware's text for an error code into caller buffers. In
 * both, length is the room on entry and the number of bytes copied on success. When the room is
 * too small, the call fails with "Bytes needed: n", and the buffer and length are not changed. The
 * copied bytes are raw answer bytes, with no terminator added.
 */
#include "firmware_texts.hpp"

#include <cstring>
#include <vector>

#include "common_library.hpp"
#include "controller_requests.hpp"
#include "qor_common_controller.h"
#include "qor_kit/firmware_error_text.hpp"

namespace qor::common {
namespace {

// Records the undersized-buffer failure with the byte count the caller has to provide.
uint32_t bytesNeeded(const kit::Call& call, size_t needed) {
  return call.fail(kit::GeneralError::ResponseBufferUndersized, "Bytes needed: %u", static_cast<uint32_t>(needed));
}

uint32_t checkOutput(const kit::Call& call, const char* buffer, const uint32_t* length) {
  if (uint32_t code = call.checkPort()) return code;
  if (uint32_t code = call.checkPointer(buffer, "buffer")) return code;
  return call.checkPointer(length, "length");
}

uint32_t firmwareVersion(const kit::Call& call, char* buffer, uint32_t* length) {
  if (uint32_t code = checkOutput(call, buffer, length)) return code;
  return readFirmwareVersion(call, buffer, length);
}

uint32_t firmwareErrorText(const kit::Call& call, uint32_t errorCode, char* buffer, uint32_t* length) {
  if (uint32_t code = checkOutput(call, buffer, length)) return code;
  kit::FirmwareErrorText asked;
  if (uint32_t code = kit::askFirmwareErrorText(call, errorCode, asked)) return code;
  // An answer that askFirmwareErrorText reports as incomplete gives the short-answer failure
  // before any room is checked.
  if (!asked.complete()) return call.shortAnswer(kit::AnswerReader(asked.answer));
  // The caller's room is measured against the whole answer, code included.
  if (*length < asked.answer.size()) return bytesNeeded(call, asked.answer.size());
  // The text comes out of the whole answer that the room was checked against, so the room asked
  // for is at least the text's length.
  const auto text = asked.bytes();
  *length = static_cast<uint32_t>(text.size());
  // The empty case skips memcpy, so a zero-length text never touches the buffer.
  if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
  return 0;
}

}  // namespace

// Checks neither the port nor the pointers; the caller must check them first, as firmwareVersion
// does.
uint32_t readFirmwareVersion(const kit::Call& call, char* buffer, uint32_t* length) {
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(kFirmwareVersionCommand, 0, kit::RecordWriter(0), answer)) return code;
  // For example, a room of 16 and a 20-byte answer fail with "Bytes needed: 20", and *length stays
  // 16.
  if (*length < answer.size()) return bytesNeeded(call, answer.size());
  *length = static_cast<uint32_t>(answer.size());
  if (!answer.empty()) std::memcpy(buffer, answer.data(), answer.size());
  return 0;
}

}  // namespace qor::common

using qor::common::kCommon;

uint32_t Qor_Common_GetFirmwareVersion(uint32_t port, char* buffer, uint32_t* length) try {
  return qor::common::firmwareVersion(qor::kit::Call(kCommon, port), buffer, length);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_GetFirmwareErrorDescription(uint32_t port, uint32_t code, char* buffer, uint32_t* length) try {
  return qor::common::firmwareErrorText(qor::kit::Call(kCommon, port), code, buffer, length);
} catch (...) {
  return kCommon.failedCall(port);
}
