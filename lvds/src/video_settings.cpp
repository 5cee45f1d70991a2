// The video settings of an LVDS port with firmware: numbered properties whose values pass to the firmware unchanged,
// the extension board's reset, and the routing of the 32 video bits with the polarities of the video signals.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "lvds_library.hpp"
#include "lvds_settings_records.hpp"
#include "qor_lvds_common.h"
#include "qor_lvds_internal.h"
#include "qor_protocol.h"

namespace {

using namespace qor;
using namespace qor::lvds;

using lvds_settings::PropertyHead;
using lvds_settings::Routing;

// Sub-function byte that opens the four-byte reset record, ahead of the channel byte and a zero
// 16-bit word.
constexpr uint8_t kExtensionBoardReset = 0;
// Property ids 0 through 6 are accepted; checkPropertyId rejects 7 and above before anything is
// sent.
constexpr uint16_t kLastPropertyId = 6;
// The longest value: a record of the largest parameter length less its head.
constexpr size_t kLongestValue = QOR_RESPONSE_CAPACITY - sizeof(PropertyHead);
// The firmware record's source array sets the count, and the static_assert keeps the API array the
// same length, so the memcpy in Routing_Set and the transform in Routing_Get copy whole arrays
// both ways.
constexpr size_t kVideoBits = sizeof(Routing::sources);
static_assert(sizeof(Qor_Lvds_VideoSettings_Routing_t::videoBitSources) == kVideoBits);
// One byte per signal; kSignalTranslations is indexed by the same positions, so the two must stay
// in the same order.
constexpr size_t kSignals = sizeof(Routing::signals);
// Sources 0 through kHighestSource pass Routing_Set unchanged, and Routing_Get reports anything
// above it as QOR_LVDS_VIDEO_BIT_UNUSED.
constexpr uint8_t kHighestSource = 32;
// Where the routing lies in the answer of a routing query.
constexpr size_t kRoutingSourcesOffset = offsetof(lvds_settings::RoutingAnswer, routing) + offsetof(Routing, sources);
// Byte offsets into the raw answer vector, so Routing_Get reads the fields without casting the
// answer to a struct.
constexpr size_t kRoutingSignalsOffset = offsetof(lvds_settings::RoutingAnswer, routing) + offsetof(Routing, signals);

// Properties whose change the extension board takes only from a reset.
bool needsBoardReset(uint16_t id) { return id == 1 || id == 2 || id == 4; }

// Returns 0 for a known id; otherwise it records the failure for the call and returns that
// failure's code.
uint32_t checkPropertyId(const kit::Call& call, uint16_t id) {
  return id > kLastPropertyId ? call.fail(kLvds.code(kInvalidParameter), "property id is unknown") : 0;
}

using Api2Fw = uint32_t (*)(uint32_t, uint8_t, uint8_t*);
using Fw2Api = uint32_t (*)(uint8_t, uint8_t*);
// Converts one signal byte between API and firmware values; only toFirmware takes the port and can
// fail with a code.
struct SignalTranslation {
  Api2Fw toFirmware;
  Fw2Api toApi;
};
// The six signal values in the order of the routing record.
constexpr SignalTranslation kSignalTranslations[kSignals] = {
    {Qor_Lvds_Internal_Translate_Polarity_Api2Fw, Qor_Lvds_Internal_Translate_Polarity_Fw2Api},
    {Qor_Lvds_Internal_Translate_Polarity_Api2Fw, Qor_Lvds_Internal_Translate_Polarity_Fw2Api},
    {Qor_Lvds_Internal_Translate_Polarity_Api2Fw, Qor_Lvds_Internal_Translate_Polarity_Fw2Api},
    {Qor_Lvds_Internal_Translate_EdgePolarity_Api2Fw, Qor_Lvds_Internal_Translate_EdgePolarity_Fw2Api},
    {Qor_Lvds_Internal_Translate_EnableMode_Api2Fw, Qor_Lvds_Internal_Translate_EnableMode_Fw2Api},
    {Qor_Lvds_Internal_Translate_Polarity_Api2Fw, Qor_Lvds_Internal_Translate_Polarity_Fw2Api},
};

}  // namespace

