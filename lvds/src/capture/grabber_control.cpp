// A firmware-command grabber's set-up: what it reports of itself, its initialisation (video timing, signal routing,
// capture area, read-out mode) and the four-register deserializer vector. An initialisation checks every value before
// it stops the capture.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

#include "capture/capture_control.hpp"
#include "capture/capture_properties.hpp"
#include "capture/sync_scans.hpp"
#include "lvds_generator_records.hpp"
#include "lvds_grabber_records.hpp"
#include "lvds_library.hpp"
#include "lvds_settings_records.hpp"
#include "qor_api.h"
#include "qor_lvds_grabber_generations.h"
#include "qor_shared/firmware_records.hpp"

namespace {

using namespace qor;
using namespace qor::lvds;
using lvds_generator::DeviceInfoAnswer;
using lvds_grabber::InitRecord;

// The answer room for device information and identity in GetHardwareInfo. The deserializer-vector
// check asks for exactly sizeof(DeviceInfoAnswer) instead.
constexpr uint32_t kDeviceAnswerRoom = 2048;
// The device information of a grabber: its hardware value, and its deserializer chip's code as the firmware numbers it.
constexpr size_t kHardwareOffset = offsetof(DeviceInfoAnswer, value36);
// Both offsets are read through AnswerReader, so an answer too short for either is refused as
// short.
constexpr size_t kDeserializerOffset = offsetof(DeviceInfoAnswer, displayCode);
// Sub-function bytes, placed first in the record channelRecord builds.
constexpr uint8_t kEnableSub = 1;
constexpr uint8_t kInitSub = 3;
constexpr uint8_t kInitInfoSub = 4;
constexpr uint8_t kVideoStateSub = 5;
// Byte offsets in the video-state answer for the lock flag and the pixel-clock flag.
constexpr size_t kVideoLockOffset = 4;
constexpr size_t kPixelClockValidOffset = 5;
// Used only for the sync-value scan that the combined model runs during initialisation.
constexpr uint32_t kScanTimeoutMs = 2000;
constexpr uint16_t kAreaStart = 0;
constexpr uint16_t kVerticalStartProperty = 2, kHorizontalStartProperty = 3;
constexpr uint16_t kVerticalEndProperty = 4, kHorizontalEndProperty = 5;
// Fills the colour-map entries from index 27 on that the firmware's init record does not carry.
constexpr uint8_t kUnusedSource = 255;
// The deserializers that take the four-register vector.
constexpr uint8_t kFourRegisterDeserializers[] = {7, 9};

// The firmware's deserializer codes in the API's numbering; code 6 names two chips, told apart by their MII.
uint8_t deserializerOfFirmware(uint32_t port, uint8_t firmware) {
  // Searched from the front for the firmware code. The second column is returned.
  constexpr uint8_t kCodes[][2] = {{7, 9},   {8, 11},  {9, 5},   {10, 12}, {11, 8},  {12, 13},
                                   {16, 4},  {18, 16}, {20, 17}, {22, 18}, {24, 19}, {26, 20},
                                   {28, 21}, {30, 24}, {31, 22}, {32, 25}, {34, 26}};
  if (firmware == 6) return Qor_Lvds_Common_SupportsMII(port) ? 23 : 10;
  for (const auto& [code, api] : kCodes) {
    if (code == firmware) return api;
  }
  // A firmware code missing from the table gives 0.
  return 0;
}

uint32_t askDevice(const kit::Call& call, uint8_t command, uint32_t room, std::vector<uint8_t>& answer) {
  // Sends the command with an empty record and takes an answer of at most room bytes.
  return call.exchange(command, 0, kit::RecordWriter(0), answer, room);
}

kit::RecordWriter channelRecord(const kit::Call& call, uint8_t sub) {
  // An 8-byte header of sub-function, channel and a zero u16. setEnable appends a u32, and the
  // init record is built separately.
  kit::RecordWriter record(8);
  record.u8(sub).u8(channelOf(call.port())).u16(0);
  return record;
}

uint32_t setEnable(const kit::Call& call, uint32_t value) {
  kit::RecordWriter record = channelRecord(call, kEnableSub);
  record.u32(value);
  std::vector<uint8_t> answer;
  // The answer is not inspected; only the exchange's code is returned.
  return call.exchange(lvds_settings::kVideoSettingsCommand, 1, record, answer);
}

// Video lock, then (unless not asked) a valid pixel clock.
uint32_t checkVideo(const kit::Call& call, bool checkClock) {
  std::vector<uint8_t> answer;
  // Both flags are read before completeness is checked, so a short answer is reported as short,
  // not as lost lock.
  if (uint32_t code =
          call.exchange(lvds_settings::kVideoSettingsCommand, 1, channelRecord(call, kVideoStateSub), answer)) {
    return code;
  }
  const kit::AnswerReader reader(answer);
  const uint8_t lock = reader.u8(kVideoLockOffset);
  const uint8_t clock = reader.u8(kPixelClockValidOffset);
  if (!reader.complete()) return call.shortAnswer(reader);
  // Lock is required even when the clock check is skipped.
  if (lock != 1) return call.fail(kLvds.code(kSyncError), "videolock not active");
  if (checkClock && clock != 1) return call.fail(kLvds.code(kSyncError), "pixelclock not valid");
  return 0;
}

uint32_t setAreaProperty(const kit::Call& call, uint16_t id, uint16_t value) {
  // The u16 is passed by address, so the property is written as 2 bytes.
  return setCaptureProperty(call, id, &value, sizeof value);
}

InitRecord initRecordOf(const kit::Call& call, const Qor_Lvds_FrameGrabber_Init_Parameters_t& p) {
  // Zero-initialised, so every field not set below is sent as 0.
  InitRecord record{};
  record.subFunction = kInitSub;
  record.channel = channelOf(call.port());
  // Colour-map entries from 0 go to the blue and green sources and entries from 16 to the red.
  // Entries 24, 25 and 26 give the VSync, HSync and DataEnable sources. GetInitInfo reverses this
  // mapping.
  std::memcpy(record.blueGreenSources, p.colourMap, sizeof record.blueGreenSources);
  std::memcpy(record.redSources, p.colourMap + 16, sizeof record.redSources);
  record.hSyncLevel = p.hSyncLevel;
  record.hSyncSource = p.colourMap[25];
  record.vSyncLevel = p.vSyncLevel;
  record.vSyncSource = p.colourMap[24];
  record.dataEnableLevel = p.dataEnableLevel;
  record.dataEnableSource = p.colourMap[26];
  record.clockEdge = p.clockEdge;
  record.one36 = 1;
  record.dataEnableLevelAgain = p.dataEnableLevel;
  // The sync widths are cut to 8 bits. For example, a width of 300 is sent as 44.
  record.vBackPorch = static_cast<uint8_t>(p.syncWidthVertical);
  record.hBackPorch = static_cast<uint8_t>(p.syncWidthHorizontal);
  record.height = p.height;
  record.width = p.width;
  return record;
}

uint32_t checkInit(const kit::Call& call, const Qor_Lvds_FrameGrabber_Init_Parameters_t* p) {
  // Repeats the level checks, since Qor_Lvds_FrameGrabber2_Init can also be called directly,
  // without Init2's checks.
  if (uint32_t code = call.checkPointer(p, "parameters")) return code;
  for (uint8_t level : {p->hSyncLevel, p->vSyncLevel, p->dataEnableLevel, p->clockEdge}) {
    if (level > 1) return call.fail(kLvds.code(kInvalidParameter), "signal level value is unknown");
  }
  // The capture area ends at the last line and pixel: a frame of none has no end.
  if (p->width == 0 || p->height == 0) {
    // Without this, width 0 would give a horizontal end of 65535 in initialise.
    return call.fail(kLvds.code(kInvalidParameter), "width and height must not be 0");
  }
  return 0;
}

uint32_t initialise(const kit::Call& call, uint32_t flags, const Qor_Lvds_FrameGrabber_Init_Parameters_t& p) {
  // Every value has been checked before this point. From here a failure leaves the capture stopped
  // and the video possibly disabled.
  if (uint32_t code = captureStop(call)) return code;
  if (uint32_t code = setEnable(call, 0)) return code;
  kit::RecordWriter record(sizeof(InitRecord));
  // The video path is disabled while the init record is sent; setEnable(1) below turns it back on.
  record.record(initRecordOf(call, p));
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(lvds_settings::kVideoSettingsCommand, 1, record, answer)) return code;
  const std::pair<uint16_t, uint16_t> area[] = {{kVerticalStartProperty, kAreaStart},
                                                {kVerticalEndProperty, static_cast<uint16_t>(p.height - 1)},
                                                {kHorizontalStartProperty, kAreaStart},
                                                {kHorizontalEndProperty, static_cast<uint16_t>(p.width - 1)}};
  for (const auto& [id, value] : area) {
    if (uint32_t code = setAreaProperty(call, id, value)) return code;
  }
  // Enabled before checkVideo, which reads lock and clock from the running video.
  if (uint32_t code = setEnable(call, 1)) return code;
  if (uint32_t code = checkVideo(call, (flags & QOR_LVDS_INIT_NO_CLOCK_CHECK) == 0)) return code;
  if (modelOf(call.port()).grabsAndGenerates()) {
    // Only the combined model scans sync values, with argument 2 and a 2000 ms timeout.
    if (uint32_t code = scanSyncValues(call, 2, kScanTimeoutMs)) return code;
  }
  // Every initialisation leaves the grabber in the pushed mode, which is the automatic read-out.
  if (uint32_t code = Qor_InterfaceConfig_Lvds_FrameGrabber2_SetMode(call.port(), QOR_LVDS_GRABBER_MODE_PUSHED)) {
    return code;
  }
  // With LEAVE_STOPPED the mode is set but the capture stays stopped.
  if ((flags & QOR_LVDS_INIT_LEAVE_STOPPED) != 0) return 0;
  return captureStart(call);
}

}  // namespace

