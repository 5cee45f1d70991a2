// The records of an LVDS controller's data channel: command 0x60 with one control byte, whose records begin with a
// u32 sub-function (the answer repeats it). Offsets are from the first data byte. libqor_api_lvds writes the
// requests and reads the answers, the emulator's data channel reads the requests and builds the answers.
//
//   sub  request                                   answer
//   0    RawWriteHead, then count data bytes       the sub-function
//   1    the sub-function                          RawReadAnswer, then count data bytes
//   2    PropertyHead, then length value bytes     the sub-function
//   3    PropertyHead (length 0)                   PropertyHead, then length value bytes
//   4    RegisterHead, then the data (flag bit 2 or 3: last byte of the head is their length)
//   5    RegisterHead                              the sub-function
//   6    the sub-function                          PollAnswer: +5 the value or count, data from +8
//   7    TransferHead (address, option), tx data  the sub-function
//   8    the sub-function                          I2cPollAnswer, rx data from +12
//   9    TransferHead (two zero bytes), tx data   the sub-function
//   10   the sub-function                          PollAnswer: +5 rx count, rx data from +8
//   11   TransferHead (mode, 0), tx data           the sub-function
//   12   the sub-function                          PollAnswer: +5 rx count, from +8 the rx data (mode bit 1: count
//                                                   u64 time stamps before them)
//   13   SlaveDeviceRecord                         the sub-function
//   14   SlaveDeviceRecord (flags, setting 0)      the sub-function
//   15   SlaveRegisterRecord                       the sub-function
//   16   SlaveRegisterDeleteRecord                 the sub-function
//   17   the sub-function                          the sub-function
// A started operation (4, 5, 7, 9, 11) is polled with the sub-function after it until +4 of the answer is not 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::lvds_data {

inline constexpr uint8_t kCommand = 0x60;

enum SubFunction : uint32_t {
  kRawWrite = 0,
  kRawRead = 1,
  kPropertySet = 2,
  kPropertyGet = 3,
  kRegisterWrite = 4,
  kRegisterRead = 5,
  kRegisterPoll = 6,
  kI2cTransfer = 7,
  kI2cPoll = 8,
  kSpiTransfer = 9,
  kSpiPoll = 10,
  kUartTransfer = 11,
  kUartPoll = 12,
  kSlaveDeviceDefine = 13,
  kSlaveDeviceDelete = 14,
  kSlaveRegisterDefine = 15,
  kSlaveRegisterDelete = 16,
  kTransferCleanup = 17,
};

// The most bytes a count byte of these records can name.
inline constexpr size_t kMaxCount = 255;

struct RawWriteHead {
  uint32_t subFunction;  // +0 kRawWrite
  uint8_t count;         // +4
  uint8_t reserved5[3];  // +5 0
};
static_assert(sizeof(RawWriteHead) == 8);

struct RawReadAnswer {
  uint32_t subFunction;  // +0
  uint32_t count;        // +4 data bytes from +8
};
static_assert(sizeof(RawReadAnswer) == 8);

struct PropertyHead {
  uint32_t subFunction;  // +0 kPropertySet or kPropertyGet
  uint16_t id;           // +4
  uint16_t length;       // +6 value bytes from +8
};
static_assert(sizeof(PropertyHead) == 8 && offsetof(PropertyHead, length) == 6);

// Register write flags: bits 0 and 1 pass to the chip's access; bit 2 or 3 sends data bytes in place of one value.
inline constexpr uint32_t kRegisterDataFlags = 0x0C;
// Register read flag: bit 2 reads a block of bytes.
inline constexpr uint32_t kRegisterBlockFlag = 0x04;

struct RegisterHead {
  uint32_t subFunction;    // +0 kRegisterWrite or kRegisterRead
  uint32_t flags;          // +4
  uint16_t registerIndex;  // +8
  uint8_t device;          // +10
  uint8_t valueOrLength;   // +11 the value, or the number of data bytes (block write or read)
};
static_assert(sizeof(RegisterHead) == 12 && offsetof(RegisterHead, device) == 10);

struct TransferHead {
  uint32_t subFunction;  // +0 kI2cTransfer, kSpiTransfer or kUartTransfer
  uint8_t txCount;       // +4 tx data from +8
  uint8_t rxCount;       // +5
  uint8_t address;       // +6 I2C: the device address; UART: the mode; SPI: 0
  uint8_t option;        // +7 I2C: the option; otherwise 0
};
static_assert(sizeof(TransferHead) == 8);

// UART modes: bit 1 asks for a time stamp per received byte.
inline constexpr uint8_t kUartTimeStampMode = 0x02;

struct PollAnswer {
  uint32_t subFunction;  // +0
  uint8_t done;          // +4 not 0 once the operation ended
  uint8_t valueOrCount;  // +5
  uint16_t reserved6;    // +6
};
static_assert(sizeof(PollAnswer) == 8);

struct I2cPollAnswer {
  uint32_t subFunction;  // +0 kI2cPoll
  uint8_t done;          // +4
  uint8_t status;        // +5 the bus's acknowledge bits, or a status (extended form, +7 bit 0)
  uint8_t rxCount;       // +6 (the plain form reads +6 as a u16)
  uint8_t statusKind;    // +7 bit 0: +5 is a status, not acknowledge bits
  uint32_t reserved8;    // +8
};
static_assert(sizeof(I2cPollAnswer) == 12 && offsetof(I2cPollAnswer, rxCount) == 6);

struct SlaveDeviceRecord {
  uint32_t subFunction;  // +0 kSlaveDeviceDefine or kSlaveDeviceDelete
  uint8_t address;       // +4
  uint8_t flags;         // +5 bits 0 to 4
  uint8_t setting;       // +6
  uint8_t reserved7;     // +7
};
static_assert(sizeof(SlaveDeviceRecord) == 8);

struct SlaveRegisterRecord {
  uint32_t subFunction;    // +0 kSlaveRegisterDefine or kSlaveRegisterDelete
  uint8_t address;         // +4
  uint8_t flags;           // +5 bits 0 and 1
  uint16_t reserved6;      // +6
  uint16_t registerIndex;  // +8
  uint16_t value;          // +10
};
static_assert(sizeof(SlaveRegisterRecord) == 12 && offsetof(SlaveRegisterRecord, registerIndex) == 8);

struct SlaveRegisterDeleteRecord {
  uint32_t subFunction;    // +0 kSlaveRegisterDelete
  uint8_t address;         // +4
  uint8_t reserved5;       // +5
  uint16_t registerIndex;  // +6
};
static_assert(sizeof(SlaveRegisterDeleteRecord) == 8 && offsetof(SlaveRegisterDeleteRecord, registerIndex) == 6);

}  // namespace qor::lvds_data
