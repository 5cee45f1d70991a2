// The grabber API: every function checks that the port is an LVDS interface that grabs frames (a few need no grabber),
// then dispatches by the model's grabber generation: the first to its FPGA functions, the second to its firmware's.
// A function a generation lacks answers "function not available".
#include <cstring>

#include "bitmap_file.hpp"
#include "capture/capture_control.hpp"
#include "capture/capture_properties.hpp"
#include "capture/frame_capture.hpp"
#include "capture/grabber_fpga.hpp"
#include "capture/sync_scans.hpp"
#include "lvds_library.hpp"
#include "qor_api.h"
#include "qor_kit/port_table.hpp"
#include "qor_lvds_grabber_dma.h"
#include "qor_lvds_grabber_generations.h"
#include "qor_lvds_internal.h"

namespace qor::lvds {

using CaptureFunction = uint32_t (*)(uint32_t port, uint32_t flags, uint64_t* timeStamp, uint8_t* buffer,
                                     uint32_t* length);
using ResetFunction = uint32_t (*)(uint32_t port);

// How a port's frames reach Qor_Lvds_FrameGrabber_CaptureToBuffer2, and what undoes that path's set-up.
struct CapturePath {
  // Set by Qor_Lvds_FrameGrabber_Dma_Enable or by buildCapturePath. While it is null, the next
  // Qor_Lvds_FrameGrabber_CaptureToBuffer2 builds the firmware path and starts capturing before it
  // takes a frame.
  CaptureFunction capture = nullptr;
  // Set only by Qor_Lvds_FrameGrabber_Dma_Enable and left as found by buildCapturePath.
  // Qor_Lvds_FrameGrabber_Reset runs it for the port before erasing the entry.
  ResetFunction reset = nullptr;
};

}  // namespace qor::lvds

// The capture table, one entry per port from its first capture or DMA configuration; dropped when the port closes, so
// that a port opened again under the handle starts afresh.
extern "C" QOR_API qor::kit::PortTable<qor::lvds::CapturePath> Qor_Lvds_FrameGrabber_Info;
// Shared by every port and every exported function in this file. withState writes an entry,
// ifState reads one only if it exists, and erase drops it.
qor::kit::PortTable<qor::lvds::CapturePath> Qor_Lvds_FrameGrabber_Info;

