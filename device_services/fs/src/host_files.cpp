#include "host_files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "file_transfer.hpp"
#include "fs_library.hpp"

namespace qor::fs {
namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The file's size; empty when it cannot be measured or the protocol's u32 cannot describe it.
std::optional<uint32_t> hostFileSize(FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return std::nullopt;
  const long end = std::ftell(file);
  if (end < 0 || static_cast<unsigned long>(end) > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  std::rewind(file);
  return static_cast<uint32_t>(end);
}

}  // namespace

uint32_t saveHostFile(const kit::Call& call, uint8_t root, const char* hostPath, const char* devicePath,
                      uint32_t timeout) {
  File file(std::fopen(hostPath, "rb"));
  if (!file) return call.fail(kFs.code(kFileNotFound), "'%s' not found", hostPath);
  const std::optional<uint32_t> size = hostFileSize(file.get());
  if (!size) return call.fail(kFs.code(kFileOperationError), "could not obtain file size");
  std::vector<uint8_t> data(*size);
  const size_t read = data.empty() ? 0 : std::fread(data.data(), 1, data.size(), file.get());
  if (read < data.size() && std::ferror(file.get())) {
    return call.fail(kFs.code(kFileOperationError), "error reading file data");
  }
  data.resize(read);
  return writeFile(call, root, devicePath, timeout, data);
}

uint32_t readIntoHostFile(const kit::Call& call, uint8_t root, const char* devicePath, const char* hostPath,
                          uint32_t timeout) {
  uint32_t size = 0;
  if (uint32_t code = fileSizeOnDevice(call, root, devicePath, timeout, &size)) return code;
  std::vector<uint8_t> data(size);
  if (uint32_t code = readFile(call, root, devicePath, timeout, &size, data.data())) return code;
  File file(std::fopen(hostPath, "wb"));
  if (!file) return call.fail(kFs.code(kErrorWritingFile), "%s", std::strerror(errno));
  const bool written = size == 0 || std::fwrite(data.data(), 1, size, file.get()) == size;
  // A failing close loses data the stream still held: the file is not whole.
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) return call.fail(kFs.code(kErrorWritingFile), "error writing file content");
  return 0;
}

}  // namespace qor::fs
