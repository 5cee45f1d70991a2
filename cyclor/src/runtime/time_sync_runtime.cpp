// Time bases at run time: command 46, whose record is the sub-function, a flags
// word and the time-base selector.
#include <algorithm>
#include <cstring>

#include "cyclor_library.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace {

// Builds time-sync command records for the C entry points at the end and unpacks their answers.
// Every record starts in beginRecord, which checks the rest bus interface and the selector before
// writing a 12-byte head of sub-function, flags, domain, a zero byte and time base. Setters append
// their fields and send through runTime without reading an answer. Getters go through ask, which
// adds the out-pointer check and a minimum answer length; query then copies bytes from offset 4,
// while getTime and getInitValue read fields at fixed offsets and bound the user data with
// userData. Any exception becomes kCyclor.failedCall(port).
enum TimeSub : uint32_t {
  kGetCurrentTime = 0,
  kSetGlobalTime = 1,
  kUpdateGlobalTime = 2,
  kSetOffset = 3,
  kGetOffset = 4,
  kGetRateDeviation = 5,
  kSetRateCorrection = 6,
  kGetTimeLeap = 7,
  kGetStatus = 8,
  kTrigTimeTransmission = 9,
  kGetUpdateCounter = 10,
  kSetUserData = 11,
  kSetInitValue = 12,
  kGetInitValue = 13,
};

// Highest accepted time base: selector values 0..127 pass and 128 is refused in beginRecord.
constexpr uint16_t kLastTimeBase = 127;
// User data cap, enforced on writes by checkUserDataLength and applied again to answers in
// userData.
constexpr uint16_t kMaxUserData = 3;
// query copies the caller's bytes from this offset, so a 4-byte getter needs an answer of at least
// 8 bytes.
constexpr size_t kAnswerHead = 4;  // {u32 sub}

// The checked selector, then {u32 sub, u32 flags, u8, u8 0, u16 time base}.
uint32_t beginRecord(const kit::Call &call, const Qor_Cyclor_TimeSync_Selector_t *selector, uint32_t sub,
                     uint32_t allowedFlags, kit::RecordWriter &record) {
  // The interface check comes first and the pointer check second, so selector is never
  // dereferenced when null.
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(selector, "selector")) return code;
  // Every caller passes 0 here except setInitValue, which allows bits 0..2.
  if (uint32_t code = call.checkFlags(selector->flags, allowedFlags)) return code;
  if (selector->reserved != 0) return call.fail(kit::GeneralError::InvalidParameter, "reserved bytes have to be zero");
  if (selector->timeBaseId > kLastTimeBase) {
    return call.fail(kit::GeneralError::InvalidParameter, "TimeBaseId has to be between 0..127");
  }
  // Head of 4 + 4 + 1 + 1 + 2 = 12 bytes; callers append their own fields after it.
  record.u32(sub).u32(selector->flags).u8(selector->domain).u8(0).u16(selector->timeBaseId);
  return 0;
}

// 0..3 returns 0; 4 or more is refused with InvalidParameter.
uint32_t checkUserDataLength(const kit::Call &call, uint32_t length) {
  if (length <= kMaxUserData) return 0;
  return call.fail(kit::GeneralError::InvalidParameter, "UserDataLength has to be between 0..3");
}

// A getter's answer, of at least needed bytes, after the checks.
uint32_t ask(const kit::Call &call, const Qor_Cyclor_TimeSync_Selector_t *selector, uint32_t sub, const void *out,
             size_t needed, std::vector<uint8_t> &answer) {
  kit::RecordWriter record = runTimeRecord();
  // Getters allow no flags, so any set bit in the selector's flags is refused.
  if (uint32_t code = beginRecord(call, selector, sub, 0, record)) return code;
  // out is only tested for null here; nothing is written to it until the answer has passed its
  // length check.
  if (uint32_t code = call.checkPointer(out, "out")) return code;
  if (uint32_t code = runTime(call, restbus::kTimeSyncCommand, record, answer)) return code;
  // A shorter answer fails here, which keeps the callers' fixed-offset reads inside it; for
  // GetTimeLeap needed is 4 + 8 = 12.
  return call.checkAnswer(kit::AnswerReader(answer), needed);
}

// A getter whose answer's count bytes from 4 on go to the caller.
uint32_t query(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector, uint32_t sub, void *out,
               size_t count) try {
  const kit::Call call(kCyclor, port);
  std::vector<uint8_t> answer;
  if (uint32_t code = ask(call, selector, sub, out, kAnswerHead + count, answer)) return code;
  // Exactly count bytes are copied; anything the answer holds beyond offset 4 + count is ignored.
  memcpy(out, answer.data() + kAnswerHead, count);
  return 0;
} catch (...) {
  // Exceptions are turned into a code here so they never cross the C interface.
  return kCyclor.failedCall(port);
}

