// A failure that the device reports for an operation: its own code, with the text the firmware gives for it.
#pragma once

#include <cstdint>

#include "qor_kit/call.hpp"

namespace qor::fs {

// Asks the firmware for the code's text (kit::askFirmwareErrorText; empty when the query fails) and records the code
// with it.
uint32_t failWithFirmwareText(const kit::Call& call, uint32_t firmwareCode);

}  // namespace qor::fs
