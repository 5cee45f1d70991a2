// Network management at run time: command 37, whose record is the sub-function,
// a zero word and the NM selector.
#include <algorithm>
#include <cstring>

#include "cyclor_library.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace {

// Sub-function numbers, the first word of each command-37 record.
enum NmSub : uint32_t {
  kStateGet = 0,
  kRepeatMessageRequest = 1,
  kLocalUserDataSet = 2,
  kRemoteUserDataGet = 3,
  kCommunicationDisable = 8,
  kCommunicationEnable = 9,
};

// Highest state passed to the caller; a larger answer, such as 12, is reported as 7.
constexpr uint32_t kHighestState = 7;
constexpr size_t kAnswerHead = 8;  // {u32 sub, u32 value}

// The checked selector, then the command's head: {u32 sub, u32 0, u8 bus type,
// u8, u8, u8 0}.
uint32_t beginRecord(const kit::Call &call, const Qor_Cyclor_Nm_Selector_t *selector, uint32_t sub,
                     kit::RecordWriter &record) {
  // The checks run in order, and the head is written only if all of them pass.
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(selector, "selector")) return code;
  // The selector's flags must be 0, and its bus type is translated before it is written as a
  // single byte.
  if (uint32_t code = call.checkFlags(selector->flags, 0)) return code;
  if (selector->reserved != 0) return call.fail(kit::GeneralError::InvalidParameter, "reserved bytes have to be 0");
  Cyclor_Param_BusType_t busType = 0;
  if (uint32_t code = translateBusType(call, selector->busType, &busType)) return code;
  record.u32(sub).u32(0).u8(static_cast<uint8_t>(busType)).u8(selector->network).u8(selector->node).u8(0);
  return 0;
}

// Used for the sub-functions that send only the head and read no answer.
uint32_t plain(uint32_t port, const Qor_Cyclor_Nm_Selector_t *selector, uint32_t sub) try {
  const kit::Call call(kCyclor, port);
  kit::RecordWriter record = runTimeRecord();
  if (uint32_t code = beginRecord(call, selector, sub, record)) return code;
  return runTime(call, restbus::kNmCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // namespace

extern "C" {

uint32_t Qor_Cyclor_Nm_State_Get(uint32_t port, const Qor_Cyclor_Nm_Selector_t *selector, uint8_t state[4]) try {
  const kit::Call call(kCyclor, port);
  kit::RecordWriter record = runTimeRecord();
  if (uint32_t code = beginRecord(call, selector, kStateGet, record)) return code;
  // The state pointer is checked only after the selector, so a bad selector is reported first.
  if (uint32_t code = call.checkPointer(state, "state")) return code;
  std::vector<uint8_t> answer;
  if (uint32_t code = runTime(call, restbus::kNmCommand, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The answer must hold 8 bytes, and the state is the word at offset 4.
  if (uint32_t code = call.checkAnswer(reader, kAnswerHead)) return code;
  state[0] = static_cast<uint8_t>(std::min(reader.u32(4), kHighestState));
  // Only state[0] carries the state; the other three bytes are always zeroed.
  state[1] = state[2] = state[3] = 0;
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Nm_RepeatMsgRequest(uint32_t port, const Qor_Cyclor_Nm_Selector_t *selector) {
  return plain(port, selector, kRepeatMessageRequest);
}
uint32_t Qor_Cyclor_Nm_Communication_Disable(uint32_t port, const Qor_Cyclor_Nm_Selector_t *selector) {
  return plain(port, selector, kCommunicationDisable);
}
uint32_t Qor_Cyclor_Nm_Communication_Enable(uint32_t port, const Qor_Cyclor_Nm_Selector_t *selector) {
  return plain(port, selector, kCommunicationEnable);
}

uint32_t Qor_Cyclor_Nm_UserData_Local_Set(uint32_t port, const Qor_Cyclor_Nm_UserData_t *userData) try {
  const kit::Call call(kCyclor, port);
  // Checked first, because the selector lies inside userData and beginRecord reads through it.
  if (uint32_t code = call.checkPointer(userData, "user data")) return code;
  kit::RecordWriter record = runTimeRecord();
  if (uint32_t code = beginRecord(call, &userData->selector, kLocalUserDataSet, record)) return code;
  if (userData->length > QOR_CYCLOR_NM_MAX_USER_DATA) {
    return call.fail(kit::GeneralError::InvalidParameter, "user data size > max. user data zie (%u byte)",
                     QOR_CYCLOR_NM_MAX_USER_DATA);
  }
  // The user data follows the head as {u16 length, u16 0, data}.
  record.u16(userData->length).u16(0).bytes(userData->data, userData->length);
  return runTime(call, restbus::kNmCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Nm_UserData_Remote_Get(uint32_t port, const Qor_Cyclor_Nm_Selector_t *selector,
                                           Qor_Cyclor_Nm_RemoteUserData_t *userData) try {
  const kit::Call call(kCyclor, port);
  kit::RecordWriter record = runTimeRecord();
  if (uint32_t code = beginRecord(call, selector, kRemoteUserDataGet, record)) return code;
  if (uint32_t code = call.checkPointer(userData, "user data")) return code;
  std::vector<uint8_t> answer;
  if (uint32_t code = runTime(call, restbus::kNmCommand, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, kAnswerHead)) return code;
  // The claimed length is checked against the API's maximum before it is checked against what
  // arrived, so a length above both fails with kNotEnoughMemory.
  const uint32_t length = reader.u32(4);
  if (length > QOR_CYCLOR_NM_MAX_USER_DATA) {
    return call.fail(kCyclor.code(kNotEnoughMemory),
                     "the returned data does not fit into the buffer (%u bytes > %u bytes)", length,
                     QOR_CYCLOR_NM_MAX_USER_DATA);
  }
  // The length the answer claims, but never more than it carries.
  const auto received = static_cast<uint32_t>(reader.rest(kAnswerHead).size());
  if (length > received) {
    return call.fail(kCyclor.code(kConfigurationError), "response data (%u bytes) > received data (%u bytes)", length,
                     received);
  }
  // Example: length 6 with 6 bytes received copies 6 bytes; 6 with 4 received fails before
  // anything is written to userData.
  userData->length = static_cast<uint16_t>(length);
  userData->reserved = 0;
  memcpy(userData->data, answer.data() + kAnswerHead, length);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // extern "C"
