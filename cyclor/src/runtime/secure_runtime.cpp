// SecOC's verification statistics (command 42) and the freshness values at run
// time (command 43).
#include "cyclor_library.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace {

// Sub-function numbers of command 43.
enum FreshnessSub : uint32_t {
  kStartCommunication = 0,
  kGetFreshness = 1,
  kSetFreshness = 2,
  kStopCommunication = 3,
};

// The only sub-function sent with command 42.
constexpr uint32_t kVerificationStatistics = 0;

// {u32 sub, u32 flags, u32 id} after the checks; a record of the caller's is
// read only after its pointer is checked.
uint32_t beginRecord(const kit::Call &call, const Qor_Cyclor_Fvm_Id_t *id, uint32_t sub, uint32_t allowedFlags,
                     kit::RecordWriter &record) {
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(id, "id")) return code;
  // Flags outside allowedFlags are refused, and the rest go out unchanged together with the id.
  if (uint32_t code = call.checkFlags(id->flags, allowedFlags)) return code;
  record.u32(sub).u32(id->flags).u32(id->id);
  return 0;
}

// Start and stop accept no flag bits.
uint32_t communication(uint32_t port, const Qor_Cyclor_Fvm_Id_t *id, uint32_t sub) try {
  const kit::Call call(kCyclor, port);
  kit::RecordWriter record = runTimeRecord();
  if (uint32_t code = beginRecord(call, id, sub, 0, record)) return code;
  return runTime(call, restbus::kFreshnessCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // namespace

extern "C" {

uint32_t Qor_Cyclor_SecOc_GetVerificationStat(uint32_t port, const Qor_Cyclor_Fvm_Id_t *pdu, uint32_t out[4]) try {
  const kit::Call call(kCyclor, port);
  kit::RecordWriter record = runTimeRecord();
  // Only here may id flags carry bit 0.
  if (uint32_t code = beginRecord(call, pdu, kVerificationStatistics, 0x1, record)) return code;
  if (uint32_t code = call.checkPointer(out, "out")) return code;
  std::vector<uint8_t> answer;
  if (uint32_t code = runTime(call, restbus::kSecOcStatisticsCommand, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The answer must hold 20 bytes: out[0] keeps only bit 0 of the word at offset 4, and out[1..3]
  // are the words at 8, 12 and 16.
  if (uint32_t code = call.checkAnswer(reader, 20)) return code;
  out[0] = reader.u32(4) & 0x1;
  out[1] = reader.u32(8);
  out[2] = reader.u32(12);
  out[3] = reader.u32(16);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Fvm_StartCommunication(uint32_t port, const Qor_Cyclor_Fvm_Id_t *id) {
  return communication(port, id, kStartCommunication);
}
uint32_t Qor_Cyclor_Fvm_StopCommunication(uint32_t port, const Qor_Cyclor_Fvm_Id_t *id) {
  return communication(port, id, kStopCommunication);
}

uint32_t Qor_Cyclor_Fvm_GetFreshness(uint32_t port, const Qor_Cyclor_Fvm_Id_t *id, uint32_t freshness[2]) try {
  const kit::Call call(kCyclor, port);
  kit::RecordWriter record = runTimeRecord();
  if (uint32_t code = beginRecord(call, id, kGetFreshness, 0, record)) return code;
  if (uint32_t code = call.checkPointer(freshness, "freshness")) return code;
  std::vector<uint8_t> answer;
  if (uint32_t code = runTime(call, restbus::kFreshnessCommand, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The answer must hold 12 bytes, and freshness[0] and freshness[1] are the words at offsets 4
  // and 8.
  if (uint32_t code = call.checkAnswer(reader, 12)) return code;
  freshness[0] = reader.u32(4);
  freshness[1] = reader.u32(8);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Fvm_SetFreshness(uint32_t port, const Qor_Cyclor_Fvm_Freshness_t *freshness) try {
  const kit::Call call(kCyclor, port);
  // Checked before flags and id are copied out, so that beginRecord can be shared with the calls
  // that take an id.
  if (uint32_t code = call.checkPointer(freshness, "freshness")) return code;
  const Qor_Cyclor_Fvm_Id_t id{freshness->flags, freshness->id};
  kit::RecordWriter record = runTimeRecord();
  if (uint32_t code = beginRecord(call, &id, kSetFreshness, 0, record)) return code;
  // The 64-bit freshness value follows {2, flags, id}.
  record.u64(freshness->value);
  return runTime(call, restbus::kFreshnessCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // extern "C"
