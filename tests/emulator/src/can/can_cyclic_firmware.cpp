/*
 * Keeps cyclic CAN messages for a device, keyed by (interface number taken from the frame's TPort,
 * identifier). Command handlers edit the messages under mutex_ and wake the clock thread. The
 * clock thread sends each message that is switched on and has a nonzero cycle onto the CanBus when
 * it is due, releasing mutex_ while it transmits. The handlers hold only a weak pointer, so the
 * caller must keep the shared pointer that attachTo returns; once it is gone, commands get a
 * negative acknowledge.
 */
#include "qor_emulator/can/can_cyclic_firmware.hpp"

#include <algorithm>
#include <stdexcept>

#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {
namespace {

enum Command : uint8_t {
  kDefine = 0x22,
  kChangeGroup = 0x23,
  kChangeCycleTime = 0x27,
  kStartGroup = 0x28,
  kStopGroup = 0x29,
  kDelete = 0x2A,
  kChange = 0x2E,
  kReadState = 0xF8,
};
enum ChangeSection : uint8_t {
  kSendState = 0x01,
  kGroup = 0x02,
  kOption = 0x04,
  kDlc = 0x08,
  kData = 0x10,
  kCycle = 0x20,
  kFurtherData = 0x40,
};

// DLC code to data byte count; codes 9 to 15 are the longer CAN FD lengths, so DLC 9 carries 12
// bytes.
constexpr uint8_t kDataBytesOfDlc[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
// Define record: u32 identifier, u16 cycle, send state, group, option and DLC, then the data.
constexpr size_t kDefineHeadBytes = 10;
// Change record: flags at byte 0, identifier at 4, then send state, group, option and DLC at 8 to
// 11.
constexpr size_t kChangeHeadBytes = 12;
constexpr size_t kChangeDataOffset = 16;
constexpr size_t kChangeMaskOffset = 24;
constexpr size_t kCycleSectionOffset = 40;
// The further-data section starts here when the kCycle flag is set, otherwise at
// kCycleSectionOffset.
constexpr size_t kFurtherSectionWithCycle = 52;
constexpr size_t kClassicBytes = 8;
// Start and stop group only switch messages in this group.
constexpr uint8_t kSwitchedGroup = 1;
// With nothing due, the clock still wakes this often; commands wake it sooner.
constexpr auto kIdleWait = std::chrono::milliseconds(100);

// The new bits where the mask has bits set, the old ones elsewhere.
void applyMasked(std::span<uint8_t> target, std::span<const uint8_t> data, std::span<const uint8_t> mask) {
  for (size_t index = 0; index < target.size(); ++index) {
    target[index] = static_cast<uint8_t>((target[index] & ~mask[index]) | (data[index] & mask[index]));
  }
}

Reply acknowledged(const ReceivedFrame& frame) {
  // A frame that asks for no acknowledge gets an empty reply.
  return frame.header().requestKind == QOR_REQUEST_ACKNOWLEDGE ? Reply(frame.acknowledge()) : Reply();
}

}  // namespace

CanCyclicFirmware::CanCyclicFirmware(const Device& device, CanBus& bus) : device_(device), bus_(bus) {
  clock_ = std::thread([this] { run(); });
}

CanCyclicFirmware::~CanCyclicFirmware() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // stopping_ is set under mutex_, so the clock cannot miss it between its check and its wait.
  clock_.join();
}

std::shared_ptr<CanCyclicFirmware> CanCyclicFirmware::attachTo(Device& device, CanBus& bus) {
  std::shared_ptr<CanCyclicFirmware> firmware(new CanCyclicFirmware(device, bus));
  const std::weak_ptr<CanCyclicFirmware> weak = firmware;
  for (uint8_t command :
       {kDefine, kChangeGroup, kChangeCycleTime, kStartGroup, kStopGroup, kDelete, kChange, kReadState}) {
    device.onCommand(command, [weak](const ReceivedFrame& frame) {
      const std::shared_ptr<CanCyclicFirmware> alive = weak.lock();
      return alive ? alive->answer(frame) : frame.negativeAcknowledge(kCanCyclicRefusal, "firmware gone");
    });
  }
  return firmware;
}