namespace {

using namespace qor;
using namespace qor::lvds;

// The row order for Qor_Lvds_FrameGrabber_CaptureToFile and ReadCapturedFrameToFile, which take no
// mode. Only CaptureToFile2 lets the caller choose one.
constexpr uint8_t kFileMode = QOR_LVDS_BITMAP_TOP_DOWN;
// The only flags Init2 accepts. LEAVE_STOPPED makes the second generation's initialise return
// before captureStart, and NO_CLOCK_CHECK drops the pixel-clock test from checkVideo while video
// lock is still required.
constexpr uint32_t kInitFlags = QOR_LVDS_INIT_LEAVE_STOPPED | QOR_LVDS_INIT_NO_CLOCK_CHECK;
// The one flag Qor_Lvds_FrameGrabber_CaptureToBuffer2 accepts. It is passed on unchanged to
// whichever capture function the port's path holds.
constexpr uint32_t kTimeStampFlag = 1;
// The chip access bits of a register on the data channel.
constexpr uint32_t kDataRegisterFlags = 3;

// Only FirstGeneration counts here. SecondGeneration and None both take dispatch's firmware
// branch, and None reaches it only under Check::InterfaceOnly, since checkGrabber refuses it
// otherwise.
bool firstGeneration(const kit::Call& call) { return modelOf(call.port()).grabber == LvdsGrabber::FirstGeneration; }
// The combined grabber-and-generator model: it skips capture init and de-init, refuses
// capture-property reads, and is the only model whose initialisation scans sync values.
bool grabsAndGenerates(const kit::Call& call) { return modelOf(call.port()).grabsAndGenerates(); }

// Serves as either generation's branch in dispatch when that generation lacks a function. It
// answers with the same code as a port that is no grabber; only the text tells them apart.
uint32_t notAvailable(const kit::Call& call) {
  return call.fail(kLvds.code(kWrongHostDeviceType), "function not available");
}

// The LVDS check runs first, so a port that is not an LVDS interface gets checkLvds's refusal,
// never the grabber text.
uint32_t checkGrabber(const kit::Call& call) {
  if (uint32_t code = checkLvds(call)) return code;
  if (!Qor_Lvds_IsGrabber(call.port())) {
    return call.fail(kLvds.code(kWrongHostDeviceType), "LVDS Frame Grabber device expected");
  }
  return 0;
}

// InterfaceOnly drops the grabber test, for the functions any LVDS port with firmware may serve:
// the property read, the capture-property write and the video-settings read.
enum class Check { Grabber, InterfaceOnly };

// The checks, then the generation's work: first(call) on the first generation, second(call) on the others (which must
// be served by firmware).
template <class First, class Second>
uint32_t dispatch(uint32_t port, First first, Second second, Check check = Check::Grabber) try {
  // One call per dispatch. The lambdas get this call, while second() passes on only its port, so
  // the exported function it wraps builds its own call.
  const kit::Call call(kLvds, port);
  if (uint32_t code = check == Check::Grabber ? checkGrabber(call) : checkLvds(call)) return code;
  // The first generation returns here and is never asked for firmware.
  if (firstGeneration(call)) return first(call);
  // Only non-first-generation ports are checked for firmware, after the interface or grabber check
  // has passed.
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  return second(call);
} catch (...) {
  // Any exception from the checks or from either branch ends here as kLvds.failedCall(port), so
  // none leaves the C interface.
  return kLvds.failedCall(port);
}

// The second generation's exported function, given the port.
template <class Fn>
auto second(Fn fn) {
  // fn is captured by copy and the call is dropped, so the wrapped exported function repeats its
  // own checks on the bare port.
  return [fn](const kit::Call& call) { return fn(call.port()); };
}

// Any set bit in any reserved field makes the result nonzero. For example, reserved13[1] = 2 gives
// 2 and the parameters are refused.
uint32_t reservedInit(const Qor_Lvds_FrameGrabber_Init_Parameters_t& p) {
  return p.reserved11 | p.reserved13[0] | p.reserved13[1];
}

// The order is flags, then the pointer, then reserved fields, then signal levels. Flags are
// checked before the pointer, so bad flags are reported even with a null pointer.
uint32_t checkInitParameters(const kit::Call& call, uint32_t flags, const Qor_Lvds_FrameGrabber_Init_Parameters_t* p) {
  if (uint32_t code = checkFlags(call, flags, kInitFlags)) return code;
  if (uint32_t code = call.checkPointer(p, "parameters")) return code;
  if (reservedInit(*p) != 0) return call.fail(kLvds.code(kInvalidParameter), kit::Call::kReservedText);
  // Pairs each level with its own message, which is formatted with the offending value.
  const struct {
    uint8_t value;
    const char* text;
  } levels[] = {{p->dataEnableLevel, "unknown DataEnable signal level '0x%x'"},
                {p->hSyncLevel, "unknown HSync signal level '0x%x'"},
                {p->vSyncLevel, "unknown VSync signal level '0x%x'"},
                {p->clockEdge, "unknown clock edge selection '%u'"}};
  // The first value above 1 in table order is reported. DataEnable comes before HSync, so with
  // both at 2 the text names DataEnable.
  for (const auto& level : levels) {
    if (level.value > 1) return call.fail(kLvds.code(kInvalidParameter), level.text, level.value);
  }
  return 0;
}

// The firmware's capture, set into the port's entry (made when missing; its reset function is kept). It serves only
// the second generation: the first has no capture to start, so its entry is dropped again before any capture.
uint32_t buildCapturePath(const kit::Call& call) {
  // Only the capture function is written, so a reset function already in the entry stays.
  return Qor_Lvds_FrameGrabber_Info.withState(
      call.port(), [](CapturePath& path) { path.capture = Qor_Lvds_FrameGrabber2_CaptureToBuffer; });
}

// Returns a copy, or a default path with both functions null when the port has no entry. Callers
// can then run the functions outside the table access.
CapturePath capturePathOf(uint32_t port) {
  CapturePath found;
  Qor_Lvds_FrameGrabber_Info.ifState(port, [&](CapturePath& path) { found = path; });
  return found;
}

// The second generation's capture to a file: only frames of pixel mode 0 are written as bitmaps. A grabber that does
// not tell its mode is taken at its word of capturing them.
uint32_t checkFilePixelMode(const kit::Call& call) {
  // Stays 0 when the read fails, though that case returns before using it.
  uint32_t mode = 0;
  if (readCaptureProperty(call, kPixelModeProperty, &mode) != 0) return 0;
  // Only the low byte is compared. For example, a mode of 0x100 counts as 0 and is allowed, while
  // 0x01 is refused.
  return (mode & 0xFF) == 0 ? 0 : call.fail(kLvds.code(kFileTypeNotSupported));
}

// Shared by CaptureToFile (fixed mode) and CaptureToFile2 (mode checked before the call). Mode,
// width, height and path are captured by copy into both branches.
uint32_t captureToFile(uint32_t port, uint8_t mode, uint16_t width, uint16_t height, const char* path) {
  return dispatch(
      port,
      [=](const kit::Call& call) {
        // A failed capture stops here, so a frame left from an earlier capture is never written.
        if (uint32_t code = fpga::capture(call)) return code;
        return fpga::readFrameToFile(call, mode, width, height, path);
      },
      [=](const kit::Call& call) {
        // The pixel mode is checked before capturing, so a grabber in an unsupported mode is
        // refused without a capture. The capture asks for no time stamp.
        if (uint32_t code = checkFilePixelMode(call)) return code;
        if (uint32_t code = captureFrame(call, false)) return code;
        return readCapturedFrameToFile(call, mode, width, height, path);
      });
}

}  // namespace

