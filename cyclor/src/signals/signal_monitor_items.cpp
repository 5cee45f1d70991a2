/*
 * Parses the monitor items of a firmware answer into a Monitor and hands each one out to a
 * caller's buffers. takeItems reads a three-byte head for each item, then an optional 64-bit time
 * stamp, then a value whose length comes from the signal record or, for a dynamic array, from its
 * length prefix. It appends each item to the monitor's deque, and it counts every item it cannot
 * read as dropped. deliverItem then converts one item in scratch room through convertAfterReading
 * and fills the caller's value, size and header.
 */
#include "signals/signal_monitor_items.hpp"

#include <algorithm>
#include <utility>

#include "cyclor_library.hpp"

namespace qor::cyclor {
namespace {

constexpr uint32_t kDynamicArray = 10;
constexpr size_t kItemHead = 3;  // u16 signal id, u8 status

// Physical delivery needs the entry's physical flag and a signal that is not a dynamic array, so
// dynamic arrays always go out raw at their own length.
bool physicalValue(const MonitorEntry& entry) {
  return (entry.flags & kMonitorPhysical) != 0 && entry.signal->internalType != kDynamicArray;
}

}  // namespace

void takeItems(const kit::AnswerReader& reader, uint32_t count, Monitor& monitor) {
  size_t at = kMonitorItemsAt;
  for (uint32_t i = 0; i < count; ++i) {
    // The id is read only when a whole head remains, so a cut-short tail is not taken for an
    // unknown signal.
    const size_t left = reader.rest(at).size();
    const auto entry = left >= kItemHead ? monitor.signals.find(reader.u16(at)) : monitor.signals.end();
    if (entry == monitor.signals.end()) {
      // This is assigned rather than or-ed, so a truncated head resets a flag that an earlier
      // answer set.
      monitor.droppedForUnknownSignal = left >= kItemHead;
      // Every item from i on counts as dropped: for example, count 5 failing at i 2 adds 3.
      monitor.dropped += count - i;
      return;
    }
    MonitorItem item;
    item.signalId = reader.u16(at);
    item.status = reader.u8(at + 2);
    size_t next = at + kItemHead;
    const Signal& signal = *entry->second.signal;
    if ((entry->second.flags & kMonitorTimeStamp) != 0) {
      item.stamped = true;
      item.stamp = reader.u64(next);
      next += sizeof item.stamp;
    }
    size_t length = signal.internalSize;
    if (signal.internalType == kDynamicArray) {
      const uint16_t width = Qor_Cyclor_Signal_GetSignalLengthTypeSize(signal.signalLengthType);
      const std::span<const uint8_t> prefix = reader.bytes(next, width);
      // A short prefix gives SIZE_MAX, which the size bound below turns into a dropped item.
      length = prefix.size() == width
                   ? Qor_Cyclor_Signal_GetSignalLengthFromDynSignal(signal.signalLengthType, prefix.data())
                   : SIZE_MAX;
      next += width;
    }
    // Lengths beyond the value size read nothing, so the check below fails; this also keeps every
    // stored value within deliverItem's scratch room.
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

uint32_t deliveredSize(const MonitorEntry& entry, const MonitorItem& item) {
  if (physicalValue(entry)) return entry.signal->physicalSize;
  return static_cast<uint32_t>(item.value.size());
}

uint32_t deliverItem(const kit::Call& call, uint32_t monitorId, const MonitorEntry& entry, const MonitorItem& item,
                     Qor_Cyclor_Com_SignalMonitor_DataHeader_t* header, uint32_t* size, void* value) {
  const uint32_t delivered = deliveredSize(entry, item);
  // The size is checked before the pointer, so a small buffer is reported even when value is null.
  if (*size < delivered) {
    return call.fail(kCyclor.code(kBufferTooSmall), "signal data (%u bytes) > buffer size (%u bytes)", delivered,
                     *size);
  }
  if (delivered != 0) {
    if (uint32_t pointer = call.checkPointer(value, "value")) return pointer;
  }
  const bool physical = physicalValue(entry);
  // An empty value (a dynamic signal of length 0) is no buffer at all, and the caller's value may be null for it.
  uint8_t scratch[QOR_CYCLOR_SIGNAL_VALUE_SIZE] = {};
  std::copy(item.value.begin(), item.value.end(), scratch);
  if (uint32_t failed = convertAfterReading(call, *entry.signal, physical ? 1 : 0, nullptr, nullptr, scratch)) {
    return failed;
  }
  std::copy_n(scratch, delivered, static_cast<uint8_t*>(value));
  *size = delivered;
  *header = {};
  header->monitorId = monitorId;
  header->signalId = item.signalId;
  header->timeStamp = item.stamp;
  // The low two status bits come from the firmware, bit 2 marks physical and bit 3 stamped; for
  // example, status 1, physical and stamped gives 0xD.
  header->status = (item.status & 0x3u) | (physical ? 0x4u : 0) | (item.stamped ? 0x8u : 0);
  return 0;
}

}  // namespace qor::cyclor
