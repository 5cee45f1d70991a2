// The capture properties of a firmware-command grabber (command 0x63, sub-functions 0 and 1) by the firmware's ids,
// and the reading of answers that carry a value behind a declared length.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qor_kit/call.hpp"

namespace qor::lvds {

// Firmware capture property ids used by the library's own functions.
enum CaptureProperty : uint16_t {
  kExternalTriggerProperty = 1,
  kCompareAreaFirstProperty = 17,  // to 20
  kPixelModeProperty = 24,
  kFirstApiCaptureProperty = 25,  // API capture property id 0; ids 0 to 14 are 25 to 39
};

// On the port's LVDS channel, with one control byte.
uint32_t setCaptureProperty(const kit::Call& call, uint16_t id, const void* value, uint16_t length);
// The value (at most four bytes, little endian) of a capture property.
uint32_t readCaptureProperty(const kit::Call& call, uint16_t id, uint32_t* value);
// An API capture property (0 to 14) on a channel of the caller's, with two control bytes, as the grabber API's
// property functions send it.
uint32_t setApiCaptureProperty(const kit::Call& call, uint8_t channel, uint8_t id, uint16_t length,
                               const uint8_t* value);
uint32_t getApiCaptureProperty(const kit::Call& call, uint8_t channel, uint8_t id, uint16_t* length, void* value);

// The value of an answer that declares its length (u16 at lengthOffset) and carries it from valueOffset: refused with
// 0x2060006 when the answer holds fewer bytes than it declares.
uint32_t declaredValue(const kit::Call& call, std::span<const uint8_t> answer, size_t lengthOffset, size_t valueOffset,
                       std::span<const uint8_t>* value);

}  // namespace qor::lvds
