#include "IntelHex.h"

#include <algorithm>
#include <string_view>

#include "hex_records.hpp"

namespace {

// The span of a valid text whose image the calls accept; 0 bytes otherwise.
intel_hex::DataSpan acceptedSpan(const char* text, uint32_t textLength) {
  if (text == nullptr) return {};
  const intel_hex::DataSpan span = intel_hex::walkRecords(std::string_view(text, textLength));
  if (span.size() > INTEL_HEX_MAX_IMAGE_SIZE) return {};
  return span;
}

}  // namespace

uint32_t GetDataBufferSize(const char* text, uint32_t textLength) {
  return static_cast<uint32_t>(acceptedSpan(text, textLength).size());
}

uint32_t ReadHexBuffer(const char* text, uint32_t textLength, uint8_t* buffer, uint32_t bufferSize) {
  const intel_hex::DataSpan span = acceptedSpan(text, textLength);
  if (span.size() == 0 || buffer == nullptr || span.size() > bufferSize) return 0;
  // Valid as a whole, so the second walk writes every record and stops at none.
  intel_hex::walkRecords(std::string_view(text, textLength), [&](uint32_t address, std::span<const uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), buffer + (address - span.lowest));
  });
  return static_cast<uint32_t>(span.size());
}
