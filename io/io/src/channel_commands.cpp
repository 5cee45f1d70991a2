/*
 * Builds and sends the records of the serial channel families: channelRecord writes the four-byte
 * head, exchangeChannel sends it with the family's command and answer room, and ChannelProperty
 * checks the id before a set or read. Every function returns the first nonzero code it meets from
 * kit::Call.
 */
#include "channel_commands.hpp"

namespace qor::io {

using io_serial::kHeadBytes;
using io_serial::kPropertyReadBytes;
using io_serial::kPropertySetBytes;
using io_serial::kPropertyValueOffset;

// Only the four head bytes are written here; the caller appends the rest of the length bytes.
kit::RecordWriter channelRecord(uint8_t sub, uint8_t channel, size_t length, uint8_t third) {
  kit::RecordWriter record(length);
  record.u8(sub).u8(channel).u8(third).u8(0);
  return record;
}

uint32_t exchangeChannel(const kit::Call& call, const ChannelFamily& family, uint8_t controlBytes,
                         const kit::RecordWriter& record, std::vector<uint8_t>& answer) {
  // The family's answerRoom is the capacity handed to every exchange of its command.
  return call.exchange(family.command, controlBytes, record, answer, family.answerRoom);
}

uint32_t exchangeChannel(const kit::Call& call, const ChannelFamily& family, uint8_t controlBytes,
                         const kit::RecordWriter& record) {
  // The answer is received into a local and thrown away.
  std::vector<uint8_t> answer;
  return exchangeChannel(call, family, controlBytes, record, answer);
}

uint32_t sendHead(const kit::Call& call, const ChannelFamily& family, uint8_t controlBytes, uint8_t sub,
                  uint8_t channel, uint8_t third) {
  return exchangeChannel(call, family, controlBytes, channelRecord(sub, channel, kHeadBytes, third));
}

// A null pointer is refused before it is read; any nonzero value is refused because no flag is
// allowed.
uint32_t checkFlagsAt(const kit::Call& call, const uint32_t* flags) {
  if (uint32_t code = call.checkPointer(flags, "flags")) return code;
  return call.checkFlags(*flags, 0);
}

// The comparison is inclusive, so a value equal to most passes, and the first mode in the list
// that exceeds its most decides the text.
uint32_t checkModes(const kit::Call& call, std::initializer_list<ModeField> modes) {
  for (const ModeField& mode : modes) {
    if (mode.value > mode.most) return call.fail(codeOf(kUnknownMode), "%s", mode.unknownText);
  }
  return 0;
}

uint32_t ChannelProperty::checkId(const kit::Call& call, uint32_t id) const {
  // An id equal to mostId is accepted.
  return id > mostId ? call.fail(codeOf(kInvalidParameter), "%s", unknownIdText) : 0;
}

uint32_t ChannelProperty::set(const kit::Call& call, uint8_t channel, uint8_t third, uint32_t id,
                              uint32_t value) const {
  if (uint32_t code = checkId(call, id)) return code;
  kit::RecordWriter record = channelRecord(setSub, channel, kPropertySetBytes, third);
  // Record after the head: u16 id, u16 zero, u32 value.
  record.u16(static_cast<uint16_t>(id)).u16(0).u32(value);
  return exchangeChannel(call, family, setControlBytes, record);
}

uint32_t ChannelProperty::read(const kit::Call& call, uint8_t channel, uint8_t third, uint32_t id,
                               uint32_t* value) const {
  // The id is checked before the pointer, so an unknown id is reported even when value is null.
  if (uint32_t code = checkId(call, id)) return code;
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  kit::RecordWriter record = channelRecord(readSub, channel, kPropertyReadBytes, third);
  record.u16(static_cast<uint16_t>(id)).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeChannel(call, family, readControlBytes, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The answer must reach four bytes past kPropertyValueOffset; a shorter one fails and *value
  // stays untouched.
  if (uint32_t code = call.checkAnswer(reader, kPropertyValueOffset + 4)) return code;
  *value = reader.u32(kPropertyValueOffset);
  return 0;
}

}  // namespace qor::io
