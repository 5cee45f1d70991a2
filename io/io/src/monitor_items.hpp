// The one reader of the SENT, SPI and UART monitors' read answers: a u16 item count, then items of one size back to
// back. Whatever the answer's bytes, the reader hands out only whole items that lie inside it, and no more than the
// caller takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "io_serial_protocol.hpp"

namespace qor::io {

struct MonitorAnswerLayout {
  size_t countOffset;  // u16 number of items
  size_t itemsOffset;  // the first item; the answer's head ends here
  size_t itemBytes;
};

inline constexpr MonitorAnswerLayout kSentItems{io_serial::kSentCountOffset, io_serial::kSentItemsOffset,
                                                io_serial::kSentItemBytes};
inline constexpr MonitorAnswerLayout kSpiItems{io_serial::kSerialCountOffset, io_serial::kSerialItemsOffset,
                                               io_serial::kSpiItemBytes};
inline constexpr MonitorAnswerLayout kUartItems{io_serial::kSerialCountOffset, io_serial::kSerialItemsOffset,
                                                io_serial::kUartItemBytes};
inline constexpr MonitorAnswerLayout kUartStampedItems{io_serial::kSerialCountOffset, io_serial::kSerialItemsOffset,
                                                       io_serial::kUartStampedItemBytes};

struct MonitorItems {
  uint16_t named = 0;              // the count the answer gives
  uint32_t arrived = 0;            // of those, the whole items inside the answer
  uint32_t taken = 0;              // of those, the ones the caller gets: at most its capacity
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
