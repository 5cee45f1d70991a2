/*
 * Runs up to QOR_MONITOR_INSTANCES monitor instances per port. Qor_Monitor_Init closes the current
 * instance, gets the monitor lock from the daemon if the port lacks it, prepares a ring buffer or
 * a callback and, unless bus filtering is off, installs monitorTap. The tap matches incoming
 * frames against the firmware filter table and passes their monitor data to
 * Qor_Monitor_ReceivedData, which fills the ring or calls the callback under the monitor section;
 * the read calls drain the ring. Closing an instance frees it, sends the interface's stop command
 * while the lock is held, and releases the lock once no instance is started.
 */
#include "monitors/monitors.hpp"

#include <cstring>
#include <optional>

#include "commands/command_exchange.hpp"
#include "monitors/monitor_state.hpp"
#include "ports/port_table.hpp"
#include "qor_api.h"
#include "qor_shared/firmware_monitor_commands.hpp"
#include "qor_shared/host_types.hpp"
#include "qor_shared/protocol.hpp"
#include "qor_shared/scoped_lock.hpp"
#include "startup/error_store.hpp"
#include "startup/exported_call.hpp"

using namespace qor::client;
namespace protocol = qor::protocol;

namespace {

// How long a close waits for the daemon's monitor-stopped event; other daemon requests use the
// port's response timeout.
constexpr uint32_t kMonitorStopWaitMs = 3000;
// Room for the device's reply to a stop command; the reply is not read.
constexpr uint32_t kStopAnswerCapacity = 256;
// Qor_Monitor_Init rejects any other bit before checking the port.
constexpr uint32_t kValidInitFlags = QOR_MONITOR_CALLBACK_MODE | QOR_MONITOR_NO_BUS_FILTER;

// Where a filter puts a frame: the instance and the first byte of the frame that is monitor data.
struct Taken {
  // Read from a data byte when the filter says so, otherwise 0; the range is checked by the tap.
  uint8_t instance;
  // An offset into frame.bytes, the whole frame, not into frame.data.
  size_t dataOffset;
  bool alsoMatched;  // K-Line monitor frames are answers too
};

// An empty payload never matches a filter that names a specific subfunction.
bool matches(const qor::firmware::MonitorFilter& filter, uint32_t interfaceType, const protocol::Frame& frame) {
  if (filter.interfaceType != interfaceType || filter.command != frame.header.command) return false;
  if (filter.responsesOnly && frame.header.type != QOR_FRAME_RESPONSE) return false;
  return filter.subFunction == qor::firmware::kAnySubFunction ||
         (!frame.data.empty() && frame.data[0] == filter.subFunction);
}

// The first matching filter in table order decides; a frame too short to hold the instance byte is
// not taken, even if a later filter would match.
std::optional<Taken> busFilter(uint32_t interfaceType, const protocol::Frame& frame) {
  for (const qor::firmware::MonitorFilter& filter : qor::firmware::kMonitorFilters) {
    if (!matches(filter, interfaceType, frame)) continue;
    if (!filter.instanceFromData) return Taken{0, filter.dataOffset, filter.alsoAnswer};
    if (frame.data.size() <= qor::firmware::kMonitorInstanceByte) return std::nullopt;
    return Taken{frame.data[qor::firmware::kMonitorInstanceByte], filter.dataOffset, filter.alsoAnswer};
  }
  return std::nullopt;
}

// Instances started without a bus filter receive nothing from the tap.
bool startedWithFilter(const MonitorInstance& instance) {
  return (instance.flags & MonitorInstance::kStarted) && !(instance.flags & MonitorInstance::kNoBusFilter);
}

// The port's frame tap while a monitor with a bus filter runs.
TapResult monitorTap(Qor_PortInfo_t& entry, const protocol::Frame& frame) {
  const std::optional<Taken> taken = busFilter(portState(entry).interfaceType, frame);
  // Only a started instance takes a frame, and only a frame that reaches its data.
  if (!taken || taken->instance >= QOR_MONITOR_INSTANCES || frame.bytes.size() < taken->dataOffset) {
    return TapResult::Passed;
  }
  PortMonitors& monitors = monitorState(entry);
  // The section is held only for this check and left before delivery, because
  // Qor_Monitor_ReceivedData takes it itself.
  const bool deliver =
      qor::underSection(monitors.section, [&] { return startedWithFilter(monitors.instances[taken->instance]); });
  if (!deliver) return TapResult::Passed;
  Qor_Monitor_ReceivedData(entry, taken->instance, frame.bytes.data() + taken->dataOffset,
                           frame.bytes.size() - taken->dataOffset);
  // A frame that is also an answer goes on to answer matching after delivery.
  return taken->alsoMatched ? TapResult::Passed : TapResult::Consumed;
}

bool anyStarted(Qor_PortInfo_t& entry) {
  PortMonitors& monitors = monitorState(entry);
  qor::SectionLock monitorLock(monitors.section);
  for (const MonitorInstance& instance : monitors.instances) {
    if (instance.flags & MonitorInstance::kStarted) return true;
  }
  return false;
}

uint32_t responseTimeout(Qor_PortInfo_t& entry) { return portState(entry).responseTimeoutMs.load(); }

// The port handle passed to cleanup is the entry's index in PortInfo; the reset clears every flag
// and frees the ring and the context, and cleanup runs under the monitor section.
void Qor_Monitor_Free(Qor_PortInfo_t& entry, uint8_t index) {
  PortMonitors& monitors = monitorState(entry);
  qor::SectionLock monitorLock(monitors.section);
  MonitorInstance& instance = monitors.instances[index];
  // In every mode: a library forgets what it keeps for the instance (its context exists in callback mode only).
  if (instance.cleanup) instance.cleanup(static_cast<uint32_t>(&entry - PortInfo), instance.context.get());
  instance = MonitorInstance{};
}

// Frees an instance and, with the last one, takes the monitors' frame tap away. No section is held across both:
// a monitor callback runs under the monitor section and may record errors, which takes the general section.
void freeInstance(Qor_PortInfo_t& entry, uint8_t index) {
  Qor_Monitor_Free(entry, index);
  if (!anyStarted(entry)) monitorTapSlot(entry).store(nullptr);
}

// Waits up to the response timeout for the daemon's lock-released event.
uint32_t Qor_Monitor_ReleaseLock(Qor_PortInfo_t& entry) {
  return Qor_Client_DaemonRequest(entry, QOR_MSG_RELEASE_MONITOR_LOCK, portState(entry).events.monitorLockReleased,
                                  responseTimeout(entry));
}

// CAN, FlexRay and Ethernet stops name the instance; LIN, K-Line and MOST stops do not. An
// interface without a case sends nothing and reports success.
uint32_t sendStopCommand(uint32_t port, uint32_t interfaceType, uint8_t instance) {
  namespace firmware = qor::firmware;
  uint8_t answer[kStopAnswerCapacity];
  uint32_t size = sizeof answer;
  switch (interfaceType) {
    case QOR_INTERFACE_CAN: {
      const uint8_t stop[4] = {firmware::can_monitor::kStopAsynchronous, instance, 0, 0};
      return Qor_CommandWithResponseEx(port, 0, firmware::can_monitor::kCommand, 1, stop, sizeof stop, answer, &size);
    }
    case QOR_INTERFACE_LIN: {
      const uint32_t stop = 0;  // both lists off
      return Qor_Command(port, firmware::lin_monitor::kListSwitchCommand, &stop, sizeof stop);
    }
    case QOR_INTERFACE_KLINE: {
      const uint32_t stop = firmware::kline_monitor::kClose;
      return Qor_CommandWithResponseEx(port, 0, firmware::kline_monitor::kCommand, 1, &stop, sizeof stop, answer,
                                       &size);
    }
    case QOR_INTERFACE_MOST: {
      const uint32_t stop[3] = {firmware::most_monitor::kEnabledIds, 0, 0};  // no id
      return Qor_CommandWithResponseEx(port, 0, firmware::most_monitor::kSettingsCommand, 1, stop, sizeof stop, answer,
                                       &size);
    }
    case QOR_INTERFACE_FLEXRAY: {
      const uint8_t stop[4] = {firmware::flexray_monitor::kStop, instance, 0, 0};
      return Qor_CommandWithResponseEx(port, 0, firmware::flexray_monitor::kCommand, 1, stop, sizeof stop, answer,
                                       &size);
    }
    case QOR_INTERFACE_ETHERNET: {
      const uint8_t stop[4] = {firmware::ethernet_monitor::kClose, instance, 0, 0};
      return Qor_CommandWithResponseEx(port, 0, firmware::ethernet_monitor::kCommand, 2, stop, sizeof stop, answer,
                                       &size);
    }
    default:
      return 0;
  }
}

// An instance that is not started is left alone and returns 0 without any command.
uint32_t closeInstance(PortRef& ref, uint8_t index) {
  Qor_PortInfo_t& entry = ref.entry();
  PortState& context = ref.state();
  PortMonitors& monitors = monitorState(entry);
  const bool started = qor::underSection(
      monitors.section, [&] { return (monitors.instances[index].flags & MonitorInstance::kStarted) != 0; });
  if (!started) return 0;
  // Read before the instance is freed; only a lock holder sends a stop, and the instance is freed
  // even if the stop then fails.
  const bool locked = portFlag(entry, PortFlag::MonitorLock);
  freeInstance(entry, index);
  if (!locked) return 0;  // the device's monitor belongs to whoever holds the lock
  if (uint32_t result = sendStopCommand(ref.handle(), context.interfaceType, index)) return result;
  // With Property0 the daemon stops the monitor too, and the close waits up to kMonitorStopWaitMs
  // for its event.
  if (portFlag(entry, PortFlag::Property0)) {
    if (uint32_t result =
            Qor_Client_DaemonRequest(entry, QOR_MSG_STOP_MONITOR, context.events.monitorStopped, kMonitorStopWaitMs)) {
      return result;
    }
  }
  // The lock is released only by the close of the last started instance, and only if it is still
  // held.
  if (anyStarted(entry)) return 0;
  return portFlag(entry, PortFlag::MonitorLock) ? Qor_Monitor_ReleaseLock(entry) : 0;
}

// Ring or callback of the current instance, before the filter goes in. 0 or a code.
uint32_t prepareInstance(PortRef& ref, uint8_t index, uint32_t flags, Qor_Monitor_Callback_t callback,
                         Qor_Monitor_Cleanup_t cleanup, uint32_t size, void** context) {
  Qor_PortInfo_t& entry = ref.entry();
  // Built aside and moved in under the section at the end, so no allocation runs under the section
  // and a failure leaves the slot untouched.
  MonitorInstance prepared;
  prepared.cleanup = cleanup;
  if (flags & QOR_MONITOR_CALLBACK_MODE) {
    prepared.flags = MonitorInstance::kCallbackMode;
    prepared.callback = callback;
    prepared.contextSize = size;
    // The context is allocated only when a size and a place for its address are both given;
    // make_unique of a byte array value-initialises it, so it starts zeroed.
    if (size != 0 && context != nullptr) {
      try {
        prepared.context = std::make_unique<std::byte[]>(size);
      } catch (const std::bad_alloc&) {
        return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_NOT_ENOUGH_MEMORY, "could not allocate callback memory");
      }
      *context = prepared.context.get();
    }
  } else if (!(flags & QOR_MONITOR_NO_BUS_FILTER)) {
    // The port's stored minimum, not the one reported for CAN: a CAN library on 32-bit firmware passes the size of
    // its compact items, which are smaller than the items that reported minimum counts.
    const uint32_t minimum = ref.state().minMonitorBufferSize;
    // Example with minimum 512: a size of 0 becomes 512, 300 is refused and 1024 gives a 1024-byte
    // ring; if the stored minimum is 0, size stays 0 and is refused.
    if (size == 0) size = minimum;
    if (size < minimum || size == 0) {
      return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_MONITOR_BUFFER_TOO_SMALL,
                                     "monitor buffer size has to be at least %d bytes", static_cast<int>(minimum));
    }
    try {
      prepared.ring = std::make_unique<MonitorRing>(size);
    } catch (const std::bad_alloc&) {
      return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_NOT_ENOUGH_MEMORY, "could not allocate monitor buffer");
    }
  }
  // Without callback mode and with no bus filter neither ring nor callback is made, so the read
  // calls report this instance as not started.
  if (flags & QOR_MONITOR_NO_BUS_FILTER) prepared.flags |= MonitorInstance::kNoBusFilter;
  PortMonitors& monitors = monitorState(entry);
  qor::SectionLock monitorLock(monitors.section);
  monitors.instances[index] = std::move(prepared);
  return 0;
}

