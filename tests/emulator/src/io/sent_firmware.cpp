#include "qor_emulator/io/sent_firmware.hpp"

#include "io_answers.hpp"
#include "qor_emulator/io/io_controller_firmware.hpp"
#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {
namespace {

enum TransmitterSub : uint8_t { kTxReset = 0, kTxInit = 1, kSendData = 2, kSendMessage = 3 };
enum ReceiverSub : uint8_t {
  kRxReset = 0,
  kRxInit = 1,
  kEnable = 2,
  kDisable = 3,
  kPropertyGet = 4,
  kPropertySet = 5,
  kMonitorInit = 7,
  kMonitorStart = 8,
  kMonitorStop = 9,
  kMonitorRead = 10,
  kMonitorPropertyGet = 11,
  kMonitorPropertySet = 12,
};
constexpr size_t kTransmitterRecordBytes = 28;
constexpr size_t kReceiverRecordBytes = 20;
constexpr size_t kItemsOffset = 8;
constexpr uint8_t kMessageBit = 0x01;
constexpr uint8_t kSendFlagBit = 0x02;

Reply refuse(const ReceivedFrame& frame) { return frame.negativeAcknowledge(kIoFirmwareRefusal, "refused"); }

Reply acknowledgeHead(const ReceivedFrame& frame) { return frame.response(head(frame.parameters(), 4)); }

}  // namespace

std::shared_ptr<SentFirmware> SentFirmware::attachTo(Device& device, uint8_t ioInterface, DeviceClock& clock,
                                                     size_t answerRoom) {
  std::shared_ptr<SentFirmware> firmware(new SentFirmware(clock, answerRoom));
  serveInterface(device, {kSentTransmitterCommand, kSentReceiverCommand}, ioInterface, firmware, kIoFirmwareRefusal);
  return firmware;
}

void SentFirmware::wire(uint8_t transmitter, const std::shared_ptr<SentFirmware>& peer, uint8_t receiver) {
  std::lock_guard lock(mutex_);
  wires_.emplace(transmitter, Wire{peer, receiver});
}

void SentFirmware::setMonitorCapacity(size_t items) {
  std::lock_guard lock(mutex_);
  monitorCapacity_ = items;
}

std::vector<uint8_t> SentFirmware::transmitterRecord(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const auto found = transmitters_.find(channel);
  return found == transmitters_.end() ? std::vector<uint8_t>() : found->second;
}

std::vector<uint8_t> SentFirmware::receiverRecord(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const auto found = receivers_.find(channel);
  return found == receivers_.end() ? std::vector<uint8_t>() : found->second.record;
}

bool SentFirmware::receiverEnabled(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const auto found = receivers_.find(channel);
  return found != receivers_.end() && found->second.enabled;
}

std::optional<uint32_t> SentFirmware::receiverProperty(uint8_t channel, uint16_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = receivers_.find(channel);
  if (found == receivers_.end() || id >= found->second.properties.size()) return std::nullopt;
  return found->second.properties[id];
}

std::optional<std::pair<uint8_t, uint32_t>> SentFirmware::monitorSetup(uint8_t channel, uint8_t monitor) const {
  std::lock_guard lock(mutex_);
  const auto found = receivers_.find(channel);
  if (found == receivers_.end()) return std::nullopt;
  const auto setup = found->second.monitors.find(monitor);
  if (setup == found->second.monitors.end() || !setup->second.initialised) return std::nullopt;
  return std::pair{setup->second.flags, setup->second.value};
}

std::optional<uint32_t> SentFirmware::monitorProperty(uint8_t channel, uint8_t monitor, uint16_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = receivers_.find(channel);
  if (found == receivers_.end()) return std::nullopt;
  const auto setup = found->second.monitors.find(monitor);
  if (setup == found->second.monitors.end() || id >= setup->second.properties.size()) return std::nullopt;
  return setup->second.properties[id];
}

size_t SentFirmware::itemsWaiting(uint8_t channel, uint8_t monitor) const {
  std::lock_guard lock(mutex_);
  const auto found = receivers_.find(channel);
  if (found == receivers_.end()) return 0;
  const auto setup = found->second.monitors.find(monitor);
  return setup == found->second.monitors.end() ? 0 : setup->second.items.size();
}

uint64_t SentFirmware::itemsDropped(uint8_t channel, uint8_t monitor) const {
  std::lock_guard lock(mutex_);
  const auto found = receivers_.find(channel);
  if (found == receivers_.end()) return 0;
  const auto setup = found->second.monitors.find(monitor);
  return setup == found->second.monitors.end() ? 0 : setup->second.dropped;
}

Reply SentFirmware::answer(const ReceivedFrame& frame) {
  if (frame.parameters().size() < 4) return refuse(frame);
  return frame.command() == kSentTransmitterCommand ? answerTransmitter(frame) : answerReceiver(frame);
}

