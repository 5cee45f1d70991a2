// Whole files between host memory and the device: a write operation fed with the data, a read operation drained
// into a buffer, and the size query (a read operation stopped once its size is known). The caller has checked the
// port, the flags and the root.
#pragma once

#include <cstdint>
#include <span>

#include "qor_kit/call.hpp"

namespace qor::fs {

uint32_t writeFile(const kit::Call& call, uint8_t root, const char* path, uint32_t timeout,
                   std::span<const uint8_t> data);
// *size: the buffer's room in, the file's size out.
uint32_t readFile(const kit::Call& call, uint8_t root, const char* path, uint32_t timeout, uint32_t* size,
                  uint8_t* buffer);
uint32_t fileSizeOnDevice(const kit::Call& call, uint8_t root, const char* path, uint32_t timeout, uint32_t* size);

}  // namespace qor::fs
