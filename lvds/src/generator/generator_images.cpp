// What the frame generator gives back of a stored file: its preview, saved as a bitmap, and the file itself. Both come
// in chunks, each answer announcing the bytes still to come; the generator is untrusted like every peer, so every
// chunk must lie within its answer and agree with what the answers before it announced, and the whole is bounded:
// a generator that lies can neither overrun the reader nor keep it asking.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "bitmap_file.hpp"
#include "generator/frame_generator.hpp"
#include "lvds_generator_records.hpp"
#include "qor_file_replacement.hpp"
#include "qor_lvds_bitmap.h"
#include "qor_lvds_generator.h"

namespace {

using namespace qor;
using namespace qor::lvds;
namespace gen = qor::lvds_generator;

// The largest image a generator stores: 8192 x 8192 pixels of 32 bits.
constexpr uint64_t kLargestImage = uint64_t{256} << 20;
constexpr uint64_t kPreviewScale = 10;

uint32_t corrupt(const kit::Call& call) { return call.fail(kLvds.code(kFileError), "reported file size is corrupt"); }

// deliver(chunk, total) for each chunk in order, total being what the first answer announced. The preview's protocol
// asks at least twice: askTwice makes one more request after a first answer that held the whole, whose answer must
// then hold nothing.
template <class Deliver>
uint32_t readChunks(const kit::Call& call, uint8_t command, uint8_t file, bool askTwice, Deliver deliver) {
  kit::RecordWriter request(sizeof(gen::FileHead));
  request.u8(file).zeros(3);
  std::optional<uint64_t> remaining;  // as the answer before announced it
  uint64_t total = 0;
  for (bool first = true;; first = false) {
    std::vector<uint8_t> answer;
    if (uint32_t code = call.exchange(command, 0, request, answer)) return code;
    const kit::AnswerReader reader(answer);
    const uint32_t length = reader.u32(offsetof(gen::ImageChunkHead, chunkLength));
    const uint32_t after = reader.u32(offsetof(gen::ImageChunkHead, remaining));
    const auto chunk = reader.bytes(sizeof(gen::ImageChunkHead), length);
    if (!reader.complete()) return corrupt(call);
    const uint64_t announced = uint64_t{length} + after;
    if (remaining ? announced != *remaining || (length == 0 && after != 0) : announced > kLargestImage) {
      return corrupt(call);
    }
    if (first) total = announced;
    if (uint32_t code = deliver(chunk, total)) return code;
    remaining = after;
    if (after == 0 && !(askTwice && first)) return 0;
  }
}

// The file is written only once the image is all in: a read-back that fails leaves the old file, or none.
uint32_t writeImage(const kit::Call& call, uint8_t file, const char* path) {
  std::vector<uint8_t> image;
  // The room grows with what arrives, not with what the generator announces.
  const auto collect = [&](std::span<const uint8_t> chunk, uint64_t) {
    try {
      image.insert(image.end(), chunk.begin(), chunk.end());
    } catch (const std::bad_alloc&) {
      return call.fail(kLvds.code(kNotEnoughMemory), "could not allocate buffer for image data (%zu byte)",
                       image.size() + chunk.size());
    }
    return 0u;
  };
  if (uint32_t code = readChunks(call, gen::kImageCommand, file, false, collect)) return code;
  FileReplacement out(path);
  if (const int error = out.error()) return call.fail(kLvds.code(kFileError), "%s", std::strerror(error));
  if (out.write(image.data(), image.size()) != 0 || out.finish() != 0) {
    return call.fail(kLvds.code(kFileError), "error writing file");
  }
  return 0;
}

}  // namespace

extern "C" {

uint32_t Qor_Lvds_FrameGenerator_GetImage(uint32_t port, uint8_t file, const char* path) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGenerator(call)) return code;
  if (uint32_t code = call.checkPointer(path, "path")) return code;
  return writeImage(call, file, path);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_FrameGenerator_GetPreviewImage(uint32_t port, uint8_t file, const char* path) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkGenerator(call)) return code;
  if (uint32_t code = call.checkPointer(path, "path")) return code;
  Qor_Lvds_FrameGenerator_FileInfo_t info{};
  if (uint32_t code = Qor_Lvds_FrameGenerator_GetFileInfo(port, file, &info)) return code;
  const BitmapGeometry preview{info.width / kPreviewScale, info.height / kPreviewScale, info.bitsPerPixel};
  if (info.valid != 1 || preview.width == 0 || preview.height == 0 || preview.width > UINT16_MAX ||
      preview.height > UINT16_MAX || !supportedDepth(preview.bitsPerPixel)) {
    return call.fail(kLvds.code(kFileTypeNotSupported));
  }

  std::vector<uint8_t> pixels;
  uint64_t received = 0;
  const auto collect = [&](std::span<const uint8_t> chunk, uint64_t total) {
    if (pixels.empty()) {
      // A preview shorter than the image its file names is refused before the image's room is taken: the room
      // follows the file's width and height, which the generator may report wrongly.
      if (total < preview.rowBytes() * preview.height) return corrupt(call);
      // Room for the announced bytes and for the rows padded in place when they are saved.
      const uint64_t size = std::max((total + 3) / 4 * 4, preview.paddedSize());
      try {
        pixels.resize(size);
      } catch (const std::bad_alloc&) {
        return call.fail(kLvds.code(kNotEnoughMemory), "could not allocate buffer for preview image data (%u byte)",
                         static_cast<unsigned>(size));
      }
    }
    std::copy(chunk.begin(), chunk.end(), pixels.begin() + static_cast<ptrdiff_t>(received));
    received += chunk.size();
    return 0u;
  };
  if (uint32_t code = readChunks(call, gen::kPreviewCommand, file, true, collect)) return code;
  // The generator sends each pixel's colours in the other order.
  for (uint64_t at = 0; at + 3 <= received; at += 3) std::swap(pixels[at], pixels[at + 2]);
  return Qor_Lvds_SaveBitmapToFile(port, QOR_LVDS_BITMAP_TOP_DOWN, static_cast<uint16_t>(preview.width),
                                   static_cast<uint16_t>(preview.height), static_cast<uint8_t>(preview.bitsPerPixel),
                                   static_cast<uint32_t>(pixels.size()), pixels.data(), path);
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