// MOST depends on the real host type: FromDaemon succeeds without installing the tap, while
// Unsupported or an unknown host type fails. The listed interfaces install the tap and any other
// interface fails.
uint32_t installFilter(PortRef& ref) {
  Qor_PortInfo_t& entry = ref.entry();
  PortState& context = ref.state();
  switch (context.interfaceType) {
    case QOR_INTERFACE_MOST: {
      const qor::HostType* host = qor::findHostType(context.realHostInterfaceType);
      const qor::MostMonitor most = host != nullptr ? host->library.mostMonitor : qor::MostMonitor::Unsupported;
      if (most == qor::MostMonitor::FromDaemon) return 0;
      if (most == qor::MostMonitor::Unsupported) {
        return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_DEVICE_TYPE, "invalid device type for monitoring");
      }
      break;
    }
    case QOR_INTERFACE_CAN:
    case QOR_INTERFACE_LIN:
    case QOR_INTERFACE_KLINE:
    case QOR_INTERFACE_FLEXRAY:
    case QOR_INTERFACE_ETHERNET:
      break;
    default:
      return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_INTERFACE, "invalid interface for monitoring");
  }
  // The tap serves every instance of the port; each Init stores the same function.
  monitorTapSlot(entry).store(monitorTap);
  return 0;
}