extern "C" {

// ---- set-up and information ----

uint32_t Qor_Lvds_FrameGrabber_GetHardwareInfo(uint32_t port, uint32_t* hardware, uint32_t* version,
                                               uint8_t* deserializer, uint8_t* state) {
  // Both branches receive the same output pointers. The second generation's function checks them
  // and only writes them once all its answers are read.
  return dispatch(
      port, [=](const kit::Call& call) { return fpga::hardwareInfo(call, hardware, version, deserializer, state); },
      second([=](uint32_t p) {
        return Qor_Lvds_FrameGrabber2_GetHardwareInfo(p, hardware, version, deserializer, state);
      }));
}

// Any LVDS port may be told to grab: the model decides whether it can.
uint32_t Qor_Lvds_FrameGrabber_Init2(uint32_t port, uint32_t flags,
                                     const Qor_Lvds_FrameGrabber_Init_Parameters_t* parameters) try {
  // This bypasses dispatch: only checkLvds runs, so a port of model None reaches the switch below.
  // The second generation's firmware check happens inside Qor_Lvds_FrameGrabber2_Init.
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  // Parameters are checked before the model is looked at, so a non-grabber with bad parameters
  // gets the parameter refusal rather than the device one.
  if (uint32_t code = checkInitParameters(call, flags, parameters)) return code;
  switch (modelOf(port).grabber) {
    case LvdsGrabber::FirstGeneration:
      // The first generation is given the parameters but not the flags, even though the flags were
      // checked above.
      return Qor_InterfaceConfig_Lvds_FrameGrabber1_Init(port, parameters);
    case LvdsGrabber::SecondGeneration:
      return Qor_Lvds_FrameGrabber2_Init(port, flags, parameters);
    case LvdsGrabber::None:
      break;
  }
  // Reached by None and by any model value not listed in the switch.
  return call.fail(kLvds.code(kWrongHostDeviceType), "LVDS Frame Grabber device expected");
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber_Init(uint32_t port, const Qor_Lvds_FrameGrabber_Init_Parameters_t* parameters) {
  // Flags 0 means the second generation starts capturing at the end and checks the pixel clock.
  return Qor_Lvds_FrameGrabber_Init2(port, 0, parameters);
}

uint32_t Qor_Lvds_FrameGrabber_GetInitInfo(uint32_t port, Qor_Lvds_FrameGrabber_Init_Parameters_t* parameters) {
  return dispatch(
      port, [=](const kit::Call& call) { return fpga::initInfo(call, parameters); },
      second([=](uint32_t p) { return Qor_Lvds_FrameGrabber2_GetInitInfo(p, parameters); }));
}

uint32_t Qor_Lvds_FrameGrabber_GetSyncInfo(uint32_t port, uint32_t* pixelClock, uint16_t* a, uint16_t* b, uint16_t* c,
                                           uint16_t* d, uint32_t* e) {
  // The second generation's sync values come from the library's own syncInfo rather than from an
  // exported second-generation function.
  return dispatch(
      port, [=](const kit::Call& call) { return fpga::syncInfo(call, pixelClock, a, b, c, d, e); },
      [=](const kit::Call& call) { return syncInfo(call, pixelClock, a, b, c, d, e); });
}

uint32_t Qor_Lvds_FrameGrabber_GetSyncInfo2(uint32_t port, Qor_Lvds_FrameGrabber_SyncInfo2_t* info) {
  // Same split as GetSyncInfo, with the values gathered in one record.
  return dispatch(
      port, [=](const kit::Call& call) { return fpga::syncInfo(call, info); },
      [=](const kit::Call& call) { return syncInfo(call, info); });
}

uint32_t Qor_Lvds_FrameGrabber_SyncInfo_PermanentScan_Start(uint32_t port, uint32_t flags) {
  // Only the second generation has a permanent scan. On the first, both start and stop answer
  // "function not available".
  return dispatch(port, notAvailable,
                  second([=](uint32_t p) { return Qor_Lvds_FrameGrabber2_SyncInfo_PermanentScan_Start(p, flags); }));
}

uint32_t Qor_Lvds_FrameGrabber_SyncInfo_PermanentScan_Stop(uint32_t port, uint32_t flags) {
  return dispatch(port, notAvailable,
                  second([=](uint32_t p) { return Qor_Lvds_FrameGrabber2_SyncInfo_PermanentScan_Stop(p, flags); }));
}

uint32_t Qor_Lvds_FrameGrabber_SyncInfo_GetById(uint32_t port, uint32_t flags, uint16_t id, uint16_t* length,
                                                void* value) {
  // value is passed on as a byte pointer; its length is carried by *length.
  return dispatch(port, notAvailable, second([=](uint32_t p) {
                    return Qor_Lvds_FrameGrabber2_SyncInfo_GetById(p, flags, id, length, static_cast<uint8_t*>(value));
                  }));
}

uint32_t Qor_Lvds_FrameGrabber_SetClockSource(uint32_t port, uint8_t mode) {
  // Clock source selection exists only on the first generation.
  return dispatch(
      port, [=](const kit::Call& call) { return fpga::setClockSource(call, mode); }, notAvailable);
}

uint32_t Qor_Lvds_FrameGrabber_Config_DeserializerVector(uint32_t port, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  // The second generation's function checks the deserializer type itself and refuses chips that
  // need the record form.
  return dispatch(
      port,
      [=](const kit::Call& call) {
        return Qor_InterfaceConfig_Lvds_FrameGrabber1_Config_DeserializerVector(call.port(), a, b, c, d);
      },
      second([=](uint32_t p) { return Qor_Lvds_FrameGrabber2_Config_DeserializerVector(p, a, b, c, d); }));
}

uint32_t Qor_Lvds_FrameGrabber_Config_DeserializerVector2(uint32_t port, const Qor_Lvds_DeserializerVector_t* vector) {
  // The record form goes straight to the common deserializer-vector configuration.
  return dispatch(port, notAvailable,
                  second([=](uint32_t p) { return Qor_Lvds_Common_DeserializerVector_Config(p, vector); }));
}

uint32_t Qor_Lvds_FrameGrabber_Get_DeserializerVector2(uint32_t port, const Qor_Lvds_DeserializerVector_t* request,
                                                       Qor_Lvds_DeserializerVector_t* result) {
  return dispatch(port, notAvailable, [=](const kit::Call& call) {
    // A model without the deserializer-vector feature gets kFeatureNotAvailable, not the
    // generation's "function not available".
    if (!modelOf(call.port()).deserializerVector) return call.fail(kLvds.code(kFeatureNotAvailable));
    return Qor_Lvds_Common_DeserializerVector_Get(call.port(), request, result);
  });
}

// ---- capture ----

uint32_t Qor_Lvds_FrameGrabber_StartCapturing(uint32_t port) { return dispatch(port, notAvailable, captureStart); }

// Stop, like start, goes to the library's captureStop with the call. There is no capture to stop
// on the first generation.
uint32_t Qor_Lvds_FrameGrabber_StopCapturing(uint32_t port) { return dispatch(port, notAvailable, captureStop); }

// Neither the first generation nor the combined grabber and generator has a capture to initialise.
uint32_t Qor_Lvds_FrameGrabber_InitCapturing(uint32_t port) {
  // The first generation succeeds here without any exchange.
  return dispatch(
      port, [](const kit::Call&) { return 0u; },
      [](const kit::Call& call) {
        // The combined model succeeds without asking its firmware. Other second-generation models
        // run their own capture initialisation.
        return grabsAndGenerates(call) ? 0u : Qor_Lvds_FrameGrabber2_Capture_Init(call.port());
      });
}

uint32_t Qor_Lvds_FrameGrabber_DeInitCapturing(uint32_t port) {
  return dispatch(
      port, [](const kit::Call&) { return 0u; },
      [](const kit::Call& call) {
        // Mirrors InitCapturing: the combined model does nothing.
        return grabsAndGenerates(call) ? 0u : Qor_Lvds_FrameGrabber2_Capture_DeInit(call.port());
      });
}

uint32_t Qor_Lvds_FrameGrabber_Capture(uint32_t port) {
  // fpga::capture already has the signature dispatch expects, so it is passed as is.
  return dispatch(port, fpga::capture, [](const kit::Call& call) { return captureFrame(call, false); });
}

uint32_t Qor_Lvds_FrameGrabber_CaptureToBuffer(uint32_t port, uint8_t* buffer, uint32_t* length) {
  // The first generation reads with flags 0. *length carries the room in and the frame's length
  // out, as in readCapturedFrame.
  return dispatch(
      port, [=](const kit::Call& call) { return fpga::captureToBuffer(call, 0, buffer, length); },
      [=](const kit::Call& call) {
        // No time stamp is asked for, so readCapturedFrame gets a null time-stamp pointer.
        if (uint32_t code = captureFrame(call, false)) return code;
        return readCapturedFrame(call, false, nullptr, buffer, length);
      });
}

uint32_t Qor_Lvds_FrameGrabber_ReadCapturedFrameToBuffer(uint32_t port, uint8_t* buffer, uint32_t* length) {
  // Only reads; it does not capture. A frame must have been captured before, for example by
  // Qor_Lvds_FrameGrabber_Capture.
  return dispatch(
      port, [=](const kit::Call& call) { return fpga::readFrame(call, buffer, length); },
      [=](const kit::Call& call) { return readCapturedFrame(call, false, nullptr, buffer, length); });
}

// A port's first call builds its entry and starts the capture, which the first generation has none of: there the
// start answers "function not available", and an entry whose start failed is dropped again.
uint32_t Qor_Lvds_FrameGrabber_CaptureToBuffer2(uint32_t port, const uint32_t* flags, uint64_t* timeStamp,
                                                uint8_t* buffer, uint32_t* length) try {
  // This bypasses dispatch because the port's path, not the generation, picks the capture
  // function.
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGrabber(call)) return code;
  // *flags is read only after this check, and afterwards its value, not the pointer, is passed on.
  if (uint32_t code = call.checkPointer(flags, "flags")) return code;
  // Any bit besides kTimeStampFlag is refused. For example, *flags = 3 fails here before the table
  // is touched.
  if (uint32_t code = checkFlags(call, *flags, kTimeStampFlag)) return code;
  // Either the DMA path from Dma_Enable or the firmware path built by an earlier call. Both take
  // the port, flag value, time stamp, buffer and length unchanged.
  if (CaptureFunction capture = capturePathOf(port).capture) return capture(port, *flags, timeStamp, buffer, length);
  // Stores the firmware capture, so the next call takes the branch above and does not start
  // capturing again.
  if (uint32_t code = buildCapturePath(call)) return code;
  // This goes back through dispatch. On a first-generation port it answers "function not
  // available", so such a port repeats the build and the refusal on every call.
  if (uint32_t code = Qor_Lvds_FrameGrabber_StartCapturing(port)) {
    // The entry is dropped so that the next call builds the path and tries the start again.
    Qor_Lvds_FrameGrabber_Info.erase(port);
    return code;
  }
  // The first frame is taken by the same function just stored in the path.
  return Qor_Lvds_FrameGrabber2_CaptureToBuffer(port, *flags, timeStamp, buffer, length);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber_CaptureToFile(uint32_t port, uint16_t width, uint16_t height, const char* path) {
  // The fixed mode needs no range check; dispatch in captureToFile does the port checks.
  return captureToFile(port, kFileMode, width, height, path);
}

uint32_t Qor_Lvds_FrameGrabber_CaptureToFile2(uint32_t port, uint8_t mode, uint16_t width, uint16_t height,
                                              const char* path) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGrabber(call)) return code;
  // The grabber is checked before the mode, so a non-grabber gets the device refusal whatever mode
  // it passes. captureToFile then checks the port again.
  if (mode > QOR_LVDS_BITMAP_BOTTOM_UP) return call.fail(kLvds.code(kUnknownMode));
  return captureToFile(port, mode, width, height, path);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber_ReadCapturedFrameToFile(uint32_t port, uint16_t width, uint16_t height,
                                                       const char* path) {
  // Writes the frame already captured. On the second generation the pixel mode is not checked
  // here, unlike captureToFile.
  return dispatch(
      port, [=](const kit::Call& call) { return fpga::readFrameToFile(call, kFileMode, width, height, path); },
      [=](const kit::Call& call) { return readCapturedFrameToFile(call, kFileMode, width, height, path); });
}

// Flags are refused on every model before the model is asked.
uint32_t Qor_Lvds_FrameGrabber_SetCaptureArea(uint32_t port, uint32_t flags, uint32_t verticalStart,
                                              uint32_t horizontalStart, uint32_t verticalEnd,
                                              uint32_t horizontalEnd) try {
  // Order: grabber, then flags, then generation. A first-generation port passing flags is refused
  // for the flags rather than as "not available".
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGrabber(call)) return code;
  if (uint32_t code = checkFlags(call, flags)) return code;
  if (firstGeneration(call)) return notAvailable(call);
  // This goes to the second generation without checkLvdsFirmware; the exported function is given
  // the flags already checked here.
  return Qor_Lvds_FrameGrabber2_SetCaptureArea(port, flags, verticalStart, horizontalStart, verticalEnd, horizontalEnd);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber_GetCaptureArea(uint32_t port, uint32_t* verticalStart, uint32_t* horizontalStart,
                                              uint32_t* verticalEnd, uint32_t* horizontalEnd) {
  // Only the second generation keeps a capture area.
  return dispatch(port, notAvailable, second([=](uint32_t p) {
                    return Qor_Lvds_FrameGrabber2_GetCaptureArea(p, verticalStart, horizontalStart, verticalEnd,
                                                                 horizontalEnd);
                  }));
}

uint32_t Qor_Lvds_FrameGrabber_SetGrabberMode(uint32_t port, uint8_t mode) {
  // The mode range is checked by Qor_Lvds_FrameGrabber2_SetGrabberMode, which refuses anything
  // above QOR_LVDS_GRABBER_MODE_PUSHED.
  return dispatch(port, notAvailable,
                  second([=](uint32_t p) { return Qor_Lvds_FrameGrabber2_SetGrabberMode(p, mode); }));
}

uint32_t Qor_Lvds_FrameGrabber_SetPixelMode(uint32_t port, uint8_t mode) {
  // Pixel mode 0 is also the only mode captureToFile lets through on the second generation.
  return dispatch(port, notAvailable, second([=](uint32_t p) { return Qor_Lvds_FrameGrabber2_SetPixelMode(p, mode); }));
}

uint32_t Qor_Lvds_FrameGrabber_GetPixelMode(uint32_t port, uint8_t* mode) {
  return dispatch(port, notAvailable, second([=](uint32_t p) { return Qor_Lvds_FrameGrabber2_GetPixelMode(p, mode); }));
}

// ---- reference frames and comparison ----

uint32_t Qor_Lvds_FrameGrabber_LoadReferenceFromBuffer(uint32_t port, const uint8_t* data, uint32_t length) {
  // Both generations take the reference as raw bytes of the given length.
  return dispatch(
      port, [=](const kit::Call& call) { return fpga::loadReference(call, data, length); },
      second([=](uint32_t p) { return Qor_Lvds_FrameGrabber2_LoadReferenceFromBuffer(p, data, length); }));
}

// A bitmap stored bottom-up is turned top-down first: its padded rows swap places whole.
uint32_t Qor_Lvds_FrameGrabber_LoadReferenceFromFile(uint32_t port, const char* path) try {
  // Only the interface is checked here. The grabber check runs in LoadReferenceFromBuffer's
  // dispatch, after the file has been read.
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  LoadedBitmap bitmap;
  if (uint32_t code = loadBitmap(call, path, bitmap)) return code;
  // The pixels are flipped and passed in place inside the loaded image, which lives until this
  // function returns.
  uint8_t* pixels = bitmap.image.get() + bitmap.pixelOffset;
  // A top-down bitmap is passed unchanged. A false result from flipRows is reported as an
  // out-of-memory failure.
  if (bitmap.bottomUp && !flipRows(pixels, bitmap.geometry.stride(), bitmap.geometry.height)) {
    return call.fail(kLvds.code(kNotEnoughMemory), "could not allocate internal buffer for bitmap conversion");
  }
  // pixelSize bytes from the pixel offset are loaded.
  return Qor_Lvds_FrameGrabber_LoadReferenceFromBuffer(port, pixels, bitmap.pixelSize);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber_ReadReferenceToBuffer(uint32_t port, uint8_t* buffer, uint32_t* length) {
  // Reading the reference back exists only on the first generation.
  return dispatch(
      port, [=](const kit::Call& call) { return fpga::readReference(call, buffer, length); }, notAvailable);
}

uint32_t Qor_Lvds_FrameGrabber_ReadReferenceToFile(uint32_t port, uint16_t width, uint16_t height, const char* path) {
  // The file is written by the first generation's FPGA code; the second answers "function not
  // available".
  return dispatch(
      port, [=](const kit::Call& call) { return fpga::readReferenceToFile(call, width, height, path); }, notAvailable);
}

uint32_t Qor_Lvds_FrameGrabber_Compare(uint32_t port, uint32_t* result) {
  // *result is filled by whichever generation compares.
  return dispatch(
      port, [=](const kit::Call& call) { return fpga::compare(call, result); },
      second([=](uint32_t p) { return Qor_Lvds_FrameGrabber2_Compare(p, result); }));
}

uint32_t Qor_Lvds_FrameGrabber_SetBitMask(uint32_t port, uint32_t mask) {
  // Both generations take the same mask value.
  return dispatch(
      port, [=](const kit::Call& call) { return fpga::setBitMask(call, mask); },
      second([=](uint32_t p) { return Qor_Lvds_FrameGrabber2_SetBitMask(p, mask); }));
}

uint32_t Qor_Lvds_FrameGrabber_SetColourTolerance(uint32_t port, uint8_t red, uint8_t green, uint8_t blue) {
  // Colour tolerance exists only on the second generation.
  return dispatch(port, notAvailable,
                  second([=](uint32_t p) { return Qor_Lvds_FrameGrabber2_SetColourTolerance(p, red, green, blue); }));
}

uint32_t Qor_Lvds_FrameGrabber_SetCompareArea(uint32_t port, const Qor_Lvds_FrameGrabber_SetCompareArea_Cmd_t* area) {
  // The area record is passed through unchecked here.
  return dispatch(port, notAvailable,
                  second([=](uint32_t p) { return Qor_Lvds_FrameGrabber2_SetCompareArea(p, area); }));
}

// ---- external trigger; the second generation's level is its I/O controller's ----

uint32_t Qor_Lvds_FrameGrabber_ExternalTriggerMode_Start(uint32_t port, uint32_t level) {
  return dispatch(
      port, [=](const kit::Call& call) { return fpga::startExternalTrigger(call, level); },
      second(Qor_Lvds_FrameGrabber2_ExternalTriggerMode_Start));
}

uint32_t Qor_Lvds_FrameGrabber_ExternalTriggerMode_Stop(uint32_t port) {
  // The first generation's stop takes the call directly.
  return dispatch(port, fpga::stopExternalTrigger, second(Qor_Lvds_FrameGrabber2_ExternalTriggerMode_Stop));
}

uint32_t Qor_Lvds_FrameGrabber_ExternalTriggerMode_GetState(uint32_t port, uint32_t* state) {
  return dispatch(
      port, [=](const kit::Call& call) { return fpga::externalTriggerState(call, state); },
      second([=](uint32_t p) { return Qor_Lvds_FrameGrabber2_ExternalTriggerMode_GetState(p, state); }));
}

// ---- properties ----

uint32_t Qor_Lvds_FrameGrabber_Property_SetById(uint32_t port, uint8_t channel, uint8_t id, uint16_t length,
                                                const uint8_t* value) {
  // The write needs a grabber, while the read below is open to any LVDS interface.
  return dispatch(port, notAvailable, second([=](uint32_t p) {
                    return Qor_Lvds_FrameGrabber2_Property_SetById(p, channel, id, length, value);
                  }));
}

uint32_t Qor_Lvds_FrameGrabber_Property_GetById(uint32_t port, uint8_t channel, uint8_t id, uint16_t* length,
                                                uint8_t* value) {
  return dispatch(port, notAvailable, second([=](uint32_t p) {
                    return Qor_Lvds_FrameGrabber2_Property_GetById(p, channel, id, length, value);
                  }),
                  Check::InterfaceOnly);
}

uint32_t Qor_Lvds_FrameGrabber_CaptureProperty_SetById(uint32_t port, uint8_t channel, uint8_t id, uint16_t length,
                                                       const uint8_t* value) {
  // Open to any LVDS interface on firmware. The read below needs a grabber and refuses the
  // combined model.
  return dispatch(
      port, notAvailable,
      [=](const kit::Call& call) { return setApiCaptureProperty(call, channel, id, length, value); },
      Check::InterfaceOnly);
}

uint32_t Qor_Lvds_FrameGrabber_CaptureProperty_GetById(uint32_t port, uint8_t channel, uint8_t id, uint16_t* length,
                                                       void* value) {
  return dispatch(port, notAvailable, [=](const kit::Call& call) {
    // The combined model does not serve capture-property reads, even though it passed the grabber
    // check.
    if (grabsAndGenerates(call)) return notAvailable(call);
    return getApiCaptureProperty(call, channel, id, length, value);
  });
}

uint32_t Qor_Lvds_FrameGrabber_VideoSettings_Property_SetById(uint32_t port, uint16_t id, uint16_t length,
                                                              const void* value) {
  // Writing video settings needs a grabber, unlike the read below.
  return dispatch(port, notAvailable, second([=](uint32_t p) {
                    return Qor_Lvds_Common_VideoSettings_Property_SetById(p, id, length, value);
                  }));
}

// Reading the video settings needs no grabber: any LVDS port with firmware may.
uint32_t Qor_Lvds_FrameGrabber_VideoSettings_Property_GetById(uint32_t port, uint16_t id, uint16_t* length,
                                                              void* value) {
  return dispatch(port, notAvailable, second([=](uint32_t p) {
                    return Qor_Lvds_Common_VideoSettings_Property_GetById(p, id, length, value);
                  }),
                  Check::InterfaceOnly);
}

// ---- the data channel ----

uint32_t Qor_Lvds_FrameGrabber_Data_Property_SetById(uint32_t port, uint16_t id, uint16_t length, const void* value) {
  return dispatch(port, notAvailable, second([=](uint32_t p) {
                    // The grabber's property id is translated to the common numbering before the
                    // common function is called; length and value pass unchanged.
                    return Qor_Lvds_Common_Data_Property_SetById(
                        p, Qor_Lvds_Internal_Translate_DataProperty_Grabber2Common(id), length, value);
                  }));
}

uint32_t Qor_Lvds_FrameGrabber_Data_Property_GetById(uint32_t port, uint16_t id, uint16_t* length, void* value) {
  return dispatch(port, notAvailable, second([=](uint32_t p) {
                    return Qor_Lvds_Common_Data_Property_GetById(
                        p, Qor_Lvds_Internal_Translate_DataProperty_Grabber2Common(id), length, value);
                  }));
}

uint32_t Qor_Lvds_FrameGrabber_Data_Register_Write(uint32_t port,
                                                   const Qor_Lvds_FrameGrabber_Data_RegisterWrite_t* record) {
  // The grabber record is copied field by field into a zeroed common record, so fields it lacks
  // stay 0.
  return dispatch(port, notAvailable, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(record, "record")) return code;
    if (uint32_t code = checkFlags(call, record->flags, kDataRegisterFlags)) return code;
    Qor_Lvds_Data_RegisterWrite_t write{};
    write.flags = record->flags;
    write.registerAddress = record->registerAddress;
    write.device = record->device;
    write.value = record->value;
    return Qor_Lvds_Common_Data_Register_Write(call.port(), &write);
  });
}

