// COM signal monitors: the firmware records every change of a monitor's signals; the library fetches the recorded
// items (command 33, sub-function 32) and hands them out one by one, converted like a signal read. The items of an
// answer are walked once, bounded by the bytes that arrived: an item that does not fit, or names a signal the monitor
// does not have, ends the walk, and the items from there on are reported as dropped after the good ones are taken.
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cyclor_library.hpp"
#include "signal_record.hpp"
#include "signal_table.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace {

// Keeps COM signal monitors in a process-wide map keyed by port and firmware monitor id, each
// holding its resolved signals and a queue of fetched items. Config checks and resolves every
// signal, sends the configure record and stores the monitor only after the firmware answers with
// its id. The info, data and switch calls all go through nextItem, which serves the queue's front,
// reports drops left over from the last walk, or fetches a new batch. GetSignalData converts and
// pops the front item, and SwitchToNextSignal pops it without converting, so GetSignalInfo
// describes the same item until one of them runs. Delete removes one monitor, or all monitors of a
// port.
enum MonitorSub : uint32_t { kConfigure = 28, kDelete = 29, kStart = 30, kStop = 31, kItems = 32 };

// Bit 0 asks the firmware for a time stamp per item.
constexpr uint32_t kTimeStamp = 0x1;
// Bit 1 asks for physical values; it is handled on the host only and never sent.
constexpr uint32_t kPhysical = 0x2;
constexpr uint32_t kDeleteAll = 0x1;
// Signals of this internalType carry a length prefix and are always delivered in their own length,
// never as physical values.
constexpr uint32_t kDynamicArray = 10;
// The item count sits at offset 12 and the items start here.
constexpr size_t kItemsAt = 16;
constexpr size_t kItemHead = 3;  // u16 signal id, u8 status

struct Entry {
  uint32_t flags = 0;
  // Resolved at Config; the shared pointer keeps the signal alive while the monitor exists.
  std::shared_ptr<Signal> signal;
};

// One recorded change; value holds the firmware's bytes, converted only when GetSignalData
// delivers the item.
struct Item {
  uint16_t signalId = 0;
  uint8_t status = 0;
  bool stamped = false;
  uint64_t stamp = 0;
  std::vector<uint8_t> value;
};

struct Monitor {
  std::map<uint16_t, Entry> signals;
  std::deque<Item> items;
  // Items lost in the last walk, reported once by nextItem before any new fetch.
  uint32_t dropped = 0;
  bool droppedForUnknownSignal = false;
};

using MonitorKey = std::pair<uint32_t, uint32_t>;

std::mutex monitorsLock;  // guards monitors and each monitor's items; held for a whole call
// Keyed by {port, firmware monitor id}, so equal ids on different ports stay apart.
std::map<MonitorKey, Monitor> monitors;

uint32_t notConfigured(const kit::Call& call) {
  return call.fail(kCyclor.code(kConfigurationError), "COM signal monitor not configured");
}

// The monitor of a handle whose flags are within allowed, or null after the refusal.
Monitor* findMonitor(const kit::Call& call, const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle, uint32_t allowed,
                     uint32_t* code) {
  *code = checkRestBusInterface(call);
  // Each check runs only after the one before passed, so handle is dereferenced only once it is
  // known not to be null.
  if (*code == 0) *code = call.checkPointer(handle, "handle");
  if (*code == 0) *code = call.checkFlags(handle->flags, allowed);
  if (*code != 0) return nullptr;
  const auto found = monitors.find({call.port(), handle->monitorId});
  if (found == monitors.end()) *code = notConfigured(call);
  return found == monitors.end() ? nullptr : &found->second;
}

uint32_t sendMonitor(const kit::Call& call, uint32_t sub, uint32_t word, uint32_t monitorId,
                     std::vector<uint8_t>& answer) {
  kit::RecordWriter record = runTimeRecord();
  // Record: sub-function, a word that is 0 except for delete-all, and the monitor id.
  record.u32(sub).u32(word).u32(monitorId);
  return runTime(call, restbus::kComRunTimeCommand, record, answer);
}