// kStarted is set last, after preparation, tap and daemon start, so the tap delivers to this
// instance only once all of them succeeded; on failure the caller frees the half-prepared
// instance.
uint32_t initInstance(PortRef& ref, uint8_t index, uint32_t flags, Qor_Monitor_Callback_t callback,
                      Qor_Monitor_Cleanup_t cleanup, uint32_t size, void** context) {
  Qor_PortInfo_t& entry = ref.entry();
  if (uint32_t result = prepareInstance(ref, index, flags, callback, cleanup, size, context)) return result;
  if (!(flags & QOR_MONITOR_NO_BUS_FILTER)) {
    if (uint32_t result = installFilter(ref)) return result;
  }
  if (portFlag(entry, PortFlag::Property0)) {
    if (uint32_t result = Qor_Client_DaemonRequest(entry, QOR_MSG_START_MONITOR, portState(entry).events.monitorStarted,
                                                   responseTimeout(entry))) {
      return result;
    }
  }
  PortMonitors& monitors = monitorState(entry);
  qor::SectionLock monitorLock(monitors.section);
  monitors.instances[index].flags |= MonitorInstance::kStarted;
  return 0;
}

// A failure found under the monitor section, recorded once the section is left: the error store takes the port's
// general section, and none is taken under the monitor section.
struct PendingError {
  uint32_t code = 0;
  // snprintf cuts longer messages to 127 characters.
  char text[128] = "";
  uint32_t record(Qor_PortInfo_t& entry) const { return code == 0 ? 0 : storeError(&entry, code, text); }
};

