/*
 * Captures one frame on a firmware-command grabber and reads it back into the caller's buffer or
 * into a bitmap file. captureFrame sends the capture-one sub-function, retrying for up to a second
 * while the firmware answers busy, then polls the progress sub-function until the firmware is no
 * longer busy. readCapturedFrame takes one of two paths. With auto-empty enabled, the frame comes
 * as one pushed block that is fetched from the port and always released. Otherwise it is pulled
 * chunk by chunk with the next-chunk sub-function, and ChunkedFrame checks each chunk's offset and
 * the frame's total length before copying. The file path reads a 24-bit frame into a buffer with
 * room for padded rows and hands it to Qor_Lvds_SaveBitmapToFile.
 */
#include "capture/frame_capture.hpp"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include "capture/capture_control.hpp"
#include "lvds_library.hpp"
#include "lvds_settings_records.hpp"
#include "qor_api.h"
#include "qor_lvds_bitmap.h"
#include "qor_lvds_grabber_generations.h"
#include "qor_protocol.h"

namespace qor::lvds {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kCaptureProgressSub = 6;
constexpr uint8_t kNextChunkSub = 11;
constexpr uint8_t kCaptureOneSub = 12;
constexpr uint8_t kSendFrameSub = 13;
// Bit 0 of the flags word asks for a time stamp. It is sent in the capture-one and progress
// records, and CaptureToBuffer reads it from the caller's flags.
constexpr uint32_t kTimeStampFlag = 1;
// The firmware's answer while an earlier capture still runs.
constexpr uint32_t kGrabberBusy = 28;
// The capture limit bounds the busy retries and the progress poll, each timed from its own start.
// The read-out limit bounds a whole chunked read-out, its draining included.
constexpr auto kCaptureLimit = std::chrono::milliseconds(1000);
constexpr auto kReadOutLimit = std::chrono::milliseconds(5000);
constexpr size_t kBusyOffset = 4;
constexpr size_t kFirmwareTimeoutOffset = 5;
// The head's fields are read at the offsets LvdsFrameChunk gives them; a chunk's data follows at
// kChunkHead.
constexpr size_t kChunkLengthOffset = offsetof(LvdsFrameChunk, chunkLength);
constexpr size_t kChunkOffsetOffset = offsetof(LvdsFrameChunk, offset);
constexpr size_t kTotalLengthOffset = offsetof(LvdsFrameChunk, totalSize);
constexpr size_t kChunkHead = sizeof(LvdsFrameChunk);
constexpr size_t kTimeStampBytes = sizeof(uint64_t);
constexpr uint32_t kFileBytesPerPixel = 3;

// Eight bytes: sub-function, channel, a zero u16, then the u32 flags.
kit::RecordWriter flagsRecord(const kit::Call& call, uint8_t sub, bool timeStamp) {
  kit::RecordWriter record(8);
  record.u8(sub).u8(channelOf(call.port())).u16(0).u32(timeStamp ? kTimeStampFlag : 0);
  return record;
}

bool pastLimit(Clock::time_point start, Clock::duration limit) { return Clock::now() - start > limit; }

void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

uint32_t frameError(const kit::Call& call, const char* text) { return call.fail(kLvds.code(kFrameError), "%s", text); }

// What is left of a refused frame is read away, within the read-out's time, so the next read-out begins with a frame
// of its own rather than with the rest of this one.
void drainChunks(const kit::Call& call, kit::RecordWriter& record, std::vector<uint8_t>& answer,
                 Clock::time_point start) {
  // Draining stops at a failed exchange, an empty chunk (the frame's end), a short answer, or once
  // the read-out's time has run out.
  while (!pastLimit(start, kReadOutLimit)) {
    if (call.exchange(lvds_settings::kCaptureCommand, 1, record, answer) != 0) return;
    const kit::AnswerReader reader(answer);
    if (reader.u32(kChunkLengthOffset) == 0 || !reader.complete()) return;
  }
}

uint32_t readChunks(const kit::Call& call, uint8_t* buffer, uint32_t* length) {
  const auto start = Clock::now();
  kit::RecordWriter record(4);
  record.u8(kNextChunkSub).u8(channelOf(call.port())).u16(0);
  // The caller's *length is the room that ChunkedFrame may fill.
  ChunkedFrame frame(buffer, *length);
  // One answer buffer for the whole frame: a frame's hundreds of chunks allocate nothing each.
  std::vector<uint8_t> answer;
  for (;;) {
    if (uint32_t code = call.exchange(lvds_settings::kCaptureCommand, 1, record, answer)) return code;
    if (uint32_t code = frame.take(call, answer)) {
      // Draining happens only when the refused answer had a readable head, so the firmware still
      // holds the rest of that frame.
      if (frame.chunksLeft()) drainChunks(call, record, answer, start);
      return code;
    }
    // Example: a total of 1000 bytes sent as chunks of 400, 400 and 200 is whole after the third
    // chunk, and *length becomes 1000.
    if (frame.whole()) {
      *length = frame.length();
      return 0;
    }
    // The clock is checked after each chunk is taken, so a read-out always makes at least one
    // exchange.
    if (pastLimit(start, kReadOutLimit)) return frameError(call, "timeout while reading frame data");
  }
}

uint32_t readPushedFrame(const kit::Call& call, bool withTimeStamp, uint64_t* timeStamp, uint8_t* buffer,
                         uint32_t* length) {
  std::vector<uint8_t> answer;
  if (uint32_t code =
          call.exchange(lvds_settings::kCaptureCommand, 1, flagsRecord(call, kSendFrameSub, withTimeStamp), answer)) {
    return code;
  }
  uint8_t* block = nullptr;
  uint32_t blockLength = 0;
  // The send-frame request has the firmware push the frame; the block is then taken from the
  // port's frame data.
  if (uint32_t code = Qor_Lvds_GetFrameData(call.port(), &block, &blockLength)) return code;
  const uint32_t code =
      pushedFrame(call, std::span<const uint8_t>(block, blockLength), withTimeStamp, timeStamp, buffer, length);
  // The block is released even when it was refused; the release's code is returned only when the
  // frame was taken.
  const uint32_t released = Qor_Lvds_ReleaseFrameData(call.port());
  return code != 0 ? code : released;
}

}  // namespace

