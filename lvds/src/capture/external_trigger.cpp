// A firmware-command grabber's external trigger mode, which borrows a trigger output and a digital input of the
// device's I/O controller; the I/O port opened for it is always closed again. A state is reported only whole.
#include <vector>

#include "capture/capture_control.hpp"
#include "capture/capture_properties.hpp"
#include "lvds_library.hpp"
#include "lvds_settings_records.hpp"
#include "qor_api.h"
#include "qor_interface_list.h"
#include "qor_io_channels.h"
#include "qor_io_triggers.h"
#include "qor_lvds_grabber_generations.h"

namespace {

using namespace qor;
using namespace qor::lvds;

constexpr uint8_t kTriggerStateSub = 4;
constexpr uint8_t kCompareProgressSub = 10;
constexpr size_t kArmedOffset = 8;
constexpr size_t kTriggeredOffset = 5;
constexpr uint8_t kTriggerInput = 1;
// The trigger outputs (type, number) that the grabber's trigger lines take, and their sources (type, number).
struct Route {
  uint32_t outputType;
  uint8_t output;
  uint32_t sourceType;
  uint8_t source;
};
constexpr Route kTriggerRoutes[] = {{5, 1, 2, 1}, {6, 1, 2, 2}};

enum StateBit : uint32_t { kOn = 1u << 0, kArmed = 1u << 1, kTriggered = 1u << 2, kInputHigh = 1u << 4 };

// Runs fn on a port of the device's I/O controller, closed afterwards; fn's code first, else the close's.
template <class Fn>
uint32_t onIoPort(const kit::Call& call, Fn fn) {
  uint32_t io = QOR_NO_PORT;
  if (uint32_t code = Qor_Interface_GetPortHandleByInterfaceType(call.port(), QOR_INTERFACE_IO, &io)) return code;
  const uint32_t code = fn(io);
  const uint32_t closed = Qor_CloseInterface(io);
  return code != 0 ? code : closed;
}

uint32_t setTriggerMode(const kit::Call& call, uint8_t on) {
  return setCaptureProperty(call, kExternalTriggerProperty, &on, sizeof on);
}

// The trigger property's record with another sub-function: the answer of sub-function sub about the trigger.
uint32_t askTrigger(const kit::Call& call, uint8_t sub, std::vector<uint8_t>& answer) {
  kit::RecordWriter record(8);
  record.u8(sub).u8(channelOf(call.port())).u16(0).u16(kExternalTriggerProperty).u16(0);
  return call.exchange(lvds_settings::kCaptureCommand, 1, record, answer);
}

uint32_t firmwareState(const kit::Call& call, uint32_t* state) {
  uint32_t mode = 0;
  if (uint32_t code = readCaptureProperty(call, kExternalTriggerProperty, &mode)) return code;
  if ((mode & 0xFF) == 1) *state |= kOn;
  std::vector<uint8_t> answer;
  if (uint32_t code = askTrigger(call, kTriggerStateSub, answer)) return code;
  const kit::AnswerReader armed(answer);
  if (armed.u32(kArmedOffset) != 0) *state |= kArmed;
  if (!armed.complete()) return call.shortAnswer(armed);
  if (uint32_t code = askTrigger(call, kCompareProgressSub, answer)) return code;
  const kit::AnswerReader triggered(answer);
  if (triggered.u8(kTriggeredOffset) == 1) *state |= kTriggered;
  return triggered.complete() ? 0 : call.shortAnswer(triggered);
}

}  // namespace

extern "C" {

uint32_t Qor_Lvds_FrameGrabber2_ExternalTriggerMode_Start(uint32_t port) {
  return onFirmware(port, [](const kit::Call& call) {
    const uint32_t routed = onIoPort(call, [](uint32_t io) {
      for (const Route& route : kTriggerRoutes) {
        if (uint32_t code =
                Qor_Io_Trigger_Source_Set(io, route.outputType, route.output, route.sourceType, route.source)) {
          return code;
        }
      }
      return 0u;
    });
    if (routed != 0) return routed;
    return setTriggerMode(call, 1);
  });
}

uint32_t Qor_Lvds_FrameGrabber2_ExternalTriggerMode_Stop(uint32_t port) {
  return onFirmware(port, [](const kit::Call& call) { return setTriggerMode(call, 0); });
}

uint32_t Qor_Lvds_FrameGrabber2_ExternalTriggerMode_GetState(uint32_t port, uint32_t* state) {
  return onFirmware(port, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(state, "state")) return code;
    uint32_t bits = 0;
    if (uint32_t code = firmwareState(call, &bits)) return code;
    uint8_t input = 0;
    if (uint32_t code = onIoPort(
            call, [&input](uint32_t io) { return Qor_Io_Inputs_Digital_GetState(io, 1, &kTriggerInput, &input); })) {
      return code;
    }
    if (input != 0) bits |= kInputHigh;
    *state = bits;
    return 0u;
  });
}

}  // extern "C"
