// The CAN monitor's items as the firmware may send them, broken in any way. Compact items converted in place come
// out as each converts alone; large items go into a small ring of slots whose every slot holds a whole item of at
// most 64 data bytes, and no more come out than went in.
// Input: byte 0 chooses the items (bit 0 large) and the ring's slots, then for large items blocks, each a u16
// length and its bytes; for compact items the items back to back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "monitor_items.hpp"
#include "monitor_large_ring.hpp"

namespace {

using namespace qor::can;

void require(bool holds) {
  if (!holds) std::abort();
}

void convertCompact(std::span<const uint8_t> input) {
  const size_t count = input.size() / kCompactItemBytes;
  std::vector<uint8_t> buffer(count * kItemBytes);
  std::copy_n(input.begin(), count * kCompactItemBytes, buffer.begin());
  convertInPlace(buffer.data(), count);
  for (size_t index = 0; index < count; ++index) {
    const Qor_Can_Monitor_Item_t alone = apiItem(input.data() + index * kCompactItemBytes, CompactFlags::ApiBits);
    require(std::memcmp(buffer.data() + index * kItemBytes, &alone, kItemBytes) == 0);
  }
  markLastItem(buffer.data(), count, QOR_CAN_MONITOR_LARGE_ITEMS_DROPPED);
}

void storeLarge(size_t slots, std::span<const uint8_t> input) {
  LargeItemRing ring(static_cast<uint32_t>(slots));
  std::vector<Can_Param_Monitor_Buffer64_LargeItem_t> out(slots);
  size_t delivered = 0;
  size_t taken = 0;
  while (input.size() >= 2) {
    const size_t length = std::min<size_t>(input[0] | input[1] << 8, input.size() - 2);
    const std::span<const uint8_t> block = input.subspan(2, length);
    walkLargeItems(block, [&](std::span<const uint8_t> item) {
      require(item.size() >= kLargeHeadBytes && item.size() <= kLargeSlotBytes);
      ++delivered;
      return true;
    });
    ring.deliver(0, block);
    input = input.subspan(2 + length);
    // Every other block is read in part, so that the ring wraps around.
    const LargeItemRing::Taken read = ring.read(out.data(), static_cast<uint32_t>(1 + length % slots));
    require(read.count <= 1 + length % slots);
    for (uint32_t index = 0; index < read.count; ++index) require(out[index].dataLength <= kLargeDataBytes);
    taken += read.count;
  }
  LargeItemRing::Taken read{0, true};
  while (read.more) {
    read = ring.read(out.data(), static_cast<uint32_t>(slots));
    for (uint32_t index = 0; index < read.count; ++index) require(out[index].dataLength <= kLargeDataBytes);
    taken += read.count;
  }
  require(taken <= delivered);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if (data[0] & 1) {
    storeLarge(1 + (data[0] >> 1) % 8, rest);
  } else {
    convertCompact(rest);
  }
  return 0;
}
