// What every emulated bus is: interfaces of emulated devices attached as nodes of one medium. What one node transmits
// reaches the listeners of every other node, in the order sent, with the medium's time at which it went out. A node
// does not hear itself. On a bus the other nodes hear a frame by device and interface number; on a ring, in the order
// they were attached, beginning with the sender's successor. Each bus adds only its own: the checks of its frames and
// what its listeners learn of the time.
//
//   Medium<CanFrame> bus("CAN bus", Topology::kBus);
//   bus.attach(*device_, 1);
//   bus.attach(*device_, 2);
//   bus.listen(*device_, 2, [&](const CanFrame& frame, uint64_t timeNs) { ... });
//   bus.transmit(*device_, 1, CanFrame{0x123, 0, 2, {0xAA, 0xBB}});
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qor_emulator/device.hpp"

namespace qor::emulator {

enum class Topology : uint8_t { kBus, kRing };

template <typename Frame>
class Medium {
 public:
  using Listener = std::function<void(const Frame& frame, uint64_t timeNs)>;

  // name: the medium in refusals ("CAN bus").
  Medium(std::string name, Topology topology) : name_(std::move(name)), topology_(topology), startNs_(monotonicNs()) {}

  // Adds the node; returns false, and changes nothing, for a node attached already.
  bool attach(const Device& device, uint8_t interfaceNumber) {
    std::lock_guard lock(mutex_);
    if (find(device, interfaceNumber) != nodes_.end()) return false;
    auto place = nodes_.end();
    if (topology_ == Topology::kBus) {
      place = std::ranges::find_if(nodes_, [&](const Node& node) {
        return std::less<const Device*>()(&device, node.device) ||
               (node.device == &device && interfaceNumber < node.interfaceNumber);
      });
    }
    nodes_.insert(place, Node{&device, interfaceNumber, {}});
    return true;
  }

  // Replaces the node's listener in that slot; an empty one stops it listening. A node's listeners hear a frame in
  // the order of their slots. Listeners run one at a time, on the transmitting thread, and must not transmit
  // themselves. Throws std::invalid_argument for a node that is not attached.
  void listen(const Device& device, uint8_t interfaceNumber, Listener listener, size_t slot = 0) {
    std::lock_guard lock(mutex_);
    Node& node = attached(device, interfaceNumber);
    if (node.listeners.size() <= slot) node.listeners.resize(slot + 1);
    node.listeners[slot] = std::move(listener);
  }
  // Adds a listener behind the node's others.
  void addListener(const Device& device, uint8_t interfaceNumber, Listener listener) {
    std::lock_guard lock(mutex_);
    attached(device, interfaceNumber).listeners.push_back(std::move(listener));
  }

  // Sends the frame from an attached node to all others; returns its time. Throws std::invalid_argument for a node
  // that is not attached.
  uint64_t transmit(const Device& device, uint8_t interfaceNumber, const Frame& frame) {
    std::lock_guard delivery(deliveryMutex_);
    std::vector<Listener> listeners;
    {
      std::lock_guard lock(mutex_);
      const size_t sender = static_cast<size_t>(&attached(device, interfaceNumber) - nodes_.data());
      const size_t first = topology_ == Topology::kRing ? sender + 1 : 0;
      for (size_t step = 0; step < nodes_.size(); ++step) {
        const size_t at = (first + step) % nodes_.size();
        if (at == sender) continue;
        for (const Listener& listener : nodes_[at].listeners) {
          if (listener) listeners.push_back(listener);
        }
      }
      ++transmitted_;
    }
    const uint64_t timeNs = now();
    for (const Listener& listener : listeners) listener(frame, timeNs);
    return timeNs;
  }

  // Nanoseconds since the medium was made, on the monotonic clock.
  uint64_t now() const { return monotonicNs() - startNs_; }
  // Frames transmitted so far.
  uint64_t transmitted() const {
    std::lock_guard lock(mutex_);
    return transmitted_;
  }

 private:
  struct Node {
    const Device* device;
    uint8_t interfaceNumber;
    std::vector<Listener> listeners;
  };

  static uint64_t monotonicNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }

  // With mutex_ held.
  typename std::vector<Node>::iterator find(const Device& device, uint8_t interfaceNumber) {
    return std::ranges::find_if(
        nodes_, [&](const Node& node) { return node.device == &device && node.interfaceNumber == interfaceNumber; });
  }
  Node& attached(const Device& device, uint8_t interfaceNumber) {
    const auto node = find(device, interfaceNumber);
    if (node == nodes_.end()) throw std::invalid_argument("node not attached to the " + name_);
    return *node;
  }

  const std::string name_;
  const Topology topology_;
  const uint64_t startNs_;
  mutable std::mutex mutex_;  // guards the nodes and the count
  std::vector<Node> nodes_;   // in the order of delivery
  uint64_t transmitted_ = 0;
  std::mutex deliveryMutex_;  // one frame at a time, so every listener hears the frames in one order
};

}  // namespace qor::emulator