uint32_t Qor_Lvds_FrameGrabber_Data_Register_Read(uint32_t port,
                                                  const Qor_Lvds_FrameGrabber_Data_RegisterRead_t* request,
                                                  Qor_Lvds_FrameGrabber_Data_RegisterReadResult_t* result) {
  return dispatch(port, notAvailable, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(request, "request")) return code;
    if (uint32_t code = call.checkPointer(result, "result")) return code;
    if (uint32_t code = checkFlags(call, request->flags, kDataRegisterFlags)) return code;
    // Built in field order: flags, register address, device, and 0 for the last field.
    const Qor_Lvds_Data_RegisterRead_t read{request->flags, request->registerAddress, request->device, 0};
    Qor_Lvds_Data_RegisterReadResult_t value{};
    // On failure *result is left untouched.
    if (uint32_t code = Qor_Lvds_Common_Data_Register_Read(call.port(), &read, &value)) return code;
    *result = {};
    // *result is zeroed first, so only value carries the answer.
    result->value = value.value;
    return 0u;
  });
}

uint32_t Qor_Lvds_FrameGrabber_Data_I2cTransfer(uint32_t port, const Qor_Lvds_Data_Transfer_t* request,
                                                Qor_Lvds_Data_TransferResult_t* result) {
  // Only the request and its flags are checked here; result is passed on as given.
  return dispatch(port, notAvailable, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(request, "request")) return code;
    if (uint32_t code = checkFlags(call, request->flags)) return code;
    return Qor_Lvds_Common_Data_I2cTransfer(call.port(), request, result);
  });
}

