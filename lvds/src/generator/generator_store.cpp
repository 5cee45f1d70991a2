// The frame generator's image store: uploads of bitmap files in chunks, deletes, and what the store holds.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "bitmap_file.hpp"
#include "generator/frame_generator.hpp"
#include "lvds_generator_records.hpp"
#include "qor_api.h"
#include "qor_kit/pieces.hpp"
#include "qor_lvds_generator.h"

namespace qor::lvds {

// For a model whose role is not the frame generator, checkPort runs first, so a bad handle reports
// the port's own error rather than "Frame Generator device expected". A matching role still has to
// pass checkLvds.
uint32_t checkGenerator(const kit::Call& call) {
  if (modelOf(call.port()).role != LvdsRole::FrameGenerator) {
    if (uint32_t code = call.checkPort()) return code;
    return call.fail(kLvds.code(kWrongHostDeviceType), "LVDS Frame Generator device expected");
  }
  return checkLvds(call);
}

}  // namespace qor::lvds

namespace {

using namespace qor;
using namespace qor::lvds;
namespace gen = qor::lvds_generator;

// The store timeout is passed to withTimeoutAtLeast for uploads and single deletes. Delete-all
// passes its own, much larger value.
constexpr uint32_t kStoreTimeoutMs = 10000;
constexpr uint32_t kDeleteAllTimeoutMs = 205000;
// Only a valid byte equal to 1 reports the file as valid; any other value, zero or not, gives 0.
constexpr uint8_t kValidFile = 1;

// The file number followed by three zero bytes. Both DeleteFile and GetFileInfo send it.
kit::RecordWriter fileRecord(uint8_t file) {
  kit::RecordWriter record(sizeof(gen::FileHead));
  record.u8(file).zeros(3);
  return record;
}

// The exchange passes 0 as its control argument and sizeof answer as the expected size.
// checkAnswer runs before the memcpy, so a short answer returns its error instead of being copied.
// Answer must be a type that memcpy can fill.
template <class Answer>
uint32_t readAnswer(const kit::Call& call, uint8_t command, const kit::RecordWriter& request, Answer& answer) {
  std::vector<uint8_t> bytes;
  if (uint32_t code = call.exchange(command, 0, request, bytes, sizeof answer)) return code;
  const kit::AnswerReader reader(bytes);
  if (uint32_t code = call.checkAnswer(reader, sizeof answer)) return code;
  std::memcpy(&answer, bytes.data(), sizeof answer);
  return 0;
}

}  // namespace

extern "C" {

// The checks run before the bitmap is loaded: the generator, the payload room per chunk left after
// the chunk head, then the path. Each chunk carries the file, a byte that is 0 for the chunk at
// offset 0 and 1 for every later one, two zero bytes, the whole file size, the chunk length and
// the chunk's bytes.
uint32_t Qor_Lvds_FrameGenerator_SaveFile(uint32_t port, uint8_t file, const char* path) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGenerator(call)) return code;
  uint32_t piece = 0;
  if (uint32_t code = call.pieceLength(sizeof(gen::SaveChunkHead), &piece)) return code;
  if (uint32_t code = call.checkPointer(path, "path")) return code;
  LoadedBitmap bitmap;
  if (uint32_t code = loadBitmap(call, path, bitmap)) return code;
  // The span covers fileSize bytes of the loaded image; each chunk takes its subspan at offset for
  // length bytes.
  const std::span<const uint8_t> image(bitmap.image.get(), bitmap.fileSize);
  return withTimeoutAtLeast(call, kStoreTimeoutMs, [&] {
    return kit::forEachPiece(bitmap.fileSize, piece, [&](uint32_t offset, uint32_t length) {
      kit::RecordWriter chunk(sizeof(gen::SaveChunkHead) + length);
      chunk.u8(file)
          .u8(offset == 0 ? 0 : 1)
          .u16(0)
          .u32(bitmap.fileSize)
          .u32(length)
          .bytes(image.subspan(offset, length));
      return call.send(gen::kSaveChunkCommand, chunk);
    });
  });
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGenerator_DeleteFile(uint32_t port, uint8_t file) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGenerator(call)) return code;
  return withTimeoutAtLeast(call, kStoreTimeoutMs,
                            [&] { return call.send(gen::kDeleteFileCommand, fileRecord(file)); });
} catch (...) {
  return kLvds.failedCall(port);
}

// Delete-all sends an empty record under the longer timeout.
uint32_t Qor_Lvds_FrameGenerator_DeleteAll(uint32_t port) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGenerator(call)) return code;
  return withTimeoutAtLeast(call, kDeleteAllTimeoutMs,
                            [&] { return call.send(gen::kDeleteAllCommand, kit::RecordWriter(0)); });
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGenerator_GetFileInfo(uint32_t port, uint8_t file,
                                             Qor_Lvds_FrameGenerator_FileInfo_t* info) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGenerator(call)) return code;
  if (uint32_t code = call.checkPointer(info, "info")) return code;
  gen::FileInfoAnswer answer{};
  if (uint32_t code = readAnswer(call, gen::kFileInfoCommand, fileRecord(file), answer)) return code;
  *info = {};
  info->valid = answer.valid == kValidFile ? 1 : 0;
  info->bitsPerPixel = answer.bitsPerPixel;
  info->value = answer.value4;
  info->width = answer.width;
  info->height = answer.height;
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGenerator_GetMemoryInfo(uint32_t port, Qor_Lvds_FrameGenerator_MemoryInfo_t* info) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGenerator(call)) return code;
  if (uint32_t code = call.checkPointer(info, "info")) return code;
  gen::MemoryInfoAnswer answer{};
  if (uint32_t code = readAnswer(call, gen::kMemoryInfoCommand, kit::RecordWriter(0), answer)) return code;
  Qor_Lvds_FrameGenerator_MemoryInfo_t read{};
  // The flag starts as 1 when the answer's incomplete field is 0, and as 0 otherwise. The loop
  // below may still set it to 1.
  read.flag = answer.incomplete == 0 ? 1 : 0;
  read.first = answer.first;
  read.second = answer.second;
  // The files the bitmap names, no more than the count; one named beyond it sets the flag. The count given is the
  // files listed, so that a reader of the list never takes an entry that was not filled.
  uint32_t listed = 0;
  for (uint32_t number = 0; number < QOR_LVDS_GENERATOR_FILES; ++number) {
    // Bits are read lowest first within each byte: file n is bit n % 8 of slots[n / 8]. With
    // slots[0] = 0b101 and fileCount 1, file 0 is listed, then file 2 sets the flag and the loop
    // stops, so fileCount is 1.
    if ((answer.slots[number / 8] >> (number % 8) & 1) == 0) continue;
    if (listed == answer.fileCount) {
      read.flag = 1;
      break;
    }
    read.files[listed++] = static_cast<uint8_t>(number);
  }
  read.fileCount = listed;
  *info = read;
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
