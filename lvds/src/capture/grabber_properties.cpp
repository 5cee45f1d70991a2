// The properties of a firmware-command grabber: its capture properties (command 0x63) and grabber properties (command
// 0x64). What the caller writes is sent as given; what an answer declares is copied only as far as it arrived and as
// far as the caller's room holds.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "capture/capture_control.hpp"
#include "capture/capture_properties.hpp"
#include "lvds_library.hpp"
#include "lvds_settings_records.hpp"
#include "qor_api.h"
#include "qor_lvds_grabber_generations.h"

namespace qor::lvds {

namespace {

using lvds_settings::PropertyHead;

// The value's declared length sits at this offset inside the property head, and the value itself
// begins right after the head.
constexpr size_t kValueLengthOffset = offsetof(PropertyHead, length);
constexpr size_t kValueOffset = sizeof(PropertyHead);
// Grabber property ids 0 to 5 are accepted.
constexpr uint8_t kLastGrabberProperty = 5;
// API capture property ids 0 to 14 are accepted, and each is sent shifted by
// kFirstApiCaptureProperty.
constexpr uint8_t kLastApiCaptureProperty = 14;
constexpr uint8_t kTwoControlBytes = 2;

// Among the accepted ids, 4, 6, 8 and 11 to 14 can only be read.
bool readOnlyCaptureProperty(uint8_t id) { return id == 4 || id == 6 || id == 8 || id >= 11; }
// Ids 8 and 11 and above need at least 4 bytes of caller room; all the others need 1.
uint16_t smallestRoom(uint8_t id) { return id == 8 || id >= 11 ? 4 : 1; }

// The property records of commands 0x63 and 0x64: the head, then the value.
kit::RecordWriter propertyRecord(const kit::Call& call, uint8_t sub, uint8_t channel, uint16_t id, uint16_t length,
                                 const void* value) {
  // The record's room starts at the response capacity and is replaced by the call's parameter
  // length when that is given.
  uint32_t maximum = QOR_RESPONSE_CAPACITY;
  call.parameterLength(&maximum);
  kit::RecordWriter record(maximum);
  // The head carries sub, channel, a zero byte, id and length, followed by length bytes of value;
  // reads pass length 0 and no value.
  record.record(PropertyHead{sub, channel, 0, id, length}).bytes(value, length);
  return record;
}

uint32_t unknownCaptureProperty(const kit::Call& call, uint8_t id) {
  return call.fail(kLvds.code(kInvalidParameter), "capture property id '%u' is unknown", id);
}

}  // namespace

// Takes the value length declared in the answer at lengthOffset and the bytes that follow
// valueOffset. If the answer holds fewer than valueOffset + length bytes, it fails and reports
// both sizes; otherwise *value points into answer.
uint32_t declaredValue(const kit::Call& call, std::span<const uint8_t> answer, size_t lengthOffset, size_t valueOffset,
                       std::span<const uint8_t>* value) {
  const kit::AnswerReader reader(answer);
  const uint16_t length = reader.u16(lengthOffset);
  const auto bytes = reader.bytes(valueOffset, length);
  if (!reader.complete()) {
    return call.fail(kLvds.code(kResponseBufferUndersized), "reponse buffer (%zu bytes) < response data (%zu bytes)",
                     answer.size(), valueOffset + length);
  }
  *value = bytes;
  return 0;
}

// The channel comes from the port, and the answer is read only for its status; its bytes are
// dropped.
uint32_t setCaptureProperty(const kit::Call& call, uint16_t id, const void* value, uint16_t length) {
  std::vector<uint8_t> answer;
  return call.exchange(
      lvds_settings::kCaptureCommand, 1,
      propertyRecord(call, lvds_settings::kCapturePropertySet, channelOf(call.port()), id, length, value), answer);
}

uint32_t readCaptureProperty(const kit::Call& call, uint16_t id, uint32_t* value) {
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(
          lvds_settings::kCaptureCommand, 1,
          propertyRecord(call, lvds_settings::kCapturePropertyGet, channelOf(call.port()), id, 0, nullptr), answer)) {
    return code;
  }
  std::span<const uint8_t> bytes;
  if (uint32_t code = declaredValue(call, answer, kValueLengthOffset, kValueOffset, &bytes)) return code;
  // An answer that declares an empty value fails, reporting one value byte as the least it needed.
  if (bytes.empty()) {
    return call.fail(kLvds.code(kResponseBufferUndersized), "reponse buffer (%zu bytes) < response data (%zu bytes)",
                     answer.size(), kValueOffset + 1);
  }
  uint32_t result = 0;
  // Up to 4 bytes are copied into a zeroed result, so a 2-byte value leaves the upper bytes 0 and
  // a longer one keeps only its first 4.
  std::memcpy(&result, bytes.data(), std::min(bytes.size(), sizeof result));
  *value = result;
  return 0;
}

uint32_t setApiCaptureProperty(const kit::Call& call, uint8_t channel, uint8_t id, uint16_t length,
                               const uint8_t* value) {
  // The id checks run before the length and pointer checks, so an unknown or read-only id fails
  // even with a null value.
  if (id > kLastApiCaptureProperty) return unknownCaptureProperty(call, id);
  if (readOnlyCaptureProperty(id)) {
    return call.fail(kLvds.code(kInvalidParameter), "capture property '%u' is a read-only-property", id);
  }
  if (length == 0) {
    return call.fail(kLvds.code(kInvalidParameter), "minimum length for capture property '%u' is %u bytes", id, 1u);
  }
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  std::vector<uint8_t> answer;
  return call.exchange(
      lvds_settings::kCaptureCommand, kTwoControlBytes,
      propertyRecord(call, lvds_settings::kCapturePropertySet, channel, kFirstApiCaptureProperty + id, length, value),
      answer);
}

