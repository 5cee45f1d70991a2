// The SerDes chip's numbered properties and its reset.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "lvds_library.hpp"
#include "lvds_serdes_records.hpp"
#include "qor_lvds_common.h"
#include "qor_lvds_config.h"
#include "qor_lvds_routing.h"

namespace {

using namespace qor;
using namespace qor::lvds;
using namespace qor::lvds_firmware;

constexpr uint8_t kControlBytes = 1;
// Property ids 0 to 2 are accepted.
constexpr uint16_t kLastPropertyId = 2;
constexpr uint16_t kShortestValue = 1;

// Only SerDes types in this list may be reset. Others are refused before any flag is set.
constexpr uint8_t kResettableTypes[] = {34, 35};
constexpr uint16_t kResetProperty = 0;
constexpr uint16_t kPowerDownProperty = 2;
constexpr auto kResetPause = std::chrono::milliseconds(5);

// Goes through the public setter, so each flag write repeats the LVDS and property checks.
uint32_t setFlag(uint32_t port, uint16_t id, uint8_t value) {
  return Qor_Lvds_SerDes_Property_SetById(port, id, 1, &value);
}

uint32_t checkProperty(const kit::Call& call, uint16_t id, uint16_t length) {
  if (id > kLastPropertyId) return call.fail(kLvds.code(kInvalidParameter), "'Property Id' is unknown");
  if (length < kShortestValue) {
    return call.fail(kLvds.code(kInvalidParameter), "minimum length for selected property id value is %u bytes",
                     unsigned{kShortestValue});
  }
  return 0;
}

}  // namespace

extern "C" {

uint32_t Qor_Lvds_SerDes_Property_GetById(uint32_t port, uint16_t id, uint16_t* length, uint8_t* value) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  if (uint32_t code = call.checkPointer(length, "length")) return code;
  // *length is read here as the caller's room and must be at least one byte.
  if (uint32_t code = checkProperty(call, id, *length)) return code;
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  kit::RecordWriter record(sizeof(SerdesPropertyHead));
  // A get request carries only the id, with length 0.
  record.record(SerdesPropertyHead{kPropertyGet, id, 0});
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(kSerdesPropertyCommand, kControlBytes, record, answer)) return code;

  const kit::AnswerReader reader(answer);
  // The answer's header declares the value length. The reader then takes that many bytes after the
  // header.
  const uint16_t declared = reader.u16(offsetof(SerdesPropertyHead, length));
  const auto data = reader.bytes(sizeof(SerdesPropertyHead), declared);
  // Fails when the answer holds fewer than header plus declared bytes.
  if (!reader.complete()) {
    return call.fail(kLvds.code(kResponseBufferUndersized), "reponse buffer (%zu bytes) < response data (%zu bytes)",
                     answer.size(), sizeof(SerdesPropertyHead) + declared);
  }
  // The caller's room bounds the copy: a longer value is reported, not cut.
  if (declared > *length) {
    // *length keeps the caller's room on this failure. It is set to the value's length only on
    // success.
    return call.fail(kLvds.code(kUserBufferTooSmall), "the property value needs %u bytes", unsigned{declared});
  }
  // memcpy is skipped for an empty value.
  if (declared != 0) std::memcpy(value, data.data(), declared);
  *length = declared;
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_SerDes_Property_SetById(uint32_t port, uint16_t id, uint16_t length, const uint8_t* value) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  if (uint32_t code = checkProperty(call, id, length)) return code;
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  uint32_t limit = 0;
  // The port's parameter limit bounds header plus value, so an oversized value is refused before
  // any exchange.
  if (uint32_t code = call.parameterLength(&limit)) return code;
  if (sizeof(SerdesPropertyHead) + length > limit) {
    return call.fail(kLvds.code(kInvalidParameter), "too many data bytes");
  }
  // The whole value goes out, as long as the length the record names: a value read back is written back alike.
  kit::RecordWriter record(sizeof(SerdesPropertyHead) + length);
  record.record(SerdesPropertyHead{kPropertySet, id, length}).bytes(value, length);
  std::vector<uint8_t> answer;
  return call.exchange(kSerdesPropertyCommand, kControlBytes, record, answer);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_SerDes_Reset(uint32_t port) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  uint32_t type = 0;
  uint32_t length = sizeof type;
  // The type is read into four bytes.
  if (uint32_t code = Qor_Lvds_Common_Property_GetById(port, QOR_LVDS_PROPERTY_SERDES_TYPE, &length,
                                                       reinterpret_cast<uint8_t*>(&type))) {
    return code;
  }
  if (std::ranges::find(kResettableTypes, type) == std::end(kResettableTypes)) {
    return call.fail(kLvds.code(kInvalidSerdesType), "serdes reset is not supported for this type: %s",
                     Qor_Lvds_Common_Config_GetSerDesName(type));
  }
  // Once a flag is set, both are cleared whatever fails: a chip is never left held in reset.
  if (uint32_t code = setFlag(port, kResetProperty, 1)) return code;
  // From here on, both flags are cleared whatever fails, with a pause after each step. The first
  // failure is reported in this order: setting power-down, clearing reset, clearing power-down.
  uint32_t result = setFlag(port, kPowerDownProperty, 1);
  std::this_thread::sleep_for(kResetPause);
  const uint32_t reset = setFlag(port, kResetProperty, 0);
  std::this_thread::sleep_for(kResetPause);
  const uint32_t powerDown = setFlag(port, kPowerDownProperty, 0);
  if (result == 0) result = reset;
  // An earlier failure takes precedence over the power-down clear.
  return result != 0 ? result : powerDown;
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
