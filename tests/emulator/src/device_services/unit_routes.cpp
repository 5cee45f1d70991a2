/*
 * Maps interface numbers to a bus and a unit address for a device. plug records the route and
 * listens on the bus, passing heard messages back by channel. send addresses a request from
 * addressBase_ plus the channel to the unit. A mutex guards the route map, and sends run without
 * it.
 */
#include "qor_emulator/device_services/unit_routes.hpp"

#include <optional>
#include <utility>

namespace qor::emulator {

void UnitRoutes::plug(uint8_t interfaceNumber, const TransportBus& bus, uint16_t unitAddress, Heard heard) {
  {
    std::lock_guard lock(mutex_);
    routes_.insert_or_assign(interfaceNumber, Route{bus, unitAddress});
  }
  bus.listen(device_, interfaceNumber,
             [interfaceNumber, base = addressBase_, heard = std::move(heard)](const TransportMessage& message) {
               // Targets from base to base plus 255 map to channels 0 to 255; with base 0x700,
               // target 0x705 gives channel 5. Others are ignored.
               if (message.target >= base && message.target - base <= 0xFF) {
                 heard(interfaceNumber, static_cast<uint8_t>(message.target - base), message.data);
               }
             });
}

bool UnitRoutes::plugged(uint8_t interfaceNumber) const {
  std::lock_guard lock(mutex_);
  return routes_.contains(interfaceNumber);
}

void UnitRoutes::send(uint8_t interfaceNumber, uint8_t channel, Bytes request) const {
  // The route is copied and the lock released before the send, so the bus and any receiver it runs
  // can call plug or plugged.
  std::optional<Route> route;
  {
    std::lock_guard lock(mutex_);
    const auto found = routes_.find(interfaceNumber);
    if (found == routes_.end()) return;
    route = found->second;
  }
  route->bus.send(
      device_, interfaceNumber,
      TransportMessage{static_cast<uint16_t>(addressBase_ + channel), route->unitAddress, std::move(request)});
}

}  // namespace qor::emulator
