// Automatic playback: of a file when the interface starts, or of the file an input names when that input starts it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "qor_sequence.h"
#include "sequence_library.hpp"

namespace qor::sequence {
namespace {

// Name records carry a 12-byte head before the name. Input entries start at byte 12 and take 4
// bytes each, and the answer's input count sits at byte 8. The caller's input type 1 travels to
// the firmware as type 0.
constexpr uint32_t kAutoPlayFlags = 1;
constexpr uint32_t kNameHead = 12;
constexpr size_t kInputsOffset = 12;
constexpr size_t kInputSize = sizeof(Qor_Sequence_AutoPlayByInput_Entry_t);
constexpr size_t kCountOffset = 8;
constexpr uint8_t kApplicationInputType = 1;
constexpr uint8_t kFirmwareInputType = 0;

// The head of the by-input records: {u32 sub, u32 0, u8 byte, u16 0, u8 0}.
kit::RecordWriter inputRecord(ReplaySub sub, uint8_t byte, size_t capacity) {
  // The byte is the input count for Config_Set and the input index for the file name calls. The
  // capacity must cover this head plus whatever follows it.
  kit::RecordWriter record = replayRecord(sub, capacity);
  record.u32(0).u8(byte).u16(0).u8(0);
  return record;
}

}  // namespace
}  // namespace qor::sequence

using qor::kit::Call;
using qor::sequence::checkSequenceInterface;
using qor::sequence::codeOf;
using qor::sequence::exchangeReplay;
using qor::sequence::kSequence;
using qor::sequence::replayRecord;
using qor::sequence::ReplaySub;

