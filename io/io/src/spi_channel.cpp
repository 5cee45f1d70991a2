// SPI channels of kind A and their monitors: command 0x28. The monitor commands carry the port's monitor instance.
#include <cstring>

#include "qor_io_spi.h"
#include "qor_monitor.h"
#include "serial_monitor.hpp"

namespace qor::io {
namespace {

using namespace io_serial;

// The SPI channel and its monitor share one command byte and answer capacity.
constexpr ChannelFamily kSpi{kSpiCommand, kSpiAnswerCapacity};
// The caller's item: the answer item's first bytes as they are, then its flag bit.
constexpr size_t kCopiedBytes = sizeof(Qor_Io_Spi_A_Monitor_Item_t::data);
// The low bit of this answer byte becomes the caller's flag.
constexpr size_t kFlagByte = 19;

uint32_t sendMonitor(const kit::Call& call, MonitorFunction function, uint8_t channel) {
  // Each monitor command carries the instance id the port's monitor reports.
  return sendSerialMonitor(call, kSpi, function, channel, Qor_Monitor_InstanceId_Get(call.port()));
}

}  // namespace
}  // namespace qor::io

using namespace qor::io_serial;
using qor::io::checkIoInterface;
using qor::io::kIo;
using qor::io::kSpi;
using qor::kit::Call;

uint32_t Qor_Io_Spi_A_Reset(uint32_t port, uint8_t channel) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  // Reset sends the head alone, keyed by the channel.
  return qor::io::sendHead(call, kSpi, kChannelKey, kChannelReset, channel);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Spi_A_Init(uint32_t port, uint8_t channel, const Qor_Io_Spi_A_Config_t* config) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = call.checkFlags(config->flags, QOR_IO_SPI_FLAGS)) return code;
  if (uint32_t code = call.checkReserved(config->reserved, qor::io::kReservedBytesText)) return code;
  qor::kit::RecordWriter record = qor::io::channelRecord(kChannelInit, channel, kChannelRecordBytes);
  // Only the low byte of flags is written, followed by a zero byte and a zero u16.
  record.u8(static_cast<uint8_t>(config->flags)).u8(0).u16(0);
  // The three byte settings come next, then a zero byte and the u32 setting.
  record.u8(config->setting4).u8(config->setting5).u8(config->setting6).u8(0).u32(config->settingWord);
  return qor::io::exchangeChannel(call, kSpi, kChannelKey, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Spi_A_Monitor_Reset(uint32_t port, uint8_t channel) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::sendMonitor(call, kMonitorReset, channel);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Spi_A_Monitor_Init(uint32_t port, uint8_t channel, const Qor_Io_Spi_A_Monitor_Config_t* config) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  // A mask of 0 means no flag bit is accepted.
  if (uint32_t code = call.checkFlags(config->flags, 0)) return code;
  if (uint32_t code = call.checkReserved(config->reserved, qor::io::kReservedBytesText)) return code;
  qor::kit::RecordWriter record =
      qor::io::serialMonitorRecord(kMonitorInit, channel, Qor_Monitor_InstanceId_Get(port), kSerialMonitorInitBytes);
  // Body: four zero bytes, the u32 word, the byte, then three zero bytes.
  record.zeros(4).u32(config->monitorWord).u8(config->monitorByte).zeros(3);
  std::vector<uint8_t> answer;
  // The answer is discarded; only the result code is returned.
  return qor::io::exchangeSerialMonitor(call, kSpi, record, answer);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Spi_A_Monitor_Start(uint32_t port, uint8_t channel, const uint32_t* flags) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  // The flags arrive by pointer and are checked by checkFlagsAt before anything is sent.
  if (uint32_t code = qor::io::checkFlagsAt(call, flags)) return code;
  return qor::io::sendMonitor(call, kMonitorStart, channel);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Spi_A_Monitor_Stop(uint32_t port, uint8_t channel, const uint32_t* flags) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = qor::io::checkFlagsAt(call, flags)) return code;
  return qor::io::sendMonitor(call, kMonitorStop, channel);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Spi_A_Monitor_Read(uint32_t port, uint8_t channel, uint32_t flags, uint16_t* count, uint16_t* status,
                                   Qor_Io_Spi_A_Monitor_Item_t* items) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  // The flags must be 0 and are not sent.
  if (uint32_t code = call.checkFlags(flags, 0)) return code;
  return qor::io::readSerialMonitor(
      call, kSpi,
      qor::io::serialMonitorRecord(kMonitorRead, channel, Qor_Monitor_InstanceId_Get(port), kSerialMonitorReadBytes),
      qor::io::kSpiItems, count, status, items, [items](uint32_t index, std::span<const uint8_t> item) {
        // The data bytes are copied as they are, and only the low bit of the flag byte is kept.
        std::memcpy(items[index].data, item.data(), qor::io::kCopiedBytes);
        items[index].flag = item[qor::io::kFlagByte] & 1;
      });
} catch (...) {
  return kIo.failedCall(port);
}
