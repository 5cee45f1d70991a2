// The trigger answers that carry a count of entries: read only when every entry the count names has arrived.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "qor_io_triggers.h"

namespace qor::io {

// Time-stamp FIFO read: +6 u16 n, n entries of 12 bytes from +8. Empty when the answer is shorter than n needs.
std::optional<uint16_t> fifoStampCount(std::span<const uint8_t> answer);
// Entry index (below the count) as the application gets it: flags 1 or 0, the edge counted from 1.
Qor_Io_Trigger_TsFifo_Entry_t fifoStamp(std::span<const uint8_t> answer, uint16_t index);

// Trigger bus directions: +4 u8 n, n entries of 4 bytes from +8. Empty when the answer is shorter than n needs.
std::optional<uint8_t> busChannelCount(std::span<const uint8_t> answer);
// Entry index (below the count): the channel from 0, the direction counted from 1.
Qor_Io_Trigger_BusChannel_t busChannel(std::span<const uint8_t> answer, uint8_t index);

}  // namespace qor::io
