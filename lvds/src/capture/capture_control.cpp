/*
 * Drives the capture state machine of a firmware-command grabber. Each command is a four-byte
 * record sent under the capture command: a sub-function, the port's channel and a zero u16. Start,
 * stop, initialise and de-initialise each send their record, then poll the state byte of the state
 * answer for up to kCaptureStateTimeoutMs until it shows the state the command leads to. The
 * exported C functions check the firmware first and turn any exception into the library's
 * failed-call code. CapturePause is built on captureStop and captureStart, with resume()
 * restarting only what stop() stopped.
 */
#include "capture/capture_control.hpp"

#include <chrono>
#include <thread>
#include <vector>

#include "lvds_library.hpp"
#include "lvds_settings_records.hpp"
#include "qor_lvds_grabber_generations.h"

namespace qor::lvds {

namespace {

constexpr uint8_t kCaptureStartSub = 2;
constexpr uint8_t kCaptureStopSub = 3;
constexpr uint8_t kCaptureStateSub = 4;
constexpr uint8_t kCaptureInitSub = 14;
constexpr uint8_t kCaptureDeInitSub = 15;
constexpr size_t kStateOffset = 4;
// The firmware's answer to a start of a capture that runs already.
constexpr uint32_t kAlreadyCapturing = 28;

// kStoppedOrInitialised is met by state 0 or 2; every other wanted state must match exactly.
bool reached(uint32_t wanted, uint8_t state) {
  return wanted == kStoppedOrInitialised ? state == kStopped || state == kInitialised : state == wanted;
}

// A wait for kStopped and a wait for kStoppedOrInitialised both end in the "did not stop" message.
uint32_t timedOut(const kit::Call& call, uint32_t wanted) {
  switch (wanted) {
    case kCapturing:
      return call.fail(kLvds.code(kSyncError), "capture operation did not start (timeout)");
    case kInitialised:
      return call.fail(kLvds.code(kInitializationFailed), "capture operation did not enter initialize state (timeout)");
    default:
      return call.fail(kLvds.code(kSyncError), "capture operation did not stop (timeout)");
  }
}

// The answer is discarded: only the exchange's code counts.
uint32_t sendCapture(const kit::Call& call, uint8_t sub) {
  kit::RecordWriter record(4);
  record.u8(sub).u8(channelOf(call.port())).u16(0);
  std::vector<uint8_t> answer;
  return call.exchange(lvds_settings::kCaptureCommand, 1, record, answer);
}

uint32_t commandAndWait(const kit::Call& call, uint8_t sub, uint32_t state) {
  if (uint32_t code = sendCapture(call, sub)) return code;
  return waitForCaptureState(call, kCaptureStateTimeoutMs, state);
}

}  // namespace

uint32_t waitForCaptureState(const kit::Call& call, uint32_t timeoutMs, uint32_t state) {
  // Targets 0 to 3 are accepted; anything larger fails before any record is sent.
  if (state > kStoppedOrInitialised) {
    return call.fail(kLvds.code(kInvalidParameter), "unknown capture state '%0x'", state);
  }
  const auto start = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(timeoutMs);
  // The record is built once and resent on every poll.
  kit::RecordWriter record(4);
  record.u8(kCaptureStateSub).u8(channelOf(call.port())).u16(0);
  for (;;) {
    std::vector<uint8_t> answer;
    if (uint32_t code = call.exchange(lvds_settings::kCaptureCommand, 1, record, answer)) return code;
    const kit::AnswerReader reader(answer);
    // The byte is read before complete() reports whether the answer held it, and it is used only
    // after that check.
    const uint8_t current = reader.u8(kStateOffset);
    if (!reader.complete()) return call.shortAnswer(reader);
    if (reached(state, current)) return 0;
    // The clock is checked only after a poll, so even a timeout of 0 asks for the state once
    // before it can fail.
    if (std::chrono::steady_clock::now() - start > limit) return timedOut(call, state);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

uint32_t captureStart(const kit::Call& call) {
  const uint32_t code = sendCapture(call, kCaptureStartSub);
  // A start that finds the capture running is accepted; the wait that follows still confirms
  // kCapturing.
  if (code != 0 && code != kAlreadyCapturing) return code;
  return waitForCaptureState(call, kCaptureStateTimeoutMs, kCapturing);
}

uint32_t captureStop(const kit::Call& call) { return commandAndWait(call, kCaptureStopSub, kStoppedOrInitialised); }

uint32_t CapturePause::stop() {
  // A zero-timeout wait is a probe: 0 means stopped or initialised, so nothing is stopped and
  // nothing needs restarting. Any other result, a failed exchange included, leads to a real stop.
  if (waitForCaptureState(call_, 0, kStoppedOrInitialised) == 0) return 0;
  if (uint32_t code = captureStop(call_)) return code;
  // Set only after a successful stop: when the stop fails, resume() passes on the change's code
  // and tries no start.
  restart_ = true;
  return 0;
}

uint32_t CapturePause::resume(uint32_t changeCode) {
  if (!restart_) return changeCode;
  // Cleared before the start, so a second resume() does not start the capture again.
  restart_ = false;
  const uint32_t startCode = captureStart(call_);
  // When both fail, the change's failure wins over the restart's.
  return changeCode != 0 ? changeCode : startCode;
}

}  // namespace qor::lvds

using namespace qor;
using namespace qor::lvds;

extern "C" {

uint32_t Qor_Lvds_FrameGrabber2_WaitForCaptureState(uint32_t port, uint32_t timeoutMs, uint32_t state) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  return waitForCaptureState(call, timeoutMs, state);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber2_Capture_Start(uint32_t port) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  return captureStart(call);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber2_Capture_Stop(uint32_t port) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  return captureStop(call);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber2_Capture_Init(uint32_t port) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  // Initialisation waits for kInitialised, while de-initialisation waits for kStopped exactly.
  return commandAndWait(call, kCaptureInitSub, kInitialised);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber2_Capture_DeInit(uint32_t port) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  return commandAndWait(call, kCaptureDeInitSub, kStopped);
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
