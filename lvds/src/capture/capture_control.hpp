// The capture state machine of the firmware-command grabbers (command 0x63): start, stop, initialise and
// de-initialise a capture, and the bounded wait for the state that each leads to.
#pragma once

#include <cstdint>

#include "qor_kit/call.hpp"

namespace qor::lvds {

enum CaptureState : uint32_t {
  kStopped = 0,
  kCapturing = 1,
  kInitialised = 2,
  kStoppedOrInitialised = 3,  // a wait target only
};

// How long a start, stop, initialisation or de-initialisation may take to show in the state.
inline constexpr uint32_t kCaptureStateTimeoutMs = 2000;

// Polls the state until it is the one wanted or more than timeoutMs have passed; with 0 it only tells whether the
// state is reached. A wanted state above 3 is refused before anything is sent.
uint32_t waitForCaptureState(const kit::Call& call, uint32_t timeoutMs, uint32_t state);
uint32_t captureStart(const kit::Call& call);
uint32_t captureStop(const kit::Call& call);

// Stops a running capture for a change that the grabber takes only while stopped, and starts it again afterwards,
// whether the change succeeded or not: the caller's capture runs on as before.
class CapturePause {
 public:
  explicit CapturePause(const kit::Call& call) : call_(call) {}
  // 0 when the capture is stopped (or was not running); a failed stop's code otherwise.
  uint32_t stop();
  // The change's code when it failed (a restart is still tried), else the restart's.
  uint32_t resume(uint32_t changeCode);

 private:
  const kit::Call& call_;
  bool restart_ = false;
};

}  // namespace qor::lvds
