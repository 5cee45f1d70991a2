// The grabber API: every function checks that the port is an LVDS interface that grabs frames, then dispatches by
// the model. The first-generation grabber (FPGA registers) offers none of these functions here.
#include "capture_control.hpp"
#include "frame_capture.hpp"
#include "lvds_library.hpp"
#include "qor_api.h"
#include "qor_kit/port_table.hpp"
#include "qor_lvds_grabber.h"

namespace {

using namespace qor;
using namespace qor::lvds;

// LVDS first, then the grabber check. A non-grabber port fails with wrong host device type.
uint32_t checkGrabber(const kit::Call& call) {
  if (uint32_t code = checkLvds(call)) return code;
  if (!Qor_Lvds_IsGrabber(call.port())) return call.fail(kLvds.code(kWrongHostDeviceType), "LVDS Frame Grabber device expected");
  return 0;
}

// The model is the host interface type, compared against the grabber model constants.
uint32_t model(const kit::Call& call) { return Qor_GetHostInterfaceType(call.port()); }

// Shared failure for functions a model lacks, reported as wrong host device type.
uint32_t notAvailable(const kit::Call& call) { return call.fail(kLvds.code(kWrongHostDeviceType), "function not available"); }

// The checks, then the firmware-command grabber's function; the first generation has none.
template <class Fn>
uint32_t onSecondGeneration(uint32_t port, Fn fn) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGrabber(call)) return code;
  // The first generation is refused before the firmware check, so it never reaches fn.
  if (model(call) == kFirstGenerationGrabber) return notAvailable(call);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  return fn(call);
} catch (...) {
  return kLvds.failedCall(port);
}

// Initialisation and de-initialisation of a capture, which neither the first generation nor the combined grabber and
// generator needs.
template <class Fn>
uint32_t captureSetUp(uint32_t port, Fn fn) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGrabber(call)) return code;
  // These two models report success without calling fn, so Init and DeInit on them have no effect.
  if (model(call) == kFirstGenerationGrabber || model(call) == kSecondGenerationCombo) return 0;
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  // fn here takes the port, not the call, which matches the signature of the FrameGrabber2 Init
  // and DeInit functions.
  return fn(port);
} catch (...) {
  return kLvds.failedCall(port);
}

using CaptureFunction = uint32_t (*)(uint32_t port, uint32_t flags, uint64_t* timeStamp, uint8_t* buffer,
                                     uint32_t* length);

// How a port's frames reach Qor_Lvds_FrameGrabber_CaptureToBuffer2, chosen at its first such capture; dropped when
// the port closes, so a port opened again under the handle starts afresh.
struct CapturePath {
  // Stays null until the port's first CaptureToBuffer2 call has started capturing.
  CaptureFunction capture = nullptr;
};
kit::PortTable<CapturePath> capturePaths;

// Returns nullptr unless the table holds a chosen path for port, and it copies the pointer out for
// use outside ifState.
CaptureFunction capturePathOf(uint32_t port) {
  CaptureFunction capture = nullptr;
  capturePaths.ifState(port, [&](CapturePath& path) { capture = path.capture; });
  return capture;
}

}  // namespace

extern "C" {

// A capture alone, with no time stamp. The frame stays on the device for
// ReadCapturedFrameToBuffer.
uint32_t Qor_Lvds_FrameGrabber_Capture(uint32_t port) {
  return onSecondGeneration(port, [](const kit::Call& call) { return captureFrame(call, false); });
}

// Captures, then reads back the same frame. *length is the buffer's room on entry and the frame's
// length on return.
uint32_t Qor_Lvds_FrameGrabber_CaptureToBuffer(uint32_t port, uint8_t* buffer, uint32_t* length) {
  return onSecondGeneration(port, [buffer, length](const kit::Call& call) {
    if (uint32_t code = captureFrame(call, false)) return code;
    return readCapturedFrame(call, false, nullptr, buffer, length);
  });
}

// Reads the frame left by an earlier Capture and starts no new capture.
uint32_t Qor_Lvds_FrameGrabber_ReadCapturedFrameToBuffer(uint32_t port, uint8_t* buffer, uint32_t* length) {
  return onSecondGeneration(port, [buffer, length](const kit::Call& call) {
    return readCapturedFrame(call, false, nullptr, buffer, length);
  });
}

uint32_t Qor_Lvds_FrameGrabber_CaptureToBuffer2(uint32_t port, const uint32_t* flags, uint64_t* timeStamp,
                                                uint8_t* buffer, uint32_t* length) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGrabber(call)) return code;
  if (uint32_t code = call.checkPointer(flags, "flags")) return code;
  // The flags are checked against the mask 1 before any model is consulted.
  if (uint32_t code = checkFlags(call, *flags, 1)) return code;
  // Once a path is stored, later calls go straight to it and skip both the model check and the
  // start of capturing.
  if (CaptureFunction capture = capturePathOf(port)) return capture(port, *flags, timeStamp, buffer, length);
  if (model(call) == kFirstGenerationGrabber) return notAvailable(call);
  // Capturing starts before the path is stored, so if the start fails nothing is recorded and the
  // next call tries again.
  if (uint32_t code = Qor_Lvds_FrameGrabber_StartCapturing(port)) return code;
  if (uint32_t code = capturePaths.withState(
          port, [](CapturePath& path) { path.capture = Qor_Lvds_FrameGrabber2_CaptureToBuffer; })) {
    return code;
  }
  return Qor_Lvds_FrameGrabber2_CaptureToBuffer(port, *flags, timeStamp, buffer, length);
} catch (...) {
  return kLvds.failedCall(port);
}

