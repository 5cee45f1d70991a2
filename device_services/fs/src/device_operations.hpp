// Operations that run on the device alone (delete, directories, rename, copy, move) and programs that it runs.
// The caller has checked the port, the flags and the root.
#pragma once

#include <cstdint>
#include <span>

#include "qor_kit/call.hpp"

namespace qor::fs {

// Starts the operation with the name field, waits for its end; a non-zero exit status is its failure.
uint32_t runOnDevice(const kit::Call& call, uint8_t type, uint8_t root, std::span<const char> names, uint32_t timeout);
// Runs the program with its input; *status gets the raw wait-status word, which is no failure of the call.
uint32_t runProgram(const kit::Call& call, uint8_t root, const char* path, uint32_t timeout,
                    std::span<const uint8_t> input, uint32_t* status);

}  // namespace qor::fs
