// The TLE4998 programmer: command 0x25, every answer keyed by the sub-function and the channel. Results are copied
// from an answer only when it holds all of them.
#include <cstring>
#include <vector>

#include "channel_commands.hpp"
#include "qor_io_tle4998.h"

namespace qor::io {
namespace {

using namespace io_serial;

// The command number and answer capacity that every programmer exchange in this file uses.
constexpr ChannelFamily kProgrammer{kProgrammerCommand, kProgrammerAnswerCapacity};

// Property access by id goes through the shared channel-property helper: get and set sub-functions
// both keyed by channel, mostId set to QOR_IO_TLE4998_MOST_PROPERTY_ID, and the text for an id
// that is not known.
constexpr ChannelProperty kProperty{.family = kProgrammer,
                                    .readSub = kProgrammerPropertyGet,
                                    .readControlBytes = kChannelKey,
                                    .setSub = kProgrammerPropertySet,
                                    .setControlBytes = kChannelKey,
                                    .mostId = QOR_IO_TLE4998_MOST_PROPERTY_ID,
                                    .unknownIdText = "property id value is unknown"};

// Read state, read data and supply control: the request {head, u8 flags, u8 0, u16 0, u32 request word}; an answer
// of answerBytes at least goes to fill(reader), and then only.
template <class Result, class Fill>
uint32_t readResult(const kit::Call& call, ProgrammerSub sub, uint8_t channel,
                    const Qor_Io_Tle4998Prog_Request_t* request, uint32_t allowedFlags, Result* result,
                    size_t answerBytes, Fill fill) {
  // The checks run in this order and the first nonzero code is returned, so a null result is
  // reported before the request is looked at, and request->flags is read only after the request
  // pointer has passed.
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  if (uint32_t code = call.checkPointer(request, "request")) return code;
  if (uint32_t code = call.checkFlags(request->flags, allowedFlags)) return code;
  kit::RecordWriter record = channelRecord(sub, channel, kProgrammerRequestBytes);
  // Only the low byte of the flags is sent; checkFlags above has already limited them to
  // allowedFlags.
  record.u8(static_cast<uint8_t>(request->flags)).u8(0).u16(0).u32(request->requestWord);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeChannel(call, kProgrammer, kChannelKey, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The answer length is checked before fill runs, so fill only reads offsets inside answerBytes.
  // On any failure *result stays as the caller passed it; on success it is zeroed first, so fields
  // that fill does not set come back 0.
  if (uint32_t code = call.checkAnswer(reader, answerBytes)) return code;
  *result = {};
  fill(reader, *result);
  return 0;
}

}  // namespace
}  // namespace qor::io

using namespace qor::io_serial;
using qor::io::checkIoInterface;
using qor::io::kIo;
using qor::io::kProgrammer;
using qor::kit::AnswerReader;
using qor::kit::Call;

uint32_t Qor_Io_Tle4998Prog_Reset(uint32_t port, uint8_t channel) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  // Reset sends only the head with the reset sub-function and the channel, with no body.
  return qor::io::sendHead(call, kProgrammer, kChannelKey, kProgrammerReset, channel);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Tle4998Prog_Init(uint32_t port, uint8_t channel, const Qor_Io_Tle4998Prog_Init_t* init) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(init, "init")) return code;
  // Init accepts no flags at all; its body is four zero bytes followed by the setting word.
  if (uint32_t code = call.checkFlags(init->flags, 0)) return code;
  qor::kit::RecordWriter record = qor::io::channelRecord(kProgrammerInit, channel, kProgrammerInitBytes);
  record.zeros(4).u32(init->settingWord);
  return qor::io::exchangeChannel(call, kProgrammer, kChannelKey, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Tle4998Prog_Property_GetById(uint32_t port, uint8_t channel, uint16_t propertyId, uint32_t* value) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  // Get and set by id both go through kProperty, so they share its sub-functions, channel key and
  // id limit.
  return qor::io::kProperty.read(call, channel, 0, propertyId, value);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Tle4998Prog_Property_SetById(uint32_t port, uint8_t channel, uint16_t propertyId, uint32_t value) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::kProperty.set(call, channel, 0, propertyId, value);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Tle4998Prog_WriteCmd(uint32_t port, uint8_t channel, const Qor_Io_Tle4998Prog_WriteCmd_t* command) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(command, "command")) return code;
  if (uint32_t code = call.checkFlags(command->flags, QOR_IO_TLE4998_WRITE_FLAGS)) return code;
  if (uint32_t code = call.checkReserved(command->reserved)) return code;
  // The data flag decides three things: whether kSensorDataBytes are added to the record size,
  // whether commandWord is sent or replaced by 0, and whether the data bytes are appended.
  const bool withData = (command->flags & QOR_IO_TLE4998_WRITE_WITH_DATA) != 0;
  // Ties the data field's size to kSensorDataBytes so the capacity computed below matches the
  // bytes written.
  static_assert(sizeof command->data == kSensorDataBytes);
  qor::kit::RecordWriter record =
      qor::io::channelRecord(kWriteCommand, channel, kWriteCommandBytes + (withData ? kSensorDataBytes : 0));
  record.u8(static_cast<uint8_t>(command->flags)).u8(0).u16(0).u32(withData ? command->commandWord : 0);
  // The command bytes follow the flags byte, the zero bytes and the word, and are closed by one
  // zero byte.
  record.bytes(command->command, sizeof command->command).u8(0);
  if (withData) record.bytes(command->data, sizeof command->data);
  return qor::io::exchangeChannel(call, kProgrammer, kChannelKey, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Tle4998Prog_ReadState(uint32_t port, uint8_t channel, const Qor_Io_Tle4998Prog_Request_t* request,
                                      Qor_Io_Tle4998Prog_State_t* state) try {
  // The state answer must hold kStateAnswerBytes: its word is read at offset 4, its byte at 8 and
  // the data block from 12. readResult makes the interface check, so none is made here.
  return qor::io::readResult(Call(kIo, port), kReadState, channel, request, QOR_IO_TLE4998_READ_FLAGS, state,
                             kStateAnswerBytes, [](const AnswerReader& reader, Qor_Io_Tle4998Prog_State_t& out) {
                               out.stateWord = reader.u32(4);
                               out.stateByte = reader.u8(8);
                               std::memcpy(out.data, reader.bytes(12, sizeof out.data).data(), sizeof out.data);
                             });
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Tle4998Prog_ReadData(uint32_t port, uint8_t channel, const Qor_Io_Tle4998Prog_Request_t* request,
                                     Qor_Io_Tle4998Prog_Data_t* data) try {
  // Here the two single bytes come from offsets 4 and 5 and the data block from 8, all within
  // kDataAnswerBytes.
  return qor::io::readResult(Call(kIo, port), kReadData, channel, request, QOR_IO_TLE4998_READ_FLAGS, data,
                             kDataAnswerBytes, [](const AnswerReader& reader, Qor_Io_Tle4998Prog_Data_t& out) {
                               out.first = reader.u8(4);
                               out.second = reader.u8(5);
                               std::memcpy(out.data, reader.bytes(8, sizeof out.data).data(), sizeof out.data);
                             });
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Tle4998Prog_VddControl(uint32_t port, uint8_t channel, const Qor_Io_Tle4998Prog_Request_t* request,
                                       Qor_Io_Tle4998Prog_Vdd_t* result) try {
  // Supply control accepts its own flag set, QOR_IO_TLE4998_VDD_FLAGS. It reads two words at
  // offsets 4 and 12, with the state byte at 8 between them.
  return qor::io::readResult(Call(kIo, port), kSupplyControl, channel, request, QOR_IO_TLE4998_VDD_FLAGS, result,
                             kSupplyAnswerBytes, [](const AnswerReader& reader, Qor_Io_Tle4998Prog_Vdd_t& out) {
                               out.firstWord = reader.u32(4);
                               out.stateByte = reader.u8(8);
                               out.secondWord = reader.u32(12);
                             });
} catch (...) {
  return kIo.failedCall(port);
}
