#include "qor_emulator/device_services/control_unit.hpp"

#include <utility>

#include "qor_emulator/device_services/recent_log.hpp"

namespace qor::emulator {
namespace {

constexpr uint8_t kNodeInterface = 1;

}  // namespace

Bytes positiveResponse(std::span<const uint8_t> request) {
  if (request.empty()) return {};
  Bytes response(request.begin(), request.end());
  response[0] = static_cast<uint8_t>(response[0] + 0x40);
  return response;
}

ControlUnit::ControlUnit() : node_(DeviceConfig{.identity = Identity{}}) {}

void ControlUnit::plugInto(const TransportBus& bus, uint16_t address) {
  const std::weak_ptr<ControlUnit> weak = weak_from_this();
  bus.listen(node_, kNodeInterface, [weak, bus, address](const TransportMessage& message) {
    if (const auto alive = weak.lock(); alive && message.target == address) alive->heard(bus, address, message);
  });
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

std::vector<Bytes> ControlUnit::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Runs on the sender's thread, inside its transmission: an answer without delay goes out as soon as that is over, on
// the same thread, so the sender finds it there when its send returns; a later one from the unit's clock.
void ControlUnit::heard(const TransportBus& bus, uint16_t address, const TransportMessage& message) {
  Answer answer;
  std::chrono::milliseconds delay{};
  {
    std::lock_guard lock(mutex_);
    recordRecent(requests_, message.data);
    answer = answer_;
    delay = delay_;
  }
  std::optional<Bytes> response = answer ? answer(message.data) : std::optional<Bytes>(positiveResponse(message.data));
  if (!response) return;
  TransportMessage reply{address, message.source, std::move(*response)};
  if (delay.count() == 0) {
    std::function<void()> job = [unit = shared_from_this(), bus, reply] {
      bus.send(unit->node_, kNodeInterface, reply);
    };
    if (TransportBus::afterSending(job)) return;
  }
  // The clock is the unit's last member: it stops, its running job done, before the node goes.
  clock_.at(EngineClock::now() + delay,
            [this, bus, reply = std::move(reply)] { bus.send(node_, kNodeInterface, reply); });
}

}  // namespace qor::emulator
