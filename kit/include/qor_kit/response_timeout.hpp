// A function that needs a longer response time-out than the port's raises it only when it is lower, and sets the old
// value back whatever the outcome: on restore() or, on every other way out, when the guard goes.
#pragma once

#include <cstdint>

#include "qor_api.h"

namespace qor::kit {

class RaisedResponseTimeout {
 public:
  explicit RaisedResponseTimeout(uint32_t port) : port_(port), saved_(Qor_GetResponseTimeout(port)) {}
  ~RaisedResponseTimeout() { restore(); }
  RaisedResponseTimeout(const RaisedResponseTimeout&) = delete;
  RaisedResponseTimeout& operator=(const RaisedResponseTimeout&) = delete;

  // At least ms from now on; the core's code when it cannot be set.
  uint32_t raiseTo(uint32_t ms) {
    if (ms <= saved_) return 0;
    if (uint32_t code = Qor_SetResponseTimeout(port_, ms)) return code;
    raised_ = true;
    return 0;
  }
  // The value it had before; 0 when it was not raised.
  uint32_t restore() {
    if (!raised_) return 0;
    raised_ = false;
    return Qor_SetResponseTimeout(port_, saved_);
  }

 private:
  uint32_t port_;
  uint32_t saved_;
  bool raised_ = false;
};

}  // namespace qor::kit
