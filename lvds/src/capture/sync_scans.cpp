// Sync values of the incoming video as a firmware-command grabber measures them: single scans, the permanent scan, the
// values by id, and the interface scan's virtual channels and data types. Each value is read only as far as its
// answer holds it.
#include "capture/sync_scans.hpp"

#include <cstring>
#include <thread>
#include <vector>

#include "capture/capture_properties.hpp"
#include "lvds_library.hpp"
#include "lvds_settings_records.hpp"
#include "qor_api.h"
#include "qor_kit/poll.hpp"
#include "qor_lvds_grabber_generations.h"

namespace qor::lvds {

namespace {

// Each value is the first byte of a sync scan record and selects what the firmware does with it.
enum ScanSub : uint8_t {
  kScanStart = 0,
  kScanState = 1,
  kValueById = 2,
  kPermanentOn = 3,
  kPermanentOff = 4,
  kPermanentState = 5,
  kInterfaceScanStart = 6,
  kInterfaceScanStop = 7,
  kVirtualChannels = 8,
  kDataTypes = 9,
};
// This is the scan-state value that ends a single scan's poll.
constexpr uint8_t kScanComplete = 2;
constexpr uint32_t kSingleScanTimeoutMs = 1000;
constexpr uint32_t kPermanentTimeoutMs = 2000;
// In answers, the state byte and a list's u16 length share offset 4, a value's u16 length sits at
// 6, and the value or list bytes start at 8.
constexpr size_t kStateOffset = 4;
constexpr size_t kListLengthOffset = 4;
constexpr size_t kValueLengthOffset = 6;
constexpr size_t kValueOffset = 8;
// GetById rejects any id above this before it exchanges anything with the device.
constexpr uint16_t kLastSyncProperty = 30;
// The sync property ids of the values.
enum SyncProperty : uint16_t { kPixelClockId = 0, kCId = 1, kBId = 2, kEId = 3, kDId = 4, kExtraId = 5, kAId = 6 };
// Counts that are neither marks nor 0 turn into a clock by kClockBase / count. For example, a
// count of 1000 gives 100000 Hz.
constexpr uint16_t kClockAtItsTop = 0xFFFE;  // the firmware's mark of the highest pixel clock it tells
constexpr uint32_t kTopClockHz = 1530000;
constexpr uint16_t kClockUnknown = 0xFFFF;
constexpr uint32_t kClockBase = 100000000;

// The four-byte header of every scan record: the sub-command, the port's channel and a zero u16.
kit::RecordWriter scanRecord(const kit::Call& call, uint8_t sub, size_t capacity = 4) {
  kit::RecordWriter record(capacity);
  record.u8(sub).u8(channelOf(call.port())).u16(0);
  return record;
}

// The answer of a sync property's value.
uint32_t valueById(const kit::Call& call, uint16_t id, std::vector<uint8_t>& answer) {
  // The record is the header, then the id as a u16 and a zero u16, eight bytes in all.
  kit::RecordWriter record = scanRecord(call, kValueById, 8);
  record.u16(id).u16(0);
  return call.exchange(lvds_settings::kSyncScanCommand, 1, record, answer);
}

template <class T>
uint32_t readValue(const kit::Call& call, uint16_t id, T* target) {
  // A null target means the caller did not ask for this value, so no exchange is made and the call
  // counts as a success.
  if (target == nullptr) return 0;
  std::vector<uint8_t> answer;
  if (uint32_t code = valueById(call, id, answer)) return code;
  // Exactly sizeof(T) bytes are taken from the value, and any longer value is cut to its first
  // bytes.
  return fixedSyncValueOf(call, answer, sizeof(T), target);
}

// A value behind its declared length (u16 at lengthOffset, the value from +8) into the caller's room of *length bytes.
uint32_t copyDeclaredValue(const kit::Call& call, std::span<const uint8_t> answer, size_t lengthOffset,
                           uint16_t* length, void* data) {
  std::span<const uint8_t> value;
  if (uint32_t code = declaredValue(call, answer, lengthOffset, kValueOffset, &value)) return code;
  // A value larger than the caller's room fails and leaves *length as it was. On success *length
  // becomes the number of bytes actually copied.
  if (value.size() > *length) {
    return call.fail(kLvds.code(kUserBufferTooSmall), "%zu bytes are needed for response value", value.size());
  }
  // An empty value copies nothing, so data is never touched in that case.
  if (!value.empty()) std::memcpy(data, value.data(), value.size());
  *length = static_cast<uint16_t>(value.size());
  return 0;
}

uint32_t permanentScan(const kit::Call& call, bool start) {
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(lvds_settings::kSyncScanCommand, 1,
                                    scanRecord(call, start ? kPermanentOn : kPermanentOff), answer)) {
    return code;
  }
  const char* failed = start ? "failed to start permanent scan of video sync values"
                             : "failed to stop permanent scan of video sync values";
  // Permanent scan: the on or off record is sent once, then the permanent-scan state is polled
  // until it matches the request, reports failure or the time limit passes.
  const auto outcome = kit::pollUntil(kPermanentTimeoutMs, 1, [&]() -> std::optional<uint32_t> {
    uint8_t state = 0;
    if (uint32_t code = call.exchange(lvds_settings::kSyncScanCommand, 1, scanRecord(call, kPermanentState), answer)) {
      return code;
    }
    if (uint32_t code = scanStateOf(call, answer, &state)) return code;
    // State 3 means failure for both starting and stopping.
    if (state == 3) return call.fail(kLvds.code(kSyncError), "%s", failed);
    // Starting is done at state 1. Stopping is done at state 0 or 2, since the conditional binds
    // looser than ||.
    if (start ? state == 1 : state == 0 || state == 2) return 0u;
    return std::nullopt;
  });
  return outcome ? *outcome : call.fail(kLvds.code(kSyncError), "%s - timeout", failed);
}

// The list an interface scan found.
uint32_t scanList(const kit::Call& call, const kit::RecordWriter& record, uint16_t* length, void* data) {
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(lvds_settings::kSyncScanCommand, 1, record, answer)) return code;
  return scanListOf(call, answer, length, data);
}

