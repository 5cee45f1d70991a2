/*
 * Emulates a CAN monitor on a device. For each interface passed to attachTo it hears every bus
 * frame. When list mode is on it keeps the last frame per identifier, and it turns each frame into
 * a time-stamped item for every started instance of four. A started instance either stores items
 * until the host fetches them with read sub-functions, or, when its mode has the host-buffered
 * bit, pushes them unasked in batched answer frames to the application that sent the start.
 * Commands and bus callbacks share all state under one mutex, and frames to the application go out
 * only after it is released. An instance must be configured before it can start, and stopping
 * returns it to the unconfigured state.
 */
#include "qor_emulator/can/can_monitor_firmware.hpp"

#include <algorithm>
#include <utility>

namespace qor::emulator {
namespace {

constexpr uint8_t kMonitorCommand = 0x50;
constexpr uint8_t kListModeCommand = 0x54;
constexpr uint8_t kListItemCommand = 0xF2;
constexpr size_t kHeadBytes = 4;
constexpr size_t kConfigureBytes = 12;
constexpr uint8_t kInstances = 4;
constexpr uint32_t kListModeOn = 2;
constexpr uint8_t kHostBuffered = 0x01;
constexpr uint8_t kLargeItems = 0x08;
constexpr size_t kClassicDataBytes = 8;
constexpr size_t kCompactItemBytes = 20;
constexpr size_t kApiItemBytes = 24;
// Room for items in one answer or frame to the host, within the smallest frame the Ethernet models carry.
constexpr size_t kItemRoom = 4000;
// Cap on the items a non-host-buffered instance keeps; frames heard while this many wait for a
// read are dropped.
constexpr size_t kStoredItemsLimit = 100000;

enum SubFunction : uint8_t {
  kTime32 = 1,
  kUserEvent = 6,
  kStop = 7,
  kConfigure32 = 8,
  kConfigure64 = 9,
  kStart = 12,
  kTraceStop = 13,
  kRead64 = 14,
  kReadLarge = 15,
  kRead32 = 16,
  kTime64 = 19,
};

// Nanoseconds per compact time unit: unit 0 gives 10000 ns and any other value 400 ns, so a bus
// time of 1,000,000 ns is 100 or 2500 units.
uint32_t unitNs(uint8_t unit) { return unit == 0 ? 10000 : 400; }

// Every monitor answer starts with these four bytes: sub-function, instance number and two zeros.
Bytes head(uint8_t subFunction, uint8_t instance) { return {subFunction, instance, 0, 0}; }

// Writes exactly count data bytes, zero-filling past the frame's data and dropping any data beyond
// count.
void appendData(Bytes& bytes, const CanFrame& frame, size_t count) {
  for (size_t index = 0; index < count; ++index) bytes.push_back(index < frame.data.size() ? frame.data[index] : 0);
}

}  // namespace

struct CanMonitorFirmware::Instance {
  uint8_t number = 0;
  bool configured = false;
  bool compact = false;
  uint8_t mode = 0;
  bool started = false;
  FirmwareMessageHeader header{};  // of the start: where pushed items go
  uint64_t startNs = 0;
  std::deque<Bytes> stored;  // items for direct reads
  Bytes pending;             // items for the host not sent yet
  // Number of items in pending, sent as the count of a pushed non-large answer.
  size_t pendingItems = 0;

  // Large items need a non-compact instance; a compact one ignores the large bit of its mode.
  bool large() const { return !compact && (mode & kLargeItems) != 0; }
  bool hostBuffered() const { return (mode & kHostBuffered) != 0; }
};

struct CanMonitorFirmware::ListEntry {
  uint32_t timeUnits = 0;
  uint32_t count = 0;
  uint8_t flags = 0;
  uint8_t dlc = 0;
  Bytes data;
};

struct CanMonitorFirmware::Node {
  std::array<Instance, kInstances> instances;
  bool listMode = false;
  // Last frame heard for each identifier while list mode is on, with a running count of frames.
  std::map<uint32_t, ListEntry> list;

