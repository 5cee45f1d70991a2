// The list rule of the PDU, included-signal and user queries: *count is the caller's room in and the total out. With
// no entries the count becomes 0; a room that runs out (or is 0) gives "buffer too small" with the total, the entries
// that fit written and *count left as it was.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cyclor_library.hpp"

namespace qor::cyclor {

template <class Entry, class Info, class Fill>
uint32_t copyList(const kit::Call& call, const std::vector<Entry>& entries, uint32_t* count, Info* list,
                  const char* what, Fill&& fill) {
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  const auto total = static_cast<uint32_t>(entries.size());
  if (total == 0) {
    *count = 0;
    return 0;
  }
  const uint32_t fits = std::min(*count, total);
  if (fits != 0) {
    if (uint32_t code = call.checkPointer(list, "list")) return code;
  }
  for (uint32_t i = 0; i < fits; ++i) fill(entries[i], list[i]);
  if (fits < total) return call.fail(kCyclor.code(kBufferTooSmall), "total number of %s: %u", what, total);
  *count = total;
  return 0;
}

}  // namespace qor::cyclor
