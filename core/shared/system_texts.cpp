#include <cstdint>
#include <cstring>

#include "qor_helpers.h"
#include "qor_regular_file.hpp"

namespace {
constexpr uint32_t kFileNotFound = 0x2000108;
}

extern "C" {

// Only a regular file has a size to give: a FIFO or a device cannot be measured, and one of 4 GiB or more cannot be
// told in 32 bits.
uint32_t Qor_Internal_GetFileSize(const char* path, uint32_t* size) {
  if (path == nullptr) return kFileNotFound;
  const qor::RegularFile file(path, UINT32_MAX);
  if (!file.isOpen()) return kFileNotFound;
  if (size) *size = static_cast<uint32_t>(file.size());
  return 0;
}

const char* Qor_Internal_GetWindowsErrorDescription(uint32_t errorNumber) {
  return strerror(static_cast<int>(errorNumber));
}

}  // extern "C"
