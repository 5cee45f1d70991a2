// An emulated control unit on the bus behind an interface's transport-protocol and diagnostic engines: the engine hands
// it each request whole, and it answers after its delay. Unless a test gives its own answer it answers as a
// diagnostic server does: the service byte plus 0x40, then the rest of the request unchanged. An answer function that
// returns nothing, or silent(), makes a unit that never answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "qor_emulator/frame.hpp"

namespace qor::emulator {

// The positive response to a request: service byte + 0x40 and the rest as it came; nothing for an empty request.
Bytes positiveResponse(std::span<const uint8_t> request);

class ControlUnit {
 public:
  using Answer = std::function<std::optional<Bytes>(std::span<const uint8_t> request)>;

  void answerWith(Answer answer);
  void silent() {
    answerWith([](std::span<const uint8_t>) { return std::optional<Bytes>(); });
  }
  void setDelay(std::chrono::milliseconds delay);
  std::chrono::milliseconds delay() const;

  // The unit's answer to a whole request, which it records.
  std::optional<Bytes> answer(std::span<const uint8_t> request);
  std::vector<Bytes> requests() const;

 private:
  mutable std::mutex mutex_;
  Answer answer_;
  std::chrono::milliseconds delay_{0};
  std::vector<Bytes> requests_;
};

}  // namespace qor::emulator
