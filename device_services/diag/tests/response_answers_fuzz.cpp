// A diagnostic response collected from the firmware's segment answers (0xA3) in any shape: nothing is read beyond an
// answer or written beyond the caller's buffer, the length handed out fits the buffer, and the collection ends when
// the answers do.
// Input: byte 0 chooses the time-out (bit 0: none, else a minute: the answers end the collection), bytes 1-2 the
// buffer's size (u16); then the answers, each a u16 length and its bytes (at most kMaxAnswers).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "diag_library.hpp"
#include "qor_api.h"
#include "response_collect.hpp"

namespace {

using namespace qor::diag;

// A port that no process opened: failures are recorded for the process only.
constexpr uint32_t kPort = 254;
// Each answer without data costs the collection a pause: a bound keeps every input quick.
constexpr size_t kMaxAnswers = 8;

void require(bool holds) {
  if (!holds) std::abort();
}

class GivenAnswers : public ResponseAnswers {
 public:
  explicit GivenAnswers(std::span<const uint8_t> input) : input_(input) {}

  uint32_t next(std::vector<uint8_t>& bytes) override {
    if (input_.size() < 2 || given_ == kMaxAnswers) return QOR_ERR_API_NO_RESPONSE;
    const size_t length = std::min<size_t>(input_[0] | input_[1] << 8, input_.size() - 2);
    bytes.assign(input_.begin() + 2, input_.begin() + 2 + static_cast<std::ptrdiff_t>(length));
    input_ = input_.subspan(2 + length);
    ++given_;
    return 0;
  }

 private:
  std::span<const uint8_t> input_;
  size_t given_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const qor::kit::Call call(kDiag, kPort);
  const uint32_t timeout = (data[0] & 1) != 0 ? 0 : 60000;
  const uint16_t room = static_cast<uint16_t>(data[1] | data[2] << 8);
  // Exactly room bytes, so that the sanitizer sees a byte beyond them.
  const auto buffer = std::make_unique<uint8_t[]>(room);
  GivenAnswers answers(std::span<const uint8_t>(data + 3, size - 3));
  CollectedResponse response;
  collectResponse(call, answers, 0, timeout, std::span<uint8_t>(buffer.get(), room), response);
  require(response.size <= room);
  return 0;
}
