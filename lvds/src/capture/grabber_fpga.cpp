// The first-generation grabber on its FPGA. A FIFO block is taken as a frame only when its head is the FPGA's and
// declares exactly the bytes that came behind it; a bitmap file is written only from bytes the FIFO delivered.
#include "capture/grabber_fpga.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bitmap_file.hpp"
#include "lvds_grabber_records.hpp"
#include "lvds_library.hpp"
#include "qor_api.h"
#include "qor_kit/poll.hpp"
#include "qor_lvds_grabber_generations.h"

namespace qor::lvds::fpga {

namespace {

using namespace lvds_grabber;

constexpr uint32_t kCaptureTimeoutMs = 500;
constexpr uint32_t kSyncTimeoutMs = 500;
constexpr uint32_t kCompareTimeoutMs = 1000;
constexpr uint32_t kLargestReference = 0x400000;
constexpr uint32_t kFirstReferenceBlock = 0x2FFFF3;
constexpr size_t kHead = sizeof(FifoBlockHeader);
constexpr uint8_t kRoutingRegisters = 8;
constexpr uint8_t kSourceSelected = 1u << 5;
constexpr uint8_t kUnusedSource = 255;
constexpr uint8_t kFileBitsPerPixel = 32;

// Register 3 bits 8-11 in the API's numbering of deserializers.
constexpr uint8_t kDeserializerCodes[16] = {1, 2, 3, 4, 7, 8, 6, 0, 5, 9, 0, 0, 0, 0, 0, 0};
// Register 9's state bits and the caller's bits they become.
constexpr std::pair<uint32_t, uint32_t> kTriggerBits[] = {{16, 0}, {17, 1}, {18, 2}, {27, 3},
                                                          {24, 4}, {25, 5}, {26, 6}};

// Passes the register number and the call's port straight to the core's FPGA read; any nonzero
// return is treated as a failure code by every caller in this file.
uint32_t readRegister(const kit::Call& call, uint8_t number, uint32_t* value) {
  return Qor_Fpga_ReadRegister(call.port(), number, value);
}

// Passes the register number and the call's port straight to the core's FPGA write; the callers
// return its code as soon as it is nonzero.
uint32_t writeRegister(const kit::Call& call, uint8_t number, uint32_t value) {
  return Qor_Fpga_WriteRegister(call.port(), number, value);
}

uint32_t frameError(const kit::Call& call, const char* text) { return call.fail(kLvds.code(kFrameError), "%s", text); }

// One FIFO read after the read-out was started by writing kReadOut to register: the data behind the block's head,
// checked against it. Nothing delivered gives an empty block.
uint32_t readBlock(const kit::Call& call, uint8_t startRegister, uint64_t room, std::vector<uint8_t>& block,
                   uint32_t* dataLength) {
  // The block gets room bytes of capacity, and size starts as that capacity; the FIFO read then
  // sets size to the number of bytes it delivered.
  block.resize(static_cast<size_t>(room));
  uint32_t size = static_cast<uint32_t>(room);
  // The read-out must be started on the register before the FIFO is read, or the FIFO has nothing
  // of this frame or reference to deliver.
  if (uint32_t code = writeRegister(call, startRegister, kReadOut)) return code;
  if (uint32_t code = Qor_Fpga_ReadFifo(call.port(), block.data(), &size)) return code;
  *dataLength = 0;
  // An empty FIFO read counts as success with zero data, so callers copy nothing and report length
  // 0.
  if (size == 0) return 0;
  FifoBlockHeader header{};
  // The head is copied only when enough bytes arrived; otherwise header stays zeroed and the size
  // < kHead test below rejects the block first.
  if (size >= kHead) std::memcpy(&header, block.data(), kHead);
  // Every head field must match, and the declared length must equal exactly the bytes behind the
  // head: with size = kHead + 100, header.length must be 100, and 99 or 101 both fail.
  if (size < kHead || header.marker != kFifoMarker || header.kind != kFifoKind || header.endMarker != kFifoEndMarker ||
      header.zero != 0 || header.offset != 0 || header.length != size - kHead) {
    return frameError(call, "frame data block does not match its head");
  }
  *dataLength = header.length;
  return 0;
}

// The block room for a read-out into the caller's length: the length and the head, at most the parameter length.
uint32_t blockRoom(const kit::Call& call, uint32_t length, uint64_t* room) {
  // The sum is taken in 64 bits so a length near UINT32_MAX does not wrap; for example, length
  // 1000 with a parameter length of 4096 gives room 1000 + kHead.
  uint32_t maximum = 0;
  if (uint32_t code = call.parameterLength(&maximum)) return code;
  *room = std::min<uint64_t>(uint64_t{length} + kHead, maximum);
  return 0;
}

// Copies a FIFO read-out into the caller's buffer and sets *length to the bytes delivered; on
// entry *length is the buffer's room.
uint32_t readToCaller(const kit::Call& call, uint8_t startRegister, uint8_t* buffer, uint32_t* length) {
  if (uint32_t code = call.checkPointer(length, "length")) return code;
  // The buffer is checked only when the caller offers room, so a call with *length 0 may pass a
  // null buffer.
  if (*length != 0) {
    if (uint32_t code = call.checkPointer(buffer, "buffer")) return code;
  }
  uint64_t room = 0;
  if (uint32_t code = blockRoom(call, *length, &room)) return code;
  std::vector<uint8_t> block;
  uint32_t data = 0;
  if (uint32_t code = readBlock(call, startRegister, room, block, &data)) return code;
  // The caller's buffer must hold all the data; otherwise nothing is copied and *length keeps its
  // old value.
  if (data > *length) return call.fail(kLvds.code(kResponseBufferUndersized));
  // The copy is skipped for an empty block, which keeps a null buffer untouched when nothing
  // arrived.
  if (data != 0) std::memcpy(buffer, block.data() + kHead, data);
  *length = data;
  return 0;
}

// Returns 0 only when the reference register has its stored bit set; otherwise it fails with a
// frame error and nothing is read.
uint32_t referenceStored(const kit::Call& call) {
  uint32_t value = 0;
  if (uint32_t code = readRegister(call, kReferenceRegister, &value)) return code;
  return (value & kReferenceStored) != 0 ? 0 : frameError(call, "no reference frame available");
}

// Saves width x height pixels of 32 bits from a FIFO read-out started at startRegister.
uint32_t readToFile(const kit::Call& call, uint8_t startRegister, uint64_t room, uint8_t mode, uint16_t width,
                    uint16_t height, const char* path) {
  // Only modes from 0 up to the bottom-up mode are accepted; the check comes before any FIFO read.
  if (mode > QOR_LVDS_BITMAP_BOTTOM_UP) return call.fail(kLvds.code(kUnknownMode), "unknown file mode");
  if (uint32_t code = call.checkPointer(path, "path")) return code;
  std::vector<uint8_t> block;
  uint32_t data = 0;
  if (uint32_t code = readBlock(call, startRegister, room, block, &data)) return code;
  // The image size is computed in 64 bits: 640x480 at 4 bytes per pixel is 1228800 bytes.
  const uint64_t image = uint64_t{width} * height * (kFileBitsPerPixel / 8);
  // Less data than the image needs fails, but more is accepted, and the whole block's data goes to
  // the save function with its real length.
  if (data < image) {
    return call.fail(kLvds.code(kFrameError), "frame data (%u bytes) < image of %ux%u pixels (%llu bytes)", data, width,
                     height, static_cast<unsigned long long>(image));
  }
  return Qor_Lvds_SaveBitmapToFile(call.port(), static_cast<Qor_Lvds_BitmapMode_t>(mode), width, height,
                                   kFileBitsPerPixel, data, block.data() + kHead, path);
}

// Reads the register until one of bits shows (its value in *value) or more than timeoutMs passed.
uint32_t pollRegister(const kit::Call& call, uint8_t number, uint32_t bits, uint32_t timeoutMs, uint32_t intervalMs,
                      const char* timeoutText, uint32_t timeoutCode, uint32_t* last = nullptr) {
  uint32_t value = 0;
  // The lambda returns a read failure's code, which ends the poll with that code; it returns 0
  // when a bit shows, and nullopt to keep polling.
  const auto outcome = kit::pollUntil(timeoutMs, intervalMs, [&]() -> std::optional<uint32_t> {
    if (uint32_t code = readRegister(call, number, &value)) return code;
    return (value & bits) != 0 ? std::optional<uint32_t>(0) : std::nullopt;
  });
  // An empty outcome means the time ran out before any bit was seen or any read failed.
  if (!outcome) return call.fail(timeoutCode, "%s", timeoutText);
  // *last gets the last register value read whenever polling ended before the timeout, including
  // on a read failure.
  if (last != nullptr) *last = value;
  return *outcome;
}

}  // namespace

uint32_t hardwareInfo(const kit::Call& call, uint32_t* hardware, uint32_t* version, uint8_t* deserializer,
                      uint8_t* state) {
  // All four pointers are checked before any register is read, so a bad pointer leaves every
  // output unwritten.
  for (const void* pointer : {static_cast<const void*>(hardware), static_cast<const void*>(version),
                              static_cast<const void*>(deserializer), static_cast<const void*>(state)}) {
    if (uint32_t code = call.checkPointer(pointer, "hardware information")) return code;
  }
  // All three registers are read before any output is written, so a failed read leaves the
  // caller's values unchanged.
  uint32_t values[3] = {};
  const uint8_t registers[3] = {kHardwareRegister, kVersionRegister, kControlRegister};
  for (size_t i = 0; i < 3; ++i) {
    if (uint32_t code = readRegister(call, registers[i], &values[i])) return code;
  }
  *hardware = values[0] >> 16;
  *version = (values[1] >> 24) * 10;
  *deserializer = kDeserializerCodes[(values[2] >> 8) & 0xF];
  *state = static_cast<uint8_t>(values[2] & kStateFlag);
  return 0;
}

uint32_t initInfo(const kit::Call& call, Qor_Lvds_FrameGrabber_Init_Parameters_t* parameters) {
  if (uint32_t code = call.checkPointer(parameters, "parameters")) return code;
  // The fields are gathered in a local copy and stored only at the end, so the caller's struct is
  // untouched if any read fails.
  Qor_Lvds_FrameGrabber_Init_Parameters_t info{};
  uint32_t size = 0, porch = 0, control = 0;
  if (uint32_t code = readRegister(call, kSizeRegister, &size)) return code;
  if (uint32_t code = readRegister(call, kPorchRegister, &porch)) return code;
  // Low halves hold width and horizontal sync width, and high halves hold height and vertical: a
  // size of 0x01E00280 gives width 640 and height 480.
  info.width = static_cast<uint16_t>(size);
  info.height = static_cast<uint16_t>(size >> 16);
  info.syncWidthHorizontal = static_cast<uint16_t>(porch);
  info.syncWidthVertical = static_cast<uint16_t>(porch >> 16);
  // Eight registers with four source bytes each fill colourMap entries 0-31; byte k of group g
  // lands at 4g+k, so group 2 byte 1 goes to entry 9.
  for (uint8_t group = 0; group < kRoutingRegisters; ++group) {
    uint32_t sources = 0;
    if (uint32_t code = readRegister(call, static_cast<uint8_t>(kFirstRoutingRegister + group), &sources)) return code;
    for (int k = 0; k < 4; ++k) {
      const auto source = static_cast<uint8_t>(sources >> (8 * k));
      // A zero byte marks an unused entry as 255; any other byte has its selected bit cleared, so
      // 0x23 becomes 0x03.
      info.colourMap[4 * group + k] = source == 0 ? kUnusedSource : static_cast<uint8_t>(source & ~kSourceSelected);
    }
  }
  if (uint32_t code = readRegister(call, kControlRegister, &control)) return code;
  // Control bits 16-19 hold the clock edge, vertical sync level, horizontal sync level and
  // data-enable level, in that bit order.
  info.hSyncLevel = (control >> 18) & 1;
  info.vSyncLevel = (control >> 17) & 1;
  info.dataEnableLevel = (control >> 19) & 1;
  info.clockEdge = (control >> 16) & 1;
  *parameters = info;
  return 0;
}

uint32_t syncInfo(const kit::Call& call, uint32_t* pixelClock, uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d,
                  uint32_t* e) {
  uint32_t control = 0;
  if (uint32_t code = readRegister(call, kControlRegister, &control)) return code;
  // Only the start-sync bit is added; the control register's other bits are written back as read.
  if (uint32_t code = writeRegister(call, kControlRegister, control | kStartSync)) return code;
  uint32_t period = 0;
  // A measurement that shows nothing in time reports a pixel clock of 0; the other values are read all the same.
  const auto measured = kit::pollUntil(kSyncTimeoutMs, 0, [&]() -> std::optional<uint32_t> {
    std::this_thread::sleep_for(kit::kRepollPause);
    // The pause comes before each read, so the pixel clock register is first read one pause after
    // the measurement starts.
    if (uint32_t code = readRegister(call, kPixelClockRegister, &period)) return code;
    return period != 0 ? std::optional<uint32_t>(0) : std::nullopt;
  });
  // Only a failed register read ends the call here; both a timeout and a measured period go on to
  // read the other values.
  if (measured && *measured != 0) return *measured;
  uint32_t value = 0;
  // A zero period gives a pixel clock of 0 instead of a division by zero; otherwise the base is
  // divided by the period.
  if (pixelClock != nullptr) *pixelClock = period != 0 ? kPixelClockBase / period : 0;
  // b and c share one register, with b in the high half and c in the low half, and it is read only
  // if one of them is wanted.
  if (b != nullptr || c != nullptr) {
    if (uint32_t code = readRegister(call, kSyncPairRegister, &value)) return code;
    if (b != nullptr) *b = static_cast<uint16_t>(value >> 16);
    if (c != nullptr) *c = static_cast<uint16_t>(value);
  }
  // Each output pointer may be null; a null target skips its register read. e takes its register
  // whole and is read before d and a.
  const std::pair<uint8_t, uint16_t*> halves[] = {{kSyncDRegister, d}, {kSyncARegister, a}};
  if (e != nullptr) {
    if (uint32_t code = readRegister(call, kSyncWordRegister, e)) return code;
  }
  for (const auto& [number, target] : halves) {
    if (target == nullptr) continue;
    if (uint32_t code = readRegister(call, number, &value)) return code;
    *target = static_cast<uint16_t>(value);
  }
  return 0;
}

uint32_t syncInfo(const kit::Call& call, Qor_Lvds_FrameGrabber_SyncInfo2_t* info) {
  if (uint32_t code = call.checkPointer(info, "info")) return code;
  Qor_Lvds_FrameGrabber_SyncInfo2_t values{};
  // The measurement and the values a-e go into a local copy, which reaches the caller only after
  // the extra register is also read.
  if (uint32_t code = syncInfo(call, &values.pixelClock, &values.a, &values.b, &values.c, &values.d, &values.e)) {
    return code;
  }
  uint32_t extra = 0;
  if (uint32_t code = readRegister(call, kSyncExtraRegister, &extra)) return code;
  values.extra = static_cast<uint16_t>(extra);
  *info = values;
  return 0;
}

uint32_t capture(const kit::Call& call) {
  // Writing the capture command starts a frame; the same register then reports done and sync-error
  // state.
  if (uint32_t code = writeRegister(call, kCaptureRegister, kCaptureFrame)) return code;
  uint32_t state = 0;
  // Done is looked at before the time: a frame that is done when first seen late still counts.
  if (uint32_t code = pollRegister(call, kCaptureRegister, kCaptureDone, kCaptureTimeoutMs, 1, "timeout for reception",
                                   kLvds.code(kFrameError), &state)) {
    return code;
  }
  // A finished frame with no sync-error bit succeeds; otherwise the place register names where the
  // error was found.
  if ((state & kSyncErrorFound) == 0) return 0;
  uint32_t place = 0;
  if (uint32_t code = readRegister(call, kSyncErrorPlaceRegister, &place)) return code;
  return call.fail(kLvds.code(kFrameError), "sync error in line '%u' column '%u'", place >> 16, place & 0xFFFF);
}

uint32_t readFrame(const kit::Call& call, uint8_t* buffer, uint32_t* length) {
  return readToCaller(call, kCaptureRegister, buffer, length);
}

uint32_t captureToBuffer(const kit::Call& call, uint32_t flags, uint8_t* buffer, uint32_t* length) {
  // Flag bit 0 asks for a timestamp, which this grabber cannot give; it is refused before any
  // capture. Other flag bits are ignored.
  if ((flags & 1) != 0) {
    return call.fail(kLvds.code(kFeatureNotAvailable), "timestamp not available on selected device");
  }
  if (uint32_t code = capture(call)) return code;
  return readFrame(call, buffer, length);
}

uint32_t readFrameToFile(const kit::Call& call, uint8_t mode, uint16_t width, uint16_t height, const char* path) {
  uint64_t room = 0;
  // The room allows 8 bytes per pixel, clamped to UINT32_MAX before the head is added; blockRoom
  // then caps it at the parameter length. For 640x480, that is 2457600 + kHead.
  if (uint32_t code =
          blockRoom(call, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{width} * height * 8, UINT32_MAX)), &room)) {
    return code;
  }
  return readToFile(call, kCaptureRegister, room, mode, width, height, path);
}

