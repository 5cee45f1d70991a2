// The TLE4998 programmer: command 0x25, every answer keyed by the sub-function and the channel. Results are copied
// from an answer only when it holds all of them.
#include <cstring>
#include <vector>

#include "channel_commands.hpp"
#include "qor_io_tle4998.h"

namespace qor::io {
namespace {

constexpr ChannelFamily kProgrammer{0x25, 140};
constexpr uint8_t kChannelKey = 2;

enum ProgrammerSub : uint8_t {
  kReset = 0,
  kInit = 1,
  kPropertyGet = 2,
  kPropertySet = 3,
  kWriteCommand = 4,
  kReadState = 5,
  kReadData = 6,
  kVddControl = 7,
};

constexpr ChannelProperty kProperty{.family = kProgrammer,
                                    .readSub = kPropertyGet,
                                    .readControlBytes = kChannelKey,
                                    .setSub = kPropertySet,
                                    .setControlBytes = kChannelKey,
                                    .mostId = QOR_IO_TLE4998_MOST_PROPERTY_ID,
                                    .unknownIdText = "property id value is unknown"};

// Read state, read data and supply control: {sub, channel, u16 0, u8 flags, u8 0, u16 0, u32 request word}.
uint32_t request(const kit::Call& call, uint8_t sub, uint8_t channel, const Qor_Io_Tle4998Prog_Request_t* request,
                 uint32_t allowedFlags, size_t answerBytes, std::vector<uint8_t>& answer) {
  if (uint32_t code = call.checkPointer(request, "request")) return code;
  if (uint32_t code = call.checkFlags(request->flags, allowedFlags)) return code;
  kit::RecordWriter record = channelRecord(sub, channel, 12);
  record.u8(static_cast<uint8_t>(request->flags)).u8(0).u16(0).u32(request->requestWord);
  if (uint32_t code = exchangeChannel(call, kProgrammer, kChannelKey, record, answer)) return code;
  return call.checkAnswer(kit::AnswerReader(answer), answerBytes);
}

}  // namespace
}  // namespace qor::io

using qor::io::checkIoInterface;
using qor::io::kIo;
using qor::kit::Call;

uint32_t Qor_Io_Tle4998Prog_Reset(uint32_t port, uint8_t channel) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::sendHead(call, qor::io::kProgrammer, qor::io::kChannelKey, qor::io::kReset, channel);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Tle4998Prog_Init(uint32_t port, uint8_t channel, const Qor_Io_Tle4998Prog_Init_t* init) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(init, "init")) return code;
  if (uint32_t code = call.checkFlags(init->flags, 0)) return code;
  qor::kit::RecordWriter record = qor::io::channelRecord(qor::io::kInit, channel, 12);
  record.zeros(4).u32(init->settingWord);
  return qor::io::exchangeChannel(call, qor::io::kProgrammer, qor::io::kChannelKey, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Tle4998Prog_Property_GetById(uint32_t port, uint8_t channel, uint16_t propertyId,
                                             uint32_t* value) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::kProperty.read(call, channel, 0, propertyId, value);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Tle4998Prog_Property_SetById(uint32_t port, uint8_t channel, uint16_t propertyId,
                                             uint32_t value) try {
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
  const bool withData = (command->flags & QOR_IO_TLE4998_WRITE_WITH_DATA) != 0;
  qor::kit::RecordWriter record =
      qor::io::channelRecord(qor::io::kWriteCommand, channel, withData ? 16 + sizeof command->data : 16);
  record.u8(static_cast<uint8_t>(command->flags)).u8(0).u16(0).u32(withData ? command->commandWord : 0);
  record.bytes(command->command, sizeof command->command).u8(0);
  if (withData) record.bytes(command->data, sizeof command->data);
  return qor::io::exchangeChannel(call, qor::io::kProgrammer, qor::io::kChannelKey, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Tle4998Prog_ReadState(uint32_t port, uint8_t channel, const Qor_Io_Tle4998Prog_Request_t* request,
                                      Qor_Io_Tle4998Prog_State_t* state) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(state, "state")) return code;
  std::vector<uint8_t> answer;
  if (uint32_t code = qor::io::request(call, qor::io::kReadState, channel, request, QOR_IO_TLE4998_READ_FLAGS,
                                       12 + sizeof state->data, answer)) {
    return code;
  }
  const qor::kit::AnswerReader reader(answer);
  *state = {};
  state->stateWord = reader.u32(4);
  state->stateByte = reader.u8(8);
  std::memcpy(state->data, reader.bytes(12, sizeof state->data).data(), sizeof state->data);
  return 0;
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Tle4998Prog_ReadData(uint32_t port, uint8_t channel, const Qor_Io_Tle4998Prog_Request_t* request,
                                     Qor_Io_Tle4998Prog_Data_t* data) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(data, "data")) return code;
  std::vector<uint8_t> answer;
  if (uint32_t code = qor::io::request(call, qor::io::kReadData, channel, request, QOR_IO_TLE4998_READ_FLAGS,
                                       8 + sizeof data->data, answer)) {
    return code;
  }
  const qor::kit::AnswerReader reader(answer);
  *data = {};
  data->first = reader.u8(4);
  data->second = reader.u8(5);
  std::memcpy(data->data, reader.bytes(8, sizeof data->data).data(), sizeof data->data);
  return 0;
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Tle4998Prog_VddControl(uint32_t port, uint8_t channel, const Qor_Io_Tle4998Prog_Request_t* request,
                                       Qor_Io_Tle4998Prog_Vdd_t* result) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  std::vector<uint8_t> answer;
  if (uint32_t code = qor::io::request(call, qor::io::kVddControl, channel, request, QOR_IO_TLE4998_VDD_FLAGS, 16,
                                       answer)) {
    return code;
  }
  const qor::kit::AnswerReader reader(answer);
  *result = {};
  result->firstWord = reader.u32(4);
  result->stateByte = reader.u8(8);
  result->secondWord = reader.u32(12);
  return 0;
} catch (...) {
  return kIo.failedCall(port);
}
