/*
 * Builds the set and read records of the property sub-functions and sends them with the
 * controller-control command. The read answer is cut back to the end of its value, so callers find
 * the value from kPropertyValueOffset to the end of the vector.
 */
#include "controller_properties.hpp"

namespace qor::common {
namespace {

constexpr uint32_t kSetSubFunction = 9;
constexpr uint32_t kReadSubFunction = 10;
constexpr uint8_t kOneControlByte = 1;
// The read answer's u16 value length follows the u32 sub-function and the u16 id: 4 + 2 = 6.
constexpr size_t kValueLengthOffset = 6;

}  // namespace

kit::RecordWriter setPropertyRecord(uint16_t id, std::span<const uint8_t> value) {
  // The writer is sized for the head plus the longest value a set record may carry.
  kit::RecordWriter record(kPropertyValueOffset + kMaxPropertyValueLength);
  record.u32(kSetSubFunction).u16(id).u16(static_cast<uint16_t>(value.size())).bytes(value);
  return record;
}

kit::RecordWriter readPropertyRecord(uint16_t id) {
  kit::RecordWriter record(kPropertyValueOffset);
  record.u32(kReadSubFunction).u16(id).u16(0);
  return record;
}

// For example, a length field of 4 and an answer of 14 bytes gives 8 + 4 = 12. An answer of 10
// bytes gives nullopt, because it lacks the last two value bytes.
std::optional<size_t> propertyAnswerLength(std::span<const uint8_t> answer) {
  const kit::AnswerReader reader(answer);
  const size_t valueLength = reader.u16(kValueLengthOffset);
  if (!reader.complete() || !reader.has(kPropertyValueOffset + valueLength)) return std::nullopt;
  return kPropertyValueOffset + valueLength;
}

uint32_t setProperty(const kit::Call& call, uint16_t id, std::span<const uint8_t> value) {
  std::vector<uint8_t> answer;
  return call.exchange(firmware::kControllerControlCommand, kOneControlByte, setPropertyRecord(id, value), answer);
}

uint32_t readProperty(const kit::Call& call, uint16_t id, std::vector<uint8_t>& answer) {
  if (uint32_t code =
          call.exchange(firmware::kControllerControlCommand, kOneControlByte, readPropertyRecord(id), answer)) {
    return code;
  }
  const std::optional<size_t> length = propertyAnswerLength(answer);
  if (!length) return call.shortAnswer(kit::AnswerReader(answer));
  // Bytes after the value's end are dropped.
  answer.resize(*length);
  return 0;
}

}  // namespace qor::common
