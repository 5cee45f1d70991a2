// A receive FIFO's fragments as the firmware's answers may bring them, broken in any way, read out by the host into
// buffers of any size: every entry lies in the caller's buffer, says its own length and is padded with zeros, and as
// long as no frame was dropped the frames come out exactly as their fragments went in, a read that is not
// committed giving the same frames again.
// Input: operations, each a byte: bit 0 clear takes an answer (a byte of announced fragments, a u16 length and the
// answer's fragments); set, a read (a byte for the buffer's size, one for the frame count; bit 1 commits it).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <span>
#include <vector>

#include "rx_fifo_fragments.hpp"

namespace {

using namespace qor::ethernet;
using Bytes = std::vector<uint8_t>;

void require(bool holds) {
  if (!holds) std::abort();
}

// The frames the fragments of an answer make, read independently: whole ones go to frames, the rest waits.
struct Frames {
  void take(std::span<const uint8_t> area, uint32_t announced) {
    for (uint32_t taken = 0; taken < announced; ++taken) {
      if (area.size() < kFragmentHeadBytes) return;
      const size_t dataBytes = area[0] | size_t{area[1]} << 8;
      if (kFragmentHeadBytes + dataBytes > area.size()) return;
      unfinished.insert(unfinished.end(), area.begin() + kFragmentHeadBytes,
                        area.begin() + static_cast<std::ptrdiff_t>(kFragmentHeadBytes + dataBytes));
      if ((area[3] & kFragmentContinues) == 0) {
        whole.push_back(std::move(unfinished));
        unfinished.clear();
      }
      area = area.subspan(kFragmentHeadBytes + dataBytes);
    }
  }
  std::deque<Bytes> whole;
  Bytes unfinished;
};

// The entries of a read: each well formed; their frames compared with the expected ones while those are known.
void checkEntries(std::span<const uint8_t> entries, uint32_t count, const Frames* expected) {
  for (uint32_t frame = 0; frame < count; ++frame) {
    require(entries.size() >= kFrameHeadBytes);
    const size_t entryBytes = entries[0] | entries[1] << 8 | entries[2] << 16 | size_t{entries[3]} << 24;
    const size_t dataBytes = entries[4] | size_t{entries[5]} << 8;
    require(entryBytes == frameEntryBytes(dataBytes) && entryBytes <= entries.size());
    require(std::all_of(entries.begin() + static_cast<std::ptrdiff_t>(kFrameHeadBytes + dataBytes),
                        entries.begin() + static_cast<std::ptrdiff_t>(entryBytes), [](uint8_t b) { return b == 0; }));
    if (expected) {
      require(frame < expected->whole.size());
      const Bytes& want = expected->whole[frame];
      require(std::equal(want.begin(), want.end(), entries.begin() + kFrameHeadBytes,
                         entries.begin() + static_cast<std::ptrdiff_t>(kFrameHeadBytes + dataBytes)));
    }
    entries = entries.subspan(entryBytes);
  }
  require(entries.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  HeldFragments held;
  Frames expected;
  bool dropped = false;  // from then on, which frames come out is not compared
  std::vector<uint8_t> buffer;
  while (input.size() >= 3) {
    const uint8_t operation = input[0];
    if ((operation & 1) == 0) {
      if (input.size() < 4) break;
      const uint32_t announced = input[1];
      const size_t length = std::min<size_t>(input[2] | input[3] << 8, input.size() - 4);
      const std::span<const uint8_t> area = input.subspan(4, length);
      input = input.subspan(4 + length);
      if (held.take(area, announced) < announced) dropped = true;
      if (held.takeOverlongDrop()) dropped = true;
      expected.take(area, announced);
      continue;
    }
    buffer.assign(size_t{input[1]} * 8, 0xEE);
    FrameDelivery delivery(held, buffer, input[2] % 4);
    input = input.subspan(3);
    const DeliveryEnd end = delivery.deliver();
    require(delivery.bytes() <= buffer.size());
    require(end != DeliveryEnd::FrameTooLarge || (delivery.frames() == 0 && delivery.entryTooLarge() > buffer.size()));
    checkEntries(std::span(buffer).first(delivery.bytes()), delivery.frames(), dropped ? nullptr : &expected);
    require(dropped || end != DeliveryEnd::NeedMore || delivery.frames() == expected.whole.size());
    if (operation & 2) {
      delivery.commit();
      for (uint32_t frame = 0; frame < delivery.frames() && !expected.whole.empty(); ++frame) {
        expected.whole.pop_front();
      }
    }
  }
  return 0;
}
