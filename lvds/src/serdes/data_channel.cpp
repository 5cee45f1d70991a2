// The data channel's properties, register accesses and transfers: each operation that takes time on the controller
// is started with one sub-function and asked after with the next until the controller reports it done. What comes
// back is copied only as far as it arrived and as the caller's record has room.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "lvds_data_records.hpp"
#include "lvds_library.hpp"
#include "qor_kit/poll.hpp"
#include "qor_lvds_data.h"

namespace {

using namespace qor;
using namespace qor::lvds;
namespace data = qor::lvds_data;

// Sends commands to the data channel and reads back its answers: property set and get, register
// write and read, I2C, SPI and UART transfers, transfer cleanup, plus small helpers. Each exported
// function checks the firmware, the pointers, the flags and the reserved fields before it sends
// anything. Property calls and cleanup make one exchange. Register and transfer calls go through
// runToCompletion, which leaves the last poll answer in a shared vector; answerByte and
// answerBytes then read a count and the data from it. Any exception becomes
// kLvds.failedCall(port), so no C caller ever sees an exception.
constexpr uint32_t kCompletionTimeoutMs = 2000;
// Register_Write accepts only flag bits 0 to 3; checkFlags rejects any higher bit.
constexpr uint32_t kWriteFlags = 0x0F;
// Register_Read accepts only flag bits 0 to 2.
constexpr uint32_t kReadFlags = 0x07;
// The UART flags are the two mode bits. They are also masked out of flags and sent as the transfer
// mode.
constexpr uint32_t kUartFlags = 0x03;
// The data of a register, SPI or UART poll answer starts this many bytes into the answer, right
// after the PollAnswer head.
constexpr size_t kPollData = sizeof(data::PollAnswer);
// The received I2C bytes start after the larger I2cPollAnswer head, not after kPollData.
constexpr size_t kI2cPollData = sizeof(data::I2cPollAnswer);

// Ids above QOR_LVDS_DATA_PROPERTY_LAST are rejected before anything is sent; every lower id is
// passed through.
uint32_t checkPropertyId(const kit::Call& call, uint16_t id) {
  return id > QOR_LVDS_DATA_PROPERTY_LAST ? call.fail(kLvds.code(kInvalidParameter), "property id is unknown") : 0;
}

// Caps the transfers that are limited to short transfers. The limit is part of the message text,
// through its %u.
uint32_t checkCount(const kit::Call& call, uint8_t count, const char* text) {
  return count > QOR_LVDS_DATA_MAX_SHORT_TRANSFER
             ? call.fail(kLvds.code(kInvalidParameter), text, QOR_LVDS_DATA_MAX_SHORT_TRANSFER)
             : 0;
}

// Starts the operation, then asks with pollSub until it is done; answer gets the final poll's bytes.
uint32_t runToCompletion(const kit::Call& call, const kit::RecordWriter& start, uint32_t pollSub,
                         const char* timeoutText, std::vector<uint8_t>& answer) {
  // The start exchange and every poll exchange fill the same answer vector. Once polling ends, it
  // holds only the final poll's bytes.
  if (uint32_t code = call.exchange(data::kCommand, 1, start, answer)) return code;
  kit::RecordWriter poll(sizeof pollSub);
  poll.u32(pollSub);
  // The pause between polls comes from kit::kRepollPause. It is converted to milliseconds as a
  // count, so a poll runs at most about every pause ms until kCompletionTimeoutMs (2000 ms) has
  // passed.
  const auto pause = static_cast<uint32_t>(kit::kRepollPause.count());
  const std::optional<uint32_t> result = kit::pollUntil(kCompletionTimeoutMs, pause, [&]() -> std::optional<uint32_t> {
    // A failed exchange returns its code, which ends polling with that error instead of retrying.
    if (uint32_t code = call.exchange(data::kCommand, 1, poll, answer)) return code;
    const kit::AnswerReader reader(answer);
    const uint8_t done = reader.u8(offsetof(data::PollAnswer, done));
    // The done byte is used only once complete() confirms that the read stayed inside the answer.
    // A short answer ends polling with the shortAnswer failure.
    if (!reader.complete()) return call.shortAnswer(reader);
    // nullopt means "not yet" and makes pollUntil ask again. 0 means done without error.
    return done != 0 ? std::optional<uint32_t>(0) : std::nullopt;
  });
  // An empty optional means the deadline passed without done; it is reported as kTimeout with the
  // caller's text.
  return result ? *result : call.fail(kLvds.code(kTimeout), "%s", timeoutText);
}

// The byte at offset of a poll answer, with the failure recorded when it did not arrive.
uint32_t answerByte(const kit::Call& call, const std::vector<uint8_t>& answer, size_t offset, uint8_t& value) {
  const kit::AnswerReader reader(answer);
  value = reader.u8(offset);
  return reader.complete() ? 0 : call.shortAnswer(reader);
}

// The count bytes at offset of a poll answer, with the failure recorded when they did not all arrive.
uint32_t answerBytes(const kit::Call& call, const std::vector<uint8_t>& answer, size_t offset, size_t count,
                     std::span<const uint8_t>& bytes) {
  // The reader records whether offset plus count fits in the answer. bytes is used only after
  // complete() confirms that it does.
  const kit::AnswerReader reader(answer);
  bytes = reader.bytes(offset, count);
  if (reader.complete()) return 0;
  // The message gives the answer size against the bytes needed. For example, with 20 bytes and
  // offset 8 plus count 16, it reports 20 < 24.
  return call.fail(kLvds.code(kResponseBufferUndersized), "reponse buffer (%zu bytes) < response data (%zu bytes)",
                   answer.size(), offset + count);
}

// Start record: sub as u32, then txCount, rxCount, address and option as single bytes, then
// txCount bytes of txData. Its capacity is the TransferHead size plus txCount.
kit::RecordWriter transferStart(uint32_t sub, const Qor_Lvds_Data_Transfer_t& request, uint8_t address,
                                uint8_t option) {
  kit::RecordWriter record(sizeof(data::TransferHead) + request.txCount);
  record.u32(sub).u8(request.txCount).u8(request.rxCount).u8(address).u8(option).bytes(request.txData, request.txCount);
  return record;
}

// Zeroes a result from its first byte through the end of its reserved6 member. Everything after
// reserved6 is left for the copy of received data.
template <class Result>
void clearHead(Result* result) {
  std::memset(result, 0, offsetof(Result, reserved6) + sizeof result->reserved6);
}

enum class I2cForm { Plain, Extended };

uint32_t i2cTransfer(uint32_t port, const Qor_Lvds_Data_Transfer_t* request, Qor_Lvds_Data_TransferResult_t* result,
                     I2cForm form) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = call.checkPointer(request, "request")) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  // Plain I2C allows no flag bits. Extended allows bit 0, which is then sent as the option byte.
  if (uint32_t code = checkFlags(call, request->flags, form == I2cForm::Extended ? 1 : 0)) return code;
  // Only the plain form limits tx and rx counts to QOR_LVDS_DATA_MAX_SHORT_TRANSFER; the extended
  // form sends the counts unchecked.
  if (form == I2cForm::Plain) {
    if (uint32_t code = checkCount(call, request->txCount, "max number of tx bytes = %u")) return code;
    if (uint32_t code = checkCount(call, request->rxCount, "max number of rx bytes = %u")) return code;
  }
  if (uint32_t code = call.checkReserved(request->reserved)) return code;
  // The result head is cleared before any exchange, so a failed call leaves status and rxCount at
  // zero.
  clearHead(result);
  const uint8_t option = static_cast<uint8_t>(request->flags & 1);
  std::vector<uint8_t> answer;
  if (uint32_t code = runToCompletion(call, transferStart(data::kI2cTransfer, *request, request->address, option),
                                      data::kI2cPoll, "I2C transfer did not finish within timeout", answer)) {
    return code;
  }
  const kit::AnswerReader reader(answer);
  const uint8_t status = reader.u8(offsetof(data::I2cPollAnswer, status));
  size_t count = 0;
  if (form == I2cForm::Plain) {
    // In the plain form rxCount is read as u16 and clamped to the short-transfer limit. For
    // example, a reported 300 becomes the limit.
    count = std::min<size_t>(reader.u16(offsetof(data::I2cPollAnswer, rxCount)), QOR_LVDS_DATA_MAX_SHORT_TRANSFER);
    result->status = status;
  } else {
    // The extended form reads a single byte at the rxCount offset and does not clamp it.
    count = reader.u8(offsetof(data::I2cPollAnswer, rxCount));
    const bool plainStatus = (reader.u8(offsetof(data::I2cPollAnswer, statusKind)) & 1) != 0;
    // When bit 0 of statusKind is clear, the status byte is reported as the count of its set bits.
    // For example, 0b00000101 gives 2.
    result->status = plainStatus ? status : static_cast<uint8_t>(std::popcount(status));
  }
  // Status is already stored, but a short answer still fails here, before any received bytes are
  // copied.
  if (!reader.complete()) return call.shortAnswer(reader);
  std::span<const uint8_t> received;
  if (uint32_t code = answerBytes(call, answer, kI2cPollData, count, received)) return code;
  std::ranges::copy(received, result->rxData);
  // The narrowing is lossless in the plain form because count was clamped to the short-transfer
  // limit.
  result->rxCount = static_cast<uint8_t>(count);
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

}  // namespace

