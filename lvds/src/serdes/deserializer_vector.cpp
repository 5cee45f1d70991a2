// The register vector of the deserializer chip. A write is checked whole before a running capture is stopped for it;
// a read's result holds no more registers than were asked (the caller's room) and than arrived.
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include "capture/capture_control.hpp"
#include "lvds_library.hpp"
#include "lvds_settings_records.hpp"
#include "qor_api.h"
#include "qor_lvds_common.h"

namespace {

using namespace qor;
using namespace qor::lvds;

using lvds_settings::RegisterVectorHead;

// How long the chip takes to settle after a write, before a capture may start again.
constexpr auto kSettleTime = std::chrono::seconds(1);
// Reads and writes deserializer registers through the video settings command, as a
// RegisterVectorHead followed by raw register entries. Config checks the firmware, the model's
// deserializerVector feature and the vector. On a grabber it runs the write between
// CapturePause::stop and resume, and resume receives the write's own code. writeVector sleeps
// kSettleTime only after a successful exchange. Get sends the caller's entries as the registers to
// query, then checks the answer's count against both the answer's size and the caller's count
// before copying.
constexpr size_t kVectorHead = sizeof(RegisterVectorHead);
constexpr size_t kEntryBytes = sizeof(lvds_settings::RegisterEntry);
// The entries are copied byte for byte both ways, so the caller's struct must have exactly the
// wire entry's size.
static_assert(sizeof(Qor_Lvds_DeserializerRegister_t) == kEntryBytes, "the caller's entries go out as they are");

// Checks a Get request. It allows no flags and requires zero reserved fields, at most
// QOR_LVDS_DESERIALIZER_VECTOR_MAX entries, and a zero data field in each entry. The first nonzero
// entry is named by its index.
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

// Checks a write vector. Only flag bit 0 is allowed, and the entries are not checked individually.
uint32_t checkVector(const kit::Call& call, const Qor_Lvds_DeserializerVector_t& vector) {
  if (uint32_t code = checkFlags(call, vector.flags, 1)) return code;
  if (uint32_t code = call.checkReserved(vector.reserved)) return code;
  if (vector.count > QOR_LVDS_DESERIALIZER_VECTOR_MAX) {
    return call.fail(QOR_ERR_API_INVALID_PARAMETER, "maximum number of registers is %u",
                     QOR_LVDS_DESERIALIZER_VECTOR_MAX);
  }
  return 0;
}

uint32_t writeVector(const kit::Call& call, const Qor_Lvds_DeserializerVector_t& vector) {
  // The capacity is reserved for the largest vector, but only vector.count entries are written
  // after the head.
  kit::RecordWriter record(kVectorHead + kEntryBytes * QOR_LVDS_DESERIALIZER_VECTOR_MAX);
  // Only flag bit 0 is forwarded, which checkVector already guaranteed.
  const auto flags = static_cast<uint16_t>(vector.flags & 1);
  record.record(RegisterVectorHead{lvds_settings::kRegistersSet, channelOf(call.port()), 0, vector.count, flags});
  record.bytes(vector.entries, kEntryBytes * vector.count);
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(lvds_settings::kVideoSettingsCommand, 1, record, answer)) return code;
  // The sleep follows a successful write only; a failed exchange returns at once without waiting.
  std::this_thread::sleep_for(kSettleTime);
  return 0;
}

}  // namespace

extern "C" uint32_t Qor_Lvds_Common_DeserializerVector_Config(uint32_t port,
                                                              const Qor_Lvds_DeserializerVector_t* vector) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (!modelOf(port).deserializerVector) {
    return call.fail(kLvds.code(kFeatureNotAvailable), "SerDes device config not available on selected device");
  }
  if (uint32_t code = call.checkPointer(vector, "vector")) return code;
  if (uint32_t code = checkVector(call, *vector)) return code;
  // Devices that are not grabbers have no capture to stop, so the vector is written directly.
  if (!Qor_Lvds_IsGrabber(port)) return writeVector(call, *vector);
  CapturePause pause(call);
  // When the capture cannot be stopped, nothing is written.
  if (uint32_t code = pause.stop()) return code;
  return pause.resume(writeVector(call, *vector));
} catch (...) {
  return kLvds.failedCall(port);
}

extern "C" uint32_t Qor_Lvds_Common_DeserializerVector_Get(uint32_t port, const Qor_Lvds_DeserializerVector_t* request,
                                                           Qor_Lvds_DeserializerVector_t* result) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = call.checkPointer(request, "request")) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  if (uint32_t code = checkRequest(call, *request)) return code;

  kit::RecordWriter record(kVectorHead + kEntryBytes * QOR_LVDS_DESERIALIZER_VECTOR_MAX);
  record.record(RegisterVectorHead{lvds_settings::kRegistersGet, channelOf(port), 0, request->count, 0});
  record.bytes(request->entries, kEntryBytes * request->count);
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(lvds_settings::kVideoSettingsCommand, 1, record, answer)) return code;

  const kit::AnswerReader reader(answer);
  const uint16_t count = reader.u16(offsetof(RegisterVectorHead, count));
  // The answer must hold its head and count whole entries after it. For example, a count of 3
  // needs kVectorHead plus 3 × kEntryBytes bytes.
  if (!reader.complete() || reader.itemsThatFit(count, kVectorHead, kEntryBytes) < count) {
    return call.fail(kLvds.code(kResponseBufferUndersized), "reponse buffer (%zu bytes) < response data (%zu bytes)",
                     answer.size(), kVectorHead + kEntryBytes * count);
  }
  // More registers than the caller asked for cannot fit in result. For example, a request of 4
  // with an answer of 6 fails and leaves result untouched.
  if (count > request->count) {
    return call.fail(kLvds.code(kUserBufferTooSmall), "available data (%zu bytes) > buffer (%zu bytes)",
                     kEntryBytes * count, kEntryBytes * request->count);
  }
  result->flags = 0;
  result->count = count;
  result->reserved = 0;
  // memcpy is skipped for zero entries, so reader.bytes is not asked for an empty span.
  if (count != 0)
    std::memcpy(result->entries, reader.bytes(kVectorHead, kEntryBytes * count).data(), kEntryBytes * count);
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}
