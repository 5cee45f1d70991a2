// The Ethernet monitor's items for the application: from the firmware on demand or from the host's ring.
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "ethernet_library.hpp"
#include "monitor_items.hpp"
#include "monitor_readers.hpp"
#include "monitor_ring.hpp"
#include "qor_kit/port_table.hpp"
#include "qor_shared/firmware_monitor_commands.hpp"
#include "qor_shared/lasting.hpp"

namespace qor::ethernet {
namespace {

namespace monitor = firmware::ethernet_monitor;

// The offset of the announced item count inside the 8-byte block head.
constexpr size_t kItemCountOffset = 4;
// Caps a ring read at this many items so the count fits the caller's u16.
constexpr uint32_t kMostItemsPerRead = UINT16_MAX;

// Per-port state: the reader that GetData uses and, for the ring reader, the ring it reads.
struct PortMonitor {
  MonitorReader reader = MonitorReader::None;
  std::shared_ptr<MonitorRing> ring;  // while the core's instance feeds it
};

// Lasting: the monitor's clean-up reaches it when the port closes, also at the core's unload.
kit::PortTable<PortMonitor>& monitors() {
  static Lasting<kit::PortTable<PortMonitor>> table;
  return *table;
}

// The items that lie whole in data, at most announced.
uint16_t wholeItems(std::span<const uint8_t> data, uint16_t announced) {
  // The visitor stops the walk as soon as count reaches announced, and min covers the case of 0.
  // Example: announced 0 gives one visit, count 1, 1 < 0 is false, and min(1, 0) returns 0.
  uint16_t count = 0;
  walkMonitorItems(data, [&](std::span<const uint8_t>) { return ++count < announced; });
  return std::min(count, announced);
}

uint32_t readFromFirmware(const kit::Call& call, uint16_t* itemCount, uint32_t* size, uint8_t* buffer) {
  kit::RecordWriter record(4);
  record.u32(monitor::kRead);
  std::vector<uint8_t> answer;
  if (uint32_t code = monitorExchange(call, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The answer must at least hold the 8-byte block head. All data behind the head is copied, while
  // itemCount counts only the whole items in it.
  if (uint32_t code = call.checkAnswer(reader, kMonitorBlockHeadBytes)) return code;
  const std::span<const uint8_t> data = reader.rest(kMonitorBlockHeadBytes);
  *itemCount = wholeItems(data, reader.u16(kItemCountOffset));
  // A buffer that is too small still receives the first *size bytes, and *size keeps the caller's
  // capacity. itemCount still counts the items of the whole answer.
  if (data.size() > *size) {
    std::memcpy(buffer, data.data(), *size);
    return call.fail(kEthernet.code(kBufferTooSmall), "monitor data (%zu bytes) > buffer (%u bytes)", data.size(),
                     *size);
  }
  std::memcpy(buffer, data.data(), data.size());
  *size = static_cast<uint32_t>(data.size());
  return 0;
}

uint32_t readFromRing(const kit::Call& call, uint16_t* itemCount, uint32_t* size, uint8_t* buffer) {
  std::shared_ptr<MonitorRing> ring;
  // The shared pointer is copied out of the table, so the ring stays alive for the read below even
  // if ringClosed clears the entry in the meantime.
  monitors().ifState(call.port(), [&](PortMonitor& state) { ring = state.ring; });
  if (!ring) return call.fail(kEthernet.code(kNotInitialized), "monitor not initialized");
  const MonitorRing::Taken taken = ring->read(std::span(buffer, *size), kMostItemsPerRead);
  // An item larger than the whole buffer sets *size to 0, and the message names the caller's
  // original capacity.
  if (taken.tooLargeItemBytes != 0) {
    const uint32_t capacity = std::exchange(*size, 0);
    return call.fail(kEthernet.code(kBufferTooSmall), "monitor item (%u bytes) > buffer (%u bytes)",
                     taken.tooLargeItemBytes, capacity);
  }
  *itemCount = static_cast<uint16_t>(taken.items);
  *size = taken.bytes;
  return 0;
}

}  // namespace

// With the firmware reader, any ring pointer the table held is released here.
uint32_t useFirmwareReader(uint32_t port) {
  return monitors().withState(port, [](PortMonitor& state) {
    state.reader = MonitorReader::Firmware;
    state.ring.reset();
  });
}

uint32_t useRing(uint32_t port, std::shared_ptr<MonitorRing> ring) {
  return monitors().withState(port, [&](PortMonitor& state) {
    state.reader = MonitorReader::Ring;
    state.ring = std::move(ring);
  });
}

// A port with no table entry reads as None.
MonitorReader monitorReaderOf(uint32_t port) {
  MonitorReader reader = MonitorReader::None;
  monitors().ifState(port, [&](PortMonitor& state) { reader = state.reader; });
  return reader;
}

// Under the core's monitor section (the instance's clean-up): takes the table's lock, never the other way round.
void ringClosed(uint32_t port, const MonitorRing* ring) {
  // Only the ring that this instance fed is cleared. A ring that a later configuration has already
  // recorded is left in place.
  monitors().ifState(port, [&](PortMonitor& state) {
    if (state.ring.get() == ring) state.ring.reset();
  });
}

void forgetMonitorReaders() {
  // Erases the entries of ports 0 through QOR_MAX_PORTS - 1.
  for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) monitors().erase(port);
}

// Unlike the MII exchange, no answer capacity is given here.
uint32_t monitorExchange(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer) {
  return call.exchange(monitor::kCommand, 1, record, answer);
}

uint32_t readMonitorData(const kit::Call& call, uint16_t* itemCount, uint32_t* size, uint8_t* buffer) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  if (uint32_t code = call.checkPointer(itemCount, "itemCount")) return code;
  if (uint32_t code = call.checkPointer(size, "size")) return code;
  if (uint32_t code = call.checkPointer(buffer, "buffer")) return code;
  *itemCount = 0;
  // A port that was never configured falls out of the switch and gets the not-initialized error
  // below.
  switch (monitorReaderOf(call.port())) {
    case MonitorReader::Firmware:
      return readFromFirmware(call, itemCount, size, buffer);
    case MonitorReader::Ring:
      return readFromRing(call, itemCount, size, buffer);
    case MonitorReader::None:
      break;
  }
  return call.fail(kEthernet.code(kNotInitialized), "monitor is not initialized");
}

}  // namespace qor::ethernet
