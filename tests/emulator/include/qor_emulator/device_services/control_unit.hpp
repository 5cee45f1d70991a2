// An emulated control unit: a node of its own on a bus. It hears the transport messages addressed to it
// (transport_bus.hpp), takes each as a whole request, and answers the sender on the same bus: without a delay as soon
// as the request is out, on the sender's thread (its send returns with the answer delivered); after a delay, from a
// thread of its own. Unless a test gives its own answer it answers as a diagnostic server does: the service byte plus
// 0x40, then the rest of the request unchanged. An answer function that returns nothing, or silent(), makes a unit
// that never answers.
//
//   CanBus can;
//   auto unit = std::make_shared<ControlUnit>();
//   unit->plugInto(TransportBus(can));
//   auto engine = DiagFirmware::attachTo(*device_);
//   engine->plugInto(1, TransportBus(can));   // the device's CAN interface 1 on the same bus
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "qor_emulator/device.hpp"
#include "qor_emulator/device_services/response_queue.hpp"
#include "qor_emulator/device_services/transport_bus.hpp"
#include "qor_emulator/frame.hpp"

namespace qor::emulator {

inline constexpr uint16_t kControlUnitAddress = 0x0E00;

// The positive response to a request: service byte + 0x40 and the rest as it came; nothing for an empty request.
Bytes positiveResponse(std::span<const uint8_t> request);

class ControlUnit : public std::enable_shared_from_this<ControlUnit> {
 public:
  using Answer = std::function<std::optional<Bytes>(std::span<const uint8_t> request)>;

  ControlUnit();

  // Puts the unit on the bus, answering at the address there. The unit must be held by a shared_ptr: the bus keeps
  // a weak one, and hears nothing from a unit that is gone.
  void plugInto(const TransportBus& bus, uint16_t address = kControlUnitAddress);

  // An empty function restores the positive response.
  void answerWith(Answer answer);
  void silent() {
    answerWith([](std::span<const uint8_t>) { return std::optional<Bytes>(); });
  }
  void setDelay(std::chrono::milliseconds delay);
  std::chrono::milliseconds delay() const;

  // The whole requests the unit heard, in order: the latest kRecentEntries (recent_log.hpp).
  std::vector<Bytes> requests() const;

 private:
  void heard(const TransportBus& bus, uint16_t address, const TransportMessage& message);

  Device node_;  // the unit's place on a bus: media know their nodes as interfaces of devices
  mutable std::mutex mutex_;
  Answer answer_;
  std::chrono::milliseconds delay_{0};
  std::vector<Bytes> requests_;
  DeliveryClock clock_;  // last: stopped before the rest goes
};

}  // namespace qor::emulator