// Reads everything or nothing: when the stored bytes exceed *size, nothing is copied, *size is
// left unchanged and the error text gives the needed size. An empty ring sets *size to 0 and
// reports the lost mark without clearing it.
uint32_t readInstance(uint32_t port, uint8_t index, void* buffer, uint32_t* size, uint8_t* dataLost) {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  // A null buffer is accepted only with *size 0, which succeeds only while the ring is empty.
  if (index >= QOR_MONITOR_INSTANCES || size == nullptr || dataLost == nullptr || (buffer == nullptr && *size != 0)) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER, "invalid parameter");
  }
  PortMonitors& monitors = monitorState(ref.entry());
  PendingError error;
  qor::SectionLock monitorLock(monitors.section);
  MonitorInstance& instance = monitors.instances[index];
  if (!(instance.flags & MonitorInstance::kStarted) || !instance.ring) {
    error.code = QOR_ERR_API_MONITOR_NOT_STARTED;
  } else if (instance.ring->used() == 0) {
    *size = 0;
    *dataLost = instance.ring->dataLost() ? 1 : 0;
  } else if (instance.ring->used() > *size) {
    error.code = QOR_ERR_API_RESPONSE_BUFFER_TOO_SMALL;
    snprintf(error.text, sizeof error.text, "response buffer: %d byte < monitor data: %d byte", static_cast<int>(*size),
             static_cast<int>(instance.ring->used()));
  } else {
    *size = static_cast<uint32_t>(instance.ring->used());
    *dataLost = instance.ring->readAll(static_cast<uint8_t*>(buffer)) ? 1 : 0;
  }
  monitorLock.unlock();
  return error.record(ref.entry());
}

}  // namespace