extern "C" {

uint32_t Qor_Lvds_Common_Data_Property_SetById(uint32_t port, uint16_t id, uint16_t length, const void* value) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = checkPropertyId(call, id)) return code;
  // A zero length is allowed with a null value; RecordWriter::bytes then receives zero bytes.
  if (length != 0) {
    if (uint32_t code = call.checkPointer(value, "value")) return code;
  }
  uint32_t maximum = 0;
  if (uint32_t code = call.parameterLength(&maximum)) return code;
  // The sum is done in 64 bits so that a length near 65535 plus the head cannot wrap before it is
  // compared with the channel's parameter maximum.
  if (uint64_t{length} + sizeof(data::PropertyHead) > maximum) {
    return call.fail(kLvds.code(kInvalidParameter), "too many data bytes");
  }
  kit::RecordWriter record(sizeof(data::PropertyHead) + length);
  record.u32(data::kPropertySet).u16(id).u16(length).bytes(value, length);
  std::vector<uint8_t> answer;
  // The answer is not read. Only the exchange's own result code is returned.
  return call.exchange(data::kCommand, 1, record, answer);
} catch (...) {
  return kLvds.failedCall(port);
}

// *length is the room in value on entry and the property's real length on success.
uint32_t Qor_Lvds_Common_Data_Property_GetById(uint32_t port, uint16_t id, uint16_t* length, void* value) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = checkPropertyId(call, id)) return code;
  if (uint32_t code = call.checkPointer(length, "length")) return code;
  // A zero capacity allows a null value. The call can then still succeed if the property turns out
  // to be empty.
  if (*length != 0) {
    if (uint32_t code = call.checkPointer(value, "value")) return code;
  }
  kit::RecordWriter record(sizeof(data::PropertyHead));
  // The request carries only the id, with a zero length and no data.
  record.u32(data::kPropertyGet).u16(id).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(data::kCommand, 1, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  const uint16_t declared = reader.u16(offsetof(data::PropertyHead, length));
  if (!reader.complete()) return call.shortAnswer(reader);
  std::span<const uint8_t> bytes;
  // The length the controller declares is checked against what actually arrived before it is
  // compared with the caller's room.
  if (uint32_t code = answerBytes(call, answer, sizeof(data::PropertyHead), declared, bytes)) return code;
  // When the value does not fit, nothing is copied and *length keeps the caller's capacity. For
  // example, room 4 and a declared 6 gives kUserBufferTooSmall.
  if (declared > *length) {
    return call.fail(kLvds.code(kUserBufferTooSmall), "the proeperty value needs %u bytes", unsigned{declared});
  }
  // memcpy is skipped for an empty value, so a null value is never handed to it.
  if (declared != 0) std::memcpy(value, bytes.data(), declared);
  *length = declared;
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Common_Data_Register_Write(uint32_t port, const Qor_Lvds_Data_RegisterWrite_t* record) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = call.checkPointer(record, "record")) return code;
  if (uint32_t code = checkFlags(call, record->flags, kWriteFlags)) return code;
  // When any data flag is set, the register is written from data[] and dataLength. Otherwise the
  // single value byte is written.
  const bool withData = (record->flags & data::kRegisterDataFlags) != 0;
  if (withData) {
    // Only the low byte of dataLength is sent, so any higher bit is rejected as reserved instead
    // of being cut off.
    if (uint32_t code = call.checkReserved(record->dataLength & ~uint32_t{0xFF})) return code;
  }
  const uint8_t dataLength = withData ? static_cast<uint8_t>(record->dataLength) : 0;
  kit::RecordWriter start(sizeof(data::RegisterHead) + dataLength);
  start.u32(data::kRegisterWrite).u32(record->flags).u16(record->registerAddress).u8(record->device);
  // The byte after device is the data length in data mode and the value itself otherwise.
  start.u8(withData ? dataLength : record->value).bytes(record->data, dataLength);
  std::vector<uint8_t> answer;
  // The answer is not inspected; success means the controller reported done within the timeout.
  return runToCompletion(call, start, data::kRegisterPoll, "write operation did not finish within timeout", answer);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Common_Data_Register_Read(uint32_t port, const Qor_Lvds_Data_RegisterRead_t* request,
                                            Qor_Lvds_Data_RegisterReadResult_t* result) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = call.checkPointer(request, "request")) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  if (uint32_t code = checkFlags(call, request->flags, kReadFlags)) return code;
  // With the block flag set, request->length registers are read into data[]. Otherwise one
  // register's value is returned.
  const bool block = (request->flags & data::kRegisterBlockFlag) != 0;
  clearHead(result);
  kit::RecordWriter start(sizeof(data::RegisterHead));
  start.u32(data::kRegisterRead).u32(request->flags).u16(request->registerAddress).u8(request->device);
  start.u8(block ? request->length : 0);
  std::vector<uint8_t> answer;
  if (uint32_t code =
          runToCompletion(call, start, data::kRegisterPoll, "read operation did not finish within timeout", answer)) {
    return code;
  }
  uint8_t count = 0;
  // One poll-answer byte is the single register value or, for a block read, the number of data
  // bytes that follow kPollData.
  if (uint32_t code = answerByte(call, answer, offsetof(data::PollAnswer, valueOrCount), count)) return code;
  if (!block) {
    result->value = count;
    return 0;
  }
  std::span<const uint8_t> bytes;
  // A block read copies count bytes, up to 255, into result->data. Fewer arrived bytes fail with
  // kResponseBufferUndersized.
  if (uint32_t code = answerBytes(call, answer, kPollData, count, bytes)) return code;
  std::ranges::copy(bytes, result->data);
  result->dataLength = count;
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Common_Data_I2cTransfer(uint32_t port, const Qor_Lvds_Data_Transfer_t* request,
                                          Qor_Lvds_Data_TransferResult_t* result) {
  return i2cTransfer(port, request, result, I2cForm::Plain);
}

