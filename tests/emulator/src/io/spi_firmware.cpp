/*
 * Emulates SPI channels on an IO interface, with per-channel monitors that queue transfers for the
 * host. Tests report transfers through transfer, which stamps them with clock_ and appends them to
 * every started monitor of the channel. answer handles channel reset and init and passes monitor
 * operations to answerMonitor. A monitor starts only after init, init needs the channel
 * initialised first, and reads drain items oldest first within the room of one answer.
 */
#include "qor_emulator/io/spi_firmware.hpp"

#include "io_answers.hpp"
#include "qor_emulator/io/io_controller_firmware.hpp"

namespace qor::emulator {
namespace {

using namespace io_serial;

// The flag byte has every bit but bit 0 set, and bit 0 carries the transfer flag, giving 0xFF with
// the flag and 0xFE without it.
constexpr uint8_t kOtherFlagBits = 0xFE;

Reply refuse(const ReceivedFrame& frame) { return frame.negativeAcknowledge(kIoFirmwareRefusal, "refused"); }

}  // namespace

std::shared_ptr<SpiFirmware> SpiFirmware::attachTo(Device& device, uint8_t ioInterface, DeviceClock& clock,
                                                   size_t answerRoom) {
  std::shared_ptr<SpiFirmware> firmware(new SpiFirmware(clock, answerRoom));
  serveInterface(device, {kSpiCommand}, ioInterface, firmware, kIoFirmwareRefusal);
  return firmware;
}

void SpiFirmware::transfer(uint8_t channel, uint32_t wordOut, uint32_t wordIn, uint8_t bits, bool flag) {
  const uint64_t nowUs = clock_.nowUs();
  Bytes item;
  // Item layout: the 64-bit time as low then high word, word out, word in, the bit count, two zero
  // bytes and the flag byte, 20 bytes in all.
  put32(item, static_cast<uint32_t>(nowUs));
  put32(item, static_cast<uint32_t>(nowUs >> 32));
  put32(item, wordOut);
  put32(item, wordIn);
  item.insert(item.end(), {bits, 0, 0, static_cast<uint8_t>(kOtherFlagBits | (flag ? 1 : 0))});
  // The item is built before the lock is taken.
  std::lock_guard lock(mutex_);
  for (auto& [key, monitor] : monitors_) {
    if (key.first != channel || !monitor.started) continue;
    // A full monitor counts the loss and sets droppedSinceRead for the next read.
    if (monitor.items.size() >= monitorCapacity_) {
      ++monitor.dropped;
      monitor.droppedSinceRead = true;
    } else {
      monitor.items.push_back(item);
    }
  }
}

void SpiFirmware::setMonitorCapacity(size_t items) {
  std::lock_guard lock(mutex_);
  monitorCapacity_ = items;
}

// These test getters copy one field of a channel or monitor through inspect, passing mutex_.
std::vector<uint8_t> SpiFirmware::channelRecord(uint8_t channel) const {
  return inspect<Bytes>(mutex_, channels_, channel, [](const Bytes& record) { return record; });
}

std::optional<std::pair<uint32_t, uint8_t>> SpiFirmware::monitorSetup(uint8_t channel, uint8_t instance) const {
  return inspect<std::optional<std::pair<uint32_t, uint8_t>>>(mutex_, monitors_, std::pair{channel, instance},
                                                              [](const Monitor& m) { return m.setup; });
}

bool SpiFirmware::monitorStarted(uint8_t channel, uint8_t instance) const {
  return inspect<bool>(mutex_, monitors_, std::pair{channel, instance}, [](const Monitor& m) { return m.started; });
}

size_t SpiFirmware::itemsWaiting(uint8_t channel, uint8_t instance) const {
  return inspect<size_t>(mutex_, monitors_, std::pair{channel, instance},
                         [](const Monitor& m) { return m.items.size(); });
}

uint64_t SpiFirmware::itemsDropped(uint8_t channel, uint8_t instance) const {
  return inspect<uint64_t>(mutex_, monitors_, std::pair{channel, instance}, [](const Monitor& m) { return m.dropped; });
}

Reply SpiFirmware::answer(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  if (parameters.size() < 4) return refuse(frame);
  const uint8_t channel = parameters[1];
  std::lock_guard lock(mutex_);
  switch (parameters[0]) {
    case kChannelReset:
      channels_.erase(channel);
      // Reset also removes the channel's monitors, together with their items and drop counts.
      std::erase_if(monitors_, [&](const auto& entry) { return entry.first.first == channel; });
      return frame.response(head(parameters, kHeadBytes));
    case kChannelInit:
      if (parameters.size() < kChannelRecordBytes) return refuse(frame);
      channels_[channel].assign(parameters.begin(), parameters.begin() + kChannelRecordBytes);
      return frame.response(head(parameters, kHeadBytes));
    case kChannelMonitor:
      return answerMonitor(frame);
    default:
      return refuse(frame);
  }
}

Reply SpiFirmware::answerMonitor(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  if (parameters.size() < kSerialMonitorHeadBytes) return refuse(frame);
  const uint8_t channel = parameters[1];
  // Monitors are keyed by channel and byte 5, and operator[] creates one even when the request is
  // then refused.
  Monitor& monitor = monitors_[{channel, parameters[5]}];
  const Bytes answerHead = head(parameters, kSerialMonitorHeadBytes);
  switch (parameters[4]) {
    case kMonitorReset:
      // Monitor reset clears the setup, the queue and the drop count, so the monitor needs init
      // again before it can start.
      monitor = Monitor{};
      return frame.response(answerHead);
    case kMonitorInit:
      if (parameters.size() < kSerialMonitorInitBytes || !channels_.contains(channel)) return refuse(frame);
      // The setup is the 32-bit value at byte 12 together with byte 16.
      monitor.setup = std::pair{*readU32LE(parameters, 12), parameters[16]};
      return frame.response(answerHead);
    case kMonitorStart:
      if (!monitor.setup) return refuse(frame);
      monitor.started = true;
      return frame.response(answerHead);
    case kMonitorStop:
      monitor.started = false;
      return frame.response(answerHead);
    case kMonitorRead: {
      const std::optional<uint16_t> most = readU16LE(parameters, 8);
      if (!most) return refuse(frame);
      // Example: with most 10, 4 items fitting and 7 waiting, 4 are sent and 3 remain.
      const size_t fits = (answerRoom_ - kSerialItemsOffset) / kSpiItemBytes;
      const size_t count = std::min({size_t{*most}, fits, monitor.items.size()});
      Bytes data = answerHead;
      put16(data, static_cast<uint16_t>(count));
      // The flag is 1 if any item was dropped since the last read, and this read clears it.
      put16(data, monitor.droppedSinceRead ? 1 : 0);
      monitor.droppedSinceRead = false;
      for (size_t i = 0; i < count; ++i) {
        data.insert(data.end(), monitor.items.front().begin(), monitor.items.front().end());
        monitor.items.pop_front();
      }
      return frame.response(data);
    }
    default:
      return refuse(frame);
  }
}

}  // namespace qor::emulator
