// The monitors of the SPI and UART channels: sub-function 2 of the channel's command with the monitor function in
// byte 4 and the monitor instance in byte 5, keyed by those six bytes. A read asks for at most the caller's count and
// gets {head, u16 n, u16 status word, n items}.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "channel_commands.hpp"
#include "monitor_items.hpp"

namespace qor::io {

using io_serial::MonitorFunction;

// The text with which the SPI and UART channels refuse reserved bytes.
inline constexpr const char* kReservedBytesText = "reserved bytes have to be 0";

// {2, channel, u16 0, function, instance, u16 0}, of length bytes.
kit::RecordWriter serialMonitorRecord(MonitorFunction function, uint8_t channel, uint8_t instance, size_t length);
uint32_t exchangeSerialMonitor(const kit::Call& call, const ChannelFamily& family, const kit::RecordWriter& record,
                               std::vector<uint8_t>& answer);
// Reset, start and stop: the head alone.
uint32_t sendSerialMonitor(const kit::Call& call, const ChannelFamily& family, MonitorFunction function,
                           uint8_t channel, uint8_t instance);

// The first step of a read: checks the caller's pointers (items only when it asks for some) and takes *count as the
// most items to ask for; *count and *status are 0 until a read succeeds.
uint32_t beginSerialMonitorRead(const kit::Call& call, uint16_t* count, uint16_t* status, const void* items,
                                uint16_t* most);
// The answer's items, at most `most` of them, with *count and *status set; items a firmware sends beyond `most`
// are dropped and the read says so ("buffer too small").
uint32_t takeSerialMonitorItems(const kit::Call& call, std::span<const uint8_t> answer,
                                const MonitorAnswerLayout& layout, uint16_t most, uint16_t* count, uint16_t* status,
                                MonitorItems* items);

// A whole read: the record (its head written) gets the most items, and each taken item goes to
// convert(index, item bytes) in order.
template <class Convert>
uint32_t readSerialMonitor(const kit::Call& call, const ChannelFamily& family, kit::RecordWriter record,
                           const MonitorAnswerLayout& layout, uint16_t* count, uint16_t* status, const void* items,
                           Convert convert) {
  uint16_t most = 0;
  if (uint32_t code = beginSerialMonitorRead(call, count, status, items, &most)) return code;
  record.u16(most).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeSerialMonitor(call, family, record, answer)) return code;
  MonitorItems taken;
  const uint32_t code = takeSerialMonitorItems(call, answer, layout, most, count, status, &taken);
  for (uint32_t index = 0; index < taken.taken; ++index) convert(index, taken.item(index, layout.itemBytes));
  return code;
}

}  // namespace qor::io
