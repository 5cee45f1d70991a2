// The monitors' one reader as a device may answer: whatever the bytes, the items handed out are whole, lie inside the
// answer, follow its head and number no more than its count or the caller's capacity.
// Input: the answer's bytes, read in every layout with several capacities.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "monitor_items.hpp"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> answer(data, size);
  for (const qor::io::MonitorAnswerLayout& layout :
       {qor::io::kSentItems, qor::io::kSpiItems, qor::io::kUartItems, qor::io::kUartStampedItems}) {
    for (uint32_t capacity : {0u, 1u, 7u, UINT32_MAX}) {
      const auto read = qor::io::readMonitorItems(answer, layout, capacity);
      if (!read) {
        require(size < layout.itemsOffset);
        continue;
      }
      require(read->taken <= capacity && read->taken <= read->arrived && read->arrived <= read->named);
      require(layout.itemsOffset + size_t{read->arrived} * layout.itemBytes <= size);
      require(read->items.data() == data + layout.itemsOffset);
      require(read->items.size() == size_t{read->taken} * layout.itemBytes);
      for (uint32_t i = 0; i < read->taken; ++i) {
        const auto item = read->item(i, layout.itemBytes);
        require(item.size() == layout.itemBytes && item.data() + item.size() <= data + size);
      }
    }
  }
  return 0;
}
