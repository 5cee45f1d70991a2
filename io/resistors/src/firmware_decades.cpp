// Decades the firmware sets: command 0x27 with a sub-function and the caller's indexes and values, which the
// firmware judges. Only what the record cannot carry, and answers that end too early, are refused here.
#include <limits>
#include <vector>

#include "qor_kit/answer_reader.hpp"
#include "qor_kit/record_writer.hpp"
#include "qor_resistors.h"
#include "resistors_library.hpp"

namespace qor::resistors {
namespace {

constexpr uint8_t kDecadesCommand = 0x27;
constexpr uint8_t kControlBytes = 1;
constexpr uint32_t kResetSub = 1;
constexpr uint32_t kSetSub = 3;
constexpr uint32_t kGetSub = 4;
constexpr size_t kHead = 8;
constexpr size_t kSetEntry = 12;
constexpr size_t kIndexEntry = 2;
constexpr size_t kValueEntry = 8;
constexpr uint32_t kAnswerRoom = 32752;
// The most values one get answer has room for.
constexpr uint32_t kMostValuesPerGet = (kAnswerRoom - kHead) / kValueEntry;

// The record's u16 fields would carry another count or index than the caller's.
uint32_t checkFits(const kit::Call& call, uint32_t count, const uint32_t* indexes) {
  constexpr uint32_t kMost = std::numeric_limits<uint16_t>::max();
  if (count > kMost) return call.fail(kResistors.code(kInvalidParameter), "invalid count '%u'", count);
  for (uint32_t i = 0; i < count; ++i) {
    if (indexes[i] > kMost) return invalidIndex(call, indexes[i]);
  }
  return 0;
}

// {u32 sub, u16 count, u16 0}, then entries of entryBytes each.
kit::RecordWriter headedRecord(uint32_t sub, uint32_t count, size_t entryBytes) {
  kit::RecordWriter record(kHead + entryBytes * count);
  record.u32(sub).u16(static_cast<uint16_t>(count)).u16(0);
  return record;
}

// The head and count u16 indexes: the records of reset and get.
kit::RecordWriter indexRecord(uint32_t sub, uint32_t count, const uint32_t* indexes) {
  kit::RecordWriter record = headedRecord(sub, count, kIndexEntry);
  for (uint32_t i = 0; i < count; ++i) record.u16(static_cast<uint16_t>(indexes[i]));
  return record;
}

// The firmware answers; what it answers besides its code is not needed.
uint32_t command(const kit::Call& call, const kit::RecordWriter& record) {
  std::vector<uint8_t> answer;
  return call.exchange(kDecadesCommand, kControlBytes, record, answer, kAnswerRoom);
}

}  // namespace
}  // namespace qor::resistors

using qor::resistors::kResistors;
namespace resistors = qor::resistors;

uint32_t Qor_Resistors_Values_Set_Fw(uint32_t port, uint32_t count, const uint32_t* indexes,
                                     const uint32_t* values) try {
  const qor::kit::Call call(kResistors, port);
  if (uint32_t code = resistors::checkArray(call, count, indexes, "indexes")) return code;
  if (uint32_t code = resistors::checkArray(call, count, values, "values")) return code;
  if (uint32_t code = resistors::checkFits(call, count, indexes)) return code;
  qor::kit::RecordWriter record = resistors::headedRecord(resistors::kSetSub, count, resistors::kSetEntry);
  for (uint32_t i = 0; i < count; ++i) {
    record.u16(static_cast<uint16_t>(indexes[i])).u8(0).u8(0).u32(values[i]).u32(0);
  }
  return resistors::command(call, record);
} catch (...) {
  return kResistors.failedCall(port);
}

uint32_t Qor_Resistors_Values_Get_Fw(uint32_t port, uint32_t count, const uint32_t* indexes, uint32_t* values) try {
  const qor::kit::Call call(kResistors, port);
  if (uint32_t code = resistors::checkArray(call, count, indexes, "indexes")) return code;
  if (uint32_t code = resistors::checkArray(call, count, values, "values")) return code;
  if (uint32_t code = resistors::checkFits(call, count, indexes)) return code;
  // Values beyond the answer's room would be read from bytes that never arrived.
  if (count > resistors::kMostValuesPerGet) {
    return call.fail(kResistors.code(resistors::kInvalidParameter), "invalid count '%u'", count);
  }
  const qor::kit::RecordWriter record = resistors::indexRecord(resistors::kGetSub, count, indexes);
  std::vector<uint8_t> answer;
  if (uint32_t code =
          call.exchange(resistors::kDecadesCommand, resistors::kControlBytes, record, answer, resistors::kAnswerRoom)) {
    return code;
  }
  if (count == 0) return 0;
  const qor::kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, resistors::kHead + resistors::kValueEntry * count)) return code;
  for (uint32_t i = 0; i < count; ++i) values[i] = reader.u32(resistors::kHead + resistors::kValueEntry * i);
  return 0;
} catch (...) {
  return kResistors.failedCall(port);
}

uint32_t Qor_Resistors_Reset_Fw(uint32_t port, uint32_t count, const uint32_t* indexes) try {
  const qor::kit::Call call(kResistors, port);
  if (uint32_t code = resistors::checkArray(call, count, indexes, "indexes")) return code;
  if (uint32_t code = resistors::checkFits(call, count, indexes)) return code;
  return resistors::command(call, resistors::indexRecord(resistors::kResetSub, count, indexes));
} catch (...) {
  return kResistors.failedCall(port);
}
