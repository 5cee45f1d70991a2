// The Ethernet monitor's blocks as the firmware may send them, broken in any way, into a small host ring read into
// buffers of any size: the ring gives whole items only, each as long as its head says, in the order they came, and
// none but those of a block's walk; a read never writes past its buffer.
// Input: byte 0 sets the ring's capacity; then operations, each a byte: bit 0 clear delivers a block (a u16 length
// and its bytes), set reads (a byte for the buffer's size, the operation's upper bits for the item count).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <span>
#include <vector>

#include "monitor_ring.hpp"

namespace {

using namespace qor::ethernet;
using Bytes = std::vector<uint8_t>;

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  MonitorRing ring(16 + size_t{data[0]} * 4);
  std::span<const uint8_t> input(data + 1, size - 1);
  std::deque<Bytes> expected;  // every item of the blocks' walks, the oldest first
  uint64_t expectedDrops = 0;  // blocks too short for their head and broken rests, which the ring counts
  std::vector<uint8_t> out;
  while (input.size() >= 2) {
    const uint8_t operation = input[0];
    if ((operation & 1) == 0) {
      if (input.size() < 3) break;
      const size_t length = std::min<size_t>(input[1] | input[2] << 8, input.size() - 3);
      const std::span<const uint8_t> block = input.subspan(3, length);
      input = input.subspan(3 + length);
      if (block.size() < kMonitorBlockHeadBytes) {
        ++expectedDrops;
      } else if (walkMonitorItems(block.subspan(kMonitorBlockHeadBytes), [&](std::span<const uint8_t> item) {
                   expected.emplace_back(item.begin(), item.end());
                   return true;
                 }) == qor::kit::WalkEnd::Broken) {
        ++expectedDrops;
      }
      ring.deliver(block);
      continue;
    }
    out.assign(size_t{input[1]} * 4, 0xEE);
    input = input.subspan(2);
    const MonitorRing::Taken taken = ring.read(out, operation >> 1);
    require(taken.bytes <= out.size() && taken.items <= operation >> 1u);
    require(taken.tooLargeItemBytes == 0 || (taken.items == 0 && taken.tooLargeItemBytes > out.size()));
    require(std::all_of(out.begin() + taken.bytes, out.end(), [](uint8_t b) { return b == 0xEE; }));
    // While the ring dropped nothing for want of room, it holds exactly the items of the walks.
    const bool exact = ring.dropped() == expectedDrops;
    std::span<const uint8_t> items(out.data(), taken.bytes);
    for (uint32_t index = 0; index < taken.items; ++index) {
      require(items.size() >= kMonitorItemHeadBytes);
      const size_t bytes = monitorItemBytes(items);
      require(bytes >= kMonitorItemHeadBytes && bytes <= items.size());
      if (exact) {
        require(!expected.empty() && expected.front().size() == bytes &&
                std::equal(expected.front().begin(), expected.front().end(), items.begin()));
        expected.pop_front();
      }
      items = items.subspan(bytes);
    }
    require(items.empty());
    require(!exact || ring.items() == expected.size());
  }
  return 0;
}