uint32_t loadReference(const kit::Call& call, const uint8_t* data, uint32_t length) {
  // Lengths up to the largest reference are accepted, and data is checked only when it is
  // non-empty, so length 0 sends a head-only block.
  if (length > kLargestReference) {
    return call.fail(kLvds.code(kInvalidParameter), "maximum data length = %u bytes", kLargestReference);
  }
  if (length != 0) {
    if (uint32_t code = call.checkPointer(data, "data")) return code;
  }
  // A reference longer than the first block is sent as two blocks, each head carrying its count
  // and offset. Since the largest reference minus the first block is smaller than the first block,
  // the second block always fits in the same buffer.
  const uint32_t first = std::min(length, kFirstReferenceBlock);
  std::vector<uint8_t> block(kHead + first);
  const auto send = [&](uint32_t offset, uint32_t count) {
    const FifoBlockHeader header = fifoBlockHeader(count, offset);
    std::memcpy(block.data(), &header, kHead);
    if (count != 0) std::memcpy(block.data() + kHead, data + offset, count);
    return Qor_Fpga_WriteFifo(call.port(), block.data(), static_cast<uint32_t>(kHead + count));
  };
  if (uint32_t code = send(0, first)) return code;
  // For a length of 0x300000, the first block carries 0x2FFFF3 bytes at offset 0, and the second
  // carries 0xD bytes at offset 0x2FFFF3.
  return length > first ? send(first, length - first) : 0;
}

