// Controller and interface locks held by the daemon for this process (messages 0x12 and 0x13).
#include "commands/command_exchange.hpp"
#include "ports/port_table.hpp"
#include "qor_api.h"
#include "qor_protocol.h"
#include "startup/exported_call.hpp"

using namespace qor::client;

namespace {

// wantHeld is the state the request would reach; event names the PortEvents member that the
// daemon's answer sets.
uint32_t lockRequest(uint32_t port, uint8_t code, bool wantHeld, InternalEvent PortEvents::*event) {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  // Nothing is sent when the controller-lock flag already has that state: getting a held lock or
  // releasing a free one returns 0.
  if (portFlag(ref.entry(), PortFlag::ControllerLock) == wantHeld) return 0;
  PortState& context = ref.state();
  // The timeout is read at send time, so Qor_SetResponseTimeout affects the next lock request.
  return Qor_Client_DaemonRequest(ref.entry(), code, context.events.*event, context.responseTimeoutMs.load());
}

}  // namespace

extern "C" {

uint32_t Qor_GetLock(uint32_t port) try {
  return lockRequest(port, QOR_MSG_GET_LOCK, true, &PortEvents::lockGranted);
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_ReleaseLock(uint32_t port) try {
  return lockRequest(port, QOR_MSG_RELEASE_LOCK, false, &PortEvents::lockReleased);
} catch (...) {
  return failedCall(port);
}

}  // extern "C"