uint32_t Qor_Sequence_Replay_AutoPlay_Enable(uint32_t port, uint32_t flags, const char* name) try {
  const Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  // Only bit 0 is accepted.
  if (uint32_t code = call.checkFlags(flags, qor::sequence::kAutoPlayFlags, "unknown command flag")) return code;
  uint32_t room = 0;
  if (uint32_t code = qor::sequence::checkName(call, name, qor::sequence::kNameHead, "filename is too long", &room)) {
    return code;
  }
  // The capacity is the 12-byte head plus the room that checkName reports for the name, so the
  // record size does not depend on the name's length.
  qor::kit::RecordWriter record = replayRecord(ReplaySub::AutoPlayEnable, qor::sequence::kNameHead + room);
  record.u32(0).u32(flags).bytes(name, strlen(name) + 1);
  // The rest after the name and its NUL is zero-filled, so the record always reaches its full
  // capacity.
  record.zeros(record.room());
  return exchangeReplay(call, record);
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_AutoPlay_Disable(uint32_t port) try {
  const Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  // The capacity of 8 holds the replay head plus one zero word.
  qor::kit::RecordWriter record = replayRecord(ReplaySub::AutoPlayDisable, 8);
  record.u32(0);
  return exchangeReplay(call, record);
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_AutoPlayByInput_Config_Set(uint32_t port, uint8_t count,
                                                        const Qor_Sequence_AutoPlayByInput_Entry_t* entries) try {
  const Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  // With count 0, entries may be null, and the record is just the 12-byte head with count 0.
  if (count != 0) {
    if (uint32_t code = call.checkPointer(entries, "entries")) return code;
  }
  const uint32_t invalid = codeOf(qor::sequence::kInvalidParameter);
  // For example, count 3 gives a capacity of 12 + 4 × 3 = 24 bytes.
  qor::kit::RecordWriter record = qor::sequence::inputRecord(
      ReplaySub::AutoPlayByInputConfigSet, count, qor::sequence::kInputsOffset + qor::sequence::kInputSize * count);
  for (unsigned i = 0; i < count; ++i) {
    // A bad entry returns before the exchange, so nothing is sent even if earlier entries were
    // already written into the record.
    if (entries[i].reserved != 0) return call.fail(invalid, "reserved bytes of input %u not 0", i);
    if (entries[i].inputType != qor::sequence::kApplicationInputType) {
      return call.fail(invalid, "input type of input %u is unknown", i);
    }
    // Type 1 becomes the firmware's 0, the reserved byte goes as 0, and the value goes as given.
    record.u8(qor::sequence::kFirmwareInputType).u8(0).u16(entries[i].value);
  }
  return exchangeReplay(call, record);
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_AutoPlayByInput_Config_Get(uint32_t port, uint8_t* count,
                                                        Qor_Sequence_AutoPlayByInput_Entry_t* entries) try {
  const Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  // On entry, *count is the room in entries. Every failure below sets it to 0, so the caller never
  // counts entries that were not filled.
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  if (*count != 0) {
    if (uint32_t code = call.checkPointer(entries, "entries")) return code;
  }
  qor::kit::RecordWriter record = replayRecord(ReplaySub::AutoPlayByInputConfigGet, 8);
  record.u32(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeReplay(call, record, answer)) {
    *count = 0;
    return code;
  }
  const qor::kit::AnswerReader reader(answer);
  // The answer must at least reach the count byte at offset 8.
  if (uint32_t code = call.checkAnswer(reader, qor::sequence::kCountOffset + 1)) {
    *count = 0;
    return code;
  }
  // The count the controller names, but never more entries than its answer holds.
  const uint8_t named = reader.u8(qor::sequence::kCountOffset);
  const uint32_t available = reader.itemsThatFit(named, qor::sequence::kInputsOffset, qor::sequence::kInputSize);
  // A count that promises more inputs than the answer's bytes hold is refused, before any entry is
  // read.
  if (available < named) {
    *count = 0;
    return call.fail(codeOf(qor::sequence::kInvalidParameter), "response of %zu bytes holds %u of %u inputs",
                     reader.size(), available, named);
  }
  // For example, room 2 with 5 inputs named copies 2, sets *count to 2 and returns
  // not-enough-memory naming 5.
  const uint8_t copied = std::min(*count, named);
  for (uint8_t i = 0; i < copied; ++i) {
    const size_t at = qor::sequence::kInputsOffset + qor::sequence::kInputSize * i;
    const bool known = reader.u8(at) == qor::sequence::kFirmwareInputType;
    // Firmware type 0 comes back as type 1; any other type comes back as 0, with the reserved byte
    // 0.
    entries[i] = {static_cast<uint8_t>(known ? qor::sequence::kApplicationInputType : 0), 0, reader.u16(at + 2)};
  }
  *count = copied;
  // The copied entries and *count stay valid even though an error code is returned.
  if (copied < named) {
    return call.fail(codeOf(qor::sequence::kNotEnoughMemory), "input data for %u inputs is available", named);
  }
  return 0;
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_AutoPlayByInput_FileName_Set(uint32_t port, uint8_t inputIndex, const char* name) try {
  const Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  uint32_t room = 0;
  if (uint32_t code = qor::sequence::checkName(call, name, qor::sequence::kNameHead,
                                               "file name too long (maximum number of bytes allowed: %u)", &room)) {
    return code;
  }
  // Unlike AutoPlay_Enable, this record ends right after the name's NUL, with no padding.
  const size_t nameBytes = strlen(name) + 1;
  qor::kit::RecordWriter record = qor::sequence::inputRecord(ReplaySub::AutoPlayByInputFileNameSet, inputIndex,
                                                             qor::sequence::kNameHead + nameBytes);
  record.bytes(name, nameBytes);
  return exchangeReplay(call, record);
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_AutoPlayByInput_FileName_Get(uint32_t port, uint8_t inputIndex, uint32_t bufferSize,
                                                          char* name) try {
  const Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  if (uint32_t code = call.checkPointer(name, "name")) return code;
  // The request is the bare 12-byte head; the answered name starts at the same offset.
  qor::kit::RecordWriter record =
      qor::sequence::inputRecord(ReplaySub::AutoPlayByInputFileNameGet, inputIndex, qor::sequence::kNameHead);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeReplay(call, record, answer)) return code;
  const qor::kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, qor::sequence::kNameHead)) return code;
  // The copy into name is bounded by bufferSize, which counts the NUL.
  return qor::sequence::copyAnsweredName(call, answer, qor::sequence::kNameHead, bufferSize, name);
} catch (...) {
  return kSequence.failedCall(port);
}
