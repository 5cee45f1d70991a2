/*
 * Implements the port and application records: the current descriptor, queue names, thread handles
 * and the application slot table. Thread handles are guarded by threadsLock_ and slots by
 * slotsLock_. Each lock is held only for one read or swap, and callers get shared_ptr copies that
 * stay usable after the lock is gone. admit hands out slots round-robin, and remove and
 * releaseHardwareThread clear an entry only when it still holds the given object.
 */
#include "port.hpp"

#include <cstdio>

#include "qor_protocol.h"

namespace qor::daemon {

Qor_InterfaceInfo_t Port::currentDescriptor() const {
  Qor_InterfaceInfo_t current = descriptor;
  // 0 means no rescan renumbered the device; a descriptor number 2 now listed as 5 makes connects
  // compare against 5.
  if (const uint32_t listed = listedDeviceNumber) current.deviceNumber = listed;
  return current;
}

std::string Application::queueName(const char* kind) const {
  char name[96];
  // A name longer than the buffer is cut to 95 characters.
  snprintf(name, sizeof name, QOR_APPLICATION_QUEUE_NAME_FORMAT, client.pid(), clientPortId,
           static_cast<unsigned>(index), kind);
  return name;
}

Port::Port(uint8_t slot, const Qor_InterfaceInfo_t& connected)
    : index(slot), descriptor(connected), hostType(*findHostType(connected.hostInterfaceType)) {}

std::shared_ptr<Worker> Port::hardwareThread() const {
  std::lock_guard lock(threadsLock_);
  return hardwareThread_;
}

void Port::setHardwareThread(std::shared_ptr<Worker> worker) {
  std::lock_guard lock(threadsLock_);
  hardwareThread_ = std::move(worker);
}

void Port::releaseHardwareThread(const Worker& worker) {
  std::lock_guard lock(threadsLock_);
  // Compares identity, so a hardware thread that stops late cannot clear a newer one set by a
  // later connect.
  if (hardwareThread_.get() == &worker) hardwareThread_.reset();
}

void Port::stopHardwareThread(Worker& reader) {
  reader.requestStop();
  // After the flag: the woken read returns to a thread that sees it.
  if (device) device->wakeRead();
}

std::shared_ptr<Worker> Port::monitorThread() const {
  std::lock_guard lock(threadsLock_);
  return monitorThread_;
}

void Port::setMonitorThread(std::shared_ptr<Worker> worker) {
  std::lock_guard lock(threadsLock_);
  monitorThread_ = std::move(worker);
}

std::shared_ptr<Application> Port::application(uint8_t slot) const {
  // The range check comes before the lock: kNone (255) gives nullptr.
  if (slot >= kSlots) return nullptr;
  std::lock_guard lock(slotsLock_);
  return slots_[slot];
}

std::vector<std::shared_ptr<Application>> Port::applications() const {
  std::lock_guard lock(slotsLock_);
  std::vector<std::shared_ptr<Application>> taken;
  for (const auto& slot : slots_) {
    if (slot) taken.push_back(slot);
  }
  return taken;
}

size_t Port::applicationCount() const {
  std::lock_guard lock(slotsLock_);
  return count_;
}

std::shared_ptr<Application> Port::admit(const std::function<std::shared_ptr<Application>(uint8_t)>& make) {
  std::lock_guard lock(slotsLock_);
  // Example: with slots 0 to 2 taken and slot 1 freed, nextSlot_ is 3 and the next admit takes 3,
  // not 1. Taking slot 254 sets nextSlot_ to 255, which is kNone, so the search restarts at 0.
  const size_t start = nextSlot_ == kNone ? 0 : nextSlot_;
  for (size_t step = 0; step < kSlots; ++step) {
    const auto slot = static_cast<uint8_t>((start + step) % kSlots);
    if (slots_[slot]) continue;
    // make runs under slotsLock_, a leaf lock, so it must take no other lock.
    slots_[slot] = make(slot);
    ++count_;
    nextSlot_ = static_cast<uint8_t>(slot + 1);
    return slots_[slot];
  }
  return nullptr;
}

bool Port::remove(const Application& app) {
  std::lock_guard lock(slotsLock_);
  // A close whose slot has since been given to another application leaves that application in
  // place.
  if (slots_[app.index].get() != &app) return false;
  slots_[app.index].reset();
  --count_;
  return true;
}

}  // namespace qor::daemon