uint32_t readReference(const kit::Call& call, uint8_t* buffer, uint32_t* length) {
  if (uint32_t code = call.checkPointer(length, "length")) return code;
  // When no reference is stored, *length is set to 0 before the error is returned, so the caller
  // sees no data.
  if (uint32_t code = referenceStored(call)) {
    *length = 0;
    return code;
  }
  return readToCaller(call, kReferenceRegister, buffer, length);
}

uint32_t readReferenceToFile(const kit::Call& call, uint16_t width, uint16_t height, const char* path) {
  uint32_t maximum = 0;
  if (uint32_t code = call.parameterLength(&maximum)) return code;
  if (uint32_t code = referenceStored(call)) return code;
  // The room is the whole parameter length, and the file is always written top-down.
  return readToFile(call, kReferenceRegister, maximum, QOR_LVDS_BITMAP_TOP_DOWN, width, height, path);
}

uint32_t compare(const kit::Call& call, uint32_t* result) {
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  const uint32_t compareError = kLvds.code(kCompareError);
  // The comparator must report ready before it is started, and then report done before the result
  // is read; each wait may take up to 1000 ms.
  if (uint32_t code = pollRegister(call, kCompareRegister, kComparatorReady, kCompareTimeoutMs, 0,
                                   "comparator not ready", compareError)) {
    return code;
  }
  if (uint32_t code = writeRegister(call, kCompareRegister, kStartCompare)) return code;
  if (uint32_t code = pollRegister(call, kCompareRegister, kCompareDone, kCompareTimeoutMs, 0,
                                   "timeout for compare operation", compareError)) {
    return code;
  }
  return readRegister(call, kCompareResultRegister, result);
}

