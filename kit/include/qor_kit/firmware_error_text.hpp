// The firmware's text for one of its error codes (command 0xFD, records in qor_shared/firmware_records.hpp): the
// answer is the code asked, then the text up to its NUL or the answer's end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qor_kit/call.hpp"

namespace qor::kit {

struct FirmwareErrorText {
  std::vector<uint8_t> answer;  // the whole answer, its head included

  // The answer holds its head.
  bool complete() const;
  // The bytes after the head as they came, NUL and all; empty for an answer without its head.
  std::span<const uint8_t> bytes() const;
  // The text up to its NUL or the answer's end; empty for an answer without its head.
  std::string text() const;
};

// Asks for the text of firmwareCode: 0 with the answer in text, or the exchange's code (nothing recorded for the
// port beyond what the exchange records).
uint32_t askFirmwareErrorText(const Call& call, uint32_t firmwareCode, FirmwareErrorText& text);

}  // namespace qor::kit
