/*
 * Emulates a restbus firmware on a device. attachTo registers one handler per restbus command, and
 * each handler holds a shared_ptr so the firmware lives as long as the device keeps it. The
 * handlers and the test-facing setters and getters share one mutex over signal values, TX PDU
 * data, config records, PDU properties, sample blocks and user modes. A signal registered by
 * config record module 0, id 20 is pushed to the registering application on every write. Block
 * reads advance a simulated clock.
 */
#include "qor_emulator/cyclor/restbus_firmware.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "qor_shared/restbus_commands.hpp"

namespace qor::emulator {
namespace {

// Each block read moves the simulated clock on by 1 ms.
constexpr uint64_t kBlockPeriodNs = 1'000'000;
// Caps how many read times each block keeps, bounding memory over long runs.
constexpr size_t kKeptReadTimes = 100'000;

uint16_t u16At(std::span<const uint8_t> bytes, size_t at) {
  // Reads a little-endian value, e.g. {0x34, 0x12} gives 0x1234. It gives 0 when fewer than two
  // bytes remain at the offset.
  return at + 2 <= bytes.size() ? static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8) : 0;
}

// Byte by byte and by resize and copy: GCC 12 misreads inserts into these short vectors as overflows when optimising.
void put16(Bytes& out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}
// Little-endian: the low half goes first.
void put32(Bytes& out, uint32_t value) {
  put16(out, uint16_t(value));
  put16(out, uint16_t(value >> 16));
}
void putRange(Bytes& out, const uint8_t* first, size_t count) {
  // Returns early so that an empty value's data pointer never reaches memcpy.
  if (count == 0) return;
  const size_t at = out.size();
  out.resize(at + count);
  std::memcpy(out.data() + at, first, count);
}

Reply respond(const ReceivedFrame& frame, const Bytes& data) { return Reply(frame.response(data)); }

}  // namespace

std::shared_ptr<RestBusFirmware> RestBusFirmware::attachTo(Device& device) {
  std::shared_ptr<RestBusFirmware> firmware(new RestBusFirmware(device));
  using Answering = Reply (RestBusFirmware::*)(const ReceivedFrame&);
  constexpr std::pair<uint8_t, Answering> kHandlers[] = {
      {restbus::kConfigByIdCommand, &RestBusFirmware::configById},
      {restbus::kComRunTimeCommand, &RestBusFirmware::runTime},
      {restbus::kWriteSignalCommand, &RestBusFirmware::writeSignal},
      {restbus::kComManagerCommand, &RestBusFirmware::comManager},
      {restbus::kNmCommand, &RestBusFirmware::networkManagement},
      {restbus::kSecOcStatisticsCommand, &RestBusFirmware::verificationStatistics},
      {restbus::kFreshnessCommand, &RestBusFirmware::freshnessValues},
      {restbus::kTimeSyncCommand, &RestBusFirmware::timeBases},
      {restbus::kSoAdCommand, &RestBusFirmware::socketAdaptor},
      {restbus::kEthIfCommand, &RestBusFirmware::ethernetInterface},
  };
  for (const auto& [command, handler] : kHandlers) {
    // Each lambda holds its own copy of the shared_ptr and calls the handler through the member
    // pointer.
    device.onCommand(command, [firmware, handler](const ReceivedFrame& frame) { return (*firmware.*handler)(frame); });
  }
  return firmware;
}

void RestBusFirmware::setSignal(uint16_t signalId, Bytes value) {
  std::lock_guard lock(mutex_);
  queueMonitorItems(signalId, value);
  signals_[signalId] = std::move(value);
}

void RestBusFirmware::setSegmentSize(uint16_t bytes) {
  std::lock_guard lock(mutex_);
  // Zero is clamped to 1, so the segmenting loops always advance.
  segmentSize_ = std::max<uint16_t>(bytes, 1);
}

void RestBusFirmware::setTxPdu(uint32_t pduId, Bytes data) {
  std::lock_guard lock(mutex_);
  txPdus_[pduId] = std::move(data);
}