// The user data of an answer whose u16 length lies 4 bytes before the data {u16 n, u8, u8, n bytes}, into out[3]: at
// most 3 bytes, and none beyond those that arrived. Returns their count.
size_t userData(const kit::AnswerReader &reader, size_t dataAt, uint8_t *out) {
  // The smallest of the announced length, the cap and the bytes that arrived: an announced 5 with
  // only 2 bytes after dataAt gives min(5, 3, 2) = 2.
  const size_t length = std::min<size_t>({reader.u16(dataAt - 4), kMaxUserData, reader.rest(dataAt).size()});
  // Skipped for zero so that an empty rest is never read.
  if (length != 0) memcpy(out, reader.rest(dataAt).data(), length);
  return length;
}

// The time record from an answer {u32 sub, u64, u32, u16 user data length, u8, u8, user data}: at most 3 user data
// bytes, and none beyond those that arrived.
uint32_t getTime(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector, uint32_t sub,
                 Qor_Cyclor_TimeSync_Time_t *time) try {
  // 4 sub + 8 seconds + 4 nanoseconds + 2 length + 1 + 1 = 20; it is also the minimum answer
  // length, so user data may be absent altogether.
  constexpr size_t kUserData = 20;
  const kit::Call call(kCyclor, port);
  std::vector<uint8_t> answer;
  if (uint32_t code = ask(call, selector, sub, time, kUserData, answer)) return code;
  const kit::AnswerReader reader(answer);
  *time = {};
  // Offsets follow the answer layout above; the u16 length at 16 is read inside userData as dataAt
  // - 4.
  time->seconds = reader.u64(4);
  time->nanoseconds = reader.u32(12);
  // userData returns at most 3, so the narrowing never truncates.
  time->userDataLength = static_cast<uint8_t>(userData(reader, kUserData, time->userData));
  time->userByte0 = reader.u8(18);
  time->userByte1 = reader.u8(19);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

// Shared by SetGlobalTime, UpdateGlobalTime and SetOffset, which send the same layout and differ
// only in sub.
uint32_t setTime(uint32_t port, const Qor_Cyclor_TimeSync_GlobalTime_t *value, uint32_t sub) try {
  const kit::Call call(kCyclor, port);
  // value is tested before beginRecord reaches into value->selector.
  if (uint32_t code = call.checkPointer(value, "time")) return code;
  kit::RecordWriter record = runTimeRecord();
  if (uint32_t code = beginRecord(call, &value->selector, sub, 0, record)) return code;
  if (uint32_t code = checkUserDataLength(call, value->userDataLength)) return code;
  // After the head come seconds, nanoseconds, a u16 length and two user bytes, then 0..3 user data
  // bytes, so the record is 28 to 31 bytes.
  record.u64(value->seconds).u32(value->nanoseconds).u16(value->userDataLength).u8(value->userByte0);
  record.u8(value->userByte1).bytes(value->userData, value->userDataLength);
  return runTime(call, restbus::kTimeSyncCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

// The user data goes out in a command of the port's whole parameter length, zero behind the record.
uint32_t setUserData(uint32_t port, const Qor_Cyclor_TimeSync_UserData_t *value) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = call.checkPointer(value, "userData")) return code;
  if (uint32_t code = checkRestBusInterface(call)) return code;
  uint32_t parameterLength = 0;
  if (uint32_t code = call.parameterLength(&parameterLength)) return code;
  kit::RecordWriter record(parameterLength);
  if (uint32_t code = beginRecord(call, &value->selector, kSetUserData, 0, record)) return code;
  if (value->reserved14 != 0) return call.fail(kit::GeneralError::InvalidParameter, "reserved bytes have to be zero");
  if (uint32_t code = checkUserDataLength(call, value->userDataLength)) return code;
  // The length goes out here as a u8 followed by a zero byte, unlike the u16 that setTime sends.
  record.u8(value->userDataLength).u8(value->userByte0).u8(value->userByte1).u8(0);
  record.bytes(value->userData, value->userDataLength);
  // With a parameter length of 64 and a record of 12 + 4 + 2 = 18 bytes, 46 zeros follow; a record
  // already at or past the length gets none.
  if (record.size() < parameterLength) record.zeros(parameterLength - record.size());
  return runTime(call, restbus::kTimeSyncCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t setInitValue(uint32_t port, const Qor_Cyclor_TimeSync_InitValue_t *value) try {
  // Only this setter lets selector flags bits 0..2 through.
  constexpr uint32_t kInitValueFlags = 0x7;
  const kit::Call call(kCyclor, port);
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  kit::RecordWriter record = runTimeRecord();
  if (uint32_t code = beginRecord(call, &value->selector, kSetInitValue, kInitValueFlags, record)) return code;
  if (uint32_t code = checkUserDataLength(call, value->userDataLength)) return code;
  // field20 is an extra u32 between nanoseconds and the length, which moves the user data 4 bytes
  // further than in setTime.
  record.u64(value->seconds).u32(value->nanoseconds).u32(value->field20).u16(value->userDataLength);
  record.u8(value->userByte0).u8(value->userByte1).bytes(value->userData, value->userDataLength);
  return runTime(call, restbus::kTimeSyncCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

// The initial value from an answer {u32 sub, u64, u32, u32, u16 user data length, u8, u8, user data}, the user data
// bounded as the time record's.
uint32_t getInitValue(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector,
                      Qor_Cyclor_TimeSync_InitValue_t *value) try {
  // 20 as in getTime plus 4 for field20.
  constexpr size_t kUserData = 24;
  const kit::Call call(kCyclor, port);
  std::vector<uint8_t> answer;
  if (uint32_t code = ask(call, selector, kGetInitValue, value, kUserData, answer)) return code;
  const kit::AnswerReader reader(answer);
  *value = {};
  // The answer carries no selector, so the caller's selector is copied back after the struct is
  // cleared.
  value->selector = *selector;
  value->seconds = reader.u64(4);
  value->nanoseconds = reader.u32(12);
  value->field20 = reader.u32(16);
  value->userDataLength = static_cast<uint16_t>(userData(reader, kUserData, value->userData));
  value->userByte0 = reader.u8(22);
  value->userByte1 = reader.u8(23);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t plain(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector, uint32_t sub, uint32_t value,
               bool withValue) try {
  const kit::Call call(kCyclor, port);
  kit::RecordWriter record = runTimeRecord();
  if (uint32_t code = beginRecord(call, selector, sub, 0, record)) return code;
  // Without a value the record is just the 12-byte head.
  if (withValue) record.u32(value);
  return runTime(call, restbus::kTimeSyncCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // namespace

extern "C" {

uint32_t Qor_Cyclor_TimeSyncMgr_GetCurrentTime(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector,
                                               Qor_Cyclor_TimeSync_Time_t *time) {
  // Answer read as {u32 sub, u64 seconds, u32 nanoseconds, u16 length, u8, u8, user data}.
  return getTime(port, selector, kGetCurrentTime, time);
}
uint32_t Qor_Cyclor_TimeSyncMgr_GetOffset(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector,
                                          Qor_Cyclor_TimeSync_Time_t *time) {
  // Same answer layout as GetCurrentTime.
  return getTime(port, selector, kGetOffset, time);
}
uint32_t Qor_Cyclor_TimeSyncMgr_SetGlobalTime(uint32_t port, const Qor_Cyclor_TimeSync_GlobalTime_t *value) {
  return setTime(port, value, kSetGlobalTime);
}
uint32_t Qor_Cyclor_TimeSyncMgr_UpdateGlobalTime(uint32_t port, const Qor_Cyclor_TimeSync_GlobalTime_t *value) {
  return setTime(port, value, kUpdateGlobalTime);
}
uint32_t Qor_Cyclor_TimeSyncMgr_SetOffset(uint32_t port, const Qor_Cyclor_TimeSync_GlobalTime_t *value) {
  return setTime(port, value, kSetOffset);
}
uint32_t Qor_Cyclor_TimeSyncMgr_GetRateDeviation(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector,
                                                 uint32_t *rateDeviation) {
  // Four bytes, so the answer must hold at least 8.
  return query(port, selector, kGetRateDeviation, rateDeviation, sizeof *rateDeviation);
}
uint32_t Qor_Cyclor_TimeSyncMgr_SetRateCorrection(uint32_t port, const Qor_Cyclor_TimeSync_Rate_t *rate) {
  // A null rate still goes through plain with a null selector, so beginRecord's pointer check
  // reports it under the name "selector".
  if (rate == nullptr) return plain(port, nullptr, kSetRateCorrection, 0, true);
  return plain(port, &rate->selector, kSetRateCorrection, rate->value, true);
}
uint32_t Qor_Cyclor_TimeSyncMgr_GetTimeLeap(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector,
                                            uint64_t *timeLeap) {
  // Eight bytes, so the answer must hold at least 12.
  return query(port, selector, kGetTimeLeap, timeLeap, sizeof *timeLeap);
}
uint32_t Qor_Cyclor_TimeSyncMgr_GetStatus(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector,
                                          uint8_t status[4]) {
  // The four bytes are copied in answer order, without interpretation.
  return query(port, selector, kGetStatus, status, 4);
}
uint32_t Qor_Cyclor_TimeSyncMgr_TrigTimeTransmission(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector) {
  // The head alone, with no value.
  return plain(port, selector, kTrigTimeTransmission, 0, false);
}
uint32_t Qor_Cyclor_TimeSyncMgr_GetUpdateCounter(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector,
                                                 uint8_t counter[4]) {
  // Four raw bytes, like GetStatus.
  return query(port, selector, kGetUpdateCounter, counter, 4);
}
uint32_t Qor_Cyclor_TimeSyncMgr_SetUserData(uint32_t port, const Qor_Cyclor_TimeSync_UserData_t *userData) {
  return setUserData(port, userData);
}
uint32_t Qor_Cyclor_TimeSyncMgr_SetInitValue(uint32_t port, const Qor_Cyclor_TimeSync_InitValue_t *value) {
  return setInitValue(port, value);
}
uint32_t Qor_Cyclor_TimeSyncMgr_GetInitValue(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t *selector,
                                             Qor_Cyclor_TimeSync_InitValue_t *value) {
  return getInitValue(port, selector, value);
}

}  // extern "C"
