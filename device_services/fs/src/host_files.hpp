// Host files, read and written whole, to and from device files. The caller has checked the port, the flags and the
// root. Nothing that the device sends names a host file: the host path is always the caller's.
#pragma once

#include <cstdint>

#include "qor_kit/call.hpp"

namespace qor::fs {

// Only a regular host file is sent: a FIFO or a device has no size to announce and could keep the call waiting.
uint32_t saveHostFile(const kit::Call& call, uint8_t root, const char* hostPath, const char* devicePath,
                      uint32_t timeout);
// The host file is replaced whole when the call returns 0; on any failure it stays as it was.
uint32_t readIntoHostFile(const kit::Call& call, uint8_t root, const char* devicePath, const char* hostPath,
                          uint32_t timeout);

}  // namespace qor::fs