std::optional<Bytes> RestBusFirmware::signal(uint16_t signalId) const {
  std::lock_guard lock(mutex_);
  const auto found = signals_.find(signalId);
  return found == signals_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<Bytes> RestBusFirmware::txPdu(uint32_t pduId) const {
  std::lock_guard lock(mutex_);
  const auto found = txPdus_.find(pduId);
  return found == txPdus_.end() ? std::nullopt : std::optional(found->second);
}

std::vector<RestBusFirmware::ConfigRecord> RestBusFirmware::configRecords() const {
  std::lock_guard lock(mutex_);
  return records_;
}

bool RestBusFirmware::comRunning() const {
  std::lock_guard lock(mutex_);
  return comRunning_;
}

std::optional<uint8_t> RestBusFirmware::userMode(uint32_t userId) const {
  std::lock_guard lock(mutex_);
  const auto found = userModes_.find(userId);
  return found == userModes_.end() ? std::nullopt : std::optional(found->second);
}

uint64_t RestBusFirmware::signalWrites() const {
  std::lock_guard lock(mutex_);
  return signalWrites_;
}

uint64_t RestBusFirmware::blockReads() const {
  std::lock_guard lock(mutex_);
  return blockReads_;
}

std::vector<std::chrono::steady_clock::time_point> RestBusFirmware::blockReadTimes(uint32_t blockId) const {
  std::lock_guard lock(mutex_);
  const auto found = blocks_.find(blockId);
  return found == blocks_.end() ? std::vector<std::chrono::steady_clock::time_point>() : found->second.reads;
}

Reply RestBusFirmware::configById(const ReceivedFrame& frame) {
  const std::span<const uint8_t> parameters = frame.parameters();
  // Record layout: module at byte 4, id at byte 5, data length at bytes 6–7, and data from byte 8.
  if (parameters.size() < 8) return Reply(frame.negativeAcknowledge(0x00200001, "record too short"));
  const uint16_t length = u16At(parameters, 6);
  const ConfigRecord record{parameters[4], parameters[5], Bytes(parameters.begin() + 8, parameters.end())};
  // The declared length must equal the carried data, e.g. length 8 with 10 data bytes is refused.
  if (record.data.size() != length) return Reply(frame.negativeAcknowledge(0x00200002, "length mismatch"));
  std::lock_guard lock(mutex_);
  records_.push_back(record);
  configureSocketAdaptor(record);
  // Module 0, id 20 with 8 data bytes holds an action word and a signal id. Action 0 registers the
  // signal to the sending application, and any other action removes it.
  if (record.module == 0 && record.id == 20 && length == 8) {
    uint32_t action = 0;
    uint32_t signalId = 0;
    memcpy(&action, record.data.data(), 4);
    memcpy(&signalId, record.data.data() + 4, 4);
    if (action == 0) {
      registered_[static_cast<uint16_t>(signalId)] = frame.header().App;
    } else {
      registered_.erase(static_cast<uint16_t>(signalId));
    }
  }
  return respond(frame, {0, 0, 0, 0});
}

// Serves a signal value piece by piece with a per-signal cursor. The reply holds word 2, a zero,
// the total size, the piece length, a more flag and the bytes. For a 10-byte value and segment
// size 4, pieces come at 0, 4 and 8 with lengths 4, 4 and 2 and flags 1, 1 and 0, and the cursor
// then returns to 0.
Bytes RestBusFirmware::signalSegment(uint16_t signalId) {
  // An unknown signal gets an empty entry and a zero-length piece.
  const Bytes& value = signals_[signalId];
  size_t& cursor = readCursors_[signalId];
  // Restarts at zero if the value shrank below the cursor.
  if (cursor >= value.size()) cursor = 0;
  const size_t length = std::min<size_t>(segmentSize_, value.size() - cursor);
  Bytes out;
  put32(out, 2);
  put16(out, 0);
  put16(out, static_cast<uint16_t>(value.size()));
  put16(out, static_cast<uint16_t>(length));
  const bool more = cursor + length < value.size();
  put16(out, more ? 1 : 0);
  putRange(out, value.data() + cursor, length);
  cursor = more ? cursor + length : 0;
  return out;
}

// The reply starts with word 27. For each signal, mode bit 0 adds the 64-bit simulated time as two
// little-endian words and mode bit 1 adds a one-byte length, before the value itself.
Bytes RestBusFirmware::sample(const Block& block) {
  nowNs_ += kBlockPeriodNs;
  Bytes out;
  put32(out, 27);
  for (size_t i = 0; i < block.signals.size(); ++i) {
    const Bytes& value = signals_[block.signals[i]];
    if ((block.modes[i] & 0x1) != 0) {
      put32(out, static_cast<uint32_t>(nowNs_));
      put32(out, static_cast<uint32_t>(nowNs_ >> 32));
    }
    if ((block.modes[i] & 0x2) != 0) out.push_back(static_cast<uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
  }
  return out;
}

Reply RestBusFirmware::runTime(const ReceivedFrame& frame) {
  const std::span<const uint8_t> p = frame.parameters();
  // The sub-function comes from the first word and is echoed at the start of most replies.
  const uint32_t sub = frame.parameterWord(0);
  Bytes echo;
  put32(echo, sub);
  std::lock_guard lock(mutex_);
  switch (sub) {
    case 0:
      comRunning_ = true;
      break;
    case 3:
      comRunning_ = false;
      break;
    case 2:
      return respond(frame, signalSegment(u16At(p, 8)));
    case 12: {
      Bytes out = echo;
      const uint32_t pdu = frame.parameterWord(4);
      put32(out, pdu);
      put16(out, u16At(p, 8));
      put16(out, 0);
      // Reads a property by PDU (word 4) and property id (bytes 8–9). An unset pair reads as 0 and
      // is created.
      put32(out, properties_[{pdu, u16At(p, 8)}]);
      return respond(frame, out);
    }
    case 13:
      properties_[{frame.parameterWord(4), u16At(p, 8)}] = frame.parameterWord(12);
      break;
    case 20: {
      const Bytes& data = txPdus_[frame.parameterWord(8)];
      Bytes out = echo;
      put32(out, static_cast<uint32_t>(data.size()));
      out.insert(out.end(), data.begin(), data.end());
      return respond(frame, out);
    }
    case 21: {
      // The data starts at byte 16, and its declared length in word 12 is clipped to the bytes
      // actually carried.
      const size_t carried = p.size() > 16 ? p.size() - 16 : 0;
      const size_t length = std::min<size_t>(frame.parameterWord(12), carried);
      txPdus_[frame.parameterWord(8)] = Bytes(p.begin() + 16, p.begin() + 16 + static_cast<std::ptrdiff_t>(length));
      break;
    }
    case 24: {
      // The count is at bytes 8–9, followed by count signal-id words from byte 12 and then count
      // mode words. For example, a count of 2 puts the ids at 12 and 16 and the modes at 20 and
      // 24.
      const uint16_t count = u16At(p, 8);
      Block block;
      for (uint16_t i = 0; i < count; ++i) {
        block.signals.push_back(static_cast<uint16_t>(frame.parameterWord(12 + 4u * i)));
        block.modes.push_back(frame.parameterWord(12 + 4u * (count + i)));
      }
      // Block ids only count up, so a deleted id is never handed out again.
      const uint32_t id = nextBlock_++;
      blocks_[id] = std::move(block);
      Bytes out = echo;
      put32(out, id);
      return respond(frame, out);
    }
    case 25:
      blocks_.erase(frame.parameterWord(8));
      break;
    case 27: {
      const auto found = blocks_.find(frame.parameterWord(4));
      if (found == blocks_.end()) return Reply(frame.negativeAcknowledge(0x00210027, "no such block"));
      ++blockReads_;
      if (found->second.reads.size() < kKeptReadTimes) found->second.reads.push_back(std::chrono::steady_clock::now());
      return respond(frame, sample(found->second));
    }
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
      return signalMonitor(frame, sub);
    default:
      break;
  }
  return respond(frame, echo);
}

Reply RestBusFirmware::writeSignal(const ReceivedFrame& frame) {
  const std::span<const uint8_t> p = frame.parameters();
  // A frame with fewer than four bytes changes nothing.
  if (p.size() < 4) return Reply();
  const uint16_t signalId = u16At(p, 0);
  // The declared length is clipped to the bytes carried after the 4-byte header.
  const uint16_t length = std::min<uint16_t>(u16At(p, 2), static_cast<uint16_t>(p.size() - 4));
  const Bytes value(p.begin() + 4, p.begin() + 4 + length);
  std::optional<uint8_t> application;
  uint16_t segment = 0;
  {
    std::lock_guard lock(mutex_);
    signals_[signalId] = value;
    queueMonitorItems(signalId, value);
    ++signalWrites_;
    // State is copied under the lock and the update is sent after releasing it, so
    // sendToApplication never runs with mutex_ held.
    if (const auto found = registered_.find(signalId); found != registered_.end()) application = found->second;
    segment = segmentSize_;
  }
  if (application) {
    Bytes update;
    // A value that fits in one segment goes as type 0: id, length, bytes. A longer value goes as
    // type 1 pieces carrying the id, total length, piece length and offset, all in one update; 10
    // bytes with segment size 4 give pieces at 0, 4 and 8.
    if (value.size() <= segment) {
      update.push_back(0);
      put16(update, signalId);
      put16(update, length);
      update.insert(update.end(), value.begin(), value.end());
    } else {
      for (size_t at = 0; at < value.size(); at += segment) {
        const size_t piece = std::min<size_t>(segment, value.size() - at);
        update.push_back(1);
        put16(update, signalId);
        put16(update, length);
        put16(update, static_cast<uint16_t>(piece));
        put16(update, static_cast<uint16_t>(at));
        update.insert(update.end(), value.begin() + static_cast<std::ptrdiff_t>(at),
                      value.begin() + static_cast<std::ptrdiff_t>(at + piece));
      }
    }
    device_.sendToApplication(*application, restbus::kUpdateCommand, update);
  }
  return Reply();
}

Reply RestBusFirmware::comManager(const ReceivedFrame& frame) {
  const uint32_t sub = frame.parameterWord(0);
  const uint32_t user = frame.parameterWord(8);
  Bytes out;
  put32(out, sub);
  std::lock_guard lock(mutex_);
  // Sub-function 0 sets the mode of the user in word 8 from byte 12, and leaves it unchanged when
  // that byte is absent. Sub-functions 2 and 3 report the mode.
  if (sub == 0) {
    const std::span<const uint8_t> p = frame.parameters();
    if (p.size() > 12) userModes_[user] = p[12];
  } else if (sub == 2 || sub == 3) {
    // count is checked first so a query never inserts an entry; an unknown user reads as 0.
    out.push_back(userModes_.count(user) != 0 ? userModes_[user] : 0);
  }
  return respond(frame, out);
}

}  // namespace qor::emulator
