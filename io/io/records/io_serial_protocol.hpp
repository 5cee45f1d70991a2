// The serial channel families of an I/O controller as the library and the emulated firmware both speak them: SENT
// transmitters (command 0x23) and receivers with their monitors (0x24), the TLE4998 programmer (0x25), BRR faults
// (0x26), SPI channels of kind A (0x28), the UART FIFO (0x29) and UART channels of kind A (0x2B). Integers are little
// endian. Every record begins {u8 sub-function, u8 channel, u8 third byte, u8 0} (the UART FIFO's {u8 0, u8 channel,
// u16 0, u8 FIFO function, 3 x 0}); an answer repeats the record's first control bytes. One place for both sides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qor_protocol.h"

namespace qor::io_serial {

// ---- records of every family ----
inline constexpr size_t kHeadBytes = 4;
// Property records {head, u16 id, u16 0[, u32 value]}; a read's answer holds the value at +8.
inline constexpr size_t kPropertyReadBytes = 8;
inline constexpr size_t kPropertySetBytes = 12;
inline constexpr size_t kPropertyValueOffset = 8;
// Answers keyed by the sub-function and the channel.
inline constexpr uint8_t kChannelKey = 2;

// ---- SENT ----
inline constexpr uint8_t kSentTransmitterCommand = 0x23;
inline constexpr uint32_t kSentTransmitterAnswerCapacity = 8;
enum SentTransmitterSub : uint8_t { kTransmitterReset = 0, kTransmitterInit = 1, kSendData = 2, kSendMessage = 3 };
inline constexpr size_t kTransmitterRecordBytes = 28;
inline constexpr size_t kSendDataBytes = 16;     // {head, u8 flags, u8 0, u16 0, u8 byte, 3 x 0, u32 word}
inline constexpr size_t kSendMessageBytes = 12;  // {head, u8 flags, u8 0, u16 0, u8 byte, u8 0, u16 word}

inline constexpr uint8_t kSentReceiverCommand = 0x24;
inline constexpr uint32_t kSentReceiverAnswerCapacity = QOR_RESPONSE_CAPACITY;
enum SentReceiverSub : uint8_t {
  kReceiverReset = 0,
  kReceiverInit = 1,
  kReceiverEnable = 2,
  kReceiverDisable = 3,
  kReceiverPropertyGet = 4,
  kReceiverPropertySet = 5,
  kSentMonitorInit = 7,  // {sub, channel, monitor, 0, u8 flags, 3 x 0, u32 value}
  kSentMonitorStart = 8,
  kSentMonitorStop = 9,
  kSentMonitorRead = 10,
  kSentMonitorPropertyGet = 11,
  kSentMonitorPropertySet = 12,  // keyed by two bytes only
};
inline constexpr size_t kReceiverRecordBytes = 20;
inline constexpr size_t kSentMonitorInitBytes = 12;
// Monitor commands are keyed by the monitor in the third byte as well.
inline constexpr uint8_t kSentMonitorKey = 3;
// A monitor read's answer: +4 u16 n, n items from +8.
inline constexpr size_t kSentCountOffset = 4;
inline constexpr size_t kSentItemsOffset = 8;
inline constexpr size_t kSentItemBytes = 20;

// ---- the TLE4998 programmer ----
inline constexpr uint8_t kProgrammerCommand = 0x25;
inline constexpr uint32_t kProgrammerAnswerCapacity = 140;
enum ProgrammerSub : uint8_t {
  kProgrammerReset = 0,
  kProgrammerInit = 1,  // {head, u32 0, u32 setting word}
  kProgrammerPropertyGet = 2,
  kProgrammerPropertySet = 3,
  kWriteCommand = 4,  // {head, u8 flags, u8 0, u16 0, u32 command word, 3 command bytes, u8 0[, 64 data bytes]}
  kReadState = 5,     // the request records: {head, u8 flags, u8 0, u16 0, u32 request word}
  kReadData = 6,
  kSupplyControl = 7,
};
inline constexpr size_t kProgrammerInitBytes = 12;
inline constexpr size_t kProgrammerRequestBytes = 12;
inline constexpr size_t kWriteCommandBytes = 16;
inline constexpr size_t kSensorDataBytes = 64;
// Answers: read state {head, u32 word, u8 byte, 3 x 0, 128 bytes}; read data {head, u8, u8, u16 0, 64 bytes};
// supply {head, u32 word, u8 byte, 3 x 0, u32 word}.
inline constexpr size_t kStateAnswerBytes = 140;
inline constexpr size_t kDataAnswerBytes = 72;
inline constexpr size_t kSupplyAnswerBytes = 16;

// ---- BRR faults ----
inline constexpr uint8_t kBrrCommand = 0x26;
inline constexpr uint32_t kBrrAnswerCapacity = 16;
enum BrrSub : uint8_t { kFaultsSet = 1, kFaultsGet = 2, kBrrPropertySet = 3, kBrrPropertyGet = 4 };
inline constexpr size_t kFaultsSetBytes = 12;  // {head, u32 0, u8 P-line, u8 M-line, u8 common, u8 0}
inline constexpr size_t kFaultsGetBytes = 8;   // {head, u32 0}
// A faults get's answer: +4 bit 0 busy, +8 P-line, +9 M-line, +10 common, +12 u32 fault word.
inline constexpr size_t kFaultsAnswerBytes = 16;

// ---- SPI and UART channels of kind A ----
inline constexpr uint8_t kSpiCommand = 0x28;
inline constexpr uint32_t kSpiAnswerCapacity = 32752;
inline constexpr uint8_t kUartCommand = 0x2B;
inline constexpr uint32_t kUartAnswerCapacity = QOR_RESPONSE_CAPACITY;
enum ChannelSub : uint8_t { kChannelReset = 0, kChannelInit = 1, kChannelMonitor = 2 };
inline constexpr size_t kChannelRecordBytes = 16;
// A UART init's answer: two u32 from +4.
inline constexpr size_t kUartInitResultOffset = 4;
// Monitor records {2, channel, u16 0, u8 function, u8 instance (SPI) or 0 (UART), u16 0, ...}, keyed by those 6.
enum MonitorFunction : uint8_t {
  kMonitorReset = 0,
  kMonitorInit = 1,
  kMonitorStart = 2,
  kMonitorStop = 3,
  kMonitorRead = 4,
  kMonitorReadStamped = 5,  // UART: items with their time
};
inline constexpr uint8_t kSerialMonitorKey = 6;
inline constexpr size_t kSerialMonitorHeadBytes = 8;
inline constexpr size_t kSerialMonitorInitBytes = 20;
inline constexpr size_t kSerialMonitorReadBytes = 12;  // {head, u16 most items, u16 0}
// A read's answer: +8 u16 n, +10 u16 status word, n items from +12.
inline constexpr size_t kSerialCountOffset = 8;
inline constexpr size_t kSerialStatusOffset = 10;
inline constexpr size_t kSerialItemsOffset = 12;
inline constexpr size_t kSpiItemBytes = 20;
inline constexpr size_t kUartItemBytes = 2;          // {u8 byte, u8 status}
inline constexpr size_t kUartStampedItemBytes = 10;  // {u32 time low, u32 time high, u8 byte, u8 status}

// ---- the UART FIFO ----
inline constexpr uint8_t kFifoCommand = 0x29;
inline constexpr uint32_t kFifoAnswerCapacity = QOR_RESPONSE_CAPACITY;
inline constexpr uint8_t kFifoKey = 5;
enum FifoFunction : uint8_t { kFifoReset = 0, kFifoInit = 1, kFifoTransmit = 2, kFifoReceive = 3 };
inline constexpr size_t kFifoHeadBytes = 8;
// Init {head, u32 0, u32 setting word, u32 first time, u32 second time, u8 parity, u16 0, u8 0}; its answer holds
// two u32 from +8.
inline constexpr size_t kFifoInitBytes = 28;
inline constexpr size_t kFifoInitResultOffset = 8;
// Transmit {head, u16 n, u16 0, n bytes} -> +8 u32 free room; receive {head, u16 wanted, u16 0} -> +8 u32 bytes
// left, the bytes from +12.
inline constexpr size_t kChunkHeadBytes = 12;
inline constexpr size_t kRoomOffset = 8;
inline constexpr size_t kReceiveBytes = 12;
inline constexpr size_t kLeftOffset = 8;
inline constexpr size_t kReceivedOffset = 12;

}  // namespace qor::io_serial
