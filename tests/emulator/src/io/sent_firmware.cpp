/*
 * Emulates transmitter and receiver channels for the Sent commands on an IO interface, with
 * per-receiver monitors that queue timestamped items for the host to read. A transmitter send is
 * delivered through wires, set up by wire, to receiver channels of peer firmware objects, which
 * may include this one; tests can also inject frames with feed. Both paths end in hear, which
 * stamps the frame from clock_ and queues it on every started monitor of that receiver. A receiver
 * must be initialised and enabled, and a monitor initialised and started, before anything is
 * queued; mutex_ guards all tables, and answerMonitor relies on its caller holding it.
 */
#include "qor_emulator/io/sent_firmware.hpp"

#include "io_answers.hpp"
#include "qor_emulator/io/io_controller_firmware.hpp"

namespace qor::emulator {
namespace {

using namespace io_serial;

// Bits of an item's flag byte: one marks a message rather than data, the other copies bit 0 of the
// sent flags.
constexpr uint8_t kMessageBit = 0x01;
constexpr uint8_t kSendFlagBit = 0x02;

Reply refuse(const ReceivedFrame& frame) { return frame.negativeAcknowledge(kIoFirmwareRefusal, "refused"); }

// Acknowledgements echo the first kHeadBytes of the request.
Reply acknowledgeHead(const ReceivedFrame& frame) { return frame.response(head(frame.parameters(), kHeadBytes)); }

}  // namespace

std::shared_ptr<SentFirmware> SentFirmware::attachTo(Device& device, uint8_t ioInterface, DeviceClock& clock,
                                                     size_t answerRoom) {
  std::shared_ptr<SentFirmware> firmware(new SentFirmware(clock, answerRoom));
  serveInterface(device, {kSentTransmitterCommand, kSentReceiverCommand}, ioInterface, firmware, kIoFirmwareRefusal);
  return firmware;
}

void SentFirmware::wire(uint8_t transmitter, const std::shared_ptr<SentFirmware>& peer, uint8_t receiver) {
  std::lock_guard lock(mutex_);
  // Wires hold weak peers, so a destroyed peer is skipped when a transmitter sends.
  wires_.emplace(transmitter, Wire{peer, receiver});
}

void SentFirmware::feed(uint8_t receiver, bool message, uint8_t byte, uint32_t word) {
  // Injected frames carry no flags, so the send-flag bit is never set for them.
  hear(receiver, Frame{message, 0, byte, word});
}

void SentFirmware::setMonitorCapacity(size_t items) {
  std::lock_guard lock(mutex_);
  monitorCapacity_ = items;
}

// These test getters copy one field of a channel or monitor through inspect, passing mutex_;
// monitors are keyed by channel and monitor number.
std::vector<uint8_t> SentFirmware::transmitterRecord(uint8_t channel) const {
  return inspect<Bytes>(mutex_, transmitters_, channel, [](const Bytes& record) { return record; });
}

std::vector<uint8_t> SentFirmware::receiverRecord(uint8_t channel) const {
  return inspect<Bytes>(mutex_, receivers_, channel, [](const Receiver& r) { return r.record; });
}

bool SentFirmware::receiverEnabled(uint8_t channel) const {
  return inspect<bool>(mutex_, receivers_, channel, [](const Receiver& r) { return r.enabled; });
}

std::optional<uint32_t> SentFirmware::receiverProperty(uint8_t channel, uint16_t id) const {
  return inspect<std::optional<uint32_t>>(mutex_, receivers_, channel, [id](const Receiver& r) {
    return id < r.properties.size() ? std::optional(r.properties[id]) : std::nullopt;
  });
}

std::optional<std::pair<uint8_t, uint32_t>> SentFirmware::monitorSetup(uint8_t channel, uint8_t monitor) const {
  return inspect<std::optional<std::pair<uint8_t, uint32_t>>>(mutex_, monitors_, std::pair{channel, monitor},
                                                              [](const Monitor& m) { return m.setup; });
}

std::optional<uint32_t> SentFirmware::monitorProperty(uint8_t channel, uint8_t monitor, uint16_t id) const {
  return inspect<std::optional<uint32_t>>(mutex_, monitors_, std::pair{channel, monitor}, [id](const Monitor& m) {
    return id < m.properties.size() ? std::optional(m.properties[id]) : std::nullopt;
  });
}

size_t SentFirmware::itemsWaiting(uint8_t channel, uint8_t monitor) const {
  return inspect<size_t>(mutex_, monitors_, std::pair{channel, monitor},
                         [](const Monitor& m) { return m.items.size(); });
}

uint64_t SentFirmware::itemsDropped(uint8_t channel, uint8_t monitor) const {
  return inspect<uint64_t>(mutex_, monitors_, std::pair{channel, monitor}, [](const Monitor& m) { return m.dropped; });
}

Reply SentFirmware::answer(const ReceivedFrame& frame) {
  if (frame.parameters().size() < 4) return refuse(frame);
  // Any command other than the transmitter command is handled as a receiver command, and the
  // 4-byte minimum covers the operation, channel and monitor bytes read later.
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
      case kTransmitterReset:
        // Reset forgets the channel's record, so sends are refused until the next init.
        transmitters_.erase(channel);
        return acknowledgeHead(frame);
      case kTransmitterInit:
        if (parameters.size() < kTransmitterRecordBytes) return refuse(frame);
        transmitters_[channel].assign(parameters.begin(), parameters.begin() + kTransmitterRecordBytes);
        return acknowledgeHead(frame);
      case kSendData:
        if (parameters.size() < kSendDataBytes || !transmitters_.contains(channel)) return refuse(frame);
        // A data frame takes its flags from byte 4, its data byte from byte 8 and its 32-bit word
        // from byte 12.
        sent = {false, parameters[4], parameters[8], readU32LE(parameters, 12).value_or(0)};
        break;
      case kSendMessage:
        if (parameters.size() < kSendMessageBytes || !transmitters_.contains(channel)) return refuse(frame);
        // A message frame's word is only the 16 bits at byte 10.
        sent = {true, parameters[4], parameters[8], readU16LE(parameters, 10).value_or(0)};
        break;
      default:
        return refuse(frame);
    }
    const auto [first, last] = wires_.equal_range(channel);
    for (auto wire = first; wire != last; ++wire) wires.push_back(wire->second);
  }
  // Peers are called after mutex_ is released, because hear locks the peer's mutex and the peer
  // may be this object.
  for (const Wire& wire : wires) {
    if (const auto peer = wire.peer.lock()) peer->hear(wire.receiver, sent);
  }
  return acknowledgeHead(frame);
}