// Walks the items of an answer into the monitor; what does not fit or is not the monitor's is counted as dropped.
void takeItems(const kit::AnswerReader& reader, uint32_t count, Monitor& monitor) {
  size_t at = kItemsAt;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t left = reader.rest(at).size();
    // The id is read only when the 3 header bytes remain; a shorter tail takes the not-found path
    // as a short answer.
    const auto entry = left >= kItemHead ? monitor.signals.find(reader.u16(at)) : monitor.signals.end();
    if (entry == monitor.signals.end()) {
      // Set only when the header was readable, so a truncated header is reported as a short
      // answer, not as an unknown signal.
      monitor.droppedForUnknownSignal = left >= kItemHead;
      // Every item from here on counts: with a count of 5 and a failure at i = 2, 3 are dropped.
      monitor.dropped += count - i;
      return;
    }
    Item item;
    item.signalId = reader.u16(at);
    item.status = reader.u8(at + 2);
    size_t next = at + kItemHead;
    const Signal& signal = *entry->second.signal;
    // Whether a stamp is present follows the monitor's own flags for the signal, not anything in
    // the item.
    if ((entry->second.flags & kTimeStamp) != 0) {
      item.stamped = true;
      item.stamp = reader.u64(next);
      next += sizeof item.stamp;
    }
    size_t length = signal.internalSize;
    if (signal.internalType == kDynamicArray) {
      const uint16_t width = Qor_Cyclor_Signal_GetSignalLengthTypeSize(signal.signalLengthType);
      const std::span<const uint8_t> prefix = reader.bytes(next, width);
      // A prefix cut short yields SIZE_MAX, which fails the size test and drops the item.
      length = prefix.size() == width
                   ? Qor_Cyclor_Signal_GetSignalLengthFromDynSignal(signal.signalLengthType, prefix.data())
                   : SIZE_MAX;
      next += width;
    }
    // A length beyond the value room yields an empty span, so the size comparison below fails and
    // the rest are dropped.
    const std::span<const uint8_t> value =
        length <= QOR_CYCLOR_SIGNAL_VALUE_SIZE ? reader.bytes(next, length) : std::span<const uint8_t>();
    if (!reader.complete() || value.size() != length) {
      monitor.dropped += count - i;
      return;
    }
    item.value.assign(value.begin(), value.end());
    monitor.items.push_back(std::move(item));
    // The next item starts right after this value.
    at = next + length;
  }
}

// The next item at the front of the monitor's items: fetched when none is left; 0, or why there is none.
uint32_t nextItem(const kit::Call& call, uint32_t monitorId, Monitor& monitor) {
  if (!monitor.items.empty()) return 0;
  // Drops are reported once and cleared, and the next call fetches again.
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
  if (uint32_t code = call.checkAnswer(reader, kItemsAt)) return code;
  const uint32_t count = reader.u32(12);
  // An empty batch is reported as no data instead of being walked.
  if (count == 0) return call.fail(kCyclor.code(kNoDataAvailable), "%s", "");
  takeItems(reader, count, monitor);
  // Recurses at most once: with count above zero, takeItems either queued an item or added to
  // dropped, and both return on the first check.
  return nextItem(call, monitorId, monitor);
}

// The bytes the data call delivers for an item: the physical size with flag bit 1, else the value's own.
uint32_t deliveredSize(const Entry& entry, const Item& item) {
  // For example, a physical request on a dynamic array still delivers its stored length.
  if ((entry.flags & kPhysical) != 0 && entry.signal->internalType != kDynamicArray) return entry.signal->physicalSize;
  return static_cast<uint32_t>(item.value.size());
}