Reply CanCyclicFirmware::answer(const ReceivedFrame& frame) {
  Bytes response;
  if (!apply(frame.header().TPort, frame.command(), frame.parameters(), &response)) {
    return frame.negativeAcknowledge(kCanCyclicRefusal, "cyclic message refused");
  }
  // Wakes the clock so that a new or restarted message goes out without waiting for the idle time.
  wake_.notify_all();
  return frame.command() == kReadState ? Reply(frame.response(response)) : acknowledged(frame);
}

bool CanCyclicFirmware::apply(uint8_t interfaceNumber, uint8_t command, std::span<const uint8_t> record,
                              Bytes* response) {
  std::lock_guard lock(mutex_);
  // Start and stop group ignore the record and always succeed.
  if (command == kStartGroup || command == kStopGroup) {
    switchGroup(interfaceNumber, command == kStartGroup);
    return true;
  }
  if (command == kChange) return change(interfaceNumber, record);
  // Every other command except change names the identifier in the record's first u32.
  const std::optional<uint32_t> identifier = readAt<uint32_t>(record, 0);
  if (!identifier) return false;
  const Key key{interfaceNumber, *identifier};
  if (command == kDefine) {
    // The record must hold the whole 10-byte head, and the DLC code must be between 0 and 15.
    if (record.size() < kDefineHeadBytes || record[9] > 15) return false;
    Message message;
    message.cycleMs = *readAt<uint16_t>(record, 4);
    message.sending = record[6] != 0;
    message.group = record[7];
    message.option = record[8];
    message.dlc = record[9];
    // Copies the DLC's byte count, but no more than the record holds: DLC 9 (12 bytes) with 5
    // bytes after the head copies 5.
    const size_t length = std::min<size_t>(kDataBytesOfDlc[message.dlc], record.size() - kDefineHeadBytes);
    std::copy_n(record.begin() + kDefineHeadBytes, length, message.data.begin());
    // Due at once, so the first frame goes out on the clock's next pass; defining an existing key
    // replaces that message.
    message.next = Clock::now();
    messages_[key] = message;
    return true;
  }
  const auto found = messages_.find(key);
  if (found == messages_.end()) return false;
  Message& message = found->second;
  switch (command) {
    case kDelete:
      messages_.erase(found);
      return true;
    case kChangeGroup:
      if (record.size() < 5) return false;
      message.group = record[4];
      return true;
    case kChangeCycleTime: {
      const std::optional<uint16_t> cycleMs = readAt<uint16_t>(record, 4);
      if (!cycleMs) return false;
      // Keeps the last send as the reference point. If the cycle goes from 100 to 40 ms while the
      // next send is 60 ms away, it becomes due now.
      message.next += std::chrono::milliseconds(*cycleMs) - std::chrono::milliseconds(message.cycleMs);
      message.cycleMs = *cycleMs;
      return true;
    }
    case kReadState:
      // Reply layout: u32 identifier, u16 cycle, send state, group, option, DLC, two zero bytes,
      // then all of message.data whatever the DLC.
      appendLittleEndian(*response, *identifier, 4);
      appendLittleEndian(*response, message.cycleMs, 2);
      response->insert(response->end(), {static_cast<uint8_t>(message.sending ? 1 : 0), message.group, message.option,
                                         message.dlc, 0, 0});
      response->insert(response->end(), message.data.begin(), message.data.end());
      return true;
    default:
      return false;
  }
}

