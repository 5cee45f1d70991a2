// Reading the register vector of the deserializer chip: the device answers the registers asked for, and the result
// holds no more of them than were asked (the caller's room) and than arrived.
#include <cstring>
#include <vector>

#include "lvds_library.hpp"
#include "qor_lvds_common.h"

namespace {

using namespace qor;
using namespace qor::lvds;

// The operation byte that opens the request record.
constexpr uint8_t kVectorGet = 7;
// The header size: operation, channel, a zero u16, the count u16 and a zero u16 make 1+1+2+2+2 = 8
// bytes. Answers use the same header length.
constexpr size_t kVectorHead = 8;
// The answer's register count is a u16 at byte 4, the same place the request puts its count.
constexpr size_t kAnswerCountOffset = 4;
constexpr size_t kEntryBytes = sizeof(Qor_Lvds_DeserializerRegister_t);

// Checks the flags and reserved field, that count is at most QOR_LVDS_DESERIALIZER_VECTOR_MAX, and
// that each of the first count entries has data zero. Entries past count are not looked at.
uint32_t checkRequest(const kit::Call& call, const Qor_Lvds_DeserializerVector_t& request) {
  if (uint32_t code = checkFlags(call, request.flags)) return code;
  if (uint32_t code = call.checkReserved(request.reserved)) return code;
  if (request.count > QOR_LVDS_DESERIALIZER_VECTOR_MAX) {
    return call.fail(kLvds.code(kInvalidParameter), "too many registers - the maximum number of registers is %u",
                     QOR_LVDS_DESERIALIZER_VECTOR_MAX);
  }
  for (uint32_t index = 0; index < request.count; ++index) {
    if (request.entries[index].data != 0) {
      return call.fail(kLvds.code(kInvalidParameter), "reserved bytes of register with index %u are not zero", index);
    }
  }
  return 0;
}

}  // namespace

extern "C" uint32_t Qor_Lvds_Common_DeserializerVector_Get(uint32_t port, const Qor_Lvds_DeserializerVector_t* request,
                                                           Qor_Lvds_DeserializerVector_t* result) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = call.checkPointer(request, "request")) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  if (uint32_t code = checkRequest(call, *request)) return code;

  // Sized for the largest request, which checkRequest has already bounded.
  kit::RecordWriter record(kVectorHead + kEntryBytes * QOR_LVDS_DESERIALIZER_VECTOR_MAX);
  // The channel comes from the port, and the count tells the device how many of the appended
  // entries to answer.
  record.u8(kVectorGet).u8(channelOf(port)).u16(0).u16(request->count).u16(0);
  record.bytes(request->entries, kEntryBytes * request->count);
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(kVideoSettingsCommand, 1, record, answer)) return code;

  const kit::AnswerReader reader(answer);
  // Read before the bounds check below, which decides whether it can be used at all.
  const uint16_t count = reader.u16(kAnswerCountOffset);
  // The answer must hold the header plus count whole entries. For example, a count of 3 needs 8 +
  // 3 × kEntryBytes bytes, and a shorter answer is refused.
  if (!reader.complete() || reader.itemsThatFit(count, kVectorHead, kEntryBytes) < count) {
    return call.fail(kLvds.code(kResponseBufferUndersized), "reponse buffer (%zu bytes) < response data (%zu bytes)",
                     answer.size(), kVectorHead + kEntryBytes * count);
  }
  // The result has room for only request->count entries, so an answer with more is refused rather
  // than cut short.
  if (count > request->count) {
    return call.fail(kLvds.code(kUserBufferTooSmall), "available data (%zu bytes) > buffer (%zu bytes)",
                     kEntryBytes * count, kEntryBytes * request->count);
  }
  result->flags = 0;
  result->count = count;
  result->reserved = 0;
  // A count of 0 copies nothing, and the header fields are still set.
  if (count != 0) std::memcpy(result->entries, reader.bytes(kVectorHead, kEntryBytes * count).data(), kEntryBytes * count);
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}
