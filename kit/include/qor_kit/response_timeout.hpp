// The port's response time-out replaced for a while: the saved one is set again when the guard ends unless restored
// (with the core's code) before. A function that needs a longer wait raises the time-out only when it is lower.
#pragma once

#include <cstdint>

#include "qor_api.h"

namespace qor::kit {

class ResponseTimeoutOverride {
 public:
  explicit ResponseTimeoutOverride(uint32_t port) : port_(port) {}
  ResponseTimeoutOverride(const ResponseTimeoutOverride&) = delete;
  ResponseTimeoutOverride& operator=(const ResponseTimeoutOverride&) = delete;
  ~ResponseTimeoutOverride() { restore(); }

  uint32_t set(uint32_t milliseconds) {
    if (!active_) saved_ = Qor_GetResponseTimeout(port_);
    if (uint32_t code = Qor_SetResponseTimeout(port_, milliseconds)) return code;
    active_ = true;
    return 0;
  }
  // Sets milliseconds only when the port's time-out is lower.
  uint32_t raise(uint32_t milliseconds) { return Qor_GetResponseTimeout(port_) < milliseconds ? set(milliseconds) : 0; }
  uint32_t restore() {
    if (!active_) return 0;
    active_ = false;
    return Qor_SetResponseTimeout(port_, saved_);
  }

 private:
  uint32_t port_;
  uint32_t saved_ = 0;
  bool active_ = false;
};

}  // namespace qor::kit