uint32_t setBitMask(const kit::Call& call, uint32_t mask) { return writeRegister(call, kCompareMaskRegister, mask); }

uint32_t startExternalTrigger(const kit::Call& call, uint32_t level) {
  // Only levels 0 and 1 are accepted; 1 selects the high trigger and 0 the low one.
  if (level > 1) return call.fail(kLvds.code(kInvalidParameter), "unknown triggerLevel '0x%x'", level);
  return writeRegister(call, kTriggerRegister, level == 1 ? kTriggerHigh : kTriggerLow);
}

uint32_t stopExternalTrigger(const kit::Call& call) { return writeRegister(call, kTriggerRegister, kTriggerOff); }

uint32_t externalTriggerState(const kit::Call& call, uint32_t* state) {
  if (uint32_t code = call.checkPointer(state, "state")) return code;
  uint32_t value = 0;
  if (uint32_t code = readRegister(call, kTriggerRegister, &value)) return code;
  uint32_t bits = 0;
  // Each register bit moves to its caller bit from the table: a value with bits 16 and 27 set
  // reports 0b1001, which is 9.
  for (const auto& [from, to] : kTriggerBits) bits |= ((value >> from) & 1u) << to;
  *state = bits;
  return 0;
}

uint32_t setClockSource(const kit::Call& call, uint8_t mode) {
  // Only modes 0 and 1 are accepted; anything else fails before the register is written.
  if (mode > 1) return call.fail(kLvds.code(kInvalidParameter), "unknown mode '0x%x'", mode);
  return writeRegister(call, kClockSourceRegister, mode == 1 ? kClockSourceMode1 : kClockSourceMode0);
}

}  // namespace qor::lvds::fpga

