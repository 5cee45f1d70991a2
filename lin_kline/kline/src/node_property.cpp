/*
 * Sets and reads a node property chosen by an application id, through one K-Line exchange. Both
 * paths run in the same order: check the port, map the id to a firmware property, check the output
 * pointer (get only), then exchange. The record holds an operation word (set 0, get 1), the
 * property and a zero half-word, and a set appends its u32 value. A get takes its value from the
 * answer's u32 at offset 8. The exported C functions turn any exception into the port's
 * failed-call code.
 */
#include <vector>

#include "kline_library.hpp"
#include "qor_kline_node.h"

namespace qor::kline {
namespace {

constexpr uint8_t kNodePropertyCommand = 0x21;
constexpr uint8_t kOneControlByte = 1;
constexpr uint32_t kPropertyAnswerCapacity = 12;
constexpr uint32_t kSet = 0;
constexpr uint32_t kGet = 1;
constexpr size_t kValueOffset = 8;

// The application's ids 1 to 3 are the firmware's properties 0 to 2.
uint32_t firmwareProperty(const kit::Call& call, uint16_t id, uint16_t* property) {
  // Ids outside 1..3, including 0, fail with kUnknownId; id 2 becomes property 1.
  if (id < 1 || id > 3) return call.fail(kKLine.code(kUnknownId), "id '0x%04x' is unknown", id);
  *property = static_cast<uint16_t>(id - 1);
  return 0;
}

uint32_t setProperty(const kit::Call& call, uint16_t id, uint32_t value) {
  if (uint32_t code = checkKLine(call)) return code;
  uint16_t property = 0;
  if (uint32_t code = firmwareProperty(call, id, &property)) return code;
  // 12 bytes: u32 operation, u16 property, u16 zero, u32 value.
  kit::RecordWriter record(12);
  record.u32(kSet).u16(property).u16(0).u32(value);
  // Only the exchange's status counts for a set, so the answer's bytes are not read.
  std::vector<uint8_t> answer;
  return call.exchange(kNodePropertyCommand, kOneControlByte, record, answer, kPropertyAnswerCapacity);
}

uint32_t getProperty(const kit::Call& call, uint16_t id, uint32_t* value) {
  if (uint32_t code = checkKLine(call)) return code;
  uint16_t property = 0;
  if (uint32_t code = firmwareProperty(call, id, &property)) return code;
  // The id is checked before the pointer, so an unknown id is reported even when value is null.
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  kit::RecordWriter record(8);
  record.u32(kGet).u16(property).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(kNodePropertyCommand, kOneControlByte, record, answer, kPropertyAnswerCapacity)) {
    return code;
  }
  const kit::AnswerReader reader(answer);
  const uint32_t read = reader.u32(kValueOffset);
  // Completeness is checked after the read, so a short answer leaves *value unchanged.
  if (!reader.complete()) return call.shortAnswer(reader);
  *value = read;
  return 0;
}

}  // namespace
}  // namespace qor::kline

using qor::kline::kKLine;

uint32_t Qor_KLine_Node_Property_SetById(uint32_t port, uint16_t id, uint32_t value) try {
  return qor::kline::setProperty(qor::kit::Call(kKLine, port), id, value);
} catch (...) {
  return kKLine.failedCall(port);
}

uint32_t Qor_KLine_Node_Property_GetById(uint32_t port, uint16_t id, uint32_t* value) try {
  return qor::kline::getProperty(qor::kit::Call(kKLine, port), id, value);
} catch (...) {
  return kKLine.failedCall(port);
}
