// The single steps that the whole exchanges are built of.
#pragma once

#include <cstdint>

#include "qor_kit/call.hpp"

namespace qor::diag {

// Start (0xA1) or stop (0xA4) with its data, after the mode and length checks.
uint32_t initiate(const kit::Call& call, uint8_t command, uint8_t channel, uint8_t mode, const uint8_t* data,
                  uint32_t length);
// The request in segments of the port's maximum parameter length less 8 bytes; 0 bytes send nothing.
uint32_t queueRequest(const kit::Call& call, uint8_t channel, uint8_t mode, const uint8_t* data, uint32_t length);

}  // namespace qor::diag