// A callback runs with the monitor section held; data for an instance that is not started are
// dropped. The user event is set in both modes, but only with MonitorEventEnabled and an event
// stored.
void Qor_Monitor_ReceivedData(Qor_PortInfo_t& entry, uint8_t index, const uint8_t* data, size_t length) {
  if (index >= QOR_MONITOR_INSTANCES) return;
  PortMonitors& monitors = monitorState(entry);
  qor::SectionLock monitorLock(monitors.section);
  MonitorInstance& instance = monitors.instances[index];
  if (instance.flags & MonitorInstance::kStarted) {
    if (instance.flags & MonitorInstance::kCallbackMode) {
      if (instance.callback) {
        instance.callback(static_cast<uint32_t>(&entry - PortInfo), instance.context.get(), data,
                          static_cast<uint32_t>(length));
      }
    } else if (instance.ring) {
      instance.ring->write(data, length);
    }
    if (portFlag(entry, PortFlag::MonitorEventEnabled) && instance.userEvent != nullptr) {
      Qor_External_SetEvent(instance.userEvent);
    }
  }
}

namespace qor::client {

Teardown monitorsTeardown() {
  return {.beforeDisconnect = [](Qor_PortInfo_t& entry) -> uint32_t {
    // The port handle is the entry's index in PortInfo.
    PortRef ref = PortRef::acquire(static_cast<uint32_t>(&entry - PortInfo));
    if (!ref) return 0;
    // Once the daemon let go of the port every stop command fails, and each instance is still freed.
    uint32_t first = 0;
    for (uint8_t index = 0; index < QOR_MONITOR_INSTANCES; ++index) {
      const uint32_t result = closeInstance(ref, index);
      if (first == 0) first = result;
      // Returns the first failure; while the device is not lost, a failure ends the loop and later
      // instances are not closed.
      if (result != 0 && !ref.state().queues.deviceLost.load()) break;
    }
    return first;
  }};
}

}  // namespace qor::client

extern "C" {

// Only selects the instance that the instance-less calls use; nothing is started or closed.
uint32_t Qor_Monitor_InstanceId_Set(uint32_t port, uint8_t instance) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  if (instance >= QOR_MONITOR_INSTANCES) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER,
                                   "currently only %u monitor instances are supported by Qor-API",
                                   QOR_MONITOR_INSTANCES);
  }
  monitorState(ref.entry()).current.store(instance);
  return 0;
} catch (...) {
  return failedCall(port);
}

uint8_t Qor_Monitor_InstanceId_Get(uint32_t port) try {
  PortRef ref = checkedPort(port);
  return ref ? monitorState(ref.entry()).current.load() : 0;
} catch (...) {
  return failedCall(port, uint8_t{0});
}

