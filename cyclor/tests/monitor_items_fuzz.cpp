// A COM signal monitor's items as the firmware may send them, broken in any way, for signals of any configuration: no
// more items are kept than the answer counts, each value within a value's room, and every item is delivered into a
// buffer of exactly the size the monitor announces for it.
// Input: byte 0: the signal count (1 + bits 0-1); per signal 4 bytes: internal type, physical type, bit size / 8 and
// {bit 0 time stamp, bit 1 physical value, bit 2 scaled, bits 3-4 length type}; then the answer of sub-function 32.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "cyclor_library.hpp"
#include "signals/signal_monitor_items.hpp"
#include "signals/signal_table.hpp"

namespace {

using namespace qor::cyclor;

// A port that no process opened: failures are recorded for the process only.
constexpr uint32_t kPort = 254;
constexpr size_t kSignalBytes = 4;

void require(bool holds) {
  if (!holds) std::abort();
}

Qor_Cyclor_Signal_Config_t recordOf(uint16_t id, std::span<const uint8_t, kSignalBytes> bytes) {
  Qor_Cyclor_Signal_Config_t record{};
  snprintf(record.name, sizeof record.name, "signal%u", id);
  record.signalId = id;
  record.transmissionMode = 1;
  record.internalType = static_cast<uint8_t>(bytes[0] % 13);
  record.physicalType = static_cast<uint8_t>(bytes[1] % 13);
  record.internalBitSize = bytes[2] * 8u;
  record.internalMaxValue = UINT32_MAX;
  record.factor = (bytes[3] & 0x4) != 0 ? 0.5 : 1.0;
  record.physicalMinValue = -1e300;
  record.physicalMaxValue = 1e300;
  record.signalLengthType = static_cast<uint8_t>((bytes[3] >> 3) % 3);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t count = 1 + (data[0] & 0x3);
  if (size < 1 + count * kSignalBytes) return 0;
  const qor::kit::Call call(kCyclor, kPort);
  std::vector<Qor_Cyclor_Signal_Config_t> records;
  for (size_t i = 0; i < count; ++i) {
    records.push_back(recordOf(static_cast<uint16_t>(i),
                               std::span<const uint8_t, kSignalBytes>(data + 1 + i * kSignalBytes, kSignalBytes)));
  }
  SignalMap signals;
  if (describeSignals(call, records, signals) != 0) return 0;
  Monitor monitor;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t flags = data[1 + i * kSignalBytes + 3] & (kMonitorTimeStamp | kMonitorPhysical);
    monitor.signals[static_cast<uint16_t>(i)] = MonitorEntry{flags, signals.at(static_cast<uint16_t>(i))};
  }

  const std::span<const uint8_t> answer(data + 1 + count * kSignalBytes, size - 1 - count * kSignalBytes);
  const qor::kit::AnswerReader reader(answer);
  if (!reader.has(kMonitorItemsAt)) return 0;
  const uint32_t counted = reader.u32(12);
  takeItems(reader, counted, monitor);
  require(monitor.items.size() <= counted);
  require(monitor.items.size() + monitor.dropped <= counted);
  while (!monitor.items.empty()) {
    const MonitorItem& item = monitor.items.front();
    require(item.value.size() <= QOR_CYCLOR_SIGNAL_VALUE_SIZE);
    const MonitorEntry& entry = monitor.signals.at(item.signalId);
    uint32_t room = deliveredSize(entry, item);
    const auto value = std::make_unique<uint8_t[]>(room);
    Qor_Cyclor_Com_SignalMonitor_DataHeader_t header{};
    if (deliverItem(call, 1, entry, item, &header, &room, value.get()) == 0) {
      require(room == deliveredSize(entry, item));
      require(header.signalId == item.signalId && header.status <= 0xF);
    }
    monitor.items.pop_front();
  }
  return 0;
}
