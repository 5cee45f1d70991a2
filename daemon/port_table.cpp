/*
 * Decides whether a connect joins an open port or takes one of 255 records, with a cap per user.
 * sameDevice compares descriptors: Ethernet devices by IPv4 address, devices behind adapters first
 * by adapter target, then all by host type and that type's identity rule. take, release, at and
 * all share one mutex. order_ lists the occupied indices in the order taken; take searches that
 * order first, and all returns it.
 */
#include "port_table.hpp"

#include <algorithm>
#include <cstring>

namespace qor::daemon {
namespace {

bool hasFlag(const Qor_InterfaceInfo_t& descriptor, unsigned flag) { return (descriptor.flags & flag) != 0; }

// The binary IPv4 address at descriptor offset 12, and the USB-over-Ethernet target at offset 16.
uint32_t address(const Qor_InterfaceInfo_t& descriptor) {
  uint32_t value;
  std::memcpy(&value, descriptor.ipAddress, sizeof value);
  return value;
}
uint32_t target(const Qor_InterfaceInfo_t& descriptor) {
  uint32_t value;
  std::memcpy(&value, descriptor.ipAddress + sizeof value, sizeof value);
  return value;
}

}  // namespace

bool sameDevice(const Qor_InterfaceInfo_t& port, const Qor_InterfaceInfo_t& request) {
  // When both are Ethernet only the address counts, and host types are not compared.
  if (hasFlag(port, QOR_INTERFACE_FLAG_ETHERNET) && hasFlag(request, QOR_INTERFACE_FLAG_ETHERNET)) {
    return address(port) == address(request);
  }
  // A device behind an adapter is never one on the host's USB; behind one adapter, devices differ as they do on
  // USB: by type and number.
  const bool portOverEthernet = hasFlag(port, QOR_INTERFACE_FLAG_USB_OVER_ETHERNET);
  // Example: a port behind an adapter never matches a request for a device on the host's USB, even
  // with equal type and number.
  if (portOverEthernet != hasFlag(request, QOR_INTERFACE_FLAG_USB_OVER_ETHERNET)) return false;
  if (portOverEthernet && target(port) != target(request)) return false;
  if (port.hostInterfaceType != request.hostInterfaceType) return false;
  const HostType* host = findHostType(request.hostInterfaceType);
  if (host == nullptr) return false;
  switch (host->daemon.identity) {
    case DeviceIdentity::DeviceAndController:
      return port.deviceNumber == request.deviceNumber && port.controllerNumber == request.controllerNumber;
    case DeviceIdentity::Address:
      return address(port) == address(request);
    case DeviceIdentity::AddressOrDevice:
      // A request with the Ethernet flag is matched by address; otherwise it is matched by device
      // number alone, and the controller is ignored.
      return hasFlag(request, QOR_INTERFACE_FLAG_ETHERNET) ? address(port) == address(request)
                                                           : port.deviceNumber == request.deviceNumber;
  }
  // Reached only for an identity value outside the three cases.
  return false;
}

PortTable::Take PortTable::take(const Qor_InterfaceInfo_t& request, uid_t user) {
  std::lock_guard lock(mutex_);
  for (uint8_t index : order_) {
    // currentDescriptor lets a device renumbered by a rescan still be found under its new number.
    if (sameDevice(ports_[index]->currentDescriptor(), request)) return {ports_[index]};
  }
  // Counts only records still in the table that this user took.
  const auto held = std::ranges::count_if(order_, [&](uint8_t index) { return takers_[index] == user; });
  // Root (uid 0) is never capped. A user who already holds 64 records is refused with shareUsed
  // set, even while slots are free; joining a matching port above takes no share.
  if (user != 0 && static_cast<size_t>(held) >= kPortShare) return {nullptr, true};
  for (size_t index = 0; index < kSlots; ++index) {
    if (ports_[index]) continue;
    // The lowest free index is taken, not the next one round-robin as in Port::admit.
    ports_[index] = std::make_shared<Port>(static_cast<uint8_t>(index), request);
    takers_[index] = user;
    order_.push_back(static_cast<uint8_t>(index));
    return {ports_[index]};
  }
  // Every slot is taken: port is nullptr and shareUsed is false.
  return {};
}

void PortTable::release(Port& port) {
  std::lock_guard lock(mutex_);
  // The flag is set before the identity check, so a record that has already lost its place in the
  // table still counts as released.
  port.released = true;
  // The index may hold a newer record by now; only this record is removed.
  if (ports_[port.index].get() != &port) return;
  ports_[port.index].reset();
  std::erase(order_, port.index);
}

std::shared_ptr<Port> PortTable::at(uint8_t index) const {
  if (index >= kSlots) return nullptr;
  std::lock_guard lock(mutex_);
  return ports_[index];
}

std::vector<std::shared_ptr<Port>> PortTable::all() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Port>> ports;
  for (uint8_t index : order_) ports.push_back(ports_[index]);
  return ports;
}

}  // namespace qor::daemon
