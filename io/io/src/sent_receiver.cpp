// SENT receivers and their monitors: command 0x24. The receiver's own commands are keyed by the sub-function and the
// channel; the monitor's by the monitor as well, except its property set, which the firmware answers with two bytes.
#include <cstring>
#include <vector>

#include "channel_commands.hpp"
#include "monitor_items.hpp"
#include "qor_io_sent.h"

namespace qor::io {
namespace {

using namespace io_serial;

// The receiver and its monitors share one command byte and one answer capacity.
constexpr ChannelFamily kReceiver{kSentReceiverCommand, kSentReceiverAnswerCapacity};
constexpr uint8_t kMonitorKey = kSentMonitorKey;

// Receiver property reads and sets are both keyed by channel. Ids above mostId are refused with
// the text given.
constexpr ChannelProperty kReceiverProperty{.family = kReceiver,
                                            .readSub = kReceiverPropertyGet,
                                            .readControlBytes = kChannelKey,
                                            .setSub = kReceiverPropertySet,
                                            .setControlBytes = kChannelKey,
                                            .mostId = QOR_IO_SENT_RECEIVER_MOST_PROPERTY_ID,
                                            .unknownIdText = "property id value is unknown"};
// The monitor's property reads compare the monitor key, while its sets compare only the channel
// key, as the receiver's do.
constexpr ChannelProperty kMonitorProperty{.family = kReceiver,
                                           .readSub = kSentMonitorPropertyGet,
                                           .readControlBytes = kMonitorKey,
                                           .setSub = kSentMonitorPropertySet,
                                           .setControlBytes = kChannelKey,
                                           .mostId = QOR_IO_SENT_MONITOR_MOST_PROPERTY_ID,
                                           .unknownIdText = "monitor property id value is unknown"};

// The checks run in order and the first failure is returned: pointer, flags within
// QOR_IO_SENT_RECEIVER_FLAGS, reserved bytes, then the three modes against their limits.
uint32_t checkReceiverConfig(const kit::Call& call, const Qor_Io_Sent_Receiver_Config_t* config) {
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = call.checkFlags(config->flags, QOR_IO_SENT_RECEIVER_FLAGS)) return code;
  if (uint32_t code = call.checkReserved(config->reserved)) return code;
  return checkModes(
      call,
      {{config->serialMsgFormat, QOR_IO_SENT_RECEIVER_MOST_SERIAL_MSG_FORMAT, "value of 'SerialMsgFormat' is unknown"},
       {config->crcMode, QOR_IO_SENT_RECEIVER_MOST_CRC_MODE, "value of 'CrcMode' is unknown"},
       {config->pauseMode, QOR_IO_SENT_RECEIVER_MOST_PAUSE_MODE, "value of 'PauseMode' is unknown"}});
}

// The monitor's items into the caller's array: all that came when capacity is 0, else at most capacity, the last
// of them marked when more came.
uint32_t readMonitor(const kit::Call& call, uint8_t channel, uint8_t monitor, uint32_t* count,
                     Qor_Io_Sent_Monitor_Item_t* items) {
  // count is checked before it is read. Because *count is zeroed next, any later failure leaves 0.
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  const uint32_t capacity = *count;
  *count = 0;
  if (uint32_t code = call.checkPointer(items, "items")) return code;
  std::vector<uint8_t> answer;
  // The head carries both the channel and the monitor, and the answer is keyed by the monitor key.
  if (uint32_t code = exchangeChannel(call, kReceiver, kMonitorKey,
                                      channelRecord(kSentMonitorRead, channel, kHeadBytes, monitor), answer)) {
    return code;
  }
  // A capacity of 0 is turned into UINT32_MAX so every item that came is taken.
  const auto read = readMonitorItems(answer, kSentItems, capacity == 0 ? UINT32_MAX : capacity);
  // readMonitorItems returns nothing when the answer is too short for its layout.
  if (!read) return call.shortAnswer(kit::AnswerReader(answer));
  if (read->taken != 0) std::memcpy(items, read->items.data(), read->items.size());
  // For example, capacity 5 with 8 items sent takes 5, and items[4].status gets the dropped bit.
  if (read->dropped() != 0) items[read->taken - 1].status |= QOR_IO_SENT_MONITOR_ITEMS_DROPPED;
  *count = read->taken;
  return 0;
}

}  // namespace
}  // namespace qor::io

using qor::io::checkIoInterface;
using qor::io::kIo;
using qor::kit::Call;

