// What the frame generator displays and how: a stored file, two interleaved, a colour or a buffer in chunks, the
// display's properties, and the hardware information with the display it drives.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "generator/frame_generator.hpp"
#include "lvds_generator_records.hpp"
#include "qor_kit/pieces.hpp"
#include "qor_lvds_common.h"
#include "qor_lvds_generator.h"

namespace qor::lvds {

// Firmware code 4 depends on MII support (18 or 5). Other codes go through the table, and any code
// missing from it gives 0.
uint8_t apiDisplayCode(uint32_t port, uint8_t firmwareCode) {
  // The display that the generator names by 4 has an MII variant, which the API numbers apart.
  constexpr uint8_t kMiiVariant = 4;
  if (firmwareCode == kMiiVariant) return Qor_Lvds_Common_SupportsMII(port) ? 18 : 5;
  // Not a simple offset: for example, 12 maps to 7 while 13 and 14 map to 14 and 13. A code such
  // as 6 is absent, so it gives 0.
  static constexpr std::array<std::pair<uint8_t, uint8_t>, 17> kCodes = {{
      {0, 1},
      {1, 2},
      {2, 3},
      {3, 4},
      {5, 6},
      {12, 7},
      {13, 14},
      {14, 13},
      {15, 8},
      {17, 9},
      {19, 10},
      {21, 11},
      {23, 12},
      {25, 15},
      {27, 16},
      {29, 17},
      {33, 19},
  }};
  // Looks up the firmware code in each pair's first member.
  const auto found = std::ranges::find(kCodes, firmwareCode, &std::pair<uint8_t, uint8_t>::first);
  return found == kCodes.end() ? 0 : found->second;
}

}  // namespace qor::lvds

namespace {

using namespace qor;
using namespace qor::lvds;
namespace gen = qor::lvds_generator;

// The response time-out during display commands is raised to at least 10 s.
constexpr uint32_t kDisplayTimeoutMs = 10000;
constexpr uint32_t kDisplayFlags = 0x07;
constexpr uint8_t kFirstPixelClock = 1;
constexpr uint8_t kLastPixelClock = 3;

}  // namespace

extern "C" {

uint32_t Qor_Lvds_FrameGenerator_DisplayFile(uint32_t port, uint8_t file) {
  return generatorCall(port, [file](const kit::Call& call) {
    kit::RecordWriter record(sizeof(gen::FileHead));
    // The record is the file number padded with three zero bytes, filling a FileHead.
    record.u8(file).zeros(3);
    return withTimeoutAtLeast(call, kDisplayTimeoutMs, [&] { return call.send(gen::kDisplayFileCommand, record); });
  });
}

uint32_t Qor_Lvds_FrameGenerator_InterleaveFiles(uint32_t port, uint8_t first, uint8_t second) {
  return generatorCall(port, [=](const kit::Call& call) {
    kit::RecordWriter record(sizeof(gen::InterleaveRecord));
    // Two file numbers plus a zero u16, and the response time-out is left as it is.
    record.u8(first).u8(second).u16(0);
    return call.send(gen::kInterleaveCommand, record);
  });
}

uint32_t Qor_Lvds_FrameGenerator_DisplayColour(uint32_t port, uint32_t first, uint32_t second, uint8_t colour0,
                                               uint8_t colour1, uint8_t colour2) {
  return generatorCall(port, [=](const kit::Call& call) {
    kit::RecordWriter record(sizeof(gen::DisplayColour));
    // Two u32 values, three colour bytes and one zero pad byte, in the order DisplayColour lays
    // them out.
    record.u32(first).u32(second).u8(colour0).u8(colour1).u8(colour2).u8(0);
    return call.send(gen::kDisplayColourCommand, record);
  });
}

uint32_t Qor_Lvds_FrameGenerator_DisplayBuffer(uint32_t port, const Qor_Lvds_FrameGenerator_DisplayBuffer_t* buffer,
                                               const uint8_t* data) {
  return generatorCall(port, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(buffer, "buffer")) return code;
    if (uint32_t code = checkFlags(call, buffer->flags)) return code;
    // data is checked only when there are bytes to send, so an empty buffer may pass null.
    if (buffer->length != 0) {
      if (uint32_t code = call.checkPointer(data, "data")) return code;
    }
    uint32_t piece = 0;
    // piece is the number of data bytes that fit in one command after the DisplayBufferHead.
    if (uint32_t code = call.pieceLength(sizeof(gen::DisplayBufferHead), &piece)) return code;
    const auto sendChunk = [&](uint32_t offset, uint32_t length) {
      kit::RecordWriter chunk(sizeof(gen::DisplayBufferHead) + length);
      // A chunk at offset 0 is marked 0 and every later one is marked kFollowingChunk. Each chunk
      // repeats the length and all of buffer->fields.
      chunk.u32(offset == 0 ? 0 : gen::kFollowingChunk).u32(length);
      for (uint16_t field : buffer->fields) chunk.u16(field);
      chunk.bytes(data + offset, length);
      return call.send(gen::kDisplayBufferCommand, chunk);
    };
    // An empty buffer is one empty chunk.
    return buffer->length == 0 ? sendChunk(0, 0) : kit::forEachPiece(buffer->length, piece, sendChunk);
  });
}