extern "C" {

// Sends the four-byte reset record for the port's channel and returns the exchange's code,
// discarding the answer. It also runs with flags 0 after a property that needs a reset has been
// set.
uint32_t Qor_Lvds_Common_VideoSettings_ResetExtensionBoard(uint32_t port, uint32_t flags) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = checkFlags(call, flags)) return code;
  // Capacity 4 matches the u8, u8 and u16 written next.
  kit::RecordWriter record(4);
  record.u8(kExtensionBoardReset).u8(channelOf(port)).u16(0);
  std::vector<uint8_t> answer;
  return call.exchange(lvds_settings::kVideoSettingsCommand, 1, record, answer);
} catch (...) {
  return kLvds.failedCall(port);
}

// Checks run in order: firmware, id, length, then the pointer. The pointer is checked only when
// length is nonzero, so a null value with length 0 is accepted. A length of exactly kLongestValue
// fills the record to QOR_RESPONSE_CAPACITY.
uint32_t Qor_Lvds_Common_VideoSettings_Property_SetById(uint32_t port, uint16_t id, uint16_t length,
                                                        const void* value) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = checkPropertyId(call, id)) return code;
  if (length > kLongestValue) return call.fail(kLvds.code(kInvalidParameter), "too many data bytes");
  if (length != 0) {
    if (uint32_t code = call.checkPointer(value, "value")) return code;
  }
  kit::RecordWriter record(sizeof(PropertyHead) + length);
  // The head carries the set sub-function, the channel, a zero byte, the id and the length; the
  // value bytes follow unchanged.
  record.record(PropertyHead{lvds_settings::kVideoSettingSet, channelOf(port), 0, id, length}).bytes(value, length);
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(lvds_settings::kVideoSettingsCommand, 1, record, answer)) return code;
  // The reset runs only after the firmware accepted the value, so a failed reset returns its own
  // code while the value stays set.
  return needsBoardReset(id) ? Qor_Lvds_Common_VideoSettings_ResetExtensionBoard(port, 0) : 0;
} catch (...) {
  return kLvds.failedCall(port);
}

// *length is in and out: the buffer capacity on entry, and the value's length on success. On any
// failure it keeps the caller's capacity.
uint32_t Qor_Lvds_Common_VideoSettings_Property_GetById(uint32_t port, uint16_t id, uint16_t* length, void* value) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = checkPropertyId(call, id)) return code;
  if (uint32_t code = call.checkPointer(length, "length")) return code;
  if (*length != 0) {
    if (uint32_t code = call.checkPointer(value, "value")) return code;
  }
  kit::RecordWriter record(sizeof(PropertyHead));
  record.record(PropertyHead{lvds_settings::kVideoSettingGet, channelOf(port), 0, id, 0});
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(lvds_settings::kVideoSettingsCommand, 1, record, answer)) return code;

  const kit::AnswerReader reader(answer);
  // The value length comes from the answer's head, not from the answer's size; both reads are
  // checked together by complete() below.
  const uint16_t declared = reader.u16(offsetof(PropertyHead, length));
  const auto data = reader.bytes(sizeof(PropertyHead), declared);
  if (!reader.complete()) {
    return call.fail(kLvds.code(kResponseBufferUndersized), "reponse buffer (%zu bytes) < response data (%zu bytes)",
                     answer.size(), sizeof(PropertyHead) + declared);
  }
  // Tested only once the answer is known to be whole. A caller that passed *length 0 with a null
  // value therefore fails here for any non-empty value.
  if (declared > *length) {
    return call.fail(kLvds.code(kUserBufferTooSmall), "the proeperty value needs %u bytes", unsigned{declared});
  }
  // Skipped for an empty value, where value may be null.
  if (declared != 0) std::memcpy(value, data.data(), declared);
  *length = declared;
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

