// Starting and stopping the MOST monitor and handing its data to the application: the firmware's monitor reports the
// enabled ids, the core's monitor keeps what arrives in a ring. A model whose monitor data come from the daemon alone
// has no firmware switch for the monitor.
#include <cstdint>

#include "monitor_ids.hpp"
#include "monitor_records.hpp"
#include "most_library.hpp"
#include "qor_api.h"
#include "qor_monitor.h"
#include "qor_most_monitor.h"
#include "qor_shared/host_types.hpp"

namespace qor::most {
namespace {

// The mode value handed to Qor_Monitor_Init.
constexpr uint32_t kRingMode = 0;

// An unknown host type counts as having the switch; only hosts whose monitor data come from the
// daemon skip it.
bool hasMonitorSwitch(const kit::Call& call) {
  const HostType* host = findHostType(Qor_GetHostInterfaceType(call.port()));
  return host == nullptr || host->library.mostMonitor != MostMonitor::FromDaemon;
}

// A 12-byte record: the switch selector, seven zero bytes, and a u32 that is 1 for on and 0 for
// off.
uint32_t switchMonitor(const kit::Call& call, bool on) {
  kit::RecordWriter record(12);
  record.u8(monitor::kMonitorSwitch).zeros(7).u32(on ? 1 : 0);
  return sendMonitorSetting(call, record);
}

// Every argument is checked before the first command, so a refused start leaves the firmware as it was.
uint32_t start(const kit::Call& call, uint32_t flags, uint32_t bufferSize, uint32_t count, const uint16_t* ids) {
  if (uint32_t code = checkMostInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, 0)) return code;
  if (uint32_t code = checkEnabledIds(call, count, ids)) return code;
  // An empty id list goes out before the switch and the core's ring, and the requested list only
  // once the ring exists.
  if (uint32_t code = sendMonitorSetting(call, enabledIdsRecord(0, nullptr))) return code;
  if (hasMonitorSwitch(call)) {
    if (uint32_t code = switchMonitor(call, true)) return code;
  }
  if (uint32_t code = Qor_Monitor_Init(call.port(), kRingMode, nullptr, nullptr, bufferSize, nullptr)) return code;
  // If the final id list is refused, the core monitor is closed again, and the setting's code is
  // returned rather than the close's.
  if (uint32_t code = sendMonitorSetting(call, enabledIdsRecord(count, ids))) {
    Qor_CloseMonitor(call.port());
    return code;
  }
  return 0;
}

uint32_t stop(const kit::Call& call) {
  if (uint32_t code = checkMostInterface(call)) return code;
  // The firmware switch goes off first; if that fails, the core monitor is left open.
  if (hasMonitorSwitch(call)) {
    if (uint32_t code = switchMonitor(call, false)) return code;
  }
  return Qor_CloseMonitor(call.port());
}

uint32_t getData(const kit::Call& call, uint8_t* overflow, uint32_t* size, uint8_t* buffer) {
  if (uint32_t code = checkMostInterface(call)) return code;
  // The buffer, size and overflow pointers are handed to the core monitor unchecked.
  if (Qor_IsMonitorEnabled(call.port()) == 0) return call.fail(kMost.code(kMonitorNotInitialized));
  return Qor_GetMonitorItems(call.port(), buffer, size, overflow);
}

uint32_t enableEvent(const kit::Call& call, ExternalEvent* event) {
  if (uint32_t code = checkMostInterface(call)) return code;
  if (uint32_t code = call.checkPointer(event, "event")) return code;
  // The event pointer is checked for null here and then passed to the core monitor.
  return Qor_Monitor_EnableEvent(call.port(), event);
}

uint32_t disableEvent(const kit::Call& call) {
  if (uint32_t code = checkMostInterface(call)) return code;
  return Qor_Monitor_DisableEvent(call.port());
}

}  // namespace
}  // namespace qor::most

using qor::kit::Call;
using qor::most::kMost;

// Like every exported function here, this wraps the call so that an exception becomes
// kMost.failedCall(port).
uint32_t Qor_Most_Monitor_Start(uint32_t port, uint32_t flags, uint32_t bufferSize, uint32_t count,
                                const uint16_t* ids) try {
  return qor::most::start(Call(kMost, port), flags, bufferSize, count, ids);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Monitor_Stop(uint32_t port) try { return qor::most::stop(Call(kMost, port)); } catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Monitor_GetData(uint32_t port, uint8_t* overflow, uint32_t* size, uint8_t* buffer) try {
  return qor::most::getData(Call(kMost, port), overflow, size, buffer);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Monitor_EnableEvent(uint32_t port, ExternalEvent* event) try {
  return qor::most::enableEvent(Call(kMost, port), event);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Monitor_DisableEvent(uint32_t port) try {
  return qor::most::disableEvent(Call(kMost, port));
} catch (...) {
  return kMost.failedCall(port);
}