uint32_t Qor_Lvds_Common_Data_I2cTransferEx(uint32_t port, const Qor_Lvds_Data_Transfer_t* request,
                                            Qor_Lvds_Data_TransferResult_t* result) {
  return i2cTransfer(port, request, result, I2cForm::Extended);
}

uint32_t Qor_Lvds_Common_Data_SpiTransfer(uint32_t port, const Qor_Lvds_Data_Transfer_t* request,
                                          Qor_Lvds_Data_TransferResult_t* result) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = call.checkPointer(request, "request")) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  if (uint32_t code = checkFlags(call, request->flags)) return code;
  // SPI carries no address. Both address and reserved must be zero, and zeros go out in their
  // slots.
  if (uint32_t code = call.checkReserved(std::array{request->address, request->reserved})) return code;
  if (uint32_t code = checkCount(call, request->txCount, "max number of tx bytes = %u")) return code;
  if (uint32_t code = checkCount(call, request->rxCount, "max number of rx bytes = %u")) return code;
  clearHead(result);
  std::vector<uint8_t> answer;
  if (uint32_t code = runToCompletion(call, transferStart(data::kSpiTransfer, *request, 0, 0), data::kSpiPoll,
                                      "SPI transfer did not finish within timeout", answer)) {
    return code;
  }
  uint8_t reported = 0;
  if (uint32_t code = answerByte(call, answer, offsetof(data::PollAnswer, valueOrCount), reported)) return code;
  // The reported count is clamped to QOR_LVDS_DATA_MAX_SHORT_TRANSFER before copying. For example,
  // a reported 200 copies only the limit.
  const size_t count = std::min<size_t>(reported, QOR_LVDS_DATA_MAX_SHORT_TRANSFER);
  std::span<const uint8_t> bytes;
  if (uint32_t code = answerBytes(call, answer, kPollData, count, bytes)) return code;
  std::ranges::copy(bytes, result->rxData);
  result->rxCount = static_cast<uint8_t>(count);
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Common_Data_UartTransfer(uint32_t port, const Qor_Lvds_Data_Transfer_t* request,
                                           Qor_Lvds_Data_UartResult_t* result) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = call.checkPointer(request, "request")) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  if (uint32_t code = checkFlags(call, request->flags, kUartFlags)) return code;
  if (uint32_t code = call.checkReserved(std::array{request->address, request->reserved})) return code;
  clearHead(result);
  // The mode bits travel in the transfer record's address byte.
  const uint8_t mode = static_cast<uint8_t>(request->flags & kUartFlags);
  std::vector<uint8_t> answer;
  if (uint32_t code = runToCompletion(call, transferStart(data::kUartTransfer, *request, mode, 0), data::kUartPoll,
                                      "UART transfer did not finish within timeout", answer)) {
    return code;
  }
  uint8_t count = 0;
  if (uint32_t code = answerByte(call, answer, offsetof(data::PollAnswer, valueOrCount), count)) return code;
  // With time stamps the answer holds count u64 stamps and then the count bytes, laid out as the result takes them.
  const size_t bytesPerItem = (mode & data::kUartTimeStampMode) != 0 ? sizeof(uint64_t) + 1 : 1;
  std::span<const uint8_t> bytes;
  if (uint32_t code = answerBytes(call, answer, kPollData, count * bytesPerItem, bytes)) return code;
  std::ranges::copy(bytes, result->data);
  // rxCount is the item count, not the byte count, when time stamps are on.
  result->rxCount = count;
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Common_Data_Transfer_Cleanup(uint32_t port) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  kit::RecordWriter record(sizeof(uint32_t));
  record.u32(data::kTransferCleanup);
  std::vector<uint8_t> answer;
  // A single sub-function with no parameters; the answer is not read.
  return call.exchange(data::kCommand, 1, record, answer);
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
