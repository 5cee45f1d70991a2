/*
 * Holds the monitor helpers shared by the SPI and UART channels. Records are built on
 * channelRecord with the monitor sub-function, then exchanged under the monitor key. A read runs
 * in two steps: beginSerialMonitorRead checks pointers and zeroes the outputs, and
 * takeSerialMonitorItems parses the answer. readSerialMonitor chains the two steps with the
 * exchange between them.
 */
#include "serial_monitor.hpp"

namespace qor::io {

using io_serial::kSerialMonitorHeadBytes;
using io_serial::kSerialMonitorKey;
using io_serial::kSerialStatusOffset;

kit::RecordWriter serialMonitorRecord(MonitorFunction function, uint8_t channel, uint8_t instance, size_t length) {
  kit::RecordWriter record = channelRecord(io_serial::kChannelMonitor, channel, length);
  // The head gets the function, the instance and a zero u16.
  record.u8(function).u8(instance).u16(0);
  return record;
}

uint32_t exchangeSerialMonitor(const kit::Call& call, const ChannelFamily& family, const kit::RecordWriter& record,
                               std::vector<uint8_t>& answer) {
  return exchangeChannel(call, family, kSerialMonitorKey, record, answer);
}

uint32_t sendSerialMonitor(const kit::Call& call, const ChannelFamily& family, MonitorFunction function,
                           uint8_t channel, uint8_t instance) {
  std::vector<uint8_t> answer;
  return exchangeSerialMonitor(call, family, serialMonitorRecord(function, channel, instance, kSerialMonitorHeadBytes),
                               answer);
}

uint32_t beginSerialMonitorRead(const kit::Call& call, uint16_t* count, uint16_t* status, const void* items,
                                uint16_t* most) {
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  if (uint32_t code = call.checkPointer(status, "status")) return code;
  *most = *count;
  *count = 0;
  *status = 0;
  // A caller asking for 0 items may pass null items.
  return *most != 0 ? call.checkPointer(items, "items") : 0;
}

uint32_t takeSerialMonitorItems(const kit::Call& call, std::span<const uint8_t> answer,
                                const MonitorAnswerLayout& layout, uint16_t most, uint16_t* count, uint16_t* status,
                                MonitorItems* items) {
  const std::optional<MonitorItems> read = readMonitorItems(answer, layout, most);
  if (!read) return call.shortAnswer(kit::AnswerReader(answer));
  *items = *read;
  *count = static_cast<uint16_t>(read->taken);
  *status = kit::AnswerReader(answer).u16(kSerialStatusOffset);
  if (read->dropped() == 0) return 0;
  // count, status and items are already set when this fails, so the caller still converts the
  // taken items.
  return call.fail(codeOf(kBufferTooSmall), "%u items beyond the %u asked for were dropped", read->dropped(), most);
}

}  // namespace qor::io