// ---- the capture table ----

// Only a grabber's port gets a capture path, and only an LVDS port's is dropped.
uint32_t Qor_Lvds_FrameGrabber_Dma_Enable(uint32_t port) try {
  // Needs a grabber but no firmware check, and may run on either generation.
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGrabber(call)) return code;
  return Qor_Lvds_FrameGrabber_Info.withState(port, [](CapturePath& path) {
    // Both functions are overwritten, replacing a firmware path a previous CaptureToBuffer2 built.
    path.capture = Qor_Lvds_FrameGrabber_PcieDma_CaptureToBuffer;
    path.reset = Qor_Lvds_FrameGrabber_PcieDma_Reset;
  });
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber_Dma_Disable(uint32_t port) {
  // This runs outside a try block, unlike Dma_Enable.
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  // Drops any entry, the firmware path included, without running its reset. A port with no entry
  // still gets 0.
  Qor_Lvds_FrameGrabber_Info.erase(port);
  return 0;
}

void Qor_Lvds_FrameGrabber_Reset(void) {
  // Visits every port number below QOR_MAX_PORTS, whether or not it has an entry.
  for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) {
    // A reset function may drop the entry itself: it is taken before it runs.
    const ResetFunction reset = capturePathOf(port).reset;
    // Runs the DMA reset only for ports whose entry holds one, which only Dma_Enable sets.
    if (reset != nullptr) reset(port);
    // Erased even when no reset ran, so every port starts afresh.
    Qor_Lvds_FrameGrabber_Info.erase(port);
  }
}

}  // extern "C"