// Everything is validated before anything is sent. A source such as 33 fails with its index, while
// QOR_LVDS_VIDEO_BIT_UNUSED is accepted.
uint32_t Qor_Lvds_Common_VideoSettings_Routing_Set(uint32_t port,
                                                   const Qor_Lvds_VideoSettings_RoutingSet_t* record) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = call.checkPointer(record, "routing")) return code;
  if (uint32_t code = checkFlags(call, record->flags)) return code;
  const Qor_Lvds_VideoSettings_Routing_t* routing = &record->routing;
  if (uint32_t code = call.checkReserved(routing->reserved)) return code;
  for (uint32_t index = 0; index < kVideoBits; ++index) {
    const uint8_t source = routing->videoBitSources[index];
    if (source > kHighestSource && source != QOR_LVDS_VIDEO_BIT_UNUSED) {
      return call.fail(kLvds.code(kInvalidParameter), "'VideoBit' value with index %u is unknown", index);
    }
  }
  uint8_t signals[kSignals];
  // Reads the signal fields as one run starting at horizontalSyncPolarity, so these fields must
  // lie next to each other in the same order as kSignalTranslations.
  std::memcpy(signals, &routing->horizontalSyncPolarity, kSignals);
  uint8_t firmware[kSignals] = {};
  for (size_t index = 0; index < kSignals; ++index) {
    // The first failing translation ends the call before the request is built, and its code is
    // returned unchanged.
    if (uint32_t code = kSignalTranslations[index].toFirmware(port, signals[index], &firmware[index])) return code;
  }
  // Value-initialised, so every field not set below goes to the firmware as zero.
  lvds_settings::RoutingSet set{};
  set.subFunction = lvds_settings::kRoutingSet;
  std::memcpy(set.routing.sources, routing->videoBitSources, kVideoBits);
  std::memcpy(set.routing.signals, firmware, kSignals);
  kit::RecordWriter request(sizeof set);
  request.record(set);
  std::vector<uint8_t> answer;
  // The routing goes through the controller command, not the video settings command; the answer is
  // not examined.
  return call.exchange(lvds_settings::kControllerCommand, 1, request, answer);
} catch (...) {
  return kLvds.failedCall(port);
}

// out receives a whole Qor_Lvds_VideoSettings_Routing_t as raw bytes, so it must be at least that
// large. The flags are checked but not sent.
uint32_t Qor_Lvds_Common_VideoSettings_Routing_Get(uint32_t port, uint32_t flags, uint8_t* out) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = checkFlags(call, flags)) return code;
  if (uint32_t code = call.checkPointer(out, "out")) return code;
  kit::RecordWriter record(sizeof(uint32_t));
  record.u32(lvds_settings::kRoutingGet);
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(lvds_settings::kControllerCommand, 1, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // Both reads use fixed offsets, and one complete() check covers both before any byte is used.
  const auto sources = reader.bytes(kRoutingSourcesOffset, kVideoBits);
  const auto signals = reader.bytes(kRoutingSignalsOffset, kSignals);
  if (!reader.complete()) return call.shortAnswer(reader);

  Qor_Lvds_VideoSettings_Routing_t routing{};
  // Mapping out-of-range sources to unused means a routing read here always passes Routing_Set's
  // source check.
  std::ranges::transform(sources, routing.videoBitSources, [](uint8_t source) {
    return source > kHighestSource ? uint8_t{QOR_LVDS_VIDEO_BIT_UNUSED} : source;
  });
  uint8_t apiSignals[kSignals];
  for (size_t index = 0; index < kSignals; ++index)
    kSignalTranslations[index].toApi(signals[index], &apiSignals[index]);
  // Fields not written, such as reserved, stay zero from the value-initialisation.
  std::memcpy(&routing.horizontalSyncPolarity, apiSignals, kSignals);
  std::memcpy(out, &routing, sizeof routing);
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
