// A firmware-command grabber's reference frame and its comparison with captured frames. The reference travels through
// the device's own file system: written there, loaded by the grabber, removed again; the file-system port the load
// opens is always closed.
#include <cstring>
#include <thread>
#include <vector>

#include "capture/capture_control.hpp"
#include "capture/capture_properties.hpp"
#include "lvds_library.hpp"
#include "lvds_settings_records.hpp"
#include "qor_api.h"
#include "qor_fs_files.h"
#include "qor_fs_protocol.h"
#include "qor_interface_list.h"
#include "qor_kit/poll.hpp"
#include "qor_lvds_grabber_generations.h"

namespace {

using namespace qor;
using namespace qor::lvds;

// The path's terminating NUL is part of the array, so sizeof kReferencePath counts it and the load
// record carries the path with its terminator.
constexpr char kReferencePath[] = "/tmp/_reference_temp_.rgb";
constexpr uint32_t kFileTimeoutMs = 5000;
// Sub-commands of the capture command. The compare settings, start and progress records each put
// one of them in their first byte.
constexpr uint8_t kLoadReferenceSub = 7;
constexpr uint8_t kCompareSettingsSub = 8;
constexpr uint8_t kStartCompareSub = 9;
constexpr uint8_t kCompareProgressSub = 10;
constexpr uint8_t kBitMaskSelector = 1;
constexpr uint8_t kToleranceSelector = 2;
constexpr uint32_t kCompareTimeoutMs = 1000;
// These are the byte offsets in the progress answer: a busy flag at 4 and, once that flag is 0,
// the compare result as a u32 at 8.
constexpr size_t kBusyOffset = 4;
constexpr size_t kResultOffset = 8;

// Every record of this file begins with the same four bytes: the sub-command, the port's LVDS
// channel and a zero u16. Callers append their payload after them.
kit::RecordWriter subRecord(const kit::Call& call, uint8_t sub, size_t capacity = 8) {
  kit::RecordWriter record(capacity);
  record.u8(sub).u8(channelOf(call.port())).u16(0);
  return record;
}

// The answer is received and then dropped. Only the exchange's code tells the caller whether the
// device accepted the record.
uint32_t send(const kit::Call& call, const kit::RecordWriter& record) {
  std::vector<uint8_t> answer;
  return call.exchange(lvds_settings::kCaptureCommand, 1, record, answer);
}

// The record is the four-byte header followed by the selector and three value bytes, which fills
// the default room of 8.
uint32_t compareSettings(const kit::Call& call, uint8_t selector, uint8_t first, uint8_t second, uint8_t third) {
  kit::RecordWriter record = subRecord(call, kCompareSettingsSub);
  record.u8(selector).u8(first).u8(second).u8(third);
  return send(call, record);
}

// The file's steps on the device's file-system port: a step runs only when the one before succeeded.
uint32_t loadThroughFileSystem(const kit::Call& call, uint32_t files, const uint8_t* data, uint32_t length) {
  // The reference is written to the device first. If that write fails, the grabber is never asked
  // to load a file.
  if (uint32_t code = Qor_FS_InternalCmds_WriteData(files, 0, 0, kReferencePath, kFileTimeoutMs, length, data)) {
    return code;
  }
  // The room is the four-byte header plus the path with its NUL.
  kit::RecordWriter record = subRecord(call, kLoadReferenceSub, 4 + sizeof kReferencePath);
  record.bytes(kReferencePath, sizeof kReferencePath);
  if (uint32_t code = send(call, record)) return code;
  return Qor_FS_FileOperation_DeleteFile(files, kReferencePath, kFileTimeoutMs);
}

}  // namespace

