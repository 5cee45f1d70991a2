/*
 * Attaches devices to a MOST ring under a node address per interface, and sends their control
 * messages with the sender's address filled in. The address is recorded before the base medium
 * attach, so a duplicate attach throws without touching the medium. An unattached sender fails the
 * address lookup in transmit and throws.
 */
#include "qor_emulator/most/most_ring.hpp"

#include <stdexcept>
#include <utility>

namespace qor::emulator {
namespace {

constexpr size_t kMaximumDataBytes = 255;

}  // namespace

void MostRing::attach(const Device& device, uint8_t interfaceNumber, uint16_t nodeAddress) {
  {
    std::lock_guard lock(addressMutex_);
    if (!addresses_.try_emplace({&device, interfaceNumber}, nodeAddress).second) {
      throw std::invalid_argument("MOST node attached twice");
    }
  }
  Medium::attach(device, interfaceNumber);
}

void MostRing::listen(const Device& device, uint8_t interfaceNumber, Listener listener, MostListenerRole role) {
  Medium::listen(device, interfaceNumber, std::move(listener), static_cast<size_t>(role));
}

uint16_t MostRing::addressOf(const Device& device, uint8_t interfaceNumber) {
  std::lock_guard lock(addressMutex_);
  const auto node = addresses_.find({&device, interfaceNumber});
  if (node == addresses_.end()) throw std::invalid_argument("MOST node not attached to the ring");
  return node->second;
}

uint64_t MostRing::transmit(const Device& device, uint8_t interfaceNumber, MostControlMessage message) {
  // Data longer than 255 bytes is rejected before any address lookup or delivery.
  if (message.data.size() > kMaximumDataBytes) throw std::invalid_argument("MOST control message too long");
  message.sourceAddress = addressOf(device, interfaceNumber);
  return Medium::transmit(device, interfaceNumber, message);
}

}  // namespace qor::emulator
