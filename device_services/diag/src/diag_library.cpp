/*
 * Holds the checks that every diag function shares: the interface-type gate, the mode mask,
 * turning a firmware error byte into a code, and reading a session-state answer. resolveError
 * serves the state reading here as well as response collection and the relays; when the byte is
 * 255 it costs a session-control round trip. readState serves the polling query and the state
 * relay alike, so both check an answer in the same order.
 */
#include "diag_library.hpp"

#include <cstddef>
#include <vector>

#include "qor_api.h"
#include "qor_kit/answer_reader.hpp"

namespace qor::diag {

// A handle that fails checkPort gets the core's code first, so only a valid port of another type
// gives the wrong-interface error.
uint32_t checkDiag(const kit::Call& call) {
  switch (Qor_GetInterfaceType(call.port()) & 0xFFu) {
    case QOR_INTERFACE_CAN:
    case QOR_INTERFACE_LIN:
    case QOR_INTERFACE_KLINE:
    case QOR_INTERFACE_MOST:
    case QOR_INTERFACE_FLEXRAY:
    case QOR_INTERFACE_ETHERNET:
      return 0;
    default:
      break;
  }
  if (uint32_t code = call.checkPort()) return code;
  return call.fail(kit::GeneralError::WrongInterfaceType, "No DIAG Interface specified!!!");
}

uint32_t checkMode(const kit::Call& call, uint8_t mode) {
  // Example: 193 (0xC1) masks to 0 and passes; 2 leaves bit 1 set and fails.
  return (mode & ~0xC1u) != 0 ? call.fail(kit::GeneralError::UnknownMode, "%u", mode) : 0;
}

uint32_t resolveError(const kit::Call& call, uint8_t channel, uint8_t errorByte, uint32_t& lastError) {
  if (errorByte != diag_protocol::kExtendedError) {
    lastError = errorByte;
    return 0;
  }
  // Asks sub-function 2 with two control bytes; the 12-byte answer must reach +12, and on any
  // failure lastError is left untouched.
  kit::RecordWriter record(diag_protocol::kSessionControlHeadBytes);
  record.u8(diag_protocol::kLastError).u8(channel).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code =
          call.exchange(diag_protocol::kSessionControl, 2, record, answer, diag_protocol::kSessionControlAnswerBytes)) {
    return code;
  }
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, diag_protocol::kAnswerValueOffset + 4)) return code;
  lastError = reader.u32(diag_protocol::kAnswerValueOffset);
  return 0;
}

uint32_t checkState(const kit::Call& call, uint8_t state) {
  // kStateLast (4) itself passes; 5 and above fail.
  if (state <= diag_protocol::kStateLast) return 0;
  return call.fail(kit::GeneralError::InvalidResponseParameter, "received unknown diag state '%x'", state);
}

uint32_t readState(const kit::Call& call, uint8_t channel, std::span<const uint8_t> answer, SessionReading& reading) {
  if (answer.size() < diag_protocol::kStateAnswerMinimum) {
    return call.fail(kit::GeneralError::InvalidResponseLength, "%u", static_cast<unsigned>(answer.size()));
  }
  const kit::AnswerReader reader(answer);
  const uint8_t state = reader.u8(offsetof(diag_protocol::StateAnswer, state));
  if (uint32_t code = checkState(call, state)) return code;
  if (uint32_t code =
          resolveError(call, channel, reader.u8(offsetof(diag_protocol::StateAnswer, error)), reading.lastError)) {
    return code;
  }
  reading.state = state;
  reading.flags = reader.u8(offsetof(diag_protocol::StateAnswer, flags)) & diag_protocol::kStateFlagsMask;
  return 0;
}

uint32_t queryState(const kit::Call& call, uint8_t channel, uint32_t flags, SessionReading& reading) {
  kit::RecordWriter record(4);
  record.u8(channel).u8(static_cast<uint8_t>(flags)).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(diag_protocol::kGetState, 1, record, answer)) return code;
  return readState(call, channel, answer, reading);
}

}  // namespace qor::diag