// Reset, enable and disable send the head alone, keyed by the channel.
uint32_t Qor_Io_Sent_Receiver_Reset(uint32_t port, uint8_t channel) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::sendHead(call, qor::io::kReceiver, qor::io_serial::kChannelKey, qor::io_serial::kReceiverReset,
                           channel);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Sent_Receiver_Init(uint32_t port, uint8_t channel, const Qor_Io_Sent_Receiver_Config_t* config) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = qor::io::checkReceiverConfig(call, config)) return code;
  qor::kit::RecordWriter record =
      qor::io::channelRecord(qor::io_serial::kReceiverInit, channel, qor::io_serial::kReceiverRecordBytes);
  // Only the low byte of flags is written, followed by a zero byte and a zero u16.
  record.u8(static_cast<uint8_t>(config->flags)).u8(0).u16(0);
  // The modes are written in the same order checkReceiverConfig checked them.
  record.u8(config->serialMsgFormat).u8(config->crcMode).u8(config->pauseMode).u8(config->setting7);
  record.u32(config->setting8).u16(config->setting12).u16(0);
  return qor::io::exchangeChannel(call, qor::io::kReceiver, qor::io_serial::kChannelKey, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Sent_Receiver_Enable(uint32_t port, uint8_t channel) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::sendHead(call, qor::io::kReceiver, qor::io_serial::kChannelKey, qor::io_serial::kReceiverEnable,
                           channel);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Sent_Receiver_Disable(uint32_t port, uint8_t channel) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::sendHead(call, qor::io::kReceiver, qor::io_serial::kChannelKey, qor::io_serial::kReceiverDisable,
                           channel);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Sent_Receiver_Property_GetById(uint32_t port, uint8_t channel, uint16_t propertyId,
                                               uint32_t* value) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  // Receiver properties pass monitor 0.
  return qor::io::kReceiverProperty.read(call, channel, 0, propertyId, value);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Sent_Receiver_Property_SetById(uint32_t port, uint8_t channel, uint16_t propertyId,
                                               uint32_t value) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::kReceiverProperty.set(call, channel, 0, propertyId, value);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Sent_Receiver_Monitor_Init(uint32_t port, uint8_t channel, uint8_t monitor,
                                           const Qor_Io_Sent_Monitor_Config_t* config) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = call.checkFlags(config->flags, QOR_IO_SENT_MONITOR_FLAGS)) return code;
  qor::kit::RecordWriter record =
      qor::io::channelRecord(qor::io_serial::kSentMonitorInit, channel, qor::io_serial::kSentMonitorInitBytes, monitor);
  // Record body: the low byte of flags, three zero bytes, then the u32 value.
  record.u8(static_cast<uint8_t>(config->flags)).zeros(3).u32(config->value);
  // The init answer is keyed by the monitor key.
  return qor::io::exchangeChannel(call, qor::io::kReceiver, qor::io::kMonitorKey, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Sent_Receiver_Monitor_Start(uint32_t port, uint8_t channel, uint8_t monitor) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  // Start and stop send the head with the monitor, keyed by the monitor key.
  return qor::io::sendHead(call, qor::io::kReceiver, qor::io::kMonitorKey, qor::io_serial::kSentMonitorStart, channel,
                           monitor);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Sent_Receiver_Monitor_Stop(uint32_t port, uint8_t channel, uint8_t monitor) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::sendHead(call, qor::io::kReceiver, qor::io::kMonitorKey, qor::io_serial::kSentMonitorStop, channel,
                           monitor);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Sent_Receiver_Monitor_Read(uint32_t port, uint8_t channel, uint8_t monitor, uint32_t* count,
                                           Qor_Io_Sent_Monitor_Item_t* items) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::readMonitor(call, channel, monitor, count, items);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Sent_Receiver_Monitor_Property_GetById(uint32_t port, uint8_t channel, uint8_t monitor,
                                                       uint16_t propertyId, uint32_t* value) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  // Reads and sets pass the monitor through, so monitor properties address a single monitor.
  return qor::io::kMonitorProperty.read(call, channel, monitor, propertyId, value);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Sent_Receiver_Monitor_Property_SetById(uint32_t port, uint8_t channel, uint8_t monitor,
                                                       uint16_t propertyId, uint32_t value) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::kMonitorProperty.set(call, channel, monitor, propertyId, value);
} catch (...) {
  return kIo.failedCall(port);
}
