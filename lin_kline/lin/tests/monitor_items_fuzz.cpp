// The LIN monitor's items as the firmware may send them, in blocks cut anywhere: whatever the cuts, the stream hands
// out the items that a conversion of the whole stream at once gives, in pieces no larger than its capacity, and a
// list answer of any length converts without reading or writing outside it.
// Input: byte 0 chooses the item kind (bits 0-1) and the stream's capacity (bits 2-4), then blocks, each a u8 length
// and its bytes; the same bytes are also taken as one list answer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "monitor_items.hpp"

namespace {

using namespace qor::lin;

void require(bool holds) {
  if (!holds) std::abort();
}

void feedInBlocks(const ItemFormat& format, uint32_t capacity, std::span<const uint8_t> input) {
  std::vector<uint8_t> stream;
  std::vector<uint8_t> delivered;
  ItemStream items(format, capacity);
  while (!input.empty()) {
    const size_t length = std::min<size_t>(input[0], input.size() - 1);
    const std::span<const uint8_t> block = input.subspan(1, length);
    stream.insert(stream.end(), block.begin(), block.end());
    items.feed(block, [&](uint32_t count, const void* converted) {
      require(count <= capacity);
      const auto* bytes = static_cast<const uint8_t*>(converted);
      delivered.insert(delivered.end(), bytes, bytes + size_t{count} * format.applicationSize);
    });
    input = input.subspan(1 + length);
  }
  const size_t count = stream.size() / format.firmwareSize;
  require(delivered.size() == count * format.applicationSize);
  std::vector<uint8_t> alone(format.applicationSize);
  for (size_t index = 0; index < count; ++index) {
    // Fields an item does not carry stay as they were: both sides start from the same bytes.
    std::copy_n(delivered.begin() + static_cast<std::ptrdiff_t>(index * format.applicationSize), alone.size(),
                alone.begin());
    convertBufferItem(format, stream.data() + index * format.firmwareSize, alone.data());
    require(std::memcmp(alone.data(), delivered.data() + index * format.applicationSize, alone.size()) == 0);
  }
  markOverflow(format, delivered.data(), static_cast<uint32_t>(count));
}

void convertList(ListKind kind, std::span<const uint8_t> answer) {
  const ListFormat& format = listFormat(kind);
  std::vector<uint8_t> item(format.itemSize);
  convertListAnswer(format, answer, item.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto kind = static_cast<ItemKind>(std::min(data[0] & 3, 2));
  const uint32_t capacity = 1 + ((data[0] >> 2) & 7);
  const std::span<const uint8_t> rest(data + 1, size - 1);
  feedInBlocks(itemFormat(kind), capacity, rest);
  convertList((data[0] & 0x20) ? ListKind::Normal : ListKind::Small, rest);
  return 0;
}