  Node() {
    for (uint8_t number = 0; number < kInstances; ++number) instances[number].number = number;
  }
};

CanMonitorFirmware::CanMonitorFirmware(Device& device, CanBus& bus) : device_(device), bus_(bus) {}

// Each bus listener and command handler holds the shared pointer, so the firmware lives as long as
// those registrations do.
std::shared_ptr<CanMonitorFirmware> CanMonitorFirmware::attachTo(Device& device, CanBus& bus,
                                                                 std::vector<uint8_t> interfaces) {
  std::shared_ptr<CanMonitorFirmware> firmware(new CanMonitorFirmware(device, bus));
  for (uint8_t number : interfaces) {
    firmware->nodes_[number] = std::make_unique<Node>();
    bus.listen(device, number, [firmware, number](const CanFrame& frame, uint64_t busTimeNs) {
      firmware->heard(number, frame, busTimeNs);
    });
  }
  for (uint8_t command : {kMonitorCommand, kListModeCommand, kListItemCommand}) {
    device.onCommand(command, [firmware](const ReceivedFrame& frame) { return firmware->answer(frame); });
  }
  return firmware;
}

void CanMonitorFirmware::setCompactTimeUnit(uint8_t unit) {
  std::lock_guard lock(mutex_);
  compactUnit_ = unit;
}

void CanMonitorFirmware::setItemsPerFrame(size_t items) {
  std::lock_guard lock(mutex_);
  // Zero is raised to one, which pushes every host-buffered item in a frame of its own.
  itemsPerFrame_ = std::max<size_t>(1, items);
}

// Reports 0 for an unknown interface or an instance index of four or more.
size_t CanMonitorFirmware::storedItems(uint8_t interfaceNumber, uint8_t instance) const {
  std::lock_guard lock(mutex_);
  const auto node = nodes_.find(interfaceNumber);
  return node == nodes_.end() || instance >= kInstances ? 0 : node->second->instances[instance].stored.size();
}

// Any command other than the monitor and list-mode ones is handled as a list item request;
// attachTo registers only kListItemCommand besides them.
Reply CanMonitorFirmware::answer(const ReceivedFrame& frame) {
  switch (frame.command()) {
    case kMonitorCommand:
      return monitorCommand(frame);
    case kListModeCommand:
      return listModeCommand(frame);
    default:
      return listItem(frame);
  }
}

Reply CanMonitorFirmware::monitorCommand(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const auto refuse = [&] {
    return Reply(frame.negativeAcknowledge(kCanMonitorRefusal, "CAN monitor request refused"));
  };
  std::lock_guard lock(mutex_);
  // The node is chosen by the frame's TPort and the instance by parameter byte 1, which must be
  // below four.
  const auto node = nodes_.find(frame.header().TPort);
  if (node == nodes_.end() || parameters.size() < kHeadBytes || parameters[1] >= kInstances) return refuse();
  const uint8_t subFunction = parameters[0];
  Instance& instance = node->second->instances[parameters[1]];
  Bytes data = head(subFunction, instance.number);
  const uint64_t now = bus_.now();
  switch (subFunction) {
    case kConfigure32:
    case kConfigure64:
      // A configuration needs twelve parameter bytes; its mode byte, at offset 5, has bit 0 for
      // host-buffered and bit 3 for large items.
      if (parameters.size() < kConfigureBytes) return refuse();
      instance.configured = true;
      instance.compact = subFunction == kConfigure32;
      instance.mode = parameters[5];
      break;
    case kStart:
      if (!instance.configured) return refuse();
      instance.started = true;
      // The start frame's header is kept so that pushed items are later addressed to the same
      // application.
      instance.header = frame.header();
      instance.startNs = now;
      break;
    case kStop:
    case kTraceStop: {
      // Replacing the whole instance drops its configuration and its stored and pending items; the
      // number is put back because Instance() sets it to 0.
      const uint8_t number = instance.number;
      instance = Instance();
      instance.number = number;
      break;
    }
    case kUserEvent:
      break;
    // Times use the firmware-wide compact unit, not a per-instance one: with unit 0, a start at
    // 5,000,000 ns reads 500.
    case kTime32: {
      const uint32_t unit = unitNs(compactUnit_);
      appendLittleEndian(data, instance.started ? 1 : 0, 4);
      appendLittleEndian(data, instance.startNs / unit, 4);
      appendLittleEndian(data, now / unit, 4);
      appendLittleEndian(data, compactUnit_, 4);
      break;
    }
    case kTime64:
      appendLittleEndian(data, instance.started ? 1 : 0, 4);
      appendLittleEndian(data, instance.startNs, 8);
      appendLittleEndian(data, now, 8);
      break;
    // Drains stored items oldest first while they fit in kItemRoom bytes. For example, 24-byte
    // items give 166 per read (3984 bytes) and the rest wait for the next read. An empty store
    // answers with a count of 0.
    case kRead32:
    case kRead64:
    case kReadLarge: {
      const bool counted = subFunction != kReadLarge;
      Bytes items;
      uint32_t count = 0;
      while (!instance.stored.empty() && items.size() + instance.stored.front().size() <= kItemRoom) {
        items.insert(items.end(), instance.stored.front().begin(), instance.stored.front().end());
        instance.stored.pop_front();
        ++count;
      }
      // Large items carry their own lengths, so only the fixed-size reads put a count first.
      if (counted) appendLittleEndian(data, count, 4);
      data.insert(data.end(), items.begin(), items.end());
      break;
    }
    default:
      return refuse();
  }
  return Reply(frame.response(data));
}

Reply CanMonitorFirmware::listModeCommand(const ReceivedFrame& frame) {
  {
    std::lock_guard lock(mutex_);
    const auto node = nodes_.find(frame.header().TPort);
    if (node == nodes_.end() || frame.parameters().size() < 4) {
      return Reply(frame.negativeAcknowledge(kCanMonitorRefusal, "CAN list mode request refused"));
    }
    // Only the word value 2 turns list mode on; any other value turns it off, and the list is
    // emptied either way.
    node->second->listMode = frame.parameterWord(0) == kListModeOn;
    node->second->list.clear();
  }
  // Without an acknowledge request the command gets no answer at all.
  return frame.header().requestKind == QOR_REQUEST_ACKNOWLEDGE ? Reply(frame.acknowledge()) : Reply();
}

Reply CanMonitorFirmware::listItem(const ReceivedFrame& frame) {
  std::lock_guard lock(mutex_);
  const auto node = nodes_.find(frame.header().TPort);
  if (node == nodes_.end() || frame.parameters().size() < 4) {
    return Reply(frame.negativeAcknowledge(kCanMonitorRefusal, "CAN list item request refused"));
  }
  const uint32_t identifier = frame.parameterWord(0);
  const auto found = node->second->list.find(identifier);
  // An identifier never heard is answered with zero time, zero count and zero data.
  const ListEntry entry = found == node->second->list.end() ? ListEntry{} : found->second;
  Bytes data;
  appendLittleEndian(data, identifier, 4);
  appendLittleEndian(data, entry.timeUnits, 4);
  appendLittleEndian(data, entry.count, 4);
  data.insert(data.end(), {entry.flags, entry.dlc, compactUnit_, 0});
  Bytes bytes = entry.data;
  // Data is cut or zero-filled to eight bytes, so longer frames are truncated in list items.
  bytes.resize(kClassicDataBytes, 0);
  data.insert(data.end(), bytes.begin(), bytes.end());
  return Reply(frame.response(data));
}

// Sizes are as follows. Compact items are 4 time + 4 identifier + 4 flag bytes + 8 data = 20.
// 64-bit items are 8 + 4 + 2 + 2 + 8 = 24. Large items are a 16-byte head plus the data, rounded
// up to four: 12 data bytes give 28 and 64 give 80.
size_t CanMonitorFirmware::itemBytes(const Instance& instance, const CanFrame& frame) {
  if (instance.compact) return kCompactItemBytes;
  return instance.large() ? (frame.data.size() + 19) & ~size_t{3} : kApiItemBytes;
}

void CanMonitorFirmware::appendItem(Bytes& bytes, const Instance& instance, const CanFrame& frame,
                                    uint64_t busTimeNs) const {
  // Large items are zero-padded up to this end after their data.
  const size_t end = bytes.size() + itemBytes(instance, frame);
  const uint8_t flags = frame.flags;
  if (instance.compact) {
    appendLittleEndian(bytes, busTimeNs / unitNs(compactUnit_), 4);
    appendLittleEndian(bytes, frame.identifier, 4);
    bytes.insert(bytes.end(), {flags, frame.dlc, compactUnit_, 0});
    appendData(bytes, frame, kClassicDataBytes);
    return;
  }
  appendLittleEndian(bytes, busTimeNs, 8);
  appendLittleEndian(bytes, frame.identifier, 4);
  appendLittleEndian(bytes, flags, 2);
  if (!instance.large()) {
    // A classic 64-bit item repeats the DLC where a large item puts the data length.
    bytes.insert(bytes.end(), {frame.dlc, frame.dlc});
    appendData(bytes, frame, kClassicDataBytes);
    return;
  }
  bytes.insert(bytes.end(), {frame.dlc, static_cast<uint8_t>(frame.data.size())});
  appendData(bytes, frame, frame.data.size());
  bytes.resize(end, 0);
}

void CanMonitorFirmware::takePending(Instance& instance, std::vector<Outgoing>& out) {
  // An instance without pending items sends nothing, so flush can call this for every instance.
  if (instance.pendingItems == 0) return;
  // A pushed batch is laid out like the answer to the matching read sub-function, including the
  // count for non-large items.
  Bytes data = head(instance.large() ? kReadLarge : kRead64, instance.number);
  if (!instance.large()) appendLittleEndian(data, instance.pendingItems, 4);
  data.insert(data.end(), instance.pending.begin(), instance.pending.end());
  FirmwareMessageHeader header = instance.header;
  // The stored header is that of the start command; its command field is overwritten so the frame
  // reads as a monitor answer.
  header.command = kMonitorCommand;
  out.push_back({header.App, answerFrame(header, QOR_FRAME_RESPONSE, data)});
  instance.pending.clear();
  instance.pendingItems = 0;
}

void CanMonitorFirmware::heard(uint8_t interfaceNumber, const CanFrame& frame, uint64_t busTimeNs) {
  std::vector<Outgoing> out;
  {
    std::lock_guard lock(mutex_);
    // Only interfaces given to attachTo have listeners, so the lookup always finds a node.
    Node& node = *nodes_.at(interfaceNumber);
    if (node.listMode) {
      ListEntry& entry = node.list[frame.identifier];
      // The count survives the overwrite because entry.count is read before the assignment; the
      // first frame of an identifier gives 1.
      entry = ListEntry{static_cast<uint32_t>(busTimeNs / unitNs(compactUnit_)), entry.count + 1, frame.flags,
                        frame.dlc, frame.data};
    }
    for (Instance& instance : node.instances) {
      if (!instance.started) continue;
      if (!instance.hostBuffered()) {
        if (instance.stored.size() < kStoredItemsLimit) {
          appendItem(instance.stored.emplace_back(), instance, frame, busTimeNs);
        }
        continue;
      }
      // The batch is sent first when this item would not fit in kItemRoom, so no pushed frame
      // exceeds it. With 24-byte items and a large itemsPerFrame_, that is 166 items per frame.
      if (instance.pending.size() + itemBytes(instance, frame) > kItemRoom) takePending(instance, out);
      appendItem(instance.pending, instance, frame, busTimeNs);
      // Reaching itemsPerFrame_ items also sends the batch at once.
      if (++instance.pendingItems >= itemsPerFrame_) takePending(instance, out);
    }
  }
  send(std::move(out));
}

// Pushes every partly filled batch of every instance, for items that would otherwise wait for more
// bus traffic.
void CanMonitorFirmware::flush() {
  std::vector<Outgoing> out;
  {
    std::lock_guard lock(mutex_);
    for (auto& [number, node] : nodes_) {
      for (Instance& instance : node->instances) takePending(instance, out);
    }
  }
  send(std::move(out));
}

void CanMonitorFirmware::send(std::vector<Outgoing> frames) {
  for (Outgoing& outgoing : frames) device_.sendToApplication(outgoing.application, Reply(std::move(outgoing.frame)));
}

}  // namespace qor::emulator
