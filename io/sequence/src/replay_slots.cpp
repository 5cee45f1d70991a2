// Replay slots: allocation, recording, playback, state, delays and properties.
#include <vector>

#include "qor_sequence.h"
#include "sequence_library.hpp"

namespace qor::sequence {
namespace {

// This is the only playback flag. Playback_Start turns it into a property write, because the start
// record carries no flags.
constexpr uint32_t kPlaybackFlags = QOR_SEQUENCE_PLAYBACK_SET_PROPERTY_0;
constexpr uint16_t kPlaybackProperty = 0;
// This is the unit word of Replay_AddDelay's record, and kFineDelayUnit is that of
// Replay_AddDelay2. In the road test's emulated device, a delay of 1 in this unit lasts as long as
// 1000 in the fine one.
constexpr uint32_t kDelayUnit = 0;
constexpr uint32_t kFineDelayUnit = 1;
// GetState keeps only the low two bits of the state byte.
constexpr uint32_t kStateBits = 0x3;

// A sub-function that names the slot and nothing else.
uint32_t onSlot(uint32_t port, ReplaySub sub, uint32_t handle) {
  const kit::Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  kit::RecordWriter record = replayRecord(sub, 8);
  record.u32(handle);
  return exchangeReplay(call, record);
}

uint32_t addDelay(uint32_t port, uint32_t handle, uint32_t unit, uint32_t delay) {
  const kit::Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  // The record is 16 bytes: sub-function, handle, unit and delay.
  kit::RecordWriter record = replayRecord(ReplaySub::AddDelay, 16);
  record.u32(handle).u32(unit).u32(delay);
  return exchangeReplay(call, record);
}

// Ids above QOR_SEQUENCE_PROPERTY_LAST fail as "invalid parameter"; the road test finds id 6
// unknown.
uint32_t checkPropertyId(const kit::Call& call, uint16_t id) {
  if (id > QOR_SEQUENCE_PROPERTY_LAST) return call.fail(codeOf(kInvalidParameter), "poperty id '0x%x' is unknown", id);
  return 0;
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

uint32_t Qor_Sequence_Replay_Allocate(uint32_t port, uint32_t* handle) try {
  const Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  if (uint32_t code = call.checkPointer(handle, "handle")) return code;
  qor::kit::RecordWriter record = replayRecord(ReplaySub::Allocate, 8);
  // The word after the sub-function is sent as zero, and the controller answers with the new
  // slot's handle at offset 8.
  record.u32(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeReplay(call, record, answer)) return code;
  const qor::kit::AnswerReader reader(answer);
  // checkAnswer is given the 12 bytes that include the handle word read below.
  if (uint32_t code = call.checkAnswer(reader, 12)) return code;
  *handle = reader.u32(8);
  return 0;
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_Deallocate(uint32_t port, uint32_t handle) try {
  return qor::sequence::onSlot(port, ReplaySub::Deallocate, handle);
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_Recording_Start(uint32_t port, uint32_t handle, uint32_t flags) try {
  const Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  // Bits outside QOR_SEQUENCE_RECORDING_FLAGS fail as an unknown flag before anything is sent.
  // Accepted flags travel to the controller in the record.
  if (uint32_t code = call.checkFlags(flags, QOR_SEQUENCE_RECORDING_FLAGS)) return code;
  qor::kit::RecordWriter record = replayRecord(ReplaySub::RecordingStart, 12);
  record.u32(handle).u32(flags);
  return exchangeReplay(call, record);
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_Recording_Stop(uint32_t port, uint32_t handle) try {
  return qor::sequence::onSlot(port, ReplaySub::RecordingStop, handle);
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_Playback_Start(uint32_t port, uint32_t handle, uint32_t flags) try {
  const Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, qor::sequence::kPlaybackFlags)) return code;
  // Once checkFlags has passed, flags is either 0 or exactly kPlaybackFlags. With the flag, the
  // slot's property 0 is first set to 1 through the exported setter and its own checks; if that
  // fails, playback is not started.
  if (flags == qor::sequence::kPlaybackFlags) {
    if (uint32_t code = Qor_Sequence_Replay_Property_SetById(port, handle, qor::sequence::kPlaybackProperty, 1)) {
      return code;
    }
  }
  // The start record carries only the handle, whichever flags were given.
  return qor::sequence::onSlot(port, ReplaySub::PlaybackStart, handle);
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_Playback_Stop(uint32_t port, uint32_t handle) try {
  return qor::sequence::onSlot(port, ReplaySub::PlaybackStop, handle);
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_GetState(uint32_t port, uint32_t handle, uint32_t* state, uint32_t* firstWord,
                                      uint32_t* secondWord) try {
  const Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  if (uint32_t code = call.checkPointer(state, "state")) return code;
  if (uint32_t code = call.checkPointer(firstWord, "firstWord")) return code;
  if (uint32_t code = call.checkPointer(secondWord, "secondWord")) return code;
  // The record is built only after all three output pointers proved non-null, so a null one sends
  // nothing.
  qor::kit::RecordWriter record = replayRecord(ReplaySub::State, 8);
  record.u32(handle);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeReplay(call, record, answer)) return code;
  const qor::kit::AnswerReader reader(answer);
  // The state byte sits at 8 and the two words at 12 and 16, so checkAnswer is given the 20 bytes
  // that these reads need.
  if (uint32_t code = call.checkAnswer(reader, 20)) return code;
  *state = reader.u8(8) & qor::sequence::kStateBits;
  *firstWord = reader.u32(12);
  *secondWord = reader.u32(16);
  return 0;
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_AddDelay(uint32_t port, uint32_t handle, uint32_t delay) try {
  return qor::sequence::addDelay(port, handle, qor::sequence::kDelayUnit, delay);
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_AddDelay2(uint32_t port, uint32_t handle, uint32_t delay) try {
  return qor::sequence::addDelay(port, handle, qor::sequence::kFineDelayUnit, delay);
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_Property_SetById(uint32_t port, uint32_t handle, uint16_t id, uint32_t value) try {
  const Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  // The read-only id is refused with its own text before the range check, so it never reaches the
  // device.
  if (id == QOR_SEQUENCE_PROPERTY_READ_ONLY) {
    return call.fail(codeOf(qor::sequence::kInvalidParameter), "the value of this id can only be read");
  }
  if (uint32_t code = qor::sequence::checkPropertyId(call, id)) return code;
  qor::kit::RecordWriter record = replayRecord(ReplaySub::PropertySet, 16);
  // The id is a 16-bit field followed by 16 zero bits and then the value, 16 bytes in all with the
  // sub-function word.
  record.u32(handle).u16(id).u16(0).u32(value);
  return exchangeReplay(call, record);
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_Property_GetById(uint32_t port, uint32_t handle, uint16_t id, uint32_t* value) try {
  const Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  if (uint32_t code = qor::sequence::checkPropertyId(call, id)) return code;
  qor::kit::RecordWriter record = replayRecord(ReplaySub::PropertyGet, 12);
  // This is the setter's layout without the value. The value comes back at offset 12, hence the 16
  // bytes checked below.
  record.u32(handle).u16(id).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeReplay(call, record, answer)) return code;
  const qor::kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, 16)) return code;
  *value = reader.u32(12);
  return 0;
} catch (...) {
  return kSequence.failedCall(port);
}