uint32_t Qor_Monitor_Init(uint32_t port, uint32_t flags, Qor_Monitor_Callback_t callback, Qor_Monitor_Cleanup_t cleanup,
                          uint32_t size, void** context) try {
  // The error is recorded on the port entry when acquire finds one, otherwise on no port.
  if (flags & ~kValidInitFlags) {
    PortRef named = PortRef::acquire(port);
    return Qor_Client_ErrorHandler(named ? &named.entry() : nullptr, QOR_ERR_API_INIT_FAILED,
                                   "unknown internal monitor flag");
  }
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  Qor_PortInfo_t& entry = ref.entry();
  PortState& state = ref.state();
  if ((flags & QOR_MONITOR_CALLBACK_MODE) && callback == nullptr) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER, "pointer to callback function is NULL");
  }
  const uint8_t index = monitorState(entry).current.load();
  // Remembers whether the lock was held before, so a failure gives back only a lock this call
  // took.
  const bool lockedBefore = portFlag(entry, PortFlag::MonitorLock);
  // If closing the old run fails, nothing new is started.
  if (uint32_t result = closeInstance(ref, index)) return result;
  if (!portFlag(entry, PortFlag::MonitorLock)) {
    if (uint32_t result = Qor_Client_DaemonRequest(entry, QOR_MSG_GET_MONITOR_LOCK, state.events.monitorLockGranted,
                                                   responseTimeout(entry))) {
      return result;
    }
  }
  const uint32_t result = initInstance(ref, index, flags, callback, cleanup, size, context);
  if (result != 0) {
    // Also runs the cleanup and, with no instance left started, clears the tap.
    freeInstance(entry, index);
    if (!lockedBefore && !anyStarted(entry)) Qor_Monitor_ReleaseLock(entry);
  }
  return result;
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_CloseMonitor(uint32_t port) try {
  return Qor_Monitor_Close(port, Qor_Monitor_InstanceId_Get(port));
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_Monitor_Close(uint32_t port, uint8_t instance) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  if (instance >= QOR_MONITOR_INSTANCES) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER,
                                   "currently only %u monitor instances are supported by Qor-API",
                                   QOR_MONITOR_INSTANCES);
  }
  return closeInstance(ref, instance);
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_IsMonitorEnabled(uint32_t port) try {
  return Qor_Monitor_IsEnabled(port, Qor_Monitor_InstanceId_Get(port));
} catch (...) {
  return failedCall(port, 0u);
}

// A bad handle or an out-of-range instance reads as not enabled, and no error is recorded.
uint32_t Qor_Monitor_IsEnabled(uint32_t port, uint8_t instance) try {
  PortRef ref = checkedPort(port);
  if (!ref || instance >= QOR_MONITOR_INSTANCES) return 0;
  PortMonitors& monitors = monitorState(ref.entry());
  qor::SectionLock monitorLock(monitors.section);
  return (monitors.instances[instance].flags & MonitorInstance::kStarted) ? 1 : 0;
} catch (...) {
  return failedCall(port, 0u);
}