void SentFirmware::hear(uint8_t channel, const Frame& frame) {
  // The clock is read before the lock is taken.
  const uint64_t nowUs = clock_.nowUs();
  std::lock_guard lock(mutex_);
  const auto found = receivers_.find(channel);
  // Frames for an unknown or disabled receiver are dropped without being counted.
  if (found == receivers_.end() || !found->second.enabled) return;
  Receiver& receiver = found->second;
  Bytes item;
  // Item layout: the 64-bit time as low then high word, the 32-bit word, a flag byte, the data
  // byte, two zero bytes and the receiver's running frame number, 20 bytes in all.
  put32(item, static_cast<uint32_t>(nowUs));
  put32(item, static_cast<uint32_t>(nowUs >> 32));
  put32(item, frame.word);
  item.push_back(static_cast<uint8_t>((frame.message ? kMessageBit : 0) | ((frame.flags & 1) ? kSendFlagBit : 0)));
  item.push_back(frame.byte);
  put16(item, 0);
  // heard counts the frames this receiver accepted and restarts when reset replaces the Receiver.
  put32(item, receiver.heard++);
  // Each started monitor of the channel gets its own copy, and a full one counts the loss instead.
  for (auto& [key, monitor] : monitors_) {
    if (key.first != channel || !monitor.started) continue;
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
  // operator[] creates an empty receiver for an unseen channel, so any channel number is accepted.
  Receiver& receiver = receivers_[channel];
  switch (parameters[0]) {
    case kReceiverReset:
      receiver = Receiver{};
      // Reset also removes every monitor of the channel, together with its queued items and drop
      // count.
      std::erase_if(monitors_, [&](const auto& entry) { return entry.first.first == channel; });
      return acknowledgeHead(frame);
    case kReceiverInit:
      if (parameters.size() < kReceiverRecordBytes) return refuse(frame);
      receiver.record.assign(parameters.begin(), parameters.begin() + kReceiverRecordBytes);
      return acknowledgeHead(frame);
    case kReceiverEnable:
      // Enable is refused until init has stored a record.
      if (receiver.record.empty()) return refuse(frame);
      receiver.enabled = true;
      return acknowledgeHead(frame);
    case kReceiverDisable:
      receiver.enabled = false;
      return acknowledgeHead(frame);
    case kReceiverPropertyGet:
    case kReceiverPropertySet:
      return answerProperty(frame, receiver.properties, parameters[0] == kReceiverPropertySet, kIoFirmwareRefusal);
    default:
      // Other operations go to the monitors, with mutex_ still held from here.
      return answerMonitor(frame);
  }
}

Reply SentFirmware::answerMonitor(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  // operator[] creates the monitor even when the request is then refused.
  Monitor& monitor = monitors_[{parameters[1], parameters[2]}];
  switch (parameters[0]) {
    case kSentMonitorInit:
      if (parameters.size() < kSentMonitorInitBytes) return refuse(frame);
      // The setup is byte 4 together with the 32-bit value at byte 8.
      monitor.setup = std::pair{parameters[4], *readU32LE(parameters, 8)};
      return acknowledgeHead(frame);
    case kSentMonitorStart:
      // Start is refused before init, while stop always succeeds.
      if (!monitor.setup) return refuse(frame);
      monitor.started = true;
      return acknowledgeHead(frame);
    case kSentMonitorStop:
      monitor.started = false;
      return acknowledgeHead(frame);
    case kSentMonitorRead: {
      // Example: if answerRoom_ leaves 100 bytes past kSentItemsOffset and kSentItemBytes is 20,
      // at most 5 items go out; with 3 waiting, 3 go out.
      const size_t count = std::min((answerRoom_ - kSentItemsOffset) / kSentItemBytes, monitor.items.size());
      Bytes data = head(parameters, kSentCountOffset);
      put16(data, static_cast<uint16_t>(count));
      // Two zero bytes follow the count.
      put16(data, 0);
      for (size_t i = 0; i < count; ++i) {
        // Items leave oldest first and are removed as they are sent, and the rest wait for the
        // next read.
        data.insert(data.end(), monitor.items.front().begin(), monitor.items.front().end());
        monitor.items.pop_front();
      }
      return frame.response(data);
    }
    case kSentMonitorPropertyGet:
    case kSentMonitorPropertySet:
      return answerProperty(frame, monitor.properties, parameters[0] == kSentMonitorPropertySet, kIoFirmwareRefusal);
    default:
      return refuse(frame);
  }
}

}  // namespace qor::emulator
