/*
 * Parses the two trigger answers that carry a count of entries. Each count function checks that
 * every entry it names has arrived. The matching entry function then reads one entry at a computed
 * offset without checking the length again, so callers pass only an index below an accepted count.
 */
#include "trigger_answers.hpp"

#include "qor_kit/answer_reader.hpp"
#include "trigger_commands.hpp"

namespace qor::io {
namespace {

constexpr size_t kStampCountOffset = 6;
constexpr size_t kStampsOffset = 8;
constexpr size_t kStampSize = 12;
constexpr size_t kBusCountOffset = 4;
constexpr size_t kBusOffset = 8;
constexpr size_t kBusEntrySize = 4;

}  // namespace

std::optional<uint16_t> fifoStampCount(std::span<const uint8_t> answer) {
  const kit::AnswerReader reader(answer);
  if (!reader.has(kStampsOffset)) return std::nullopt;
  const uint16_t named = reader.u16(kStampCountOffset);
  // Eight bytes are needed to read the count at offset 6. With 2 stamps, the answer must then hold
  // 8 + 12 × 2 = 32 bytes.
  if (!reader.has(kStampsOffset + kStampSize * named)) return std::nullopt;
  return named;
}

Qor_Io_Trigger_TsFifo_Entry_t fifoStamp(std::span<const uint8_t> answer, uint16_t index) {
  const kit::AnswerReader reader(answer);
  const size_t at = kStampsOffset + kStampSize * index;
  return {static_cast<uint8_t>(reader.u8(at) & 1),
          kTriggerEdge.toApplication(reader.u8(at + 1)),
          {0, 0},
          {reader.u32(at + 4), reader.u32(at + 8)}};
}

std::optional<uint8_t> busChannelCount(std::span<const uint8_t> answer) {
  const kit::AnswerReader reader(answer);
  // Reading the count byte at offset 4 needs five bytes. 3 channels then need 8 + 4 × 3 = 20.
  if (!reader.has(kBusCountOffset + 1)) return std::nullopt;
  const uint8_t named = reader.u8(kBusCountOffset);
  if (!reader.has(kBusOffset + kBusEntrySize * named)) return std::nullopt;
  return named;
}

Qor_Io_Trigger_BusChannel_t busChannel(std::span<const uint8_t> answer, uint8_t index) {
  const kit::AnswerReader reader(answer);
  const size_t at = kBusOffset + kBusEntrySize * index;
  return {reader.u8(at), kBusDirection.toApplication(reader.u8(at + 1)), {0, 0}};
}

}  // namespace qor::io
