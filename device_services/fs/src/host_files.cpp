/*
 * Moves whole files between host and device. Saving reads the host file into memory in one piece.
 * It refuses anything that is not a regular file or that does not fit in 32 bits, then hands the
 * bytes to writeFile. Reading first asks the device for the file's size, sizes a buffer to it and
 * reads into it. Only then does it open a replacement for the host file, so the host file is
 * touched only after all the data has arrived.
 */
#include "host_files.hpp"

#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "file_transfer.hpp"
#include "fs_library.hpp"
#include "qor_file_replacement.hpp"
#include "qor_regular_file.hpp"

namespace qor::fs {
namespace {

// The protocol describes a file's size in 32 bits.
constexpr size_t kLargestFile = std::numeric_limits<uint32_t>::max();

}  // namespace

uint32_t saveHostFile(const kit::Call& call, uint8_t root, const char* hostPath, const char* devicePath,
                      uint32_t timeout) {
  const RegularFileText file = readRegularFile(hostPath, kLargestFile);
  switch (file.outcome) {
    case RegularFileOutcome::Read:
      break;
    case RegularFileOutcome::CannotOpen:
      return call.fail(kFs.code(kFileNotFound), "'%s' not found", hostPath);
    case RegularFileOutcome::NotRegular:
      return call.fail(kFs.code(kFileOperationError), "'%s' is no regular file", hostPath);
    case RegularFileOutcome::TooLarge:
      return call.fail(kFs.code(kFileOperationError), "could not obtain file size");
    case RegularFileOutcome::CannotRead:
      return call.fail(kFs.code(kFileOperationError), "error reading file data");
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.text.data());
  return writeFile(call, root, devicePath, timeout, std::span(bytes, file.text.size()));
}

uint32_t readIntoHostFile(const kit::Call& call, uint8_t root, const char* devicePath, const char* hostPath,
                          uint32_t timeout) {
  uint32_t size = 0;
  if (uint32_t code = fileSizeOnDevice(call, root, devicePath, timeout, &size)) return code;
  std::vector<uint8_t> data(size);
  // readFile takes size as the buffer's room and sets it to the file's size, so exactly that many
  // bytes are written below.
  if (uint32_t code = readFile(call, root, devicePath, timeout, &size, data.data())) return code;
  FileReplacement file(hostPath);
  if (const int error = file.error()) return call.fail(kFs.code(kErrorWritingFile), "%s", std::strerror(error));
  // finish is checked as well as write: a stream that takes the bytes but refuses them when
  // flushed fails there.
  if (file.write(data.data(), size) != 0 || file.finish() != 0) {
    return call.fail(kFs.code(kErrorWritingFile), "error writing file content");
  }
  return 0;
}

}  // namespace qor::fs