uint32_t ChunkedFrame::take(const kit::Call& call, std::span<const uint8_t> answer) {
  // A head that cannot be read leaves chunksLeft false: nothing is known of a frame to drain.
  chunksLeft_ = false;
  const kit::AnswerReader reader(answer);
  const uint32_t chunk = reader.u32(kChunkLengthOffset);
  const uint32_t offset = reader.u32(kChunkOffsetOffset);
  const uint32_t total = reader.u32(kTotalLengthOffset);
  if (!reader.complete()) return frameError(call, "frame data answer without its head");
  // From here on a refused answer leaves the rest of its frame with the firmware.
  chunksLeft_ = true;
  if (chunk == 0) {
    // No frame at all is told by the length 0; a frame that stops short is refused.
    if (received_ != 0) return frameError(call, "frame data ended before the frame's length");
    whole_ = true;
    chunksLeft_ = false;
    return 0;
  }
  // The chunk's data must lie wholly within this answer.
  const auto data = reader.bytes(kChunkHead, chunk);
  if (!reader.complete()) return frameError(call, "frame data chunk longer than its answer");
  // Chunks must arrive in order, with no gap or repeat: each offset equals the bytes received so
  // far.
  if (offset != received_) {
    return call.fail(kLvds.code(kFrameError), "frame data chunk at %u where %llu bytes of the frame arrived", offset,
                     static_cast<unsigned long long>(received_));
  }
  // The first chunk fixes the frame length; every later chunk must state the same total.
  if (received_ == 0) frameLength_ = total;
  if (total != frameLength_) return frameError(call, "frame length changed during the read-out");
  // Checked before the copy, so the data never goes past the caller's room.
  if (received_ + chunk > room_) return call.fail(kLvds.code(kResponseBufferUndersized));
  std::memcpy(buffer_ + received_, data.data(), chunk);
  received_ += chunk;
  if (received_ >= frameLength_) {
    // Example: with a frame length of 1000, chunks of 600 and 500 reach 1100 and are refused.
    if (received_ != frameLength_) return frameError(call, "frame data beyond the frame's length");
    whole_ = true;
  }
  chunksLeft_ = false;
  return 0;
}

uint32_t pushedFrame(const kit::Call& call, std::span<const uint8_t> block, bool withTimeStamp, uint64_t* timeStamp,
                     uint8_t* buffer, uint32_t* length) {
  // With a time stamp, the block starts with its eight bytes and the pixels follow.
  const size_t head = withTimeStamp ? kTimeStampBytes : 0;
  if (block.size() < head) return frameError(call, "frame without its time stamp");
  // Refused before anything is copied, so *length and the time stamp stay unchanged.
  if (block.size() - head > *length) return call.fail(kLvds.code(kResponseBufferUndersized));
  // A null timeStamp is allowed: the stamp is then skipped.
  if (withTimeStamp && timeStamp != nullptr) std::memcpy(timeStamp, block.data(), kTimeStampBytes);
  // An empty payload copies nothing, so a null buffer with *length 0 is never written.
  if (block.size() > head) std::memcpy(buffer, block.data() + head, block.size() - head);
  *length = static_cast<uint32_t>(block.size() - head);
  return 0;
}