uint32_t Qor_Lvds_FrameGenerator_SetDisplayProperties(uint32_t port,
                                                      const Qor_Lvds_FrameGenerator_DisplayProperties_t* properties) {
  return generatorCall(port, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(properties, "properties")) return code;
    if (uint32_t code = call.checkReserved(properties->reserved)) return code;
    // For example, 0 and 4 are refused, while 2 is sent as 1.
    if (properties->pixelClock < kFirstPixelClock || properties->pixelClock > kLastPixelClock) {
      return call.fail(kLvds.code(kInvalidParameter), "invalid pixel clock value");
    }
    kit::RecordWriter record(sizeof(gen::DisplayProperties));
    record.u32(properties->pixelClock - kFirstPixelClock).bytes(properties->timing, sizeof properties->timing);
    return withTimeoutAtLeast(call, kDisplayTimeoutMs,
                              [&] { return call.send(gen::kDisplayPropertiesCommand, record); });
  });
}

uint32_t Qor_Lvds_FrameGenerator_SetDisplayProperties2(uint32_t port,
                                                       const Qor_Lvds_FrameGenerator_DisplayProperties2_t* properties) {
  return generatorCall(port, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(properties, "properties")) return code;
    // Bits outside 0x07 fail before anything is sent.
    if (uint32_t code = checkFlags(call, properties->flags, kDisplayFlags)) return code;
    kit::RecordWriter record(sizeof(gen::DisplayProperties2));
    record.u8(gen::kDisplayProperties2).zeros(3).u32(properties->flags).record(properties->timing);
    // With NO_WAIT set, the time-out argument is 0, which leaves the port's time-out as it is.
    const bool wait = (properties->flags & QOR_LVDS_GENERATOR_DISPLAY_NO_WAIT) == 0;
    return withTimeoutAtLeast(call, wait ? kDisplayTimeoutMs : 0, [&] {
      std::vector<uint8_t> answer;
      // The answer is fetched and then discarded; only the exchange's code matters.
      return call.exchange(gen::kControllerCommand, 1, record, answer);
    });
  });
}

uint32_t Qor_Lvds_FrameGenerator_GetHardwareInfo(uint32_t port, Qor_Lvds_FrameGenerator_HardwareInfo_t* info) {
  return generatorCall(port, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(info, "info")) return code;
    std::vector<uint8_t> bytes;
    if (uint32_t code =
            call.exchange(gen::kDeviceInfoCommand, 0, kit::RecordWriter(0), bytes, sizeof(gen::DeviceInfoAnswer))) {
      return code;
    }
    if (uint32_t code = call.checkAnswer(kit::AnswerReader(bytes), sizeof(gen::DeviceInfoAnswer))) return code;
    gen::DeviceInfoAnswer answer;
    // Copied out of the byte vector rather than cast, which avoids any alignment assumption about
    // the vector's data.
    std::memcpy(&answer, bytes.data(), sizeof answer);
    Qor_Lvds_FrameGenerator_HardwareInfo_t read{};
    std::memcpy(read.information, answer.bytes4, sizeof read.information);
    read.value = answer.value36;
    read.displayCode = apiDisplayCode(port, answer.displayCode);
    // Firmware kinds 0 to 2 become 1 to 3, and any larger kind becomes 0.
    read.kind = answer.kind <= 2 ? static_cast<uint8_t>(answer.kind + 1) : 0;
    *info = read;
    return 0u;
  });
}

uint32_t Qor_Lvds_FrameGenerator_GetHardwareInfo2(uint32_t port, Qor_Lvds_FrameGenerator_HardwareInfo2_t* info) {
  return generatorCall(port, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(info, "info")) return code;
    kit::RecordWriter record(sizeof(uint32_t));
    // The request holds only the sub-command word, sent through the controller command.
    record.u32(gen::kHardwareInfo2);
    std::vector<uint8_t> bytes;
    if (uint32_t code = call.exchange(gen::kControllerCommand, 1, record, bytes)) return code;
    if (uint32_t code = call.checkAnswer(kit::AnswerReader(bytes), sizeof(gen::HardwareInfo2Answer))) return code;
    gen::HardwareInfo2Answer answer;
    std::memcpy(&answer, bytes.data(), sizeof answer);
    Qor_Lvds_FrameGenerator_HardwareInfo2_t read{};
    // The timing block is copied as raw bytes, so the build stops if the two layouts' sizes ever
    // differ.
    static_assert(sizeof read.timing == sizeof answer.timing);
    std::memcpy(&read.timing, &answer.timing, sizeof read.timing);
    read.value = answer.value40;
    read.displayCode = apiDisplayCode(port, answer.displayCode);
    *info = read;
    return 0u;
  });
}

}  // extern "C"
