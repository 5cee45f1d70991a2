// libqor_api_flasher's frame: its module, its codes (texts in the core's table) and its failures, which belong to no
// port: they are recorded for port 255, the process's store.
#pragma once

#include <cstdint>

#include "qor_kit/library.hpp"
#include "qor_types.h"

namespace qor::flasher {

enum FlasherError : uint16_t {
  kUnknownFlag = 0x01,
  kInvalidDeviceType = 0x02,
  kUnknownDeviceType = 0x03,
  kFileError = 0x04,
  kInvalidController = 0x05,
  kFlasherError = 0x06,
  kNotEnoughMemory = 0x07,
  kUpdateFileInconsistent = 0x100,
  kUpdateFileUnknownAction = 0x101,
  kUpdateFileSyntax = 0x102,
  kUpdateActionTarget = 0x200,
  kUpdateActionExecute = 0x201,
};

inline constexpr kit::Library kFlasher{0x11, kNotEnoughMemory};

// Open flags of the ports the flasher opens for itself: no automatic configuration and no dedicated firmware, and with
// the second a controller in its boot loader stays there.
inline constexpr uint32_t kOpenAsGiven = 5;
inline constexpr uint32_t kOpenKeepingBootLoader = 7;

// Records the formatted text with the flasher's code for port 255; returns the code.
uint32_t fail(FlasherError error, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same with an empty text.
inline uint32_t fail(FlasherError error) { return kFlasher.fail(QOR_NO_PORT, kFlasher.code(error)); }

}  // namespace qor::flasher
