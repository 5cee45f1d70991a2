// The trigger answers that carry a count, as a device may send them: whatever the bytes, a count is given only when
// every entry it names lies inside the answer, and decoding those entries reads nothing outside it.
// Input: the answer's bytes, taken once as a time-stamp FIFO answer and once as a trigger bus answer.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "trigger_answers.hpp"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> answer(data, size);
  if (const auto stamps = qor::io::fifoStampCount(answer)) {
    require(8 + 12 * size_t{*stamps} <= size);
    for (uint16_t i = 0; i < *stamps; ++i) {
      const Qor_Io_Trigger_TsFifo_Entry_t entry = qor::io::fifoStamp(answer, i);
      require(entry.flags <= 1 && entry.edge <= 4 && entry.reserved[0] == 0 && entry.reserved[1] == 0);
    }
  }
  if (const auto channels = qor::io::busChannelCount(answer)) {
    require(8 + 4 * size_t{*channels} <= size);
    for (uint8_t i = 0; i < *channels; ++i) require(qor::io::busChannel(answer, i).direction <= 2);
  }
  return 0;
}