Reply SentFirmware::answerTransmitter(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const uint8_t channel = parameters[1];
  Frame sent{};
  std::vector<Wire> wires;
  {
    std::lock_guard lock(mutex_);
    switch (parameters[0]) {
      case kTxReset: transmitters_.erase(channel); return acknowledgeHead(frame);
      case kTxInit:
        if (parameters.size() < kTransmitterRecordBytes) return refuse(frame);
        transmitters_[channel].assign(parameters.begin(), parameters.begin() + kTransmitterRecordBytes);
        return acknowledgeHead(frame);
      case kSendData:
        if (parameters.size() < 16 || !transmitters_.contains(channel)) return refuse(frame);
        sent = {false, parameters[4], parameters[8], readU32LE(parameters, 12).value_or(0)};
        break;
      case kSendMessage:
        if (parameters.size() < 12 || !transmitters_.contains(channel)) return refuse(frame);
        sent = {true, parameters[4], parameters[8], readU16LE(parameters, 10).value_or(0)};
        break;
      default: return refuse(frame);
    }
    const auto [first, last] = wires_.equal_range(channel);
    for (auto wire = first; wire != last; ++wire) wires.push_back(wire->second);
  }
  for (const Wire& wire : wires) {
    if (const auto peer = wire.peer.lock()) peer->hear(wire.receiver, sent);
  }
  return acknowledgeHead(frame);
}

void SentFirmware::hear(uint8_t channel, const Frame& frame) {
  const uint64_t nowUs = clock_.nowUs();
  std::lock_guard lock(mutex_);
  const auto found = receivers_.find(channel);
  if (found == receivers_.end() || !found->second.enabled) return;
  Receiver& receiver = found->second;
  Bytes item;
  put32(item, static_cast<uint32_t>(nowUs));
  put32(item, static_cast<uint32_t>(nowUs >> 32));
  put32(item, frame.word);
  item.push_back(static_cast<uint8_t>((frame.message ? kMessageBit : 0) | ((frame.flags & 1) ? kSendFlagBit : 0)));
  item.push_back(frame.byte);
  put16(item, 0);
  put32(item, receiver.heard++);
  for (auto& [number, monitor] : receiver.monitors) {
    if (!monitor.started) continue;
    if (monitor.items.size() >= monitorCapacity_) {
      ++monitor.dropped;
    } else {
      monitor.items.push_back(item);
    }
  }
}

Reply SentFirmware::answerReceiver(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const uint8_t channel = parameters[1];
  std::lock_guard lock(mutex_);
  Receiver& receiver = receivers_[channel];
  switch (parameters[0]) {
    case kRxReset: receiver = Receiver{}; return acknowledgeHead(frame);
    case kRxInit:
      if (parameters.size() < kReceiverRecordBytes) return refuse(frame);
      receiver.record.assign(parameters.begin(), parameters.begin() + kReceiverRecordBytes);
      return acknowledgeHead(frame);
    case kEnable:
      if (receiver.record.empty()) return refuse(frame);
      receiver.enabled = true;
      return acknowledgeHead(frame);
    case kDisable: receiver.enabled = false; return acknowledgeHead(frame);
    case kPropertyGet:
    case kPropertySet: {
      const uint16_t id = readU16LE(parameters, 4).value_or(UINT16_MAX);
      if (id >= receiver.properties.size()) return refuse(frame);
      if (parameters[0] == kPropertySet) {
        if (parameters.size() < 12) return refuse(frame);
        receiver.properties[id] = *readU32LE(parameters, 8);
        return acknowledgeHead(frame);
      }
      Bytes data = head(parameters, 8);
      put32(data, receiver.properties[id]);
      return frame.response(data);
    }
    default: return answerMonitor(frame, receiver);
  }
}

Reply SentFirmware::answerMonitor(const ReceivedFrame& frame, Receiver& receiver) {
  const auto parameters = frame.parameters();
  Monitor& monitor = receiver.monitors[parameters[2]];
  switch (parameters[0]) {
    case kMonitorInit:
      if (parameters.size() < 12) return refuse(frame);
      monitor.initialised = true;
      monitor.flags = parameters[4];
      monitor.value = *readU32LE(parameters, 8);
      return acknowledgeHead(frame);
    case kMonitorStart:
      if (!monitor.initialised) return refuse(frame);
      monitor.started = true;
      return acknowledgeHead(frame);
    case kMonitorStop: monitor.started = false; return acknowledgeHead(frame);
    case kMonitorRead: {
      const size_t count = std::min((answerRoom_ - kItemsOffset) / kSentItemBytes, monitor.items.size());
      Bytes data = head(parameters, 4);
      put16(data, static_cast<uint16_t>(count));
      put16(data, 0);
      for (size_t i = 0; i < count; ++i) {
        data.insert(data.end(), monitor.items.front().begin(), monitor.items.front().end());
        monitor.items.pop_front();
      }
      return frame.response(data);
    }
    case kMonitorPropertyGet:
    case kMonitorPropertySet: {
      const uint16_t id = readU16LE(parameters, 4).value_or(UINT16_MAX);
      if (id >= monitor.properties.size()) return refuse(frame);
      if (parameters[0] == kMonitorPropertySet) {
        if (parameters.size() < 12) return refuse(frame);
        monitor.properties[id] = *readU32LE(parameters, 8);
        return acknowledgeHead(frame);
      }
      Bytes data = head(parameters, 8);
      put32(data, monitor.properties[id]);
      return frame.response(data);
    }
    default: return refuse(frame);
  }
}

}  // namespace qor::emulator
