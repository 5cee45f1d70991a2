// A COM signal monitor's items as the library keeps them: walked from the firmware's answers of sub-function 32 and
// handed out one by one, converted like a signal read.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "qor_cyclor_com.h"
#include "qor_kit/call.hpp"
#include "signals/signal_record.hpp"

namespace qor::cyclor {

// A monitored signal's flags.
inline constexpr uint32_t kMonitorTimeStamp = 0x1;
inline constexpr uint32_t kMonitorPhysical = 0x2;

// The items of an answer start here, after {u32 sub, u32 monitor, u32 0, u32 count}.
inline constexpr size_t kMonitorItemsAt = 16;

struct MonitorEntry {
  uint32_t flags = 0;
  std::shared_ptr<Signal> signal;
};

struct MonitorItem {
  uint16_t signalId = 0;
  uint8_t status = 0;
  bool stamped = false;
  uint64_t stamp = 0;
  std::vector<uint8_t> value;
};

struct Monitor {
  std::map<uint16_t, MonitorEntry> signals;
  std::deque<MonitorItem> items;
  uint32_t dropped = 0;
  bool droppedForUnknownSignal = false;
};

// Walks the count items of an answer into the monitor, bounded by the bytes that arrived: an item that does not fit,
// or names a signal the monitor does not have, ends the walk, and the items from there on are counted as dropped.
void takeItems(const kit::AnswerReader& reader, uint32_t count, Monitor& monitor);

// The bytes the data call delivers for an item: the physical size with the physical flag, else the value's own.
uint32_t deliveredSize(const MonitorEntry& entry, const MonitorItem& item);

// The item as the data call delivers it: its value converted as its entry asks into value (*size bytes of room in,
// the value's size out; "buffer too small" when the room is smaller), its header filled.
uint32_t deliverItem(const kit::Call& call, uint32_t monitorId, const MonitorEntry& entry, const MonitorItem& item,
                     Qor_Cyclor_Com_SignalMonitor_DataHeader_t* header, uint32_t* size, void* value);

}  // namespace qor::cyclor
