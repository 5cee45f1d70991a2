#include "controller_run.hpp"

#include "flasher_library.hpp"

namespace qor::flasher {
namespace {

// Writing files and running programs take their own time-outs; the firmware's answers around them may be slow too.
constexpr uint32_t kRunTimeoutMs = 30000;

}  // namespace

uint32_t ControllerRun::open() {
  if (uint32_t code = port_.open(kOpenKeepingBootLoader, descriptor_)) return code;
  return raiseTimeout();
}

uint32_t ControllerRun::raiseTimeout() {
  timeout_.emplace(port_.get());
  return timeout_->raise(kRunTimeoutMs);
}

uint32_t ControllerRun::replacePort(uint32_t opened) {
  timeout_.reset();
  const uint32_t closed = port_.close();
  *port_.receive() = opened;
  const uint32_t raised = raiseTimeout();
  return closed != 0 ? closed : raised;
}

uint32_t ControllerRun::finish() {
  const uint32_t restored = timeout_ ? timeout_->restore() : 0;
  const uint32_t closed = port_.close();
  return restored != 0 ? restored : closed;
}

}  // namespace qor::flasher
