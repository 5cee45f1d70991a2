// libqor_api_diag's frame: its codes, the interface check that every function makes first, the modes, and the
// session's state and last error as the firmware reports them.
#pragma once

#include <cstdint>
#include <span>

#include "diag_protocol.hpp"
#include "qor_kit/call.hpp"
#include "qor_kit/library.hpp"

namespace qor::diag {

inline constexpr kit::Library kDiag{0x03};

enum DiagError : uint16_t {
  kNotConnected = 0x0101,
  kAsyncNotEnabled = 0x0103,
};

// CAN, LIN, K-Line, MOST, FlexRay or Ethernet: a bad handle gives the core's code, another interface type 0x2030001.
uint32_t checkDiag(const kit::Call& call);
// Modes 0, 1, 64, 65, 128, 129, 192 and 193.
uint32_t checkMode(const kit::Call& call, uint8_t mode);

// The code behind an error byte: the byte itself, or the firmware's code of the channel when it says 255.
uint32_t resolveError(const kit::Call& call, uint8_t channel, uint8_t errorByte, uint32_t& lastError);

// A session state from an answer: above 4 gives "invalid response parameter".
uint32_t checkState(const kit::Call& call, uint8_t state);

struct SessionReading {
  uint32_t lastError = 0;
  uint8_t state = 0;
  uint8_t flags = 0;  // bits 0 to 3
};

// A state answer read and checked: "invalid response length" below five bytes, then the state, then the error.
uint32_t readState(const kit::Call& call, uint8_t channel, std::span<const uint8_t> answer, SessionReading& reading);
// Asks the firmware for the session's state (flags 0 or 1 checked by the caller).
uint32_t queryState(const kit::Call& call, uint8_t channel, uint32_t flags, SessionReading& reading);

}  // namespace qor::diag
