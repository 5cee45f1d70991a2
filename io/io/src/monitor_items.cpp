/*
 * Locates the item count and the whole items inside a monitor answer, capped at the caller's
 * capacity.
 */
#include "monitor_items.hpp"

#include <algorithm>

#include "qor_kit/answer_reader.hpp"

namespace qor::io {

std::optional<MonitorItems> readMonitorItems(std::span<const uint8_t> answer, const MonitorAnswerLayout& layout,
                                             uint32_t capacity) {
  const kit::AnswerReader reader(answer);
  // Both the item head and the u16 count must lie inside the answer, or nothing is read.
  if (!reader.has(layout.itemsOffset) || !reader.has(layout.countOffset + sizeof(uint16_t))) return std::nullopt;
  MonitorItems read;
  read.named = reader.u16(layout.countOffset);
  read.arrived = reader.itemsThatFit(read.named, layout.itemsOffset, layout.itemBytes);
  read.taken = std::min(read.arrived, capacity);
  read.items = answer.subspan(layout.itemsOffset, size_t{read.taken} * layout.itemBytes);
  return read;
}

}  // namespace qor::io