// captureStart and captureStop take the checked call as fn's argument.
uint32_t Qor_Lvds_FrameGrabber_StartCapturing(uint32_t port) { return onSecondGeneration(port, captureStart); }

uint32_t Qor_Lvds_FrameGrabber_StopCapturing(uint32_t port) { return onSecondGeneration(port, captureStop); }

// On the first generation and the combined model, these succeed without doing anything (see
// captureSetUp).
uint32_t Qor_Lvds_FrameGrabber_InitCapturing(uint32_t port) {
  return captureSetUp(port, Qor_Lvds_FrameGrabber2_Capture_Init);
}

uint32_t Qor_Lvds_FrameGrabber_DeInitCapturing(uint32_t port) {
  return captureSetUp(port, Qor_Lvds_FrameGrabber2_Capture_DeInit);
}

// Flags are refused on every model before the model is asked.
uint32_t Qor_Lvds_FrameGrabber_SetCaptureArea(uint32_t port, uint32_t flags, uint32_t verticalStart,
                                              uint32_t horizontalStart, uint32_t verticalEnd,
                                              uint32_t horizontalEnd) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGrabber(call)) return code;
  if (uint32_t code = checkFlags(call, flags)) return code;
  if (model(call) == kFirstGenerationGrabber) return notAvailable(call);
  // flags reaches the model only after checkFlags, which refuses any nonzero value.
  return Qor_Lvds_FrameGrabber2_SetCaptureArea(port, flags, verticalStart, horizontalStart, verticalEnd, horizontalEnd);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber_GetCaptureArea(uint32_t port, uint32_t* verticalStart, uint32_t* horizontalStart,
                                              uint32_t* verticalEnd, uint32_t* horizontalEnd) {
  // The output pointers are captured by value and passed unchanged. They are not checked here.
  return onSecondGeneration(port, [=](const kit::Call& call) {
    return Qor_Lvds_FrameGrabber2_GetCaptureArea(call.port(), verticalStart, horizontalStart, verticalEnd,
                                                 horizontalEnd);
  });
}

uint32_t Qor_Lvds_FrameGrabber_SetPixelMode(uint32_t port, uint8_t mode) {
  return onSecondGeneration(port,
                            [mode](const kit::Call& call) { return Qor_Lvds_FrameGrabber2_SetPixelMode(call.port(), mode); });
}

uint32_t Qor_Lvds_FrameGrabber_GetPixelMode(uint32_t port, uint8_t* mode) {
  return onSecondGeneration(port,
                            [mode](const kit::Call& call) { return Qor_Lvds_FrameGrabber2_GetPixelMode(call.port(), mode); });
}

uint32_t Qor_Lvds_FrameGrabber_Config_DeserializerVector2(uint32_t port, const Qor_Lvds_DeserializerVector_t* vector) {
  return onSecondGeneration(port, [vector](const kit::Call& call) {
    return Qor_Lvds_Common_DeserializerVector_Config(call.port(), vector);
  });
}

uint32_t Qor_Lvds_FrameGrabber_Get_DeserializerVector2(uint32_t port, const Qor_Lvds_DeserializerVector_t* request,
                                                       Qor_Lvds_DeserializerVector_t* result) {
  return onSecondGeneration(port, [request, result](const kit::Call& call) {
    // Passes the second-generation checks but is served only on the combined model. Every other
    // model fails with feature not available.
    if (model(call) != kSecondGenerationCombo) return call.fail(kLvds.code(kFeatureNotAvailable));
    return Qor_Lvds_Common_DeserializerVector_Get(call.port(), request, result);
  });
}

uint32_t Qor_Lvds_FrameGrabber_VideoSettings_Property_SetById(uint32_t port, uint16_t id, uint16_t length,
                                                              const void* value) {
  return onSecondGeneration(port, [id, length, value](const kit::Call& call) {
    return Qor_Lvds_Common_VideoSettings_Property_SetById(call.port(), id, length, value);
  });
}

// Reading the video settings needs no grabber: any LVDS port with firmware may.
uint32_t Qor_Lvds_FrameGrabber_VideoSettings_Property_GetById(uint32_t port, uint16_t id, uint16_t* length,
                                                              void* value) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  // The only model refused is the first generation. No grabber or firmware check is made here.
  if (model(call) == kFirstGenerationGrabber) return notAvailable(call);
  return Qor_Lvds_Common_VideoSettings_Property_GetById(port, id, length, value);
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
