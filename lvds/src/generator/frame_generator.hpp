// What the frame generator's functions share: the check of the port and the port's response time-out raised for a
// command the generator takes long over.
#pragma once

#include <cstdint>

#include "lvds_library.hpp"
#include "qor_kit/response_timeout.hpp"

namespace qor::lvds {

// The generator models first (a bad handle gives the core's code), then the interface check.
uint32_t checkGenerator(const kit::Call& call);

// An exported generator function: the port checked with checkGenerator, then body(call).
template <class Body>
uint32_t generatorCall(uint32_t port, Body body) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGenerator(call)) return code;
  return body(call);
} catch (...) {
  return kLvds.failedCall(port);
}

// send() with the port's response time-out at least `milliseconds` (0: as it is) for the while; the time-out is set
// back whatever the outcome, and send()'s failure wins over the setting back's.
template <class Send>
uint32_t withTimeoutAtLeast(const kit::Call& call, uint32_t milliseconds, Send send) {
  kit::ResponseTimeoutOverride timeout(call.port());
  if (uint32_t code = timeout.raise(milliseconds)) return code;
  const uint32_t code = send();
  const uint32_t restored = timeout.restore();
  return code != 0 ? code : restored;
}

// The display code that the generator's hardware information reports, as the API numbers it.
uint8_t apiDisplayCode(uint32_t port, uint8_t firmwareCode);

}  // namespace qor::lvds
