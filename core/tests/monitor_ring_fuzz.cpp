// The core's ring of a monitor instance, which holds the FlexRay and MOST monitors' data (and the raw data of every
// other bus) as the firmware delivers it: blocks of any length in, all bytes or whole items of any size out into
// buffers of any size. It keeps the bytes of a byte queue that drops whole blocks that do not fit, and marks each
// such loss once.
// Input: byte 0 sets the ring's size; then operations, each a byte: bits 0-1 0 or 1 write a block (a u16 length and
// its bytes), 2 reads everything, 3 reads items (a byte for the item size, one for the buffer's size).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <span>
#include <vector>

#include "monitors/monitor_ring.hpp"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t capacity = 1 + size_t{data[0]} * 3;
  qor::client::MonitorRing ring(capacity);
  std::deque<uint8_t> expected;
  bool lost = false;
  std::span<const uint8_t> input(data + 1, size - 1);
  std::vector<uint8_t> out;
  while (!input.empty()) {
    const uint8_t operation = input[0] & 3;
    if (operation < 2) {
      if (input.size() < 3) break;
      const size_t length = std::min<size_t>(input[1] | input[2] << 8, input.size() - 3);
      const std::span<const uint8_t> block = input.subspan(3, length);
      input = input.subspan(3 + length);
      ring.write(block.data(), block.size());
      if (block.size() > capacity - expected.size()) {
        lost = true;
      } else {
        expected.insert(expected.end(), block.begin(), block.end());
      }
    } else if (operation == 2) {
      input = input.subspan(1);
      require(ring.used() == expected.size());
      out.assign(ring.used(), 0);
      require(ring.readAll(out.data()) == lost);
      require(std::equal(out.begin(), out.end(), expected.begin(), expected.end()));
      expected.clear();
      lost = false;
    } else {
      if (input.size() < 3) break;
      const size_t itemSize = 1 + input[1];
      out.assign(size_t{input[2]} * 4, 0xEE);
      input = input.subspan(3);
      bool dataLost = false, more = false;
      const size_t items = ring.readItems(itemSize, out.size(), out.data(), dataLost, more);
      const size_t bytes = items * itemSize;
      require(items == std::min(expected.size(), out.size()) / itemSize && dataLost == lost);
      require(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(bytes), expected.begin()));
      require(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(bytes), out.end(),
                          [](uint8_t b) { return b == 0xEE; }));
      expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(bytes));
      require(more == !expected.empty());
      lost = false;
    }
  }
  return 0;
}
