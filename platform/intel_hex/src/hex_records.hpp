// The records of an Intel HEX text, checked one by one: the one reader that both exported calls walk.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace intel_hex {

// A data record's bytes at their absolute address.
using DataVisitor = std::function<void(uint32_t address, std::span<const uint8_t> bytes)>;

// The address range of a text's data: [lowest, end).
struct DataSpan {
  uint64_t lowest = 0;
  uint64_t end = 0;
  uint64_t size() const { return end - lowest; }
};

// Walks the whole text and hands each data record to visit (when given), in the text's order. Returns the span of
// the data, or a span of 0 bytes when the text is not valid (IntelHex.h says what is) and then visits nothing that
// follows the first fault. Callers that write must walk once without a visitor first.
DataSpan walkRecords(std::string_view text, const DataVisitor& visit = {});

}  // namespace intel_hex
