/*
 * Emulates UART firmware on an emulated device. It answers the UART channel command and the FIFO
 * command, keeps per-channel state in a mutex-guarded map, and wires channels of separate firmware
 * instances together so that bytes transmitted on one channel reach the receive FIFO of each
 * connected peer channel. A command runs under this object's lock and may move the transmit FIFO
 * into a Travel, which carry then delivers through each peer's arrive after the lock is released.
 * Test-side setters and inspectors touch the same map under the same mutex. A channel needs its
 * init record before its monitor can be set up, and needs a FIFO init before it accepts transmit
 * data.
 */
#include "qor_emulator/io/uart_firmware.hpp"

#include <algorithm>

#include "io_answers.hpp"
#include "qor_emulator/io/io_controller_firmware.hpp"

namespace qor::emulator {
namespace {

using namespace io_serial;

// Every refusal from this firmware uses the same code and text, whatever the reason.
Reply refuse(const ReceivedFrame& frame) { return frame.negativeAcknowledge(kIoFirmwareRefusal, "refused"); }

}  // namespace

std::shared_ptr<UartFirmware> UartFirmware::attachTo(Device& device, uint8_t ioInterface, DeviceClock& clock,
                                                     size_t answerRoom) {
  std::shared_ptr<UartFirmware> firmware(new UartFirmware(clock, answerRoom));
  // Both the UART and the FIFO command on ioInterface are routed here, so answer only ever sees
  // those two commands.
  serveInterface(device, {kUartCommand, kFifoCommand}, ioInterface, firmware, kIoFirmwareRefusal);
  return firmware;
}

// Adds a wire in each direction. The two locks are taken one after the other and never held
// together, so two firmwares connecting to each other cannot deadlock. Calling it twice adds
// duplicate wires, and each byte then arrives twice. weak_from_this needs this object to be owned
// by a shared_ptr, which attachTo guarantees.
void UartFirmware::connect(uint8_t channel, const std::shared_ptr<UartFirmware>& peer, uint8_t peerChannel) {
  {
    std::lock_guard lock(mutex_);
    channels_[channel].wires.push_back({peer, peerChannel});
  }
  std::lock_guard lock(peer->mutex_);
  peer->channels_[peerChannel].wires.push_back({weak_from_this(), channel});
}

// Injects bytes as if they came down a wire, with a caller-chosen status. Receive overrun and
// monitor capture work the same as for wired bytes.
void UartFirmware::feed(uint8_t channel, std::span<const uint8_t> bytes, uint8_t status) {
  arrive(channel, bytes, status);
}

// While the line is held, transmitted bytes pile up in the transmit FIFO. Releasing the hold sends
// everything queued in one Travel.
void UartFirmware::holdLine(uint8_t channel, bool held) {
  Travel travel;
  {
    std::lock_guard lock(mutex_);
    Channel& line = channels_[channel];
    line.held = held;
    travel = drain(line);
  }
  // The Travel is carried outside the lock because carry locks each peer's mutex, and a peer can
  // be this same object when a channel is wired to its own firmware.
  carry(travel);
}

// New sizes only limit later pushes: bytes already queued are not trimmed. A FIFO init reports
// these values back.
void UartFirmware::setFifoSizes(size_t transmit, size_t receive) {
  std::lock_guard lock(mutex_);
  transmitSize_ = transmit;
  receiveSize_ = receive;
}

void UartFirmware::setMonitorCapacity(size_t items) {
  std::lock_guard lock(mutex_);
  monitorCapacity_ = items;
}

std::vector<uint8_t> UartFirmware::channelRecord(uint8_t channel) const {
  return inspect<Bytes>(mutex_, channels_, channel, [](const Channel& c) { return c.record; });
}

std::vector<uint8_t> UartFirmware::fifoRecord(uint8_t channel) const {
  return inspect<Bytes>(mutex_, channels_, channel, [](const Channel& c) { return c.fifoRecord; });
}

std::optional<std::pair<uint8_t, uint32_t>> UartFirmware::monitorSetup(uint8_t channel) const {
  return inspect<std::optional<std::pair<uint8_t, uint32_t>>>(mutex_, channels_, channel,
                                                              [](const Channel& c) { return c.monitorSetup; });
}

size_t UartFirmware::transmitWaiting(uint8_t channel) const {
  return inspect<size_t>(mutex_, channels_, channel, [](const Channel& c) { return c.transmit.size(); });
}

size_t UartFirmware::receiveWaiting(uint8_t channel) const {
  return inspect<size_t>(mutex_, channels_, channel, [](const Channel& c) { return c.receive.size(); });
}

uint64_t UartFirmware::transmitOverflow(uint8_t channel) const {
  return inspect<uint64_t>(mutex_, channels_, channel, [](const Channel& c) { return c.transmitOverflow; });
}

uint64_t UartFirmware::receiveOverrun(uint8_t channel) const {
  return inspect<uint64_t>(mutex_, channels_, channel, [](const Channel& c) { return c.receiveOverrun; });
}

size_t UartFirmware::itemsWaiting(uint8_t channel) const {
  return inspect<size_t>(mutex_, channels_, channel, [](const Channel& c) { return c.items.size(); });
}

uint64_t UartFirmware::itemsDropped(uint8_t channel) const {
  return inspect<uint64_t>(mutex_, channels_, channel, [](const Channel& c) { return c.itemsDropped; });
}

// Hands over the whole transmit FIFO together with a copy of the wires. The copy lets carry run
// without the lock. Nothing is sent while the line is held or the FIFO is empty.
UartFirmware::Travel UartFirmware::drain(Channel& channel) {
  if (channel.held || channel.transmit.empty()) return {};
  Travel travel{channel.wires, Bytes(channel.transmit.begin(), channel.transmit.end())};
  channel.transmit.clear();
  return travel;
}

void UartFirmware::carry(const Travel& travel) {
  for (const Wire& wire : travel.wires) {
    // Peers that have already been destroyed are skipped. Bytes carried over a wire always arrive
    // with status 0.
    if (const auto peer = wire.peer.lock()) peer->arrive(wire.channel, travel.bytes, 0);
  }
}

void UartFirmware::arrive(uint8_t channel, std::span<const uint8_t> bytes, uint8_t status) {
  // The clock is read once, before locking, so every byte of one call shares the same timestamp.
  const uint64_t nowUs = clock_.nowUs();
  std::lock_guard lock(mutex_);
  Channel& line = channels_[channel];
  for (uint8_t byte : bytes) {
    // Overrun is counted per byte. With a receive size of 4 and 3 bytes already waiting, a 3-byte
    // arrival stores 1 byte and adds 2 to receiveOverrun.
    if (line.receive.size() < receiveSize_) {
      line.receive.push_back(byte);
    } else {
      ++line.receiveOverrun;
    }
    // Monitor capture does not depend on receive room: a byte lost to overrun is still recorded
    // while the monitor runs.
    if (!line.monitorStarted) continue;
    if (line.items.size() < monitorCapacity_) {
      line.items.push_back({nowUs, byte, status});
    } else {
      ++line.itemsDropped;
      line.droppedSinceRead = true;
    }
  }
}

Reply UartFirmware::answer(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  // Parameter 0 selects the operation and parameter 1 the channel, so shorter frames are refused
  // before either is read.
  if (parameters.size() < 4) return refuse(frame);
  Travel travel;
  Reply reply;
  {
    std::lock_guard lock(mutex_);
    // Indexing with [] creates the channel on first use, so any channel number is accepted.
    Channel& channel = channels_[parameters[1]];
    reply = frame.command() == kUartCommand ? answerChannel(frame, channel) : answerFifo(frame, channel, travel);
  }
  // Delivery happens after the lock is released, for the same reason as in holdLine.
  carry(travel);
  return reply;
}

Reply UartFirmware::answerChannel(const ReceivedFrame& frame, Channel& channel) {
  const auto parameters = frame.parameters();
  switch (parameters[0]) {
    case kChannelReset:
      // A channel reset clears the init record and the monitor, but keeps the FIFOs and the
      // counters.
      channel.record.clear();
      channel.monitorSetup.reset();
      channel.monitorStarted = false;
      channel.items.clear();
      return frame.response(head(parameters, kHeadBytes));
    case kChannelInit: {
      if (parameters.size() < kChannelRecordBytes) return refuse(frame);
      // The stored record is what later makes monitor init acceptable. The reply echoes the head,
      // the 32-bit word at offset 8 and the byte at offset 12.
      channel.record.assign(parameters.begin(), parameters.begin() + kChannelRecordBytes);
      Bytes data = head(parameters, kHeadBytes);
      put32(data, *readU32LE(parameters, 8));
      put32(data, parameters[12]);
      return frame.response(data);
    }
    case kChannelMonitor:
      return answerMonitor(frame, channel);
    default:
      return refuse(frame);
  }
}

Reply UartFirmware::answerMonitor(const ReceivedFrame& frame, Channel& channel) {
  const auto parameters = frame.parameters();
  if (parameters.size() < kSerialMonitorHeadBytes) return refuse(frame);
  const Bytes answerHead = head(parameters, kSerialMonitorHeadBytes);
  // The monitor operation sits in byte 4.
  switch (parameters[4]) {
    case kMonitorReset:
      channel.monitorSetup.reset();
      channel.monitorStarted = false;
      channel.items.clear();
      return frame.response(answerHead);
    case kMonitorInit:
      // Monitor init requires a prior channel init.
      if (parameters.size() < kSerialMonitorInitBytes || channel.record.empty()) return refuse(frame);
      channel.monitorSetup = std::pair{parameters[8], *readU32LE(parameters, 12)};
      return frame.response(answerHead);
    case kMonitorStart:
      // Monitor start requires a prior monitor init.
      if (!channel.monitorSetup) return refuse(frame);
      channel.monitorStarted = true;
      return frame.response(answerHead);
    case kMonitorStop:
      channel.monitorStarted = false;
      return frame.response(answerHead);
    case kMonitorRead:
    case kMonitorReadStamped: {
      const std::optional<uint16_t> most = readU16LE(parameters, 8);
      if (!most) return refuse(frame);
      const bool stamped = parameters[4] == kMonitorReadStamped;
      // The reply holds at most as many items as fit after the item offset. For example, 64 bytes
      // of room with 10-byte stamped items gives fits 6; asking for 100 items with 3 waiting then
      // returns 3.
      const size_t fits = (answerRoom_ - kSerialItemsOffset) / (stamped ? kUartStampedItemBytes : kUartItemBytes);
      const size_t count = std::min({size_t{*most}, fits, channel.items.size()});
      Bytes data = answerHead;
      put16(data, static_cast<uint16_t>(count));
      // The flag reports whether any item was dropped since the previous read and is then cleared.
      // itemsDropped keeps the running total.
      put16(data, channel.droppedSinceRead ? 1 : 0);
      channel.droppedSinceRead = false;
      for (size_t i = 0; i < count; ++i) {
        const Item item = channel.items.front();
        channel.items.pop_front();
        if (stamped) {
          // The 64-bit microsecond time is sent as a low word followed by a high word.
          put32(data, static_cast<uint32_t>(item.timeUs));
          put32(data, static_cast<uint32_t>(item.timeUs >> 32));
        }
        data.push_back(item.byte);
        data.push_back(item.status);
      }
      return frame.response(data);
    }
    default:
      return refuse(frame);
  }
}

Reply UartFirmware::answerFifo(const ReceivedFrame& frame, Channel& channel, Travel& travel) {
  const auto parameters = frame.parameters();
  if (parameters.size() < kFifoHeadBytes) return refuse(frame);
  Bytes data = head(parameters, kFifoHeadBytes);
  switch (parameters[4]) {
    // A FIFO reset empties both FIFOs but keeps fifoRecord, so transmit stays allowed afterwards.
    case kFifoReset:
      channel.transmit.clear();
      channel.receive.clear();
      return frame.response(data);
    case kFifoInit:
      if (parameters.size() < kFifoInitBytes) return refuse(frame);
      channel.fifoRecord.assign(parameters.begin(), parameters.begin() + kFifoInitBytes);
      channel.transmit.clear();
      channel.receive.clear();
      // The reply reports the configured FIFO sizes, not the number of free bytes.
      put32(data, static_cast<uint32_t>(transmitSize_));
      put32(data, static_cast<uint32_t>(receiveSize_));
      return frame.response(data);
    case kFifoTransmit: {
      const std::optional<uint16_t> count = readU16LE(parameters, 8);
      // A transmit needs a prior FIFO init and a payload of at least the count announced at offset
      // 8.
      if (!count || channel.fifoRecord.empty() || parameters.size() < kChunkHeadBytes + *count) return refuse(frame);
      // The clamp keeps room at zero instead of wrapping when the size was lowered below what is
      // queued. With a size of 8, 5 queued and a count of 6, 3 bytes are taken and
      // transmitTransmitOverflow grows by 3.
      const size_t room = transmitSize_ - std::min(transmitSize_, channel.transmit.size());
      const size_t taken = std::min<size_t>(*count, room);
      const auto chunk = parameters.subspan(kChunkHeadBytes, taken);
      channel.transmit.insert(channel.transmit.end(), chunk.begin(), chunk.end());
      channel.transmitOverflow += *count - taken;
      // The line is drained at once unless it is held, so the free space reported next is usually
      // the full transmit size.
      travel = drain(channel);
      put32(data, static_cast<uint32_t>(transmitSize_ - std::min(transmitSize_, channel.transmit.size())));
      return frame.response(data);
    }
    case kFifoReceive: {
      const std::optional<uint16_t> wanted = readU16LE(parameters, 8);
      if (!wanted) return refuse(frame);
      const size_t count =
          std::min({size_t{*wanted}, channel.receive.size(), answerRoom_ - std::min(answerRoom_, kReceivedOffset)});
      // Reports how many bytes remain after this read.
      put32(data, static_cast<uint32_t>(channel.receive.size() - count));
      data.insert(data.end(), channel.receive.begin(), channel.receive.begin() + static_cast<std::ptrdiff_t>(count));
      channel.receive.erase(channel.receive.begin(), channel.receive.begin() + static_cast<std::ptrdiff_t>(count));
      return frame.response(data);
    }
    default:
      return refuse(frame);
  }
}

}  // namespace qor::emulator
