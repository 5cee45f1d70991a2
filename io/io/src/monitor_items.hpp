// The one reader of the SENT, SPI and UART monitors' read answers: a u16 item count, then items of one size back to
// back. Whatever the answer's bytes, the reader hands out only whole items that lie inside it, and no more than the
// caller takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qor::io {

struct MonitorAnswerLayout {
  size_t countOffset;  // u16 number of items
  size_t itemsOffset;  // the first item; the answer's head ends here
  size_t itemBytes;
};

// SENT: +4 u16 n, items from +8. SPI and UART: +8 u16 n, +10 u16 status word, items from +12.
inline constexpr MonitorAnswerLayout kSentItems{4, 8, 20};
inline constexpr MonitorAnswerLayout kSpiItems{8, 12, 20};
inline constexpr MonitorAnswerLayout kUartItems{8, 12, 2};
inline constexpr MonitorAnswerLayout kUartStampedItems{8, 12, 10};

struct MonitorItems {
  uint16_t named = 0;     // the count the answer gives
  uint32_t arrived = 0;   // of those, the whole items inside the answer
  uint32_t taken = 0;     // of those, the ones the caller gets: at most its capacity
  std::span<const uint8_t> items;  // the taken items' bytes

  std::span<const uint8_t> item(size_t index, size_t itemBytes) const {
    return items.subspan(index * itemBytes, itemBytes);
  }
  // Items that arrived but did not fit the caller's capacity.
  uint32_t dropped() const { return arrived - taken; }
};

// Empty when the answer ends before its head does.
std::optional<MonitorItems> readMonitorItems(std::span<const uint8_t> answer, const MonitorAnswerLayout& layout,
                                             uint32_t capacity);

}  // namespace qor::io
