/*
 * Each lock is a uint32_t slot that holds its owner's pid, with 0 meaning free. The private
 * lookups turn a 1-based controller and interface number into a pointer to that slot, or null when
 * the number is out of range. Small free helpers take, release or drop a lock through that
 * pointer, so every public operation treats a missing lock the same way.
 */
#include "lock_tables.hpp"

#include "qor_error_codes.h"

namespace qor::daemon {
namespace {

// Takes a free lock; true when pid owns it now. A lock that does not exist cannot be taken.
bool takeLock(uint32_t* owner, uint32_t pid) {
  if (owner == nullptr) return false;
  if (*owner == 0) *owner = pid;
  return *owner == pid;
}

// Releases a lock pid owns; false when another process owns it. A free or missing lock releases fine.
bool releaseLock(uint32_t* owner, uint32_t pid) {
  if (owner == nullptr || *owner == 0) return true;
  if (*owner != pid) return false;
  *owner = 0;
  return true;
}

// Unlike releaseLock, it leaves a lock owned by another process untouched and reports nothing.
void dropIfOwned(uint32_t* owner, uint32_t pid) {
  if (owner != nullptr && *owner == pid) *owner = 0;
}

}  // namespace

uint32_t* LockTables::controllerOwner(uint8_t controller) {
  // Controller 1 maps to index 0 and controller 4 to index 3, while 0 and 5 give null; the other
  // lookups reuse this check before indexing.
  return controller >= 1 && controller <= kControllers ? &controllers_[controller - 1] : nullptr;
}

uint32_t* LockTables::interfaceOwner(uint8_t controller, uint8_t interfaceNumber) {
  if (controllerOwner(controller) == nullptr || interfaceNumber < 1 || interfaceNumber > kInterfaces) return nullptr;
  return &interfaces_[controller - 1][interfaceNumber - 1];
}

uint32_t* LockTables::monitorOwner(uint8_t controller, uint8_t interfaceNumber) {
  if (interfaceOwner(controller, interfaceNumber) == nullptr) return nullptr;
  return &monitors_[controller - 1][interfaceNumber - 1];
}

LockTables::Grant LockTables::grant(uint32_t pid, uint8_t controller, uint8_t interfaceNumber) {
  // Both locks are tried independently, so the interface lock can be taken even when the
  // controller lock is refused.
  return Grant{takeLock(controllerOwner(controller), pid), takeLock(interfaceOwner(controller, interfaceNumber), pid)};
}

uint32_t LockTables::take(uint32_t pid, uint8_t controller, uint8_t interfaceNumber) {
  // A refused controller lock skips the interface; a controller lock taken here stays taken when
  // the interface lock then fails.
  if (!takeLock(controllerOwner(controller), pid)) return QOR_ERR_SERVER_NO_LOCK;
  return takeLock(interfaceOwner(controller, interfaceNumber), pid) ? 0 : QOR_ERR_SERVER_NO_LOCK;
}

uint32_t LockTables::release(uint32_t pid, uint8_t controller, uint8_t interfaceNumber) {
  // The controller is released first and stays released when the interface lock turns out to
  // belong to another process.
  if (!releaseLock(controllerOwner(controller), pid)) return QOR_ERR_SERVER_NO_LOCK;
  return releaseLock(interfaceOwner(controller, interfaceNumber), pid) ? 0 : QOR_ERR_SERVER_NO_LOCK;
}

uint32_t LockTables::takeMonitor(uint32_t pid, uint8_t controller, uint8_t interfaceNumber) {
  return takeLock(monitorOwner(controller, interfaceNumber), pid) ? 0 : QOR_ERR_SERVER_NO_LOCK;
}

uint32_t LockTables::releaseMonitor(uint32_t pid, uint8_t controller, uint8_t interfaceNumber) {
  return releaseLock(monitorOwner(controller, interfaceNumber), pid) ? 0 : QOR_ERR_SERVER_NO_LOCK;
}

void LockTables::releaseOnClose(uint32_t pid, uint8_t controller, uint8_t interfaceNumber, bool keepController,
                                bool keepInterface) {
  if (!keepController) dropIfOwned(controllerOwner(controller), pid);
  if (!keepInterface) {
    dropIfOwned(interfaceOwner(controller, interfaceNumber), pid);
    // The monitor goes with the interface, so keepInterface also keeps the monitor.
    dropIfOwned(monitorOwner(controller, interfaceNumber), pid);
  }
}

}  // namespace qor::daemon
