/*
 * Sets and reads numbered properties by building {sub-function, prefix words, id[, value]} in a
 * fixed-size record and exchanging it, keyed by the sub-function's low byte.
 */
#include "qor_kit/property_by_id.hpp"

#include <vector>

namespace qor::kit {

namespace {
constexpr uint8_t kSubFunctionKey = 1;  // the low byte of the sub-function
// Prefix words beyond this capacity overflow the record, and the exchange then refuses it with
// "invalid data length".
constexpr size_t kLongestRecord = 4 * 4 + 4 * 8;
}  // namespace

RecordWriter PropertyById::record(uint32_t subFunction, uint32_t id, std::initializer_list<uint32_t> prefix) const {
  RecordWriter record(kLongestRecord);
  record.u32(subFunction);
  for (uint32_t word : prefix) record.u32(word);
  if (idField == IdField::Word) {
    record.u32(id);
  } else {
    // Only the low 16 bits of id are sent in this layout.
    record.u16(static_cast<uint16_t>(id)).u16(0);
  }
  return record;
}

uint32_t PropertyById::set(const Call& call, uint32_t id, uint32_t value,
                           std::initializer_list<uint32_t> prefix) const {
  RecordWriter request = record(setSubFunction, id, prefix);
  request.u32(value);
  std::vector<uint8_t> answer;
  // Only the code matters here; the answer is discarded.
  return call.exchange(command, kSubFunctionKey, request, answer, answerCapacity);
}

uint32_t PropertyById::read(const Call& call, uint32_t id, uint32_t* value,
                            std::initializer_list<uint32_t> prefix) const {
  std::vector<uint8_t> answer;
  if (uint32_t code =
          call.exchange(command, kSubFunctionKey, record(readSubFunction, id, prefix), answer, answerCapacity)) {
    return code;
  }
  const AnswerReader reader(answer);
  // The value's four bytes must lie inside the answer: with valueOffset 8, at least 12 bytes are
  // needed.
  if (!reader.has(valueOffset + sizeof(uint32_t))) return call.shortAnswer(reader);
  *value = reader.u32(valueOffset);
  return 0;
}

}  // namespace qor::kit
