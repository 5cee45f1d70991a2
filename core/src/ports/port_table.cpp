/*
 * Keeps one lasting PortSlot per port index beside the exported PortInfo entries, and hands out
 * PortRef uses of open ports. PortRef::acquire raises a slot's users count first and only then
 * checks that the port is in use, has a context, is not closing and is not being opened by another
 * thread; on any failed check it lowers the count again. Opens are numbered by one process-wide
 * atomic counter, which a signal handler can read. The exported calls check a handle, or search
 * the open ports for one whose stored descriptor names the same hardware.
 */
#include "ports/port_table.hpp"

#include <array>
#include <atomic>
#include <cstring>

#include "qor_api.h"
#include "qor_shared/host_types.hpp"
#include "qor_shared/lasting.hpp"
#include "qor_shared/scoped_lock.hpp"
#include "startup/error_store.hpp"
#include "startup/exported_call.hpp"

namespace qor::client {
namespace {

// The unload closes the ports still open through them.
qor::Lasting<std::array<PortSlot, QOR_MAX_PORTS>> gSlots;

std::atomic<uint64_t> gOpensNumbered{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the signal handler reads the open number");

// Internet addresses are compared as stored text; both are bounded by the descriptor's 16 bytes.
bool sameAddressText(const Qor_InterfaceInfo_t& a, const Qor_InterfaceInfo_t& b) {
  return strncmp(a.ipAddress, b.ipAddress, sizeof a.ipAddress) == 0;
}

bool addressedByNetwork(uint32_t folded) {
  const HostType* host = findHostType(folded);
  return host != nullptr && host->daemon.identity == DeviceIdentity::Address;
}

}  // namespace

PortSlot& portSlot(uint32_t port) { return (*gSlots)[port]; }

// fetch_add returns the value before the increment, so the first open gets 1. A lastOpenNumber of
// 0 therefore means no open has taken a slot yet.
uint64_t numberOpen() { return gOpensNumbered.fetch_add(1) + 1; }

uint64_t lastOpenNumber() { return gOpensNumbered.load(); }

bool openRunsElsewhere(const PortSlot& slot) {
  // A running open hides the port only from other threads, so the opening thread can still use its
  // own handle while the open works.
  return slot.openPhase.load() != OpenPhase::Done && !pthread_equal(slot.opener.load(), pthread_self());
}

PortRef PortRef::acquire(uint32_t port) {
  if (port >= QOR_MAX_PORTS) return PortRef();
  PortSlot& slot = (*gSlots)[port];
  // The count is raised before the checks. A close that sets closing and then waits for users
  // either sees this count, or is seen by the check below; checking first would leave a gap
  // between the two steps.
  slot.users.fetch_add(1);
  if (slot.closing.load() || !portFlag(PortInfo[port], PortFlag::InUse) || portContext(PortInfo[port]) == nullptr ||
      openRunsElsewhere(slot)) {
    slot.users.fetch_sub(1);
    return PortRef();
  }
  return PortRef(port);
}

PortRef::~PortRef() {
  // A moved-from reference holds QOR_NO_PORT, so only the last holder lowers the count.
  if (port_ != QOR_NO_PORT) (*gSlots)[port_].users.fetch_sub(1);
}

PortRef checkedPort(uint32_t port) {
  PortRef ref = PortRef::acquire(port);
  // The error is recorded here, but the empty reference is still returned, so callers must test it
  // themselves.
  if (!ref) refuseHandle();
  return ref;
}

uint32_t refuseHandle() {
  return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_INVALID_PORT_HANDLE, "port not initialized");
}

}  // namespace qor::client

using namespace qor::client;

extern "C" {

uint32_t Qor_CheckPortHandle(uint32_t port) try {
  return checkedPort(port) ? 0 : QOR_ERR_API_INVALID_PORT_HANDLE;
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_IsClientConnectedToHardware(const Qor_InterfaceInfo_t* info, uint32_t* port) try {
  if (info == nullptr || info->hostInterfaceType >= QOR_HOST_INTERFACE_TYPE_COUNT) return 0;
  // Both sides folded: a port opened under a variant's type is the same hardware as its folded model.
  const uint32_t folded = Qor_Internal_GetInternalHostInterfaceType(info->hostInterfaceType);
  for (uint32_t candidate = 0; candidate < QOR_MAX_PORTS; ++candidate) {
    // Each candidate is held only for one pass of the loop. Unused ports, closing ports and ports
    // being opened by another thread are skipped.
    PortRef ref = PortRef::acquire(candidate);
    if (!ref) continue;
    PortState& context = ref.state();
    // The descriptor is copied under the port's general lock, so the fields compared below all
    // come from one snapshot.
    const Qor_InterfaceInfo_t stored = qor::underSection(context.general, [&] { return context.descriptor; });
    if (Qor_Internal_GetInternalHostInterfaceType(stored.hostInterfaceType) != folded) continue;
    if (stored.interfaceNumber != info->interfaceNumber || stored.controllerNumber != info->controllerNumber) continue;
    // For network-addressed types, only the address text and the low 16 bits of the device number
    // count. For example, device numbers 0x10001 and 0x0001 match.
    const bool same = addressedByNetwork(folded)
                          ? sameAddressText(stored, *info) &&
                                static_cast<uint16_t>(stored.deviceNumber) == static_cast<uint16_t>(info->deviceNumber)
                          : stored.deviceNumber == info->deviceNumber;
    if (same) {
      if (port != nullptr) *port = candidate;
      return 1;
    }
  }
  // When nothing matches, *port is left untouched.
  return 0;
} catch (...) {
  return failedCall(QOR_NO_PORT, 0u);
}

}  // extern "C"