extern "C" {

uint32_t Qor_Lvds_FrameGrabber2_GetHardwareInfo(uint32_t port, uint32_t* hardware, uint32_t* version,
                                                uint8_t* deserializer, uint8_t* state) {
  // The work runs only through onFirmware.
  return onFirmware(port, [=](const kit::Call& call) {
    // All four outputs are checked before any command is sent.
    for (const void* pointer : {static_cast<const void*>(hardware), static_cast<const void*>(version),
                                static_cast<const void*>(deserializer), static_cast<const void*>(state)}) {
      if (uint32_t code = call.checkPointer(pointer, "hardware information")) return code;
    }
    std::vector<uint8_t> device, video, identity;
    // Three exchanges follow: device information, video state and identity. No output is written
    // until all three are read and complete.
    if (uint32_t code = askDevice(call, lvds_generator::kDeviceInfoCommand, kDeviceAnswerRoom, device)) return code;
    const kit::AnswerReader deviceReader(device);
    const uint16_t hardwareValue = deviceReader.u16(kHardwareOffset);
    const uint8_t deserializerCode = deviceReader.u8(kDeserializerOffset);
    if (!deviceReader.complete()) return call.shortAnswer(deviceReader);
    if (uint32_t code =
            call.exchange(lvds_settings::kVideoSettingsCommand, 1, channelRecord(call, kVideoStateSub), video)) {
      return code;
    }
    const kit::AnswerReader videoReader(video);
    const uint8_t flag = videoReader.u8(kVideoLockOffset);
    if (!videoReader.complete()) return call.shortAnswer(videoReader);
    if (uint32_t code = askDevice(call, firmware::kIdentityCommand, kDeviceAnswerRoom, identity)) return code;
    const kit::AnswerReader identityReader(identity);
    // The version is major times 100 plus minor. For example, 3 and 12 give 312.
    const uint32_t firmwareVersion = identityReader.u8(firmware::kFirmwareMajorInIdentity) * 100u +
                                     identityReader.u8(firmware::kFirmwareMinorInIdentity);
    if (!identityReader.complete()) return call.shortAnswer(identityReader);
    *hardware = hardwareValue;
    *deserializer = deserializerOfFirmware(call.port(), deserializerCode);
    *state = flag == 1 ? 1 : 0;
    *version = firmwareVersion;
    return 0u;
  });
}

uint32_t Qor_Lvds_FrameGrabber2_Config_DeserializerVector(uint32_t port, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return onFirmware(port, [=](const kit::Call& call) {
    std::vector<uint8_t> device;
    // The room is exactly one DeviceInfoAnswer.
    if (uint32_t code = askDevice(call, lvds_generator::kDeviceInfoCommand, sizeof(DeviceInfoAnswer), device)) {
      return code;
    }
    const kit::AnswerReader reader(device);
    const uint8_t deserializer = reader.u8(kDeserializerOffset);
    if (!reader.complete()) return call.shortAnswer(reader);
    // The raw firmware code is compared, not the API number from deserializerOfFirmware. Only
    // firmware codes 7 and 9 pass.
    if (std::ranges::find(kFourRegisterDeserializers, deserializer) == std::end(kFourRegisterDeserializers)) {
      return call.fail(kLvds.code(kFeatureNotAvailable),
                       "deserializer type not supported by this command - use "
                       "'Qor_Lvds_FrameGrabber_Config_DeserializerVector2'");
    }
    Qor_Lvds_DeserializerVector_t vector{};
    vector.count = 4;
    const uint8_t values[4] = {a, b, c, d};
    // Each of the four entries is built from its index, 0 and the caller's value, in the order a,
    // b, c, d.
    for (uint16_t i = 0; i < 4; ++i) vector.entries[i] = {i, 0, values[i]};
    return Qor_Lvds_Common_DeserializerVector_Config(call.port(), &vector);
  });
}

uint32_t Qor_Lvds_FrameGrabber2_GetInitInfo(uint32_t port, Qor_Lvds_FrameGrabber_Init_Parameters_t* parameters) {
  return onFirmware(port, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(parameters, "parameters")) return code;
    std::vector<uint8_t> answer;
    if (uint32_t code =
            call.exchange(lvds_settings::kVideoSettingsCommand, 1, channelRecord(call, kInitInfoSub), answer)) {
      return code;
    }
    // The answer must hold a whole InitRecord before it is copied.
    if (uint32_t code = call.checkAnswer(kit::AnswerReader(answer), sizeof(InitRecord))) return code;
    InitRecord record;
    std::memcpy(&record, answer.data(), sizeof record);
    // An answer with a level above 1 is refused, and *parameters is left untouched.
    for (uint8_t level : {record.hSyncLevel, record.vSyncLevel, record.dataEnableLevel, record.clockEdge}) {
      if (level > 1) return call.fail(kLvds.code(kInvalidParameter), "unknown signal level value in response");
    }
    Qor_Lvds_FrameGrabber_Init_Parameters_t p{};
    std::memcpy(p.colourMap, record.blueGreenSources, sizeof record.blueGreenSources);
    std::memcpy(p.colourMap + 16, record.redSources, sizeof record.redSources);
    p.colourMap[24] = record.vSyncSource;
    p.colourMap[25] = record.hSyncSource;
    p.colourMap[26] = record.dataEnableSource;
    // Entries from 27 to the end of the colour map are marked unused, since the record has no
    // sources for them.
    std::fill(std::begin(p.colourMap) + 27, std::end(p.colourMap), kUnusedSource);
    p.hSyncLevel = record.hSyncLevel;
    p.vSyncLevel = record.vSyncLevel;
    p.dataEnableLevel = record.dataEnableLevel;
    p.clockEdge = record.clockEdge;
    // The back porches come back as the sync widths, the reverse of initRecordOf, so only their
    // low 8 bits survive a round trip.
    p.syncWidthVertical = record.vBackPorch;
    p.syncWidthHorizontal = record.hBackPorch;
    p.height = record.height;
    p.width = record.width;
    *parameters = p;
    return 0u;
  });
}

uint32_t Qor_Lvds_FrameGrabber2_Init(uint32_t port, uint32_t flags,
                                     const Qor_Lvds_FrameGrabber_Init_Parameters_t* parameters) {
  return onFirmware(port, [=](const kit::Call& call) {
    if (uint32_t code = checkInit(call, parameters)) return code;
    // checkInit has proved the pointer non-null before it is dereferenced here.
    return initialise(call, flags, *parameters);
  });
}

uint32_t Qor_Lvds_FrameGrabber2_SetGrabberMode(uint32_t port, uint8_t mode) {
  return onFirmware(port, [=](const kit::Call& call) {
    // Any mode up to QOR_LVDS_GRABBER_MODE_PUSHED is passed on; higher values are refused as an
    // unknown mode.
    if (mode > QOR_LVDS_GRABBER_MODE_PUSHED) return call.fail(kLvds.code(kUnknownMode));
    return Qor_InterfaceConfig_Lvds_FrameGrabber2_SetMode(call.port(), mode);
  });
}

}  // extern "C"