using namespace qor;
using namespace qor::lvds;

namespace {

// The exported functions check the port (an LVDS interface) before they touch the FPGA.
template <class Fn>
uint32_t onFpga(uint32_t port, Fn fn) try {
  // The port is checked to be an LVDS interface before fn runs. Any exception from the check or
  // from fn becomes kLvds.failedCall(port).
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  return fn(call);
} catch (...) {
  return kLvds.failedCall(port);
}

}  // namespace

extern "C" {

uint32_t Qor_Lvds_FrameGrabber1_GetHardwareInfo(uint32_t port, uint32_t* hardware, uint32_t* version,
                                                uint8_t* deserializer, uint8_t* state) {
  return onFpga(
      port, [=](const kit::Call& call) { return fpga::hardwareInfo(call, hardware, version, deserializer, state); });
}

uint32_t Qor_Lvds_FrameGrabber1_GetInitInfo(uint32_t port, Qor_Lvds_FrameGrabber_Init_Parameters_t* parameters) {
  return onFpga(port, [=](const kit::Call& call) { return fpga::initInfo(call, parameters); });
}

uint32_t Qor_Lvds_FrameGrabber1_GetSyncInfo(uint32_t port, uint32_t* pixelClock, uint16_t* a, uint16_t* b, uint16_t* c,
                                            uint16_t* d, uint32_t* e) {
  return onFpga(port, [=](const kit::Call& call) { return fpga::syncInfo(call, pixelClock, a, b, c, d, e); });
}

uint32_t Qor_Lvds_FrameGrabber1_Capture(uint32_t port) { return onFpga(port, fpga::capture); }

uint32_t Qor_Lvds_FrameGrabber1_ReadCapturedFrameToBuffer(uint32_t port, uint8_t* buffer, uint32_t* length) {
  return onFpga(port, [=](const kit::Call& call) { return fpga::readFrame(call, buffer, length); });
}

// The timestamp pointer is not used; captureToBuffer refuses the timestamp flag anyway.
uint32_t Qor_Lvds_FrameGrabber1_CaptureToBuffer(uint32_t port, uint32_t flags, uint64_t*, uint8_t* buffer,
                                                uint32_t* length) {
  return onFpga(port, [=](const kit::Call& call) { return fpga::captureToBuffer(call, flags, buffer, length); });
}

uint32_t Qor_Lvds_FrameGrabber1_ReadCapturedFrameToFile(uint32_t port, uint8_t mode, uint16_t width, uint16_t height,
                                                        const char* path) {
  return onFpga(port, [=](const kit::Call& call) { return fpga::readFrameToFile(call, mode, width, height, path); });
}

uint32_t Qor_Lvds_FrameGrabber1_LoadReferenceFromBuffer(uint32_t port, const uint8_t* data, uint32_t length) {
  return onFpga(port, [=](const kit::Call& call) { return fpga::loadReference(call, data, length); });
}

uint32_t Qor_Lvds_FrameGrabber1_ReadReferenceToBuffer(uint32_t port, uint8_t* buffer, uint32_t* length) {
  return onFpga(port, [=](const kit::Call& call) { return fpga::readReference(call, buffer, length); });
}

uint32_t Qor_Lvds_FrameGrabber1_ReadReferenceToFile(uint32_t port, uint16_t width, uint16_t height, const char* path) {
  return onFpga(port, [=](const kit::Call& call) { return fpga::readReferenceToFile(call, width, height, path); });
}

uint32_t Qor_Lvds_FrameGrabber1_Compare(uint32_t port, uint32_t* result) {
  return onFpga(port, [=](const kit::Call& call) { return fpga::compare(call, result); });
}

uint32_t Qor_Lvds_FrameGrabber1_SetBitMask(uint32_t port, uint32_t mask) {
  return onFpga(port, [=](const kit::Call& call) { return fpga::setBitMask(call, mask); });
}

uint32_t Qor_Lvds_FrameGrabber1_ExternalTriggerMode_Start(uint32_t port, uint32_t level) {
  return onFpga(port, [=](const kit::Call& call) { return fpga::startExternalTrigger(call, level); });
}

uint32_t Qor_Lvds_FrameGrabber1_ExternalTriggerMode_Stop(uint32_t port) {
  return onFpga(port, fpga::stopExternalTrigger);
}

uint32_t Qor_Lvds_FrameGrabber1_ExternalTriggerMode_GetState(uint32_t port, uint32_t* state) {
  return onFpga(port, [=](const kit::Call& call) { return fpga::externalTriggerState(call, state); });
}

uint32_t Qor_Lvds_FrameGrabber1_SetClockSource(uint32_t port, uint8_t mode) {
  return onFpga(port, [=](const kit::Call& call) { return fpga::setClockSource(call, mode); });
}

}  // extern "C"
