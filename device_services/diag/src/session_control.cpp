// Session control (command 0xAA): flags, properties, the last error and the resets.
#include <vector>

#include "diag_library.hpp"
#include "qor_async.h"
#include "qor_diag.h"
#include "qor_kit/answer_reader.hpp"

namespace qor::diag {
namespace {

using namespace diag_protocol;

// Writes the 4-byte head {sub-function, channel, u16 0}; capacity leaves room for the parameters
// the caller appends.
kit::RecordWriter controlRecord(SessionControl subFunction, uint8_t channel,
                                size_t capacity = kSessionControlHeadBytes) {
  kit::RecordWriter record(capacity);
  record.u8(subFunction).u8(channel).u16(0);
  return record;
}

// Two control bytes; answers hold 12 bytes unless the caller asks for more.
uint32_t control(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer,
                 uint32_t capacity = kSessionControlAnswerBytes) {
  return call.exchange(kSessionControl, 2, record, answer, capacity);
}

// recordBytes must be at least 8, for the head and {id, value, 0}: 8 adds no padding, 12 adds four
// zero bytes. The answer is only checked by the exchange, never read.
uint32_t setFlag(const kit::Call& call, uint8_t channel, uint16_t id, uint8_t value, size_t recordBytes) {
  kit::RecordWriter record = controlRecord(kFlagSet, channel, recordBytes);
  record.u16(id).u8(value).u8(0).zeros(recordBytes - 8);
  std::vector<uint8_t> answer;
  return control(call, record, answer);
}

// Both resets send the bare 4-byte head and read nothing from the answer beyond the exchange's
// result.
uint32_t simple(uint32_t port, uint8_t channel, SessionControl subFunction) {
  const kit::Call call(kDiag, port);
  if (uint32_t code = checkDiag(call)) return code;
  std::vector<uint8_t> answer;
  return control(call, controlRecord(subFunction, channel), answer);
}

// The notification records carry four zero bytes behind the value.
constexpr size_t kNotificationRecordBytes = 12;

}  // namespace
}  // namespace qor::diag

using namespace qor;
using namespace qor::diag;

uint32_t Qor_Diag_Flag_SetById(uint32_t port, uint8_t channel, const Qor_Diag_Flag_t* flag) try {
  const kit::Call call(kDiag, port);
  if (uint32_t code = checkDiag(call)) return code;
  if (uint32_t code = call.checkPointer(flag, "flag")) return code;
  // A non-zero reserved byte is refused before anything is sent.
  if (uint32_t code = call.checkReserved(flag->reserved)) return code;
  return setFlag(call, channel, flag->id, flag->value, 8);
} catch (...) {
  // An exception from any step becomes the library's failed-call code for the port instead of
  // leaving the C function.
  return kDiag.failedCall(port);
}