uint32_t startOrStop(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle, uint32_t sub,
                     uint32_t out[4]) try {
  const kit::Call call(kCyclor, port);
  const std::lock_guard lock(monitorsLock);
  uint32_t code = 0;
  if (findMonitor(call, handle, 0, &code) == nullptr) return code;
  // out is checked only after the monitor is found.
  if (uint32_t pointer = call.checkPointer(out, "out")) return pointer;
  std::vector<uint8_t> answer;
  if (uint32_t sent = sendMonitor(call, sub, 0, handle->monitorId, answer)) return sent;
  const kit::AnswerReader reader(answer);
  if (uint32_t short_ = call.checkAnswer(reader, 16)) return short_;
  out[0] = reader.u32(4);
  // Slot 1 is always 0; the others come from answer offsets 4, 8 and 12.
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
  if (config->reserved != 0) return call.fail(kit::GeneralError::InvalidParameter, "reserved bytes have to be zero");
  uint32_t parameterLength = 0;
  if (uint32_t code = call.parameterLength(&parameterLength)) return code;
  // The record head is 24 bytes and each signal adds 8, so a parameter length of 1024 admits (1024
  // - 24) / 8 = 125 signals.
  const uint32_t most = parameterLength > 24 ? (parameterLength - 24) / 8 : 0;
  if (config->signalCount > most) {
    return call.fail(kit::GeneralError::InvalidParameter, "maximum number of signals = %d", static_cast<int>(most));
  }
  if (config->signalCount != 0) {
    if (uint32_t code = call.checkPointer(signals, "signals")) return code;
  }
  for (uint32_t i = 0; i < config->signalCount; ++i) {
    if ((signals[i].flags & ~(kTimeStamp | kPhysical)) != 0) {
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
  // A repeated id keeps the last entry's flags in the map, while the record below still lists it
  // every time.
  for (uint32_t i = 0; i < config->signalCount; ++i) {
    std::shared_ptr<Signal> signal = findSignal(port, signals[i].signalId);
    if (!signal) {
      return call.fail(kCyclor.code(kConfigurationError), "signal with signalHandle = 0x%x is not configured in RBS",
                       signals[i].signalId);
    }
    monitor.signals[signals[i].signalId] = Entry{signals[i].flags, std::move(signal)};
  }
  kit::RecordWriter record = runTimeRecord();
  // Only bit 0 of the config flags is forwarded.
  record.u32(kConfigure).u32(config->flags & 0x1).u32(config->word1).u32(config->word2).u32(config->word3);
  record.u16(config->signalCount).u16(0);
  // Only the time-stamp bit is sent; the physical bit stays on the host.
  for (uint32_t i = 0; i < config->signalCount; ++i) record.u32(signals[i].signalId).u32(signals[i].flags & kTimeStamp);
  std::vector<uint8_t> answer;
  if (uint32_t code = runTime(call, restbus::kComRunTimeCommand, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, 8)) return code;
  *monitorId = reader.u32(4);
  // The lock is taken only to store, after the firmware has answered.
  const std::lock_guard lock(monitorsLock);
  // An existing monitor under the same key is replaced, along with its queued items.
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

uint32_t Qor_Cyclor_Com_SignalMonitor_GetSignalInfo(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle,
                                                    Qor_Cyclor_Com_SignalMonitor_Info_t* info) try {
  const kit::Call call(kCyclor, port);
  const std::lock_guard lock(monitorsLock);
  uint32_t code = 0;
  Monitor* monitor = findMonitor(call, handle, 0, &code);
  if (monitor == nullptr) return code;
  if (uint32_t pointer = call.checkPointer(info, "info")) return pointer;
  if (uint32_t none = nextItem(call, handle->monitorId, *monitor)) return none;
  const Item& item = monitor->items.front();
  *info = {handle->monitorId, item.signalId, 0, deliveredSize(monitor->signals.at(item.signalId), item)};
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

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
  const Item& item = monitor->items.front();
  const Entry& entry = monitor->signals.at(item.signalId);
  const uint32_t delivered = deliveredSize(entry, item);
  // size is in and out; a buffer too small fails and leaves the item in place for a retry.
  if (*size < delivered) {
    return call.fail(kCyclor.code(kBufferTooSmall), "signal data (%u bytes) > buffer size (%u bytes)", delivered,
                     *size);
  }
  if (delivered != 0) {
    if (uint32_t pointer = call.checkPointer(value, "value")) return pointer;
  }
  const bool physical = (entry.flags & kPhysical) != 0 && entry.signal->internalType != kDynamicArray;
  uint8_t scratch[QOR_CYCLOR_SIGNAL_VALUE_SIZE] = {};
  // item.value never exceeds the value room, because takeItems keeps only lengths up to
  // QOR_CYCLOR_SIGNAL_VALUE_SIZE.
  memcpy(scratch, item.value.data(), item.value.size());
  // Mode 1 converts to the physical form, mode 0 keeps the internal one.
  if (uint32_t failed = convertAfterReading(call, *entry.signal, physical ? 1 : 0, nullptr, nullptr, scratch)) {
    return failed;
  }
  memcpy(value, scratch, delivered);
  *size = delivered;
  *header = {};
  header->monitorId = handle->monitorId;
  header->signalId = item.signalId;
  header->timeStamp = item.stamp;
  // Low two bits from the firmware, then 0x4 for physical and 0x8 for stamped: status 2, physical
  // and stamped give 0xE.
  header->status = (item.status & 0x3u) | (physical ? 0x4u : 0) | (item.stamped ? 0x8u : 0);
  // The item leaves the queue only after it was delivered.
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
  // An empty queue is refilled and its new front kept, so this call does not skip the first
  // fetched item.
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
  // A single delete needs a known monitor; delete-all skips the lookup.
  if (!all && monitors.count({port, handle->monitorId}) == 0) return notConfigured(call);
  std::vector<uint8_t> answer;
  // The word is 1 for delete-all.
  if (uint32_t code = sendMonitor(call, kDelete, all ? 1 : 0, handle->monitorId, answer)) return code;
  // Local state is removed only after the firmware accepted the delete.
  if (!all) {
    monitors.erase({port, handle->monitorId});
    return 0;
  }
  // Removes every monitor of this port and no others.
  std::erase_if(monitors, [port](const auto& each) { return each.first.first == port; });
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // extern "C"
