// The rest-bus firmware's signal monitors: items queued per change of a running monitor's signals, answered oldest
// first in answers of at most 1,000 bytes.
#include <utility>

#include "qor_emulator/cyclor/restbus_firmware.hpp"

namespace qor::emulator {
namespace {

// Sub 32 takes whole queued items, oldest first, until the next one would push the collected bytes
// past this limit. An item is never split across answers.
constexpr size_t kItemBytes = 1000;
// The shared clock nowNs_ advances by this much before each timestamped item, so two stamped items
// queued one after the other differ by 1,000,000 ns, even when they belong to different monitors.
constexpr uint64_t kItemPeriodNs = 1'000'000;

// Appends the word little-endian, lowest byte first: 0x01020304 becomes 04 03 02 01.
void put32(Bytes& out, uint32_t value) {
  out.insert(out.end(), {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

}  // namespace

// The stored count is added once to the item count of the next sub-32 answer. std::exchange then
// resets it to zero, so it changes exactly one answer.
void RestBusFirmware::claimExtraMonitorItems(uint32_t count) {
  std::lock_guard lock(mutex_);
  extraMonitorItems_ = count;
}

// Skips any monitor that is not running or does not watch signalId. For each monitor that is left,
// it queues one item: the u16 id low byte first, a zero byte, an 8-byte timestamp only when that
// signal's flag is true, and then the value bytes.
void RestBusFirmware::queueMonitorItems(uint16_t signalId, const Bytes& value) {
  for (auto& [id, monitor] : monitors_) {
    const auto signal = monitor.signals.find(signalId);
    if (!monitor.running || signal == monitor.signals.end()) continue;
    Bytes item = {uint8_t(signalId), uint8_t(signalId >> 8), 0};
    if (signal->second) {
      nowNs_ += kItemPeriodNs;
      put32(item, static_cast<uint32_t>(nowNs_));
      put32(item, static_cast<uint32_t>(nowNs_ >> 32));
    }
    item.insert(item.end(), value.begin(), value.end());
    monitor.items.push_back(std::move(item));
  }
}

// Every answer begins with sub echoed. Sub 28 builds a monitor from a u16 signal count at bytes
// 20..21, followed by 8-byte entries from byte 24. Each entry holds a word id (low 16 bits kept)
// and a word timestamp flag.
Reply RestBusFirmware::signalMonitor(const ReceivedFrame& frame, uint32_t sub) {
  const std::span<const uint8_t> p = frame.parameters();
  Bytes out;
  put32(out, sub);
  if (sub == 28) {
    if (p.size() < 24) return Reply(frame.negativeAcknowledge(0x00210028, "record too short"));
    const size_t count = static_cast<size_t>(p[20] | p[21] << 8);
    // A count of 2 needs at least 24 + 16 = 40 parameter bytes. With fewer bytes the monitor is
    // refused before anything is stored.
    if (p.size() < 24 + 8 * count) return Reply(frame.negativeAcknowledge(0x00210028, "record too short"));
    SignalMonitor monitor;
    for (size_t i = 0; i < count; ++i) {
      // If the same signal id appears twice, the later entry's flag wins.
      monitor.signals[static_cast<uint16_t>(frame.parameterWord(24 + 8 * i))] = frame.parameterWord(28 + 8 * i) != 0;
    }
    // Ids come from a counter and are not reused after a monitor is deleted.
    const uint32_t id = nextMonitor_++;
    monitors_[id] = std::move(monitor);
    put32(out, id);
    return Reply(frame.response(out));
  }
  const uint32_t word = frame.parameterWord(4);
  const uint32_t id = frame.parameterWord(8);
  // Sub 29 with the word at offset 4 equal to 1 drops every monitor whatever the id. Any other sub
  // 29 removes only the monitor with that id.
  if (sub == 29 && word == 1) {
    monitors_.clear();
    return Reply(frame.response(out));
  }
  const auto found = monitors_.find(id);
  // Every remaining sub, including unrecognised ones, first needs an existing monitor. A sub the
  // switch does not name takes the default branch.
  if (found == monitors_.end()) return Reply(frame.negativeAcknowledge(0x00210029, "no such monitor"));
  SignalMonitor& monitor = found->second;
  switch (sub) {
    case 29:
      monitors_.erase(found);
      break;
    case 30:
    case 31:
      // Sub 30 starts a monitor and sub 31 stops it. Both report the id, the number of queued
      // items and a zero word. Stopping leaves queued items in place.
      monitor.running = sub == 30;
      put32(out, id);
      put32(out, static_cast<uint32_t>(monitor.items.size()));
      put32(out, 0);
      break;
    default: {  // 32
      Bytes items;
      uint32_t count = 0;
      // Stops at the first item that does not fit, even if a smaller one follows. With items of
      // 600 and 500 bytes queued, only the first is sent and count is 1.
      while (!monitor.items.empty() && items.size() + monitor.items.front().size() <= kItemBytes) {
        items.insert(items.end(), monitor.items.front().begin(), monitor.items.front().end());
        monitor.items.pop_front();
        ++count;
      }
      put32(out, 0);
      put32(out, 0);
      put32(out, count + std::exchange(extraMonitorItems_, 0));
      out.insert(out.end(), items.begin(), items.end());
      break;
    }
  }
  return Reply(frame.response(out));
}

}  // namespace qor::emulator