uint32_t captureFrame(const kit::Call& call, bool timeStamp) {
  auto start = Clock::now();
  if (Qor_Lvds_IsAutoEmptyEnabled(call.port())) {
    // The event is reset before the capture is requested, so the reset cannot clear an event that
    // this capture raises.
    if (uint32_t code = Qor_Lvds_ResetResponseEvent(call.port())) return code;
  }
  std::vector<uint8_t> answer;
  for (;;) {
    const uint32_t code =
        call.exchange(lvds_settings::kCaptureCommand, 1, flagsRecord(call, kCaptureOneSub, timeStamp), answer);
    if (code == 0) break;
    // Only the busy answer is retried; any other failure is returned at once.
    if (code != kGrabberBusy) return code;
    if (pastLimit(start, kCaptureLimit)) return call.fail(kLvds.code(kCaptureRunning));
    pause();
  }
  // The progress poll gets its own full capture limit.
  start = Clock::now();
  for (;;) {
    if (uint32_t code = call.exchange(lvds_settings::kCaptureCommand, 1,
                                      flagsRecord(call, kCaptureProgressSub, timeStamp), answer)) {
      return code;
    }
    const kit::AnswerReader reader(answer);
    const uint8_t busy = reader.u8(kBusyOffset);
    const uint8_t timedOut = reader.u8(kFirmwareTimeoutOffset);
    if (!reader.complete()) return call.shortAnswer(reader);
    // The firmware ends its work with busy 0. Its own timeout flag then decides between success
    // and a frame error.
    if (busy == 0) return timedOut != 0 ? frameError(call, "timeout for capture operation") : 0;
    if (pastLimit(start, kCaptureLimit)) return frameError(call, "capture operation failed (timeout)");
    pause();
  }
}

uint32_t readCapturedFrame(const kit::Call& call, bool withTimeStamp, uint64_t* timeStamp, uint8_t* buffer,
                           uint32_t* length) {
  if (uint32_t code = call.checkPointer(length, "length")) return code;
  // The buffer is checked only when there is room, so a null buffer with *length 0 passes.
  if (*length != 0) {
    if (uint32_t code = call.checkPointer(buffer, "buffer")) return code;
  }
  if (Qor_Lvds_IsAutoEmptyEnabled(call.port())) return readPushedFrame(call, withTimeStamp, timeStamp, buffer, length);
  return readChunks(call, buffer, length);
}

uint32_t readCapturedFrameToFile(const kit::Call& call, uint8_t mode, uint16_t width, uint16_t height,
                                 const char* path) {
  if (mode > QOR_LVDS_BITMAP_BOTTOM_UP) return call.fail(kLvds.code(kUnknownMode), "unknown file mode");
  if (uint32_t code = call.checkPointer(path, "path")) return code;
  // Room for the frame and for its rows padded in place: twice a row of 24-bit pixels, rounded to whole words.
  const uint64_t room = ((uint64_t{width} * 6 + 3) & ~uint64_t{3}) * height;
  // The read-out's length is 32 bits. For example, 65535x65535 pixels need about 25.7 GB and are
  // refused.
  if (room > UINT32_MAX) {
    return call.fail(kLvds.code(kInvalidParameter), "image of %ux%u pixels is too large", width, height);
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(room));
  uint32_t length = static_cast<uint32_t>(room);
  if (uint32_t code = readCapturedFrame(call, false, nullptr, buffer.data(), &length)) return code;
  // Example: 100x50 pixels need a frame of at least 15000 bytes.
  const uint64_t image = uint64_t{width} * height * kFileBytesPerPixel;
  if (length < image) {
    return call.fail(kLvds.code(kFrameError), "frame data (%u bytes) < image of %ux%u pixels (%llu bytes)", length,
                     width, height, static_cast<unsigned long long>(image));
  }
  // The whole room is passed as the buffer's size, not the frame's length, so the rows can be
  // padded in place.
  return Qor_Lvds_SaveBitmapToFile(call.port(), static_cast<Qor_Lvds_BitmapMode_t>(mode), width, height,
                                   kFileBytesPerPixel * 8, static_cast<uint32_t>(room), buffer.data(), path);
}

}  // namespace qor::lvds

using namespace qor;
using namespace qor::lvds;

extern "C" {

uint32_t Qor_Lvds_FrameGrabber2_Capture(uint32_t port, bool timeStamp) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  return captureFrame(call, timeStamp);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber2_ReadCapturedFrameToBuffer(uint32_t port, bool withTimeStamp, uint64_t* timeStamp,
                                                          uint8_t* buffer, uint32_t* length) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  return readCapturedFrame(call, withTimeStamp, timeStamp, buffer, length);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGrabber2_CaptureToBuffer(uint32_t port, uint32_t flags, uint64_t* timeStamp, uint8_t* buffer,
                                                uint32_t* length) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  // Only bit 0 of the flags is looked at, and the same choice serves both the capture and the
  // read-out.
  const bool withTimeStamp = (flags & kTimeStampFlag) != 0;
  if (uint32_t code = captureFrame(call, withTimeStamp)) return code;
  return readCapturedFrame(call, withTimeStamp, timeStamp, buffer, length);
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"

extern "C" uint32_t Qor_Lvds_FrameGrabber2_ReadCapturedFrameToFile(uint32_t port, uint8_t mode, uint16_t width,
                                                                   uint16_t height, const char* path) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  return readCapturedFrameToFile(call, mode, width, height, path);
} catch (...) {
  return kLvds.failedCall(port);
}