bool CanCyclicFirmware::change(uint8_t interfaceNumber, std::span<const uint8_t> record) {
  const std::optional<uint32_t> identifier = readAt<uint32_t>(record, 4);
  if (!identifier || record.size() < kChangeHeadBytes) return false;
  const auto found = messages_.find(Key{interfaceNumber, *identifier});
  if (found == messages_.end()) return false;
  // Works on a copy that is stored only at the end, so a record refused in any section leaves the
  // message as it was.
  Message changed = found->second;
  const uint8_t flags = record[0];
  if ((flags & kSendState) != 0) {
    // Turning sending on makes the message due at once.
    if (!changed.sending && record[8] != 0) changed.next = Clock::now();
    changed.sending = record[8] != 0;
  }
  if ((flags & kGroup) != 0) changed.group = record[9];
  if ((flags & kOption) != 0) changed.option = record[10];
  if ((flags & kDlc) != 0) {
    if (record[11] > 15) return false;
    changed.dlc = record[11];
  }
  if ((flags & kData) != 0) {
    // The data section needs the record up to the cycle section; it masks only the first 8 data
    // bytes.
    if (record.size() < kCycleSectionOffset) return false;
    applyMasked(std::span(changed.data).first(kClassicBytes), record.subspan(kChangeDataOffset, kClassicBytes),
                record.subspan(kChangeMaskOffset, kClassicBytes));
  }
  if ((flags & kFurtherData) != 0) {
    const size_t offset = (flags & kCycle) != 0 ? kFurtherSectionWithCycle : kCycleSectionOffset;
    if (record.size() < offset + 4) return false;
    const size_t count = record[offset];
    // Count byte at offset, data at offset + 4, mask after the data. With count 4 at offset 40,
    // the record needs 52 bytes, and data bytes 8 to 11 are masked.
    if (count > changed.data.size() - kClassicBytes || record.size() < offset + 4 + 2 * count) return false;
    applyMasked(std::span(changed.data).subspan(kClassicBytes, count), record.subspan(offset + 4, count),
                record.subspan(offset + 4 + count, count));
  }
  found->second = changed;
  return true;
}

void CanCyclicFirmware::switchGroup(uint8_t interfaceNumber, bool sending) {
  for (auto& [key, message] : messages_) {
    if (key.first != interfaceNumber || message.group != kSwitchedGroup) continue;
    // Only messages that were not sending become due at once; those already sending keep their
    // schedule.
    if (sending && !message.sending) message.next = Clock::now();
    message.sending = sending;
  }
}

void CanCyclicFirmware::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const Clock::time_point now = Clock::now();
    Clock::time_point wakeAt = now + kIdleWait;
    std::vector<std::pair<uint8_t, CanFrame>> due;
    for (auto& [key, message] : messages_) {
      // A message that is off or has cycle 0 is never sent and does not shorten the wait.
      if (!message.sending || message.cycleMs == 0) continue;
      if (message.next <= now) {
        due.emplace_back(key.first,
                         CanFrame{key.second, 0, message.dlc,
                                  Bytes(message.data.begin(), message.data.begin() + kDataBytesOfDlc[message.dlc])});
        const auto cycle = std::chrono::milliseconds(message.cycleMs);
        // Keeps the phase: a send 5 ms late on a 10 ms cycle makes the next one due 5 ms from now.
        message.next += cycle;
        if (message.next <= now) message.next = now + cycle;  // a late clock goes on without a burst
      }
      // The wait ends at the earliest next send, but never later than kIdleWait.
      wakeAt = std::min(wakeAt, message.next);
    }
    if (!due.empty()) {
      // Unlocked so that commands are not held up while frames are delivered to bus listeners.
      lock.unlock();
      for (const auto& [interfaceNumber, frame] : due) {
        try {
          bus_.transmit(device_, interfaceNumber, frame);
        } catch (const std::invalid_argument&) {
          // An interface not on the bus sends into the void.
        }
      }
      lock.lock();
      // Rescans at once, because commands may have changed the messages while the lock was
      // released.
      continue;
    }
    // Woken by answer or the destructor, or at wakeAt; the loop rescans in every case.
    wake_.wait_until(lock, wakeAt);
  }
}

}  // namespace qor::emulator