uint32_t Qor_GetMonitorItems(uint32_t port, void* buffer, uint32_t* size, uint8_t* dataLost) try {
  return readInstance(port, Qor_Monitor_InstanceId_Get(port), buffer, size, dataLost);
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_Monitor_Read(uint32_t port, uint8_t instance, void* buffer, uint32_t* size, uint8_t* dataLost) try {
  return readInstance(port, instance, buffer, size, dataLost);
} catch (...) {
  return failedCall(port);
}

// Copies whole items of the current instance. In flags, 1 means data remain and 2 that data were
// lost; e.g. itemSize 16, bufferSize 40 and 50 stored bytes copy 2 items (32 bytes), leave 18, and
// set flags to 1, plus 2 if data were lost.
uint32_t Qor_Monitor_Read_FixedItemSize(uint32_t port, uint32_t itemSize, uint32_t bufferSize, uint32_t* flags,
                                        uint32_t* itemCount, void* buffer) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  if (flags == nullptr || itemCount == nullptr || (buffer == nullptr && bufferSize != 0)) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  *flags = 0;
  *itemCount = 0;
  PortMonitors& monitors = monitorState(ref.entry());
  // Checked before readItems divides by itemSize; the outputs are already zeroed for this path.
  if (itemSize == 0) return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER, "'itemSize' is 0");
  const uint8_t index = monitors.current.load();
  PendingError error;
  qor::SectionLock monitorLock(monitors.section);
  MonitorInstance& instance = monitors.instances[index];
  if (!(instance.flags & MonitorInstance::kStarted) || !instance.ring) {
    error.code = QOR_ERR_API_MONITOR_NOT_STARTED;
  } else if (bufferSize < itemSize) {
    error.code = QOR_ERR_API_INVALID_PARAMETER;
    snprintf(error.text, sizeof error.text, "'rspBufferSize' < 'itemSize'");
  } else if (instance.ring->used() == 0) {
    // An empty ring reports the lost mark without clearing it.
    if (instance.ring->dataLost()) *flags |= 2;
  } else {
    bool lost = false, more = false;
    *itemCount = static_cast<uint32_t>(
        instance.ring->readItems(itemSize, bufferSize, static_cast<uint8_t*>(buffer), lost, more));
    *flags = (more ? 1u : 0u) | (lost ? 2u : 0u);
  }
  monitorLock.unlock();
  return error.record(ref.entry());
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_GetMinimumMonitorBufferSize(uint32_t port) try {
  return Qor_Monitor_GetMinimumBufferSize(port);
} catch (...) {
  return failedCall(port, 0u);
}

uint32_t Qor_Monitor_GetMinimumBufferSize(uint32_t port) try {
  PortRef ref = checkedPort(port);
  if (!ref) return 0;
  const uint32_t stored = ref.state().minMonitorBufferSize;
  // CAN items of 32-bit ports are smaller than the stored size assumes.
  if (ref.state().interfaceType == QOR_INTERFACE_CAN && !portFlag(ref.entry(), PortFlag::Parameters64Bit)) {
    // Example: stored 400 on a 32-bit CAN port gives (400 / 20 * 3 + 3) * 8 = (60 + 3) * 8 = 504;
    // integer division makes 410 give the same.
    return (stored / 20 * 3 + 3) * 8;
  }
  return stored;
} catch (...) {
  return failedCall(port, 0u);
}

void* Qor_Monitor_GetCallbackContext(uint32_t port) try {
  PortRef ref = checkedPort(port);
  if (!ref) return nullptr;
  PortMonitors& monitors = monitorState(ref.entry());
  qor::SectionLock monitorLock(monitors.section);
  const MonitorInstance& instance = monitors.instances[monitors.current.load()];
  // The context stays owned by the instance and is freed when the instance is freed.
  return (instance.flags & MonitorInstance::kCallbackMode) ? instance.context.get() : nullptr;
} catch (...) {
  return failedCall(port, static_cast<void*>(nullptr));
}

uint32_t Qor_Monitor_GetLockState(uint32_t port) try {
  PortRef ref = checkedPort(port);
  return ref && portFlag(ref.entry(), PortFlag::MonitorLock) ? 1 : 0;
} catch (...) {
  return failedCall(port, 0u);
}

uint32_t Qor_Monitor_EnableEvent(uint32_t port, ExternalEvent* event) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  if (!portFlag(ref.entry(), PortFlag::MonitorLock)) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_NO_LOCK, "no monitor lock");
  }
  PortMonitors& monitors = monitorState(ref.entry());
  {
    qor::SectionLock monitorLock(monitors.section);
    // The event goes to the current instance, but the enable flag is port-wide, so each instance
    // with a stored event signals it.
    monitors.instances[monitors.current.load()].userEvent = event;
  }
  setPortFlag(ref.entry(), PortFlag::MonitorEventEnabled, true);
  return 0;
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_Monitor_DisableEvent(uint32_t port) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  // Each instance keeps its stored event, so a later EnableEvent turns all of them on again.
  setPortFlag(ref.entry(), PortFlag::MonitorEventEnabled, false);
  return 0;
} catch (...) {
  return failedCall(port);
}

}  // extern "C"