// The data pointer is checked only when the caller offers room, so a zero *length may come with
// null data.
uint32_t checkRoom(const kit::Call& call, const uint16_t* length, const void* data) {
  if (uint32_t code = call.checkPointer(length, "length")) return code;
  return *length != 0 ? call.checkPointer(data, "data") : 0;
}

}  // namespace

uint32_t scanStateOf(const kit::Call& call, std::span<const uint8_t> answer, uint8_t* state) {
  const kit::AnswerReader reader(answer);
  *state = reader.u8(kStateOffset);
  return reader.complete() ? 0 : call.shortAnswer(reader);
}

// The value's declared length must hold at least size bytes. The error reports the answer's size
// against the eight-byte offset plus size.
uint32_t fixedSyncValueOf(const kit::Call& call, std::span<const uint8_t> answer, size_t size, void* target) {
  std::span<const uint8_t> value;
  if (uint32_t code = declaredValue(call, answer, kValueLengthOffset, kValueOffset, &value)) return code;
  if (value.size() < size) {
    return call.fail(kLvds.code(kResponseBufferUndersized), "reponse buffer (%zu bytes) < response data (%zu bytes)",
                     answer.size(), kValueOffset + size);
  }
  std::memcpy(target, value.data(), size);
  return 0;
}

// A sync value and a scan list are copied the same way and differ only in where their u16 length
// sits: 6 for a value, 4 for a list.
uint32_t syncValueOf(const kit::Call& call, std::span<const uint8_t> answer, uint16_t* length, void* value) {
  return copyDeclaredValue(call, answer, kValueLengthOffset, length, value);
}

uint32_t scanListOf(const kit::Call& call, std::span<const uint8_t> answer, uint16_t* length, void* data) {
  return copyDeclaredValue(call, answer, kListLengthOffset, length, data);
}

// A clock count of 0 says nothing was measured, as 0xFFFF does: no clock, not a division by it.
uint32_t pixelClockOf(uint16_t count) {
  // 0xFFFE is not divided but mapped straight to the firmware's top clock.
  if (count == kClockAtItsTop) return kTopClockHz;
  if (count == kClockUnknown || count == 0) return 0;
  return kClockBase / count;
}

// A single scan: one start record, then state queries until the state reads kScanComplete. The
// caller's control bytes go with both kinds of record.
uint32_t scanSyncValues(const kit::Call& call, uint8_t controlBytes, uint32_t timeoutMs) {
  std::vector<uint8_t> answer;
  if (uint32_t code =
          call.exchange(lvds_settings::kSyncScanCommand, controlBytes, scanRecord(call, kScanStart), answer)) {
    return code;
  }
  const auto outcome = kit::pollUntil(timeoutMs, 0, [&]() -> std::optional<uint32_t> {
    // Each poll pauses before it queries, so the first state query comes a pause after the start.
    std::this_thread::sleep_for(kit::kRepollPause);
    uint8_t state = 0;
    if (uint32_t code =
            call.exchange(lvds_settings::kSyncScanCommand, controlBytes, scanRecord(call, kScanState), answer)) {
      return code;
    }
    if (uint32_t code = scanStateOf(call, answer, &state)) return code;
    return state == kScanComplete ? std::optional<uint32_t>(0) : std::nullopt;
  });
  return outcome ? *outcome : call.fail(kLvds.code(kSyncError), "timeout for scan sync operation");
}

uint32_t syncInfo(const kit::Call& call, uint32_t* pixelClock, uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d,
                  uint32_t* e) {
  // One scan is run, then each requested value is read by id, skipping null outputs. The first
  // failure stops the chain, and outputs read before it keep their values.
  if (uint32_t code = scanSyncValues(call, 1, kSingleScanTimeoutMs)) return code;
  if (pixelClock != nullptr) {
    uint16_t count = 0;
    // The pixel clock comes as a u16 count and is converted by pixelClockOf.
    if (uint32_t code = readValue(call, kPixelClockId, &count)) return code;
    *pixelClock = pixelClockOf(count);
  }
  if (uint32_t code = readValue(call, kBId, b)) return code;
  if (uint32_t code = readValue(call, kCId, c)) return code;
  if (uint32_t code = readValue(call, kEId, e)) return code;
  if (uint32_t code = readValue(call, kDId, d)) return code;
  return readValue(call, kAId, a);
}

