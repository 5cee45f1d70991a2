// One controller's run of an update script: the port the actions work on, opened from the controller's descriptor
// with its response time-out raised for the run. A program that does not return restarts the device; the port that
// is opened afterwards takes the old one's place for the rest of the run.
#pragma once

#include <cstdint>
#include <optional>

#include "qor_kit/open_port.hpp"
#include "qor_kit/response_timeout.hpp"
#include "qor_types.h"

namespace qor::flasher {

class ControllerRun {
 public:
  ControllerRun(const Qor_InterfaceInfo_t& descriptor, uint8_t controller, uint32_t hostType)
      : descriptor_(descriptor), controller_(controller), hostType_(hostType) {}

  // Opens the controller (boot loader kept) and raises its response time-out to the run's; the core's code.
  uint32_t open();
  // The opened port takes the place of the one held, whose time-out is set back and which is closed: 0 or that
  // close's failure; the new port is the run's either way.
  uint32_t replacePort(uint32_t opened);
  // Sets the time-out back and closes the port: the first failure.
  uint32_t finish();

  uint32_t port() const { return port_.get(); }
  const Qor_InterfaceInfo_t& descriptor() const { return descriptor_; }
  uint8_t controller() const { return controller_; }
  uint32_t hostType() const { return hostType_; }  // of the device

 private:
  uint32_t raiseTimeout();

  const Qor_InterfaceInfo_t descriptor_;
  const uint8_t controller_;
  const uint32_t hostType_;
  // Declared after the port: set back before the port closes.
  kit::OpenPort port_;
  std::optional<kit::ResponseTimeoutOverride> timeout_;
};

}  // namespace qor::flasher
