// How an engine of a device's bus controllers (transport protocol, diagnostics) reaches the control units: per
// interface, the bus it sits on and the address of the unit it talks to there. Each channel of the engine speaks from
// an address of its own, the engine's base plus the channel number, and hears what is sent to that address.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "qor_emulator/device.hpp"
#include "qor_emulator/device_services/transport_bus.hpp"

namespace qor::emulator {

class UnitRoutes {
 public:
  // What a channel heard on an interface. Runs on the sender's thread, inside its transmission: it must not send.
  using Heard = std::function<void(uint8_t interfaceNumber, uint8_t channel, Bytes message)>;

  UnitRoutes(const Device& device, uint16_t addressBase) : device_(device), addressBase_(addressBase) {}

  // Puts the device's interface on the bus, talking to the unit at unitAddress.
  void plug(uint8_t interfaceNumber, const TransportBus& bus, uint16_t unitAddress, Heard heard);
  bool plugged(uint8_t interfaceNumber) const;
  // Sends a channel's request to the unit of the interface; nothing when the interface is on no bus. Never with the
  // engine's lock held: the bus may be handing the engine an answer meanwhile.
  void send(uint8_t interfaceNumber, uint8_t channel, Bytes request) const;

 private:
  struct Route {
    TransportBus bus;
    uint16_t unitAddress;
  };

  const Device& device_;
  const uint16_t addressBase_;
  mutable std::mutex mutex_;  // guards the routes
  std::map<uint8_t, Route> routes_;
};

}  // namespace qor::emulator
