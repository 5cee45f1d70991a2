/*
 * Provides the steps the sequence library shares: the interface check every exported function
 * makes first, building and exchanging records of the single replay command, and checking outgoing
 * and copying incoming file names. A replay function builds its record with replayRecord, appends
 * its fields, and hands it to exchangeReplay; functions that carry a name first size that record
 * from the room checkName reports. InitInterface is the one function here that sends a different
 * command.
 */
#include "sequence_library.hpp"

#include <algorithm>
#include <cstring>

#include "qor_sequence.h"

namespace qor::sequence {
namespace {

constexpr uint8_t kReplayCommand = 0x21;
constexpr uint8_t kReplayControlBytes = 1;

}  // namespace

uint32_t checkSequenceInterface(const kit::Call& call) {
  return call.checkInterface(QOR_INTERFACE_SEQUENCE, "SEQUENCE Interface expected");
}

// The capacity counts the sub-function word written here, so callers pass the full record length,
// for example 8 for the sub-function plus a handle.
kit::RecordWriter replayRecord(ReplaySub sub, size_t capacity) {
  kit::RecordWriter record(capacity);
  record.u32(static_cast<uint32_t>(sub));
  return record;
}

uint32_t exchangeReplay(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer) {
  return call.exchange(kReplayCommand, kReplayControlBytes, record, answer);
}

// Serves sub-functions whose answer carries nothing the caller needs; the answer is dropped.
uint32_t exchangeReplay(const kit::Call& call, const kit::RecordWriter& record) {
  std::vector<uint8_t> answer;
  return exchangeReplay(call, record, answer);
}

uint32_t checkName(const kit::Call& call, const char* name, uint32_t headBytes, const char* tooLongFormat,
                   uint32_t* room) {
  if (uint32_t code = call.checkPointer(name, "name")) return code;
  uint32_t parameterLength = 0;
  if (uint32_t code = call.parameterLength(&parameterLength)) return code;
  *room = parameterLength > headBytes ? parameterLength - headBytes : 0;
  // strnlen scans at most room bytes, so a result equal to room means no NUL lies within the room.
  // For example, a room of 4072 accepts 4071 characters and refuses 4072, while a room of 0
  // refuses every name.
  if (strnlen(name, *room) >= *room) return call.fail(codeOf(kInvalidParameter), tooLongFormat, *room);
  return 0;
}

uint32_t copyAnsweredName(const kit::Call& call, const std::vector<uint8_t>& answer, size_t offset, uint32_t bufferSize,
                          char* name) {
  if (uint32_t code = call.checkPointer(name, "name")) return code;
  // An offset beyond the answer is clamped to its end, which gives an empty name.
  const auto first = answer.begin() + static_cast<std::ptrdiff_t>(std::min(offset, answer.size()));
  const auto end = std::find(first, answer.end(), uint8_t{0});
  // The count includes the terminator, so an unterminated "abc" at the answer's end needs 4 bytes,
  // and a bufferSize of 0 always fails.
  const size_t withNul = static_cast<size_t>(end - first) + 1;
  if (withNul > bufferSize) {
    return call.fail(codeOf(kNotEnoughMemory), "size of file name: %u bytes", static_cast<unsigned>(withNul));
  }
  std::copy(first, end, name);
  // The terminator is written explicitly because the answer may end without one.
  name[withNul - 1] = '\0';
  return 0;
}

}  // namespace qor::sequence

using qor::kit::Call;
using qor::sequence::kSequence;

uint32_t Qor_Sequence_InitInterface(uint32_t port) try {
  const Call call(kSequence, port);
  if (uint32_t code = qor::sequence::checkSequenceInterface(call)) return code;
  constexpr uint8_t kInitInterface = 0x12;
  // The empty record goes through send rather than exchange, so no answer data are read here.
  return call.send(kInitInterface, qor::kit::RecordWriter(0));
} catch (...) {
  return kSequence.failedCall(port);
}
