// The capture area and the pixel mode of a firmware-command grabber: capture properties that the grabber takes only
// while stopped. Every value is checked before a running capture is paused, and the capture runs again afterwards,
// also when a write failed.
#include <array>

#include "capture/capture_control.hpp"
#include "capture/capture_properties.hpp"
#include "lvds_library.hpp"
#include "qor_api.h"
#include "qor_lvds_grabber_generations.h"

namespace {

using namespace qor;
using namespace qor::lvds;

constexpr uint8_t kLastPixelMode = 8;
constexpr uint8_t kUnknownPixelMode = 255;
// Vertical start, horizontal start, vertical end, horizontal end.
constexpr std::array<uint16_t, 4> kAreaProperties = {2, 3, 4, 5};

}  // namespace

extern "C" {

uint32_t Qor_Lvds_FrameGrabber2_SetCaptureArea(uint32_t port, uint32_t flags, uint32_t verticalStart,
                                               uint32_t horizontalStart, uint32_t verticalEnd,
                                               uint32_t horizontalEnd) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = checkFlags(call, flags)) return code;
  const std::array<uint32_t, 4> values = {verticalStart, horizontalStart, verticalEnd, horizontalEnd};
  for (uint32_t value : values) {
    // The grabber counts lines and pixels in 16 bits: a larger value would be cut to another area.
    if (value > UINT16_MAX)
      return call.fail(kLvds.code(kInvalidParameter), "capture area value %u is too large", value);
  }
  CapturePause pause(call);
  if (uint32_t code = pause.stop()) return code;
  uint32_t code = 0;
  for (size_t index = 0; index < values.size() && code == 0; ++index) {
    const uint16_t value = static_cast<uint16_t>(values[index]);
    code = setCaptureProperty(call, kAreaProperties[index], &value, sizeof value);
  }
  return pause.resume(code);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber2_GetCaptureArea(uint32_t port, uint32_t* verticalStart, uint32_t* horizontalStart,
                                               uint32_t* verticalEnd, uint32_t* horizontalEnd) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  const std::array<uint32_t*, 4> outputs = {verticalStart, horizontalStart, verticalEnd, horizontalEnd};
  for (uint32_t* output : outputs) {
    if (uint32_t code = call.checkPointer(output, "area")) return code;
  }
  std::array<uint32_t, 4> values{};
  for (size_t index = 0; index < values.size(); ++index) {
    if (uint32_t code = readCaptureProperty(call, kAreaProperties[index], &values[index])) return code;
  }
  for (size_t index = 0; index < values.size(); ++index) *outputs[index] = values[index];
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber2_SetPixelMode(uint32_t port, uint8_t mode) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (mode > kLastPixelMode) return call.fail(kLvds.code(kUnknownMode), "pixel mode is unknown");
  CapturePause pause(call);
  if (uint32_t code = pause.stop()) return code;
  return pause.resume(setCaptureProperty(call, kPixelModeProperty, &mode, sizeof mode));
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber2_GetPixelMode(uint32_t port, uint8_t* mode) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = call.checkPointer(mode, "mode")) return code;
  uint32_t value = 0;
  if (uint32_t code = readCaptureProperty(call, kPixelModeProperty, &value)) return code;
  const uint8_t firmware = static_cast<uint8_t>(value);
  *mode = firmware <= kLastPixelMode ? firmware : kUnknownPixelMode;
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
