// The socket adaptor at run time that takes arguments, not a record: command 41, one row per sub-function of what
// it takes and answers. Its records (routing, remote address) are rows of the record table (module_records.cpp).
#include "cyclor_library.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace {

// {u32 sub, [u32 flags], [u32 id]}; the answer's word at offset 4 where one is wanted.
struct SoAdCall {
  // The sub-function number, the first word of the command-41 record.
  uint32_t sub;
  // The flag bits accepted; the flags are checked even for rows that do not send them.
  uint32_t allowedFlags;
  bool takesFlags;
  bool takesId;
  // When set, the word pointer must be valid, and the answer must hold 8 bytes.
  bool answersWord;
};

// Takes flags and answers the free id; no id is sent.
constexpr SoAdCall kGetFree(uint32_t sub) { return {sub, 0, true, false, true}; }
// Sends flags and id, and reads no answer.
constexpr SoAdCall kDelete(uint32_t sub) { return {sub, 0, true, true, false}; }
// The same as delete, except that bit 0 of flags is accepted.
constexpr SoAdCall kOpenClose(uint32_t sub) { return {sub, 0x1, true, true, false}; }
constexpr SoAdCall kGetState{17, 0, true, true, true};
// Init and DeInit send only their sub-function word; their callers pass flags 0, which passes the
// check against 0.
constexpr SoAdCall kInit{15, 0, false, false, false};
constexpr SoAdCall kDeInit{16, 0, false, false, false};
constexpr size_t kAnswer = 8;  // {u32 sub, u32 word}

// Example: GetFreeSoConId sends {1, flags} and stores the word at offset 4 of the answer in *id.
uint32_t soAd(uint32_t port, const SoAdCall& row, uint32_t flags, uint32_t id, uint32_t* word) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, row.allowedFlags)) return code;
  if (row.answersWord) {
    if (uint32_t code = call.checkPointer(word, "out")) return code;
  }
  kit::RecordWriter record = runTimeRecord();
  record.u32(row.sub);
  if (row.takesFlags) record.u32(flags);
  if (row.takesId) record.u32(id);
  std::vector<uint8_t> answer;
  if (uint32_t code = runTime(call, restbus::kSoAdCommand, record, answer)) return code;
  // Rows without an answer word return success without looking at the answer.
  if (!row.answersWord) return 0;
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, kAnswer)) return code;
  *word = reader.u32(4);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // namespace

extern "C" {

uint32_t Qor_Cyclor_SoAd_SoConGroup_GetFreeSoConGroupId(uint32_t port, uint32_t flags, uint32_t* id) {
  return soAd(port, kGetFree(0), flags, 0, id);
}
uint32_t Qor_Cyclor_SoAd_SoCon_GetFreeSoConId(uint32_t port, uint32_t flags, uint32_t* id) {
  return soAd(port, kGetFree(1), flags, 0, id);
}
uint32_t Qor_Cyclor_SoAd_SoRoute_GetFreeRxPduId(uint32_t port, uint32_t flags, uint32_t* id) {
  return soAd(port, kGetFree(2), flags, 0, id);
}
uint32_t Qor_Cyclor_SoAd_PduRoute_GetFreeTxPduId(uint32_t port, uint32_t flags, uint32_t* id) {
  return soAd(port, kGetFree(3), flags, 0, id);
}
uint32_t Qor_Cyclor_SoAd_RoutingGroup_GetFreeRoutingGroupId(uint32_t port, uint32_t flags, uint32_t* id) {
  return soAd(port, kGetFree(4), flags, 0, id);
}
uint32_t Qor_Cyclor_SoAd_SoConGroup_Delete(uint32_t port, uint32_t flags, uint32_t id) {
  return soAd(port, kDelete(5), flags, id, nullptr);
}
uint32_t Qor_Cyclor_SoAd_SoCon_Delete(uint32_t port, uint32_t flags, uint32_t id) {
  return soAd(port, kDelete(6), flags, id, nullptr);
}
uint32_t Qor_Cyclor_SoAd_SoRoute_Delete(uint32_t port, uint32_t flags, uint32_t id) {
  return soAd(port, kDelete(7), flags, id, nullptr);
}
uint32_t Qor_Cyclor_SoAd_PduRoute_Delete(uint32_t port, uint32_t flags, uint32_t id) {
  return soAd(port, kDelete(8), flags, id, nullptr);
}
uint32_t Qor_Cyclor_SoAd_RoutingGroup_Delete(uint32_t port, uint32_t flags, uint32_t id) {
  return soAd(port, kDelete(9), flags, id, nullptr);
}
uint32_t Qor_Cyclor_SoAd_SoCon_Open(uint32_t port, uint32_t flags, uint32_t id) {
  return soAd(port, kOpenClose(10), flags, id, nullptr);
}
uint32_t Qor_Cyclor_SoAd_SoCon_Close(uint32_t port, uint32_t flags, uint32_t id) {
  return soAd(port, kOpenClose(11), flags, id, nullptr);
}
uint32_t Qor_Cyclor_SoAd_SoCon_GetState(uint32_t port, uint32_t flags, uint32_t id, uint32_t* state) {
  return soAd(port, kGetState, flags, id, state);
}
uint32_t Qor_Cyclor_SoAd_Init(uint32_t port) { return soAd(port, kInit, 0, 0, nullptr); }
uint32_t Qor_Cyclor_SoAd_DeInit(uint32_t port) { return soAd(port, kDeInit, 0, 0, nullptr); }

}  // extern "C"