uint32_t syncInfo(const kit::Call& call, Qor_Lvds_FrameGrabber_SyncInfo2_t* info) {
  if (uint32_t code = call.checkPointer(info, "info")) return code;
  // The values are gathered in a local copy, and *info is written only once every read succeeded.
  // A failure leaves the caller's struct untouched.
  Qor_Lvds_FrameGrabber_SyncInfo2_t values{};
  if (uint32_t code = syncInfo(call, &values.pixelClock, &values.a, &values.b, &values.c, &values.d, &values.e)) {
    return code;
  }
  if (uint32_t code = readValue(call, kExtraId, &values.extra)) return code;
  *info = values;
  return 0;
}

}  // namespace qor::lvds

using namespace qor;
using namespace qor::lvds;

extern "C" {

uint32_t Qor_Lvds_FrameGrabber2_GetSyncInfo(uint32_t port, uint32_t* pixelClock, uint16_t* a, uint16_t* b, uint16_t* c,
                                            uint16_t* d, uint32_t* e) {
  return onFirmware(port, [=](const kit::Call& call) { return syncInfo(call, pixelClock, a, b, c, d, e); });
}

uint32_t Qor_Lvds_FrameGrabber2_SyncInfo_PermanentScan_Start(uint32_t port, uint32_t flags) {
  return onFirmware(port, [=](const kit::Call& call) {
    if (uint32_t code = checkFlags(call, flags)) return code;
    return permanentScan(call, true);
  });
}

uint32_t Qor_Lvds_FrameGrabber2_SyncInfo_PermanentScan_Stop(uint32_t port, uint32_t flags) {
  return onFirmware(port, [=](const kit::Call& call) {
    if (uint32_t code = checkFlags(call, flags)) return code;
    return permanentScan(call, false);
  });
}

uint32_t Qor_Lvds_FrameGrabber2_SyncInfo_GetById(uint32_t port, uint32_t flags, uint16_t id, uint16_t* length,
                                                 uint8_t* value) {
  return onFirmware(port, [=](const kit::Call& call) {
    if (uint32_t code = checkFlags(call, flags)) return code;
    if (id > kLastSyncProperty) return call.fail(kLvds.code(kInvalidParameter), "video sync property id is unknown");
    if (uint32_t code = checkRoom(call, length, value)) return code;
    std::vector<uint8_t> answer;
    if (uint32_t code = valueById(call, id, answer)) return code;
    return syncValueOf(call, answer, length, value);
  });
}

// The interface scan's commands go to the port only when it is an LVDS port: another controller would read 0x62 as a
// command of its own.
uint32_t Qor_Lvds_FrameGrabber_SyncInfo_IfScan_Start(uint32_t port) {
  return onFirmware(port, [](const kit::Call& call) {
    std::vector<uint8_t> answer;
    // Start and stop send only the header, and their answers are dropped.
    return call.exchange(lvds_settings::kSyncScanCommand, 1, scanRecord(call, kInterfaceScanStart), answer);
  });
}

uint32_t Qor_Lvds_FrameGrabber_SyncInfo_IfScan_Stop(uint32_t port) {
  return onFirmware(port, [](const kit::Call& call) {
    std::vector<uint8_t> answer;
    return call.exchange(lvds_settings::kSyncScanCommand, 1, scanRecord(call, kInterfaceScanStop), answer);
  });
}

uint32_t Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetVcs(uint32_t port, uint32_t flags, uint16_t* length, void* data) {
  return onFirmware(port, [=](const kit::Call& call) {
    if (uint32_t code = checkFlags(call, flags)) return code;
    if (uint32_t code = checkRoom(call, length, data)) return code;
    // The virtual-channel request is the header followed by four zero bytes.
    kit::RecordWriter record = scanRecord(call, kVirtualChannels, 8);
    record.zeros(4);
    return scanList(call, record, length, data);
  });
}

uint32_t Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetDts(uint32_t port,
                                                      const Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetDts_Cmd_t* request,
                                                      uint16_t* length, void* data) {
  return onFirmware(port, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(request, "request")) return code;
    // Only bit 0 of the flags is allowed.
    if (uint32_t code = checkFlags(call, request->flags, 1)) return code;
    if (uint32_t code = call.checkReserved(request->reserved)) return code;
    if (uint32_t code = checkRoom(call, length, data)) return code;
    kit::RecordWriter record = scanRecord(call, kDataTypes, 12);
    // The record is the header, flag bit 0 as a u32, the selector byte and three zero bytes, which
    // makes 12 bytes.
    record.u32(request->flags & 1).u8(request->selector).zeros(3);
    return scanList(call, record, length, data);
  });
}

}  // extern "C"
