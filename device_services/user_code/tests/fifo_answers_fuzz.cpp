// A message FIFO's read answers in any shape: a message lies within the answer that carried it, and reaches the
// caller's buffer whole or cut to its room, never beyond it.
// Input: bytes 0-1 the caller's room (u16); then the answer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "fifo_messages.hpp"
#include "user_code_library.hpp"

namespace {

using namespace qor::user_code;

// A port that no process opened: failures are recorded for the process only.
constexpr uint32_t kPort = 254;

void require(bool holds) {
  if (!holds) std::abort();
}

bool inside(std::span<const uint8_t> part, std::span<const uint8_t> whole) {
  return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint16_t room = static_cast<uint16_t>(data[0] | data[1] << 8);
  const std::span<const uint8_t> answer(data + 2, size - 2);
  const std::optional<FifoMessage> message = messageIn(answer);
  if (message) require(inside(message->data, answer));

  const qor::kit::Call call(kUserCode, kPort);
  // Exactly room bytes, so that the sanitizer sees a byte beyond them; none at all for no room, as a caller may give.
  const auto buffer = room == 0 ? nullptr : std::make_unique<uint8_t[]>(room);
  uint32_t flags = 0;
  uint32_t taken = 0;
  const uint32_t code = readMessage(call, answer, room, buffer.get(), &flags, &taken);
  require(flags <= 3);
  if (code == 0) {
    require(message && taken == message->data.size() && taken <= room);
    require(taken == 0 || std::memcmp(buffer.get(), message->data.data(), taken) == 0);
  } else if (code == kUserCode.code(kResponseBufferTooSmall)) {
    require(message && message->data.size() > room && (flags & 1u) == 0);
    require(room == 0 || std::memcmp(buffer.get(), message->data.data(), room) == 0);
  }
  return 0;
}
