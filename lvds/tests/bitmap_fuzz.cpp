// Fuzzes the bitmap loader with whatever a file may hold, then uses what it accepted as the library's callers do:
// the rows flipped in place within the pixel data, and the pixel array built over a copy of it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap_file.hpp"
#include "lvds_library.hpp"

namespace {

constexpr uint32_t kPort = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qor::lvds;
  const int fd = memfd_create("bitmap", 0);
  if (fd < 0) return 0;
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const qor::kit::Call call(kLvds, kPort);
  LoadedBitmap bitmap;
  if (loadBitmap(call, path.c_str(), bitmap) == 0) {
    uint8_t* pixels = bitmap.image.get() + bitmap.pixelOffset;
    if (bitmap.bottomUp) flipRows(pixels, bitmap.geometry.stride(), bitmap.geometry.height);
    std::vector<uint8_t> copy(pixels, pixels + bitmap.pixelSize);
    uint32_t copied = bitmap.pixelSize;
    buildPixelArray(call, true, bitmap.geometry, copy.size(), &copied, copy.data());
  }
  close(fd);
  return 0;
}
