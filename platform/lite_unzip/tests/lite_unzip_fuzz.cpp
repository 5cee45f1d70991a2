// Any file as an archive: every item either extracts whole or gives a result; nothing reads or writes outside the
// buffer. The reader takes a path, so each input goes through a file of this process.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "LiteUnzip.h"

namespace {

const std::string& inputPath() {
  static const std::string path = [] {
    std::string name = "/tmp/lite_unzip_fuzz_XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    return name;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(inputPath().c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  UnzipHandle handle = nullptr;
  if (UnzipOpenFileA(&handle, inputPath().c_str(), "604reflow318") != UNZIP_OK) return 0;
  UnzipItem item{};
  item.index = -1;
  if (UnzipGetItemA(handle, &item) == UNZIP_OK) {
    const int32_t count = item.index;
    for (int32_t index = 0; index < count && index < 64; ++index) {
      item.index = index;
      if (UnzipGetItemA(handle, &item) != UNZIP_OK || item.uncompressedSize > (1u << 20)) continue;
      std::vector<uint8_t> buffer(item.uncompressedSize);
      UnzipItemToBuffer(handle, buffer.data(), buffer.size(), &item);
    }
  }
  UnzipClose(handle);
  return 0;
}