uint32_t getApiCaptureProperty(const kit::Call& call, uint8_t channel, uint8_t id, uint16_t* length, void* value) {
  if (id > kLastApiCaptureProperty) return unknownCaptureProperty(call, id);
  if (uint32_t code = call.checkPointer(length, "length")) return code;
  // On entry *length is the caller's room and must reach the id's smallest room; on success it
  // becomes the number of bytes received.
  if (*length < smallestRoom(id)) {
    return call.fail(kLvds.code(kUserBufferTooSmall), "minimum buffer size for capture property '%u' is %u bytes", id,
                     smallestRoom(id));
  }
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(
          lvds_settings::kCaptureCommand, kTwoControlBytes,
          propertyRecord(call, lvds_settings::kCapturePropertyGet, channel, kFirstApiCaptureProperty + id, 0, nullptr),
          answer)) {
    return code;
  }
  std::span<const uint8_t> bytes;
  if (uint32_t code = declaredValue(call, answer, kValueLengthOffset, kValueOffset, &bytes)) return code;
  // A value larger than the room fails with nothing copied and *length unchanged.
  if (bytes.size() > *length) {
    return call.fail(kLvds.code(kUserBufferTooSmall),
                     "available data for capture property '%u' (%zu bytes) > buffer (%u bytes)", id, bytes.size(),
                     *length);
  }
  if (!bytes.empty()) std::memcpy(value, bytes.data(), bytes.size());
  *length = static_cast<uint16_t>(bytes.size());
  return 0;
}

}  // namespace qor::lvds

using namespace qor;
using namespace qor::lvds;

namespace {

uint32_t unknownGrabberProperty(const kit::Call& call) {
  return call.fail(kLvds.code(kInvalidParameter), "propertyId is unknown");
}

}  // namespace

extern "C" {

// A grabber property is one byte as the firmware knows them; what the caller gives is sent whole.
uint32_t Qor_Lvds_FrameGrabber2_Property_SetById(uint32_t port, uint8_t channel, uint8_t id, uint16_t length,
                                                 const uint8_t* value) {
  // The grabber property is sent with the set sub-command under the grabber property command, and
  // the caller's bytes are sent whole.
  return onFirmware(port, [=](const kit::Call& call) {
    if (id > kLastGrabberProperty) return unknownGrabberProperty(call);
    if (length == 0) {
      return call.fail(kLvds.code(kUserBufferTooSmall), "minimum length for property data is %u bytes", 1u);
    }
    if (uint32_t code = call.checkPointer(value, "value")) return code;
    std::vector<uint8_t> answer;
    return call.exchange(lvds_settings::kGrabberPropertyCommand, kTwoControlBytes,
                         propertyRecord(call, lvds_settings::kCapturePropertySet, channel, id, length, value), answer);
  });
}

uint32_t Qor_Lvds_FrameGrabber2_Property_GetById(uint32_t port, uint8_t channel, uint8_t id, uint16_t* length,
                                                 uint8_t* value) {
  // *length is the room on entry and at least 1 is needed; on success it becomes the bytes
  // received, and a larger answer fails with nothing copied.
  return onFirmware(port, [=](const kit::Call& call) {
    if (id > kLastGrabberProperty) return unknownGrabberProperty(call);
    if (uint32_t code = call.checkPointer(length, "length")) return code;
    if (*length == 0) {
      return call.fail(kLvds.code(kUserBufferTooSmall), "minimum length for property data is %u bytes", 1u);
    }
    if (uint32_t code = call.checkPointer(value, "value")) return code;
    std::vector<uint8_t> answer;
    if (uint32_t code =
            call.exchange(lvds_settings::kGrabberPropertyCommand, kTwoControlBytes,
                          propertyRecord(call, lvds_settings::kCapturePropertyGet, channel, id, 0, nullptr), answer)) {
      return code;
    }
    std::span<const uint8_t> bytes;
    if (uint32_t code = declaredValue(call, answer, kValueLengthOffset, kValueOffset, &bytes)) return code;
    if (bytes.size() > *length) {
      return call.fail(kLvds.code(kUserBufferTooSmall), "available data (%zu bytes) > buffer (%u bytes)", bytes.size(),
                       *length);
    }
    if (!bytes.empty()) std::memcpy(value, bytes.data(), bytes.size());
    *length = static_cast<uint16_t>(bytes.size());
    return 0u;
  });
}

// The caller's channel is used as given, not taken from the port as setCaptureProperty does.
uint32_t Qor_Lvds_FrameGrabber2_CaptureProperty_SetById(uint32_t port, uint8_t channel, uint8_t id, uint16_t length,
                                                        const uint8_t* value) {
  return onFirmware(port,
                    [=](const kit::Call& call) { return setApiCaptureProperty(call, channel, id, length, value); });
}

uint32_t Qor_Lvds_FrameGrabber2_CaptureProperty_GetById(uint32_t port, uint8_t channel, uint8_t id, uint16_t* length,
                                                        void* value) {
  return onFirmware(port,
                    [=](const kit::Call& call) { return getApiCaptureProperty(call, channel, id, length, value); });
}

}  // extern "C"
