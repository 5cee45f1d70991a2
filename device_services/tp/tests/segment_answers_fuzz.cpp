// Unsolicited segment answers as the firmware may send them, broken in any way, into the response callback's
// collection: the relay never touches memory outside the answer and its collection, and hands over no more than the
// collection holds.
// Input: answers, each a u16 length and its bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "response_callback.hpp"

namespace {

void check(uint32_t, uint8_t, const Qor_Tp_Direct_State_t* state, uint32_t length, const uint8_t* data) {
  if (state == nullptr || data == nullptr || length > QOR_TP_ASYNC_RESPONSE_BYTES) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto collection = std::make_unique<qor::tp::AsyncResponse>();
  std::span<const uint8_t> input(data, size);
  while (input.size() >= 2) {
    const size_t length = std::min<size_t>(input[0] | input[1] << 8, input.size() - 2);
    qor::tp::relaySegment(QOR_NO_PORT, check, *collection, input.subspan(2, length));
    if (collection->received > QOR_TP_ASYNC_RESPONSE_BYTES) std::abort();
    input = input.subspan(2 + length);
  }
  return 0;
}
