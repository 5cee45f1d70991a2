// Any file as an update package: the reader ends with 0 or a code, and what it accepts has its script and its items
// under their base names. libFuzzer's memory limit catches a package that has the reader take far more memory than
// its data. The reader takes a path, so each input goes through a file of this process.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "update_archive.hpp"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

const std::string& inputPath() {
  static const std::string path = [] {
    std::string name = "/tmp/update_archive_fuzz_XXXXXX";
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
  qor::flasher::UpdateArchive archive;
  if (qor::flasher::readUpdateArchive(inputPath().c_str(), archive) != 0) return 0;
  require(archive.script() != nullptr);
  uint64_t held = 0;
  for (const auto& item : archive.items()) {
    require(item.name.find('/') == std::string::npos);
    held += item.data.size();
  }
  require(held <= qor::flasher::kMaxPackageBytes);
  return 0;
}
