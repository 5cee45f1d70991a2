// UART channels of kind A and their monitors: command 0x2B; and the parity numbering the UART FIFO shares.
#include "qor_io_uart.h"
#include "serial_monitor.hpp"

namespace qor::io {
namespace {

using namespace io_serial;

constexpr ChannelFamily kUart{kUartCommand, kUartAnswerCapacity};
// Every exchange, monitor send and monitor read below passes this pair of the UART command and its
// answer capacity, so changing the capacity changes what all of them accept.
constexpr uint8_t kNoInstance = 0;

// Time words, then the byte and its status bits: with time stamps as the answer has them, else 0.
Qor_Io_Uart_A_Monitor_Item_t monitorItem(std::span<const uint8_t> item, bool stamped) {
  // The decoded item depends on the stamped flag. When stamped, the two 32-bit time words sit at
  // offsets 0 and 4, and the data byte and status byte follow at 8 and 9. When not stamped, the
  // data byte is at 0, the status byte at 1, and both time words are returned as 0.
  const kit::AnswerReader reader(item);
  const size_t data = stamped ? 8 : 0;
  // Only the low two status bits are kept. For example, a status byte of 0xFF becomes 3.
  return {stamped ? reader.u32(0) : 0u, stamped ? reader.u32(4) : 0u, reader.u8(data),
          static_cast<uint8_t>(reader.u8(data + 1) & 3u)};
}

}  // namespace
}  // namespace qor::io

using namespace qor::io_serial;
using qor::io::checkIoInterface;
using qor::io::kIo;
using qor::io::kNoInstance;
using qor::io::kUart;
using qor::kit::Call;

// Sends only the channel head with the reset function and parses no answer. The catch turns any
// exception into kIo.failedCall(port), so no exception leaves this C entry point.
uint32_t Qor_Io_Uart_A_Reset(uint32_t port, uint8_t channel) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::sendHead(call, kUart, kChannelKey, kChannelReset, channel);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Uart_A_Init(uint32_t port, uint8_t channel, const Qor_Io_Uart_A_Config_t* config,
                            uint32_t result[2]) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  // Both result words are zeroed before config is checked, so the caller reads zeros whenever any
  // later step fails.
  result[0] = result[1] = 0;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  // The permitted flag mask is 0, so any set bit in config->flags is refused.
  if (uint32_t code = call.checkFlags(config->flags, 0)) return code;
  if (uint32_t code = call.checkReserved(config->reserved, qor::io::kReservedBytesText)) return code;
  uint32_t parity = 0;
  // The translation's return code is ignored because it always returns 0. For example, parity 1 is
  // sent as 1, while parity 5 or -1 is sent as QOR_IO_UART_OTHER_PARITY.
  Qor_Io_Uart_Translate_Parity_Api2Fw(config->parity, &parity);
  qor::kit::RecordWriter record = qor::io::channelRecord(kChannelInit, channel, kChannelRecordBytes);
  // The record body is four zero bytes, then the setting word, then one parity byte, then three
  // zero padding bytes.
  record.zeros(4).u32(config->settingWord).u8(static_cast<uint8_t>(parity)).u16(0).u8(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = qor::io::exchangeChannel(call, kUart, kChannelKey, record, answer)) {
    return code;
  }
  const qor::kit::AnswerReader reader(answer);
  // The answer must hold 8 bytes from kUartInitResultOffset. Otherwise checkAnswer's code is
  // returned and result keeps the zeros written above.
  if (uint32_t code = call.checkAnswer(reader, kUartInitResultOffset + 8)) return code;
  result[0] = reader.u32(kUartInitResultOffset);
  result[1] = reader.u32(kUartInitResultOffset + 4);
  return 0;
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Uart_A_Monitor_Reset(uint32_t port, uint8_t channel) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::sendSerialMonitor(call, kUart, kMonitorReset, channel, kNoInstance);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Uart_A_Monitor_Init(uint32_t port, uint8_t channel, const Qor_Io_Uart_A_Monitor_Config_t* config) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  // Only bits in QOR_IO_UART_MONITOR_FLAGS pass this check. The record below carries just the low
  // byte of flags.
  if (uint32_t code = call.checkFlags(config->flags, QOR_IO_UART_MONITOR_FLAGS)) return code;
  if (uint32_t code = call.checkReserved(config->reserved, qor::io::kReservedBytesText)) return code;
  qor::kit::RecordWriter record =
      qor::io::serialMonitorRecord(kMonitorInit, channel, kNoInstance, kSerialMonitorInitBytes);
  // The record body is the flags byte, a zero byte, a zero half-word, the monitor word, and four
  // zero bytes.
  record.u8(static_cast<uint8_t>(config->flags)).u8(0).u16(0).u32(config->monitorWord).u32(0);
  std::vector<uint8_t> answer;
  // The answer is discarded, and only the exchange's code reaches the caller.
  return qor::io::exchangeSerialMonitor(call, kUart, record, answer);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Uart_A_Monitor_Start(uint32_t port, uint8_t channel, const uint32_t* flags) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  // The flags pointer only passes through checkFlagsAt. The record sent carries just the function,
  // the channel and kNoInstance.
  if (uint32_t code = qor::io::checkFlagsAt(call, flags)) return code;
  return qor::io::sendSerialMonitor(call, kUart, kMonitorStart, channel, kNoInstance);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Uart_A_Monitor_Stop(uint32_t port, uint8_t channel, const uint32_t* flags) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = qor::io::checkFlagsAt(call, flags)) return code;
  return qor::io::sendSerialMonitor(call, kUart, kMonitorStop, channel, kNoInstance);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Uart_A_Monitor_Read(uint32_t port, uint8_t channel, uint32_t flags, uint16_t* count, uint16_t* status,
                                    Qor_Io_Uart_A_Monitor_Item_t* items) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, QOR_IO_UART_MONITOR_WITH_TIME)) return code;
  // Only QOR_IO_UART_MONITOR_WITH_TIME passes the check, so flags is either 0 or exactly that bit.
  // Its value picks the read function, the item size and the decoding together.
  const bool stamped = flags == QOR_IO_UART_MONITOR_WITH_TIME;
  const MonitorFunction function = stamped ? kMonitorReadStamped : kMonitorRead;
  return qor::io::readSerialMonitor(
      call, kUart, qor::io::serialMonitorRecord(function, channel, kNoInstance, kSerialMonitorReadBytes),
      stamped ? qor::io::kUartStampedItems : qor::io::kUartItems, count, status, items,
      [items, stamped](uint32_t index, std::span<const uint8_t> item) {
        // Each item that readSerialMonitor hands over is decoded into the caller's array at the
        // index it supplies.
        items[index] = qor::io::monitorItem(item, stamped);
      });
} catch (...) {
  return kIo.failedCall(port);
}

// A null firmwareParity is accepted and nothing is written, and the function returns 0 in every
// case.
uint32_t Qor_Io_Uart_Translate_Parity_Api2Fw(int32_t parity, uint32_t* firmwareParity) {
  if (firmwareParity != nullptr) {
    *firmwareParity = parity >= 0 && parity <= 2 ? static_cast<uint32_t>(parity) : QOR_IO_UART_OTHER_PARITY;
  }
  return 0;
}
