// The rest-bus firmware's time bases: a global time, user data and an initial value the host sets, an offset and a
// rate deviation a test sets.
#include "qor_emulator/cyclor/restbus_firmware.hpp"

namespace qor::emulator {
namespace {

// The time base id is the u16 at bytes 10..11. Everything from byte 12 on is the sub's payload.
constexpr size_t kTimeHead = 12;  // {u32 sub, u32 flags, u8, u8, u16 time base}

void put32(Bytes& out, uint32_t value) {
  out.insert(out.end(), {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

}  // namespace

// Writes the same field that sub 3 sets and sub 4 reads. The test and the host overwrite each
// other, and the last write wins.
void RestBusFirmware::setTimeBaseOffset(uint16_t timeBaseId, Bytes record) {
  std::lock_guard lock(mutex_);
  timeBases_[timeBaseId].offset = std::move(record);
}

// Read back only by sub 5.
void RestBusFirmware::setTimeBaseRateDeviation(uint16_t timeBaseId, uint32_t deviation) {
  std::lock_guard lock(mutex_);
  timeBases_[timeBaseId].rateDeviation = deviation;
}

// Shares the field with sub 12. Sub 13 reads back whichever write came last.
void RestBusFirmware::setTimeBaseInitValue(uint16_t timeBaseId, Bytes record) {
  std::lock_guard lock(mutex_);
  timeBases_[timeBaseId].initValue = std::move(record);
}

// Set by sub 11. An unknown id gives empty bytes.
Bytes RestBusFirmware::timeBaseUserData(uint16_t timeBaseId) const {
  std::lock_guard lock(mutex_);
  const auto found = timeBases_.find(timeBaseId);
  return found == timeBases_.end() ? Bytes() : found->second.userData;
}

Bytes RestBusFirmware::timeBaseGlobalTime(uint16_t timeBaseId) const {
  std::lock_guard lock(mutex_);
  const auto found = timeBases_.find(timeBaseId);
  return found == timeBases_.end() ? Bytes() : found->second.globalTime;
}

// Set by sub 6. An unknown id gives 0.
uint32_t RestBusFirmware::timeBaseRateCorrection(uint16_t timeBaseId) const {
  std::lock_guard lock(mutex_);
  const auto found = timeBases_.find(timeBaseId);
  return found == timeBases_.end() ? 0 : found->second.rateCorrection;
}

// Counts sub-9 frames for this time base.
uint32_t RestBusFirmware::timeBaseTransmissions(uint16_t timeBaseId) const {
  std::lock_guard lock(mutex_);
  const auto found = timeBases_.find(timeBaseId);
  return found == timeBases_.end() ? 0 : found->second.transmissions;
}

// Any record of at least 12 bytes creates an entry for its time base id, even when the sub is
// unknown. Every answer begins with the sub word.
Reply RestBusFirmware::timeBases(const ReceivedFrame& frame) {
  const std::span<const uint8_t> p = frame.parameters();
  if (p.size() < kTimeHead) return Reply(frame.negativeAcknowledge(0x002E0001, "record too short"));
  const uint32_t sub = frame.parameterWord(0);
  const auto timeBaseId = static_cast<uint16_t>(p[10] | p[11] << 8);
  const Bytes data(p.begin() + kTimeHead, p.end());
  Bytes out;
  put32(out, sub);
  std::lock_guard lock(mutex_);
  TimeBase& base = timeBases_[timeBaseId];
  switch (sub) {
    case 0:
      out.insert(out.end(), base.globalTime.begin(), base.globalTime.end());
      break;
    case 1:
    // Subs 1 and 2 both replace the global time and count one update. Sub 8 reports 1 once any
    // update has happened, and sub 10 reports the count.
    case 2:
      base.globalTime = data;
      ++base.updates;
      break;
    case 3:
      base.offset = data;
      break;
    case 4:
      out.insert(out.end(), base.offset.begin(), base.offset.end());
      break;
    case 5:
      put32(out, base.rateDeviation);
      break;
    case 6:
      // Needs a word after the header, so the record must be at least 16 bytes in total.
      if (data.size() < 4) return Reply(frame.negativeAcknowledge(0x002E0002, "record too short"));
      base.rateCorrection = frame.parameterWord(kTimeHead);
      break;
    case 7:
      // Always two zero words, whatever the time base holds.
      put32(out, 0);
      put32(out, 0);
      break;
    case 8:
      put32(out, base.updates != 0 ? 0x1 : 0);
      break;
    case 9:
      ++base.transmissions;
      break;
    case 10:
      put32(out, base.updates);
      break;
    case 11:
      base.userData = data;
      break;
    case 12:
      base.initValue = data;
      break;
    case 13:
      out.insert(out.end(), base.initValue.begin(), base.initValue.end());
      break;
    default:
      return Reply(frame.negativeAcknowledge(0x002E0003, "unknown sub-function"));
  }
  return Reply(frame.response(out));
}

}  // namespace qor::emulator