uint32_t Qor_Diag_Flag_GetById(uint32_t port, uint8_t channel, const Qor_Diag_Id_t* id, Qor_Diag_Flag_t* flag) try {
  const kit::Call call(kDiag, port);
  if (uint32_t code = checkDiag(call)) return code;
  if (uint32_t code = call.checkPointer(id, "id")) return code;
  if (uint32_t code = call.checkPointer(flag, "flag")) return code;
  if (uint32_t code = call.checkReserved(id->reserved)) return code;
  // Both getters send 8 bytes: head, id and a zero u16.
  kit::RecordWriter record = controlRecord(diag_protocol::kFlagGet, channel, 8);
  record.u16(id->id).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = control(call, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The answer must hold 11 bytes to reach the value at +10; the id comes back from +8 and
  // reserved is written as 0.
  if (uint32_t code = call.checkAnswer(reader, diag_protocol::kFlagValueOffset + 1)) return code;
  *flag = Qor_Diag_Flag_t{reader.u16(diag_protocol::kAnswerValueOffset), reader.u8(diag_protocol::kFlagValueOffset), 0};
  return 0;
} catch (...) {
  return kDiag.failedCall(port);
}

uint32_t Qor_Diag_Property_SetById(uint32_t port, uint8_t channel, const Qor_Diag_Property_t* property) try {
  const kit::Call call(kDiag, port);
  if (uint32_t code = checkDiag(call)) return code;
  if (uint32_t code = call.checkPointer(property, "property")) return code;
  if (uint32_t code = call.checkReserved(property->reserved)) return code;
  kit::RecordWriter record = controlRecord(diag_protocol::kPropertySet, channel, 12);
  // The 12-byte record: head, id, u16 0, then the value.
  record.u16(property->id).u16(0).u32(property->value);
  std::vector<uint8_t> answer;
  return control(call, record, answer);
} catch (...) {
  return kDiag.failedCall(port);
}

// The property's value lies at +12 of the answer: the answer buffer holds 16 bytes, not the 12 of the other
// sub-functions, or the value could never arrive.
uint32_t Qor_Diag_Property_GetById(uint32_t port, uint8_t channel, const Qor_Diag_Id_t* id,
                                   Qor_Diag_Property_t* property) try {
  const kit::Call call(kDiag, port);
  if (uint32_t code = checkDiag(call)) return code;
  if (uint32_t code = call.checkPointer(id, "id")) return code;
  if (uint32_t code = call.checkPointer(property, "property")) return code;
  if (uint32_t code = call.checkReserved(id->reserved)) return code;
  kit::RecordWriter record = controlRecord(diag_protocol::kPropertyGet, channel, 8);
  record.u16(id->id).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = control(call, record, answer, diag_protocol::kPropertyAnswerBytes)) return code;
  const kit::AnswerReader reader(answer);
  // Needs all 16 bytes; the id comes from +8 as with flags, and reserved is set to 0.
  if (uint32_t code = call.checkAnswer(reader, diag_protocol::kPropertyValueOffset + 4)) return code;
  *property = Qor_Diag_Property_t{reader.u16(diag_protocol::kAnswerValueOffset), 0,
                                  reader.u32(diag_protocol::kPropertyValueOffset)};
  return 0;
} catch (...) {
  return kDiag.failedCall(port);
}

uint32_t Qor_Diag_GetLastError(uint32_t port, uint8_t channel, uint32_t* code) try {
  const kit::Call call(kDiag, port);
  // Only the handle is checked, so any interface type reaches the firmware query; on failure *code
  // keeps what it held.
  if (uint32_t failure = call.checkPort()) return failure;
  if (uint32_t failure = call.checkPointer(code, "code")) return failure;
  // Passing 255 makes resolveError always ask the firmware rather than hand back a byte.
  return resolveError(call, channel, diag_protocol::kExtendedError, *code);
} catch (...) {
  return kDiag.failedCall(port);
}

uint32_t Qor_Diag_Session_Reset(uint32_t port, uint8_t channel) try {
  return simple(port, channel, diag_protocol::kSessionReset);
} catch (...) {
  return kDiag.failedCall(port);
}

// Differs from Qor_Diag_Session_Reset only in sub-function 6 instead of 5.
uint32_t Qor_Diag_Reset(uint32_t port, uint8_t channel) try {
  return simple(port, channel, diag_protocol::kReset);
} catch (...) {
  return kDiag.failedCall(port);
}

uint32_t Qor_Diag_GetResponse_Async_Enable(uint32_t port, uint8_t channel) try {
  const kit::Call call(kDiag, port);
  if (uint32_t code = checkDiag(call)) return code;
  // The port's asynchronous communication is checked before the flag is set, so enabling fails
  // without sending anything when it is off.
  if (!Qor_AsyncCommunication_IsEnabled(port)) return call.fail(kDiag.code(kAsyncNotEnabled));
  // Sets flag 4 to 1 through the 12-byte notification record, which differs from Flag_SetById's
  // 8-byte one.
  return setFlag(call, channel, diag_protocol::kNotificationFlag, 1, kNotificationRecordBytes);
} catch (...) {
  return kDiag.failedCall(port);
}

uint32_t Qor_Diag_GetResponse_Async_Disable(uint32_t port, uint8_t channel) try {
  const kit::Call call(kDiag, port);
  if (uint32_t code = checkDiag(call)) return code;
  // Disabling skips the asynchronous check, so the notification can be cleared even while
  // asynchronous communication is off.
  return setFlag(call, channel, diag_protocol::kNotificationFlag, 0, kNotificationRecordBytes);
} catch (...) {
  return kDiag.failedCall(port);
}
