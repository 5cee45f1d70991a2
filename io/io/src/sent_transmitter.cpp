// SENT transmitters: command 0x23, every answer keyed by the sub-function and the channel.
#include "channel_commands.hpp"
#include "qor_io_sent.h"

namespace qor::io {
namespace {

using namespace io_serial;

// The transmitter has its own command byte and answer capacity.
constexpr ChannelFamily kTransmitter{kSentTransmitterCommand, kSentTransmitterAnswerCapacity};

// Checked in the order the firmware's record holds them.
uint32_t checkTransmitterModes(const kit::Call& call, const Qor_Io_Sent_Transmitter_Config_t& config) {
  // Each field is checked against its limit: 2 for SerialMsgFormat and PauseMode, and 1 for the
  // rest. The first failure is returned.
  return checkModes(call, {{config.serialMsgFormat, 2, "'SerialMsgFormat' value is unknown"},
                           {config.enhancedSerialMsgConfig, 1, "'EnhancedSerialMsgConfig' value is unknown"},
                           {config.crcMode, 1, "'CrcMode' value is unknown"},
                           {config.txMode, 1, "'TxMode' value is unknown"},
                           {config.msgTxMode, 1, "'MsgTxMode' value is unknown"},
                           {config.pulseMode, 1, "'PulseMode' value is unknown"},
                           {config.pauseMode, 2, "'PauseMode' value is unknown"}});
}

// Send data and send message: {sub, channel, u16 0, u8 flags, u8 0, u16 0} and the payload.
kit::RecordWriter sendRecord(uint8_t sub, uint8_t channel, size_t length, uint32_t flags) {
  // Only the low byte of flags goes into the record.
  kit::RecordWriter record = channelRecord(sub, channel, length);
  record.u8(static_cast<uint8_t>(flags)).u8(0).u16(0);
  return record;
}

}  // namespace
}  // namespace qor::io

using qor::io::checkIoInterface;
using qor::io::kIo;
using qor::io::kTransmitter;
using qor::io_serial::kChannelKey;
using qor::kit::Call;

uint32_t Qor_Io_Sent_Transmitter_Reset(uint32_t port, uint8_t channel) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  // Reset sends the head alone, keyed by the channel.
  return qor::io::sendHead(call, kTransmitter, kChannelKey, qor::io_serial::kTransmitterReset, channel);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Sent_Transmitter_Init(uint32_t port, uint8_t channel,
                                      const Qor_Io_Sent_Transmitter_Config_t* config) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  // A mask of 0 means no flag bit is accepted.
  if (uint32_t code = call.checkFlags(config->flags, 0)) return code;
  if (uint32_t code = qor::io::checkTransmitterModes(call, *config)) return code;
  qor::kit::RecordWriter record =
      qor::io::channelRecord(qor::io_serial::kTransmitterInit, channel, qor::io_serial::kTransmitterRecordBytes);
  // These four zero bytes sit where the receiver's record holds its flags.
  record.zeros(4);
  // The modes follow in the order checkTransmitterModes checked them, then setting11 and three u32
  // settings.
  record.u8(config->serialMsgFormat).u8(config->enhancedSerialMsgConfig).u8(config->crcMode).u8(config->txMode);
  record.u8(config->msgTxMode).u8(config->pulseMode).u8(config->pauseMode).u8(config->setting11);
  record.u32(config->setting12).u32(config->setting16).u32(config->setting20);
  return qor::io::exchangeChannel(call, kTransmitter, kChannelKey, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Sent_Transmitter_SendData(uint32_t port, uint8_t channel,
                                          const Qor_Io_Sent_Transmitter_Data_t* data) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(data, "data")) return code;
  // SendData and SendMsg accept the same flag set.
  if (uint32_t code = call.checkFlags(data->flags, QOR_IO_SENT_SEND_FLAGS)) return code;
  if (uint32_t code = call.checkReserved(data->reserved)) return code;
  qor::kit::RecordWriter record =
      qor::io::sendRecord(qor::io_serial::kSendData, channel, qor::io_serial::kSendDataBytes, data->flags);
  // Body: u8 data byte, three zero bytes, u32 data word.
  record.u8(data->dataByte).zeros(3).u32(data->dataWord);
  return qor::io::exchangeChannel(call, kTransmitter, kChannelKey, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Sent_Transmitter_SendMsg(uint32_t port, uint8_t channel,
                                         const Qor_Io_Sent_Transmitter_Msg_t* message) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(message, "message")) return code;
  if (uint32_t code = call.checkFlags(message->flags, QOR_IO_SENT_SEND_FLAGS)) return code;
  if (uint32_t code = call.checkReserved(message->reserved)) return code;
  qor::kit::RecordWriter record =
      qor::io::sendRecord(qor::io_serial::kSendMessage, channel, qor::io_serial::kSendMessageBytes, message->flags);
  // Body: u8 message byte, a zero byte, then the u16 message word.
  record.u8(message->messageByte).u8(0).u16(message->messageWord);
  return qor::io::exchangeChannel(call, kTransmitter, kChannelKey, record);
} catch (...) {
  return kIo.failedCall(port);
}