extern "C" {

uint32_t Qor_Lvds_FrameGrabber2_LoadReferenceFromBuffer(uint32_t port, const uint8_t* data, uint32_t length) {
  return onFirmware(port, [=](const kit::Call& call) {
    // A zero length needs no data, so a null pointer passes in that case.
    if (length != 0) {
      if (uint32_t code = call.checkPointer(data, "data")) return code;
    }
    uint32_t files = QOR_NO_PORT;
    if (uint32_t code = Qor_Interface_GetPortHandleByInterfaceType(call.port(), QOR_INTERFACE_FILE_SYSTEM, &files)) {
      return code;
    }
    // The file-system port is closed whatever the load returned. An error from the load wins over
    // one from the close, so the first failure is the one reported.
    const uint32_t code = loadThroughFileSystem(call, files, data, length);
    const uint32_t closed = Qor_CloseInterface(files);
    return code != 0 ? code : closed;
  });
}

uint32_t Qor_Lvds_FrameGrabber2_Compare(uint32_t port, uint32_t* result) {
  return onFirmware(port, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(result, "result")) return code;
    // The start record is only the four-byte header.
    if (uint32_t code = send(call, subRecord(call, kStartCompareSub, 4))) return code;
    // The progress record is built once and sent again on every poll. It is the header followed by
    // a zero u32.
    kit::RecordWriter progress = subRecord(call, kCompareProgressSub);
    progress.u32(0);
    uint32_t value = 0;
    const auto outcome = kit::pollUntil(kCompareTimeoutMs, 1, [&]() -> std::optional<uint32_t> {
      std::vector<uint8_t> answer;
      if (uint32_t code = call.exchange(lvds_settings::kCaptureCommand, 1, progress, answer)) return code;
      const kit::AnswerReader reader(answer);
      // The busy byte is read before the length check. A short answer stops the poll with the
      // short-answer code instead of being taken as busy or idle.
      const uint8_t busy = reader.u8(kBusyOffset);
      if (!reader.complete()) return call.shortAnswer(reader);
      if (busy != 0) return std::nullopt;
      // The result is read only after the firmware stops reporting busy.
      value = reader.u32(kResultOffset);
      return reader.complete() ? 0u : call.shortAnswer(reader);
    });
    // No answer with busy at 0 within the time limit gives a compare error. *result is written
    // only on success.
    if (!outcome) return call.fail(kLvds.code(kCompareError), "timeout for compare operation");
    if (*outcome == 0) *result = value;
    return *outcome;
  });
}

uint32_t Qor_Lvds_FrameGrabber2_SetBitMask(uint32_t port, uint32_t mask) {
  return onFirmware(port, [=](const kit::Call& call) {
    // Only the low 24 bits are sent, most significant byte first. For example, mask 0x12345678
    // sends 0x34, 0x56, 0x78, and the top byte is dropped.
    return compareSettings(call, kBitMaskSelector, static_cast<uint8_t>(mask >> 16), static_cast<uint8_t>(mask >> 8),
                           static_cast<uint8_t>(mask));
  });
}

uint32_t Qor_Lvds_FrameGrabber2_SetColourTolerance(uint32_t port, uint8_t red, uint8_t green, uint8_t blue) {
  return onFirmware(port,
                    [=](const kit::Call& call) { return compareSettings(call, kToleranceSelector, red, green, blue); });
}

uint32_t Qor_Lvds_FrameGrabber2_SetCompareArea(uint32_t port, const Qor_Lvds_FrameGrabber_SetCompareArea_Cmd_t* area) {
  return onFirmware(port, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(area, "area")) return code;
    // The area is written to four consecutive capture properties in this order, starting at
    // kCompareAreaFirstProperty. A failure stops the loop, and the properties written before it
    // keep their new values.
    const uint16_t values[] = {area->verticalStart, area->horizontalStart, area->verticalEnd, area->horizontalEnd};
    for (uint16_t index = 0; index < 4; ++index) {
      if (uint32_t code = setCaptureProperty(call, static_cast<uint16_t>(kCompareAreaFirstProperty + index),
                                             &values[index], sizeof values[index])) {
        return code;
      }
    }
    return 0u;
  });
}

}  // extern "C"
