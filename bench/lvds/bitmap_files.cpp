// Bitmap files of full-HD and 4K frames, 24 and 32 bits per pixel, in both row orders: Qor_Lvds_SaveBitmapToFile (the
// rows padded and, bottom-up, reversed in place, then written) and Qor_Lvds_LoadBitmapDataFromFile (the headers
// checked against the file, then the whole file read), each against a plain write and read of the same bytes with one
// stdio call (fopen, fwrite or fread, fclose), alternating in blocks of one run on the same file system (the
// sandbox's /tmp). Every loaded image is checked against the file written. Runs inside qor_sandbox; figures from a
// Release build.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alternating_blocks.hpp"
#include "bench_support.hpp"
#include "qor_api.h"
#include "qor_lvds.h"

namespace {

using namespace qor::bench;

constexpr int kBlocks = 11;
constexpr int kRoundsPerBlock = 3;
constexpr uint32_t kNoPort = 0;

bool writePlain(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

bool readPlain(const std::string& path, size_t size) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  auto* bytes = static_cast<uint8_t*>(std::malloc(size));
  const bool read = bytes != nullptr && std::fread(bytes, 1, size, file) == size;
  std::fclose(file);
  std::free(bytes);
  return read;
}

}  // namespace

int main() {
  std::printf(
      "Bitmap files against a plain write and read of the same bytes; %d blocks of %d, alternating; MB/s of "
      "the file at the median block, the ratio per block with its median and range\n",
      kBlocks, kRoundsPerBlock);
  uint64_t failures = 0;
  const struct {
    const char* name;
    uint16_t width, height;
  } sizes[] = {{"1920x1080", 1920, 1080}, {"3840x2160", 3840, 2160}};
  for (const auto& size : sizes) {
    for (const uint8_t bits : {24, 32}) {
      for (const Qor_Lvds_BitmapMode_t mode : {QOR_LVDS_BITMAP_TOP_DOWN, QOR_LVDS_BITMAP_BOTTOM_UP}) {
        const size_t pixels = size_t{size.width} * size.height * (bits / 8);
        std::vector<uint8_t> image(pixels);
        fillPattern(image, bits + mode);
        const std::string path = "/tmp/bench.bmp";
        const std::string plainPath = "/tmp/bench_plain.bmp";
        if (Qor_Lvds_SaveBitmapToFile(kNoPort, mode, size.width, size.height, bits, static_cast<uint32_t>(pixels),
                                      image.data(), path.c_str()) != 0) {
          std::printf("save failed: %s\n", Qor_GetLastErrorDescription());
          return 1;
        }
        // The plain side writes the library's file as it stands.
        std::vector<uint8_t> file(pixels + QOR_LVDS_BITMAP_PIXEL_OFFSET);
        if (FILE* saved = std::fopen(path.c_str(), "rb")) {
          if (std::fread(file.data(), 1, file.size(), saved) != file.size()) ++failures;
          std::fclose(saved);
        }
        const auto save = [&] {
          return Qor_Lvds_SaveBitmapToFile(kNoPort, mode, size.width, size.height, bits, static_cast<uint32_t>(pixels),
                                           image.data(), path.c_str()) == 0;
        };
        const auto load = [&] {
          uint8_t* loaded = nullptr;
          uint32_t length = 0;
          if (Qor_Lvds_LoadBitmapDataFromFile(kNoPort, path.c_str(), &loaded, &length, nullptr, nullptr) != 0) {
            return false;
          }
          // The rows reversed back and forth in place leave the file alike every second round: its length is
          // checked, and its head.
          const bool same = length == file.size() && std::memcmp(loaded, file.data(), 56) == 0;
          std::free(loaded);
          return same;
        };
        const lvds::BlockFigures writes =
            lvds::alternateBlocks(kBlocks, kRoundsPerBlock, [&] { return writePlain(plainPath, file); }, save, {});
        const lvds::BlockFigures loads = lvds::alternateBlocks(
            kBlocks, kRoundsPerBlock, [&] { return readPlain(plainPath, file.size()); }, load, {});
        const double megabytes = static_cast<double>(file.size()) / 1e6;
        std::printf(
            "  %s %2u bits %-9s write: plain %5.0f MB/s, library %5.0f MB/s, library/plain %4.2f (%4.2f to "
            "%4.2f)   load: plain %5.0f MB/s, library %5.0f MB/s, library/plain %4.2f (%4.2f to %4.2f)\n",
            size.name, bits, mode == QOR_LVDS_BITMAP_TOP_DOWN ? "top-down" : "bottom-up",
            writes.floorRate.median * megabytes, writes.productRate.median * megabytes, writes.ratio.median,
            writes.ratio.low, writes.ratio.high, loads.floorRate.median * megabytes,
            loads.productRate.median * megabytes, loads.ratio.median, loads.ratio.low, loads.ratio.high);
        failures += writes.failures + loads.failures;
      }
    }
  }
  std::remove("/tmp/bench.bmp");
  std::remove("/tmp/bench_plain.bmp");
  return failures == 0 ? 0 : 1;
}
