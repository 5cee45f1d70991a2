// COM signal monitors: the firmware records every change of a monitor's signals; the library fetches the recorded
// items (command 33, sub-function 32) and hands them out one by one, converted like a signal read
// (signal_monitor_items.hpp). Items dropped from an answer are reported after the good ones are taken.
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "cyclor_library.hpp"
#include "signals/signal_monitor_items.hpp"
#include "signals/signal_table.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace {

// Sub-function words of command 33 for monitors. Each is sent first, followed by a word and the
// monitor id.
enum MonitorSub : uint32_t { kConfigure = 28, kDelete = 29, kStart = 30, kStop = 31, kItems = 32 };

// A handle flag that makes Delete send word 1 and drop every monitor of the port.
constexpr uint32_t kDeleteAll = 0x1;

using MonitorKey = std::pair<uint32_t, uint32_t>;

std::mutex monitorsLock;  // guards monitors and each monitor's items; held for a whole call
// Keyed by port and the firmware's monitor id, so equal ids on different ports do not meet.
std::map<MonitorKey, Monitor> monitors;

uint32_t notConfigured(const kit::Call& call) {
  return call.fail(kCyclor.code(kConfigurationError), "COM signal monitor not configured");
}

// The monitor of a handle whose flags are within allowed, or null after the refusal.
Monitor* findMonitor(const kit::Call& call, const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle, uint32_t allowed,
                     uint32_t* code) {
  *code = checkRestBusInterface(call);
  // Each check runs only if the one before it passed, so handle is dereferenced only after its
  // pointer check.
  if (*code == 0) *code = call.checkPointer(handle, "handle");
  if (*code == 0) *code = call.checkFlags(handle->flags, allowed);
  if (*code != 0) return nullptr;
  const auto found = monitors.find({call.port(), handle->monitorId});
  if (found == monitors.end()) *code = notConfigured(call);
  return found == monitors.end() ? nullptr : &found->second;
}

uint32_t sendMonitor(const kit::Call& call, uint32_t sub, uint32_t word, uint32_t monitorId,
                     std::vector<uint8_t>& answer) {
  // Every monitor command has the same layout: sub-function, one word, monitor id.
  kit::RecordWriter record = runTimeRecord();
  record.u32(sub).u32(word).u32(monitorId);
  return runTime(call, restbus::kComRunTimeCommand, record, answer);
}

// The next item at the front of the monitor's items: fetched when none is left; 0, or why there is none.
uint32_t nextItem(const kit::Call& call, uint32_t monitorId, Monitor& monitor) {
  if (!monitor.items.empty()) return 0;
  // Drops are reported only once the queue is empty, that is after the good items have been taken.
  // The counters are cleared, so the next call fetches again. An unknown-signal drop takes
  // precedence and is reported as kSignalNotFound.
  if (monitor.dropped != 0) {
    const uint32_t dropped = std::exchange(monitor.dropped, 0);
    if (std::exchange(monitor.droppedForUnknownSignal, false)) {
      return call.fail(kCyclor.code(kSignalNotFound),
                       "signal not configured in Qor-API COM signal monitor (%u items dropped)", dropped);
    }
    return call.fail(kCyclor.code(kConfigurationError), "%u monitor items dropped: the answer ended before them",
                     dropped);
  }
  std::vector<uint8_t> answer;
  if (uint32_t code = sendMonitor(call, kItems, 0, monitorId, answer)) return code;
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, kMonitorItemsAt)) return code;
  // The item count sits at offset 12. A count of 0 is answered as kNoDataAvailable with an empty
  // message.
  const uint32_t count = reader.u32(12);
  if (count == 0) return call.fail(kCyclor.code(kNoDataAvailable), "%s", "");
  takeItems(reader, count, monitor);
  // After takeItems the recursive call returns 0 if any item was queued, or reports the drops if
  // some were dropped.
  return nextItem(call, monitorId, monitor);
}

