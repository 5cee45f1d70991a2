#include "property_lists.hpp"

#include <vector>

#include "qor_kit/answer_reader.hpp"
#include "qor_kit/record_writer.hpp"
#include "stm_library.hpp"

namespace qor::can_stm {
namespace {

// Sub-function 0 sets values, and the head of the get answer repeats sub-function 1.
constexpr uint32_t kSetSubFunction = 0;
constexpr uint32_t kGetSubFunction = 1;
// Head layout: sub-function u32, count byte, three zero bytes.
constexpr uint32_t kHeadBytes = 8;
// A set entry is property id then value, each u32.
constexpr uint32_t kSetEntryBytes = 8;
// A get entry is the property id alone.
constexpr uint32_t kGetEntryBytes = 4;
// Position of the answer's count byte inside its 8-byte head.
constexpr size_t kCountOffset = 4;

// The entries that fit one record of the port's maximum parameter length; over it, "invalid parameter" with the
// limit, before anything is sent.
uint32_t checkCount(const kit::Call& call, uint32_t count, uint32_t entryBytes) {
  uint32_t length = 0;
  if (uint32_t code = call.parameterLength(&length)) return code;
  // With a parameter length of 1012: (1012 - 8) / 8 = 125 entries to set and (1012 - 8) / 4 = 251
  // to read. A length of 8 or less leaves 0, so only an empty list passes.
  const uint32_t limit = length > kHeadBytes ? (length - kHeadBytes) / entryBytes : 0;
  if (count > limit) return call.fail(kStm.code(kInvalidParameter), "maxium number of properties = %u\n", limit);
  return 0;
}

kit::RecordWriter head(uint32_t subFunction, uint8_t count, uint32_t entryBytes) {
  // Sized for the head and every entry; the caller appends the entries after the head.
  kit::RecordWriter record(kHeadBytes + size_t{count} * entryBytes);
  record.u32(subFunction).u8(count).zeros(3);
  return record;
}

}  // namespace

// Checks interface, pointer, reserved bytes, count and then each property id, in that order. Any
// refusal returns before call.exchange, so nothing reaches the module.
uint32_t setProperties(const kit::Call& call, PropertyListCommand command, const Qor_CanStm_PropertyList_t* list) {
  if (uint32_t code = checkStmInterface(call)) return code;
  if (uint32_t code = call.checkPointer(list, "list")) return code;
  if (uint32_t code = call.checkReserved(list->reserved)) return code;
  if (uint32_t code = checkCount(call, list->count, kSetEntryBytes)) return code;
  // With count 0 a null entries pointer passes, and the 8-byte head alone is sent.
  if (list->count != 0) {
    if (uint32_t code = call.checkPointer(list->entries, "entries")) return code;
  }
  kit::RecordWriter record = head(kSetSubFunction, list->count, kSetEntryBytes);
  for (uint32_t i = 0; i < list->count; ++i) {
    const Qor_CanStm_PropertyValue_t& entry = list->entries[i];
    // Ids are checked while the record is built, so one bad id after valid ones still stops the
    // send.
    if (uint32_t code = checkPropertyId(call, entry.property, command.highestProperty)) return code;
    record.u32(entry.property).u32(entry.value);
  }
  std::vector<uint8_t> answer;
  // The answer's bytes are not read; only the status of the exchange is returned.
  return call.exchange(command.command, 1, record, answer);
}

// The values are copied as far as the caller asked, and only as far as the answer holds them.
uint32_t getProperties(const kit::Call& call, PropertyListCommand command, const Qor_CanStm_PropertyIdList_t* list,
                       Qor_CanStm_PropertyValues_t* result) {
  if (uint32_t code = checkStmInterface(call)) return code;
  if (uint32_t code = call.checkPointer(list, "list")) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  if (uint32_t code = call.checkReserved(list->reserved)) return code;
  if (uint32_t code = checkCount(call, list->count, kGetEntryBytes)) return code;
  if (list->count != 0) {
    if (uint32_t code = call.checkPointer(list->properties, "properties")) return code;
    if (uint32_t code = call.checkPointer(result->values, "values")) return code;
  }
  kit::RecordWriter record = head(kGetSubFunction, list->count, kGetEntryBytes);
  for (uint32_t i = 0; i < list->count; ++i) {
    if (uint32_t code = checkPropertyId(call, list->properties[i], command.highestProperty)) return code;
    record.u32(list->properties[i]);
  }
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(command.command, 1, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  if (!reader.has(kHeadBytes)) return call.shortAnswer(reader);
  // Example: 2 asked and 3 answered gives 2; 2 asked and 1 answered gives 1.
  const uint8_t count = std::min(reader.u8(kCountOffset), list->count);
  // A count of 2 needs 8 + 2 * 4 = 16 bytes, so an answer of 12 is refused before any value is
  // copied.
  if (!reader.has(kHeadBytes + size_t{count} * kGetEntryBytes)) return call.shortAnswer(reader);
  for (uint32_t i = 0; i < count; ++i) result->values[i] = reader.u32(kHeadBytes + i * kGetEntryBytes);
  // Written after the values and only on success, so a refused answer leaves the caller's count as
  // it was.
  result->count = count;
  return 0;
}

}  // namespace qor::can_stm
