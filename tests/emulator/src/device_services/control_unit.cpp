#include "qor_emulator/device_services/control_unit.hpp"

#include <utility>

namespace qor::emulator {

Bytes positiveResponse(std::span<const uint8_t> request) {
  if (request.empty()) return {};
  Bytes response(request.begin(), request.end());
  response[0] = static_cast<uint8_t>(response[0] + 0x40);
  return response;
}

void ControlUnit::answerWith(Answer answer) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(answer);
}

void ControlUnit::setDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

std::chrono::milliseconds ControlUnit::delay() const {
  std::lock_guard lock(mutex_);
  return delay_;
}

std::optional<Bytes> ControlUnit::answer(std::span<const uint8_t> request) {
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    requests_.emplace_back(request.begin(), request.end());
    answer = answer_;
  }
  return answer ? answer(request) : std::optional<Bytes>(positiveResponse(request));
}

std::vector<Bytes> ControlUnit::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace qor::emulator