// monitorsLock is held for the whole exchange. The answer must be at least 16 bytes long. Its
// words at offsets 4, 8 and 12 go to out[0], out[2] and out[3], and out[1] is always 0.
uint32_t startOrStop(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle, uint32_t sub,
                     uint32_t out[4]) try {
  const kit::Call call(kCyclor, port);
  const std::lock_guard lock(monitorsLock);
  uint32_t code = 0;
  if (findMonitor(call, handle, 0, &code) == nullptr) return code;
  if (uint32_t pointer = call.checkPointer(out, "out")) return pointer;
  std::vector<uint8_t> answer;
  if (uint32_t sent = sendMonitor(call, sub, 0, handle->monitorId, answer)) return sent;
  const kit::AnswerReader reader(answer);
  if (uint32_t short_ = call.checkAnswer(reader, 16)) return short_;
  out[0] = reader.u32(4);
  out[1] = 0;
  out[2] = reader.u32(8);
  out[3] = reader.u32(12);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // namespace

extern "C" {

uint32_t Qor_Cyclor_Com_SignalMonitor_Config(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Config_t* config,
                                             const Qor_Cyclor_Com_SignalMonitor_Entry_t* signals,
                                             uint32_t* monitorId) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = call.checkPointer(monitorId, "monitorId")) return code;
  if (uint32_t code = call.checkFlags(config->flags, 0x1)) return code;
  // reserved must be 0, or the call is refused.
  if (config->reserved != 0) return call.fail(kit::GeneralError::InvalidParameter, "reserved bytes have to be zero");
  uint32_t parameterLength = 0;
  if (uint32_t code = call.parameterLength(&parameterLength)) return code;
  // The record takes 24 header bytes (five u32 and two u16) plus 8 bytes per signal. For example,
  // a parameter length of 1024 allows (1024 - 24) / 8 = 125 signals, and a length of 24 or less
  // allows none.
  const uint32_t most = parameterLength > 24 ? (parameterLength - 24) / 8 : 0;
  if (config->signalCount > most) {
    return call.fail(kit::GeneralError::InvalidParameter, "maximum number of signals = %d", static_cast<int>(most));
  }
  if (config->signalCount != 0) {
    if (uint32_t code = call.checkPointer(signals, "signals")) return code;
  }
  for (uint32_t i = 0; i < config->signalCount; ++i) {
    // Only the timestamp and physical bits are accepted.
    if ((signals[i].flags & ~(kMonitorTimeStamp | kMonitorPhysical)) != 0) {
      return call.fail(kCyclor.code(kUnknownFlag), "signal with index %d contains an unknown flag",
                       static_cast<int>(i));
    }
    if (signals[i].reserved != 0) {
      return call.fail(kit::GeneralError::InvalidParameter, "reserved bytes in signal with index %d have to be zero",
                       static_cast<int>(i));
    }
  }
  // Every signal from the port's table before anything is sent: a monitor of unknown signals is never made.
  Monitor monitor;
  for (uint32_t i = 0; i < config->signalCount; ++i) {
    std::shared_ptr<Signal> signal = findSignal(port, signals[i].signalId);
    if (!signal) {
      return call.fail(kCyclor.code(kConfigurationError), "signal with signalHandle = 0x%x is not configured in RBS",
                       signals[i].signalId);
    }
    // A signal id listed twice keeps its last entry in the map, while both entries are still sent.
    monitor.signals[signals[i].signalId] = MonitorEntry{signals[i].flags, std::move(signal)};
  }
  kit::RecordWriter record = runTimeRecord();
  // Only flag bit 0 of the config flags is passed on, followed by word1, word2 and word3.
  record.u32(kConfigure).u32(config->flags & 0x1).u32(config->word1).u32(config->word2).u32(config->word3);
  record.u16(config->signalCount).u16(0);
  for (uint32_t i = 0; i < config->signalCount; ++i)
    record.u32(signals[i].signalId).u32(signals[i].flags & kMonitorTimeStamp);
  std::vector<uint8_t> answer;
  if (uint32_t code = runTime(call, restbus::kComRunTimeCommand, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, 8)) return code;
  *monitorId = reader.u32(4);
  // The lock is taken only for the insertion, so the firmware exchange above runs without it. An
  // existing monitor under the same key is replaced.
  const std::lock_guard lock(monitorsLock);
  monitors[{port, *monitorId}] = std::move(monitor);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Com_SignalMonitor_Start(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle,
                                            uint32_t out[4]) {
  return startOrStop(port, handle, kStart, out);
}

uint32_t Qor_Cyclor_Com_SignalMonitor_Stop(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle,
                                           uint32_t out[4]) {
  return startOrStop(port, handle, kStop, out);
}

// Peeks at the front item without removing it, fetching items first when none are queued.
// signals.at throws for an unknown id, and the catch turns that into failedCall.
uint32_t Qor_Cyclor_Com_SignalMonitor_GetSignalInfo(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle,
                                                    Qor_Cyclor_Com_SignalMonitor_Info_t* info) try {
  const kit::Call call(kCyclor, port);
  const std::lock_guard lock(monitorsLock);
  uint32_t code = 0;
  Monitor* monitor = findMonitor(call, handle, 0, &code);
  if (monitor == nullptr) return code;
  if (uint32_t pointer = call.checkPointer(info, "info")) return pointer;
  if (uint32_t none = nextItem(call, handle->monitorId, *monitor)) return none;
  const MonitorItem& item = monitor->items.front();
  *info = {handle->monitorId, item.signalId, 0, deliveredSize(monitor->signals.at(item.signalId), item)};
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

// The item is removed only after deliverItem succeeds, so a failed delivery leaves it at the front
// for another try.
uint32_t Qor_Cyclor_Com_SignalMonitor_GetSignalData(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle,
                                                    Qor_Cyclor_Com_SignalMonitor_DataHeader_t* header, uint32_t* size,
                                                    void* value) try {
  const kit::Call call(kCyclor, port);
  const std::lock_guard lock(monitorsLock);
  uint32_t code = 0;
  Monitor* monitor = findMonitor(call, handle, 0, &code);
  if (monitor == nullptr) return code;
  if (uint32_t pointer = call.checkPointer(header, "header")) return pointer;
  if (uint32_t pointer = call.checkPointer(size, "size")) return pointer;
  if (uint32_t none = nextItem(call, handle->monitorId, *monitor)) return none;
  const MonitorItem& item = monitor->items.front();
  if (uint32_t failed =
          deliverItem(call, handle->monitorId, monitor->signals.at(item.signalId), item, header, size, value)) {
    return failed;
  }
  monitor->items.pop_front();
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Com_SignalMonitor_SwitchToNextSignal(uint32_t port,
                                                         const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle) try {
  const kit::Call call(kCyclor, port);
  const std::lock_guard lock(monitorsLock);
  uint32_t code = 0;
  Monitor* monitor = findMonitor(call, handle, 0, &code);
  if (monitor == nullptr) return code;
  // With an empty queue this fetches items and leaves the first of them at the front, without
  // removing it. Otherwise the front item is dropped.
  if (monitor->items.empty()) return nextItem(call, handle->monitorId, *monitor);
  monitor->items.pop_front();
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Com_SignalMonitor_Delete(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle) try {
  const kit::Call call(kCyclor, port);
  const std::lock_guard lock(monitorsLock);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(handle, "handle")) return code;
  if (uint32_t code = call.checkFlags(handle->flags, kDeleteAll)) return code;
  const bool all = (handle->flags & kDeleteAll) != 0;
  // A single delete needs a known monitor. With kDeleteAll no monitor is needed, and the handle's
  // id is still sent.
  if (!all && monitors.count({port, handle->monitorId}) == 0) return notConfigured(call);
  std::vector<uint8_t> answer;
  if (uint32_t code = sendMonitor(call, kDelete, all ? 1 : 0, handle->monitorId, answer)) return code;
  // The local map is changed only after the firmware has accepted the delete, so a failed send
  // leaves every monitor in place.
  if (!all) {
    monitors.erase({port, handle->monitorId});
    return 0;
  }
  // Removes every monitor of this port and leaves those of other ports.
  std::erase_if(monitors, [port](const auto& each) { return each.first.first == port; });
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // extern "C"
