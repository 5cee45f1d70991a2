/*
 * Emulates a motor unit reached through register frames. command decodes register writes and read
 * requests, and read hands out the answer frame prepared by a later answer command. A read request
 * only records its tag and address. The next answer command turns it into an answer frame, or into
 * a not-ready frame while notReady_ lasts, and read returns that frame once. Writes are logged and
 * stored; those to the motor and distance registers also set the speed, park and
 * remaining-distance state that readRegister uses to simulate movement. Setters configure faults
 * and timing under the same mutex.
 */
#include "qor_emulator/lvds/vora_unit.hpp"

#include <algorithm>
#include <cstring>

#include "qor_shared/byte_reader.hpp"
#include "vora_frames.hpp"

namespace qor::emulator {

using namespace qor::vora;

void VoraUnit::setSupply(bool present) {
  std::lock_guard lock(mutex_);
  supply_ = present;
}

void VoraUnit::setDriverReadyAfter(int statusReads) {
  std::lock_guard lock(mutex_);
  driverReadyAfter_ = statusReads;
}

void VoraUnit::setParkDirection(bool set) {
  std::lock_guard lock(mutex_);
  parkDirection_ = set;
}

void VoraUnit::setParkPolls(int reads) {
  std::lock_guard lock(mutex_);
  parkPolls_ = reads;
}

void VoraUnit::answerWithOtherTag(bool other) {
  std::lock_guard lock(mutex_);
  otherTag_ = other;
}

void VoraUnit::setNotReadyAnswers(int count) {
  std::lock_guard lock(mutex_);
  notReady_ = count;
}

void VoraUnit::failCommand(int count, uint32_t code) {
  std::lock_guard lock(mutex_);
  // Restarts the count, so the count-th command after this call is the one that fails.
  commands_ = 0;
  failAfter_ = count;
  failCode_ = code;
}

std::vector<VoraUnit::Write> VoraUnit::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::vector<uint32_t> VoraUnit::distances() const {
  std::vector<uint32_t> distances;
  for (const Write& write : writes()) {
    if (write.address == kDistanceRegister) distances.push_back(write.value);
  }
  return distances;
}

uint32_t VoraUnit::command(uint8_t command, std::span<const uint8_t> data) {
  std::lock_guard lock(mutex_);
  // The check fires only when the counter equals failAfter_. With 3, only the third command fails,
  // and it returns failCode_ without being processed.
  if (failCode_ != 0 && ++commands_ == failAfter_) return failCode_;
  if (command == kAnswerCommand) {
    // An answer command with no read pending leaves any earlier unread answer frame in place.
    if (pendingRead_) {
      const auto [tag, address] = *pendingRead_;
      AnswerFrame answer{};
      answer.marker = kAnswerMarker;
      answer.kind = kAnswerKind;
      if (notReady_ > 0) {
        --notReady_;
        answer.status = kAnswerNotReady;
      } else {
        answer.value = readRegister(address);
        // With otherTag_ set, the answer carries the request's tag plus one, so it does not match
        // the request.
        answer.tag = static_cast<uint8_t>(otherTag_ ? tag + 1 : tag);
        // The pending read is kept while answers are not ready, so the next answer command retries
        // the same address.
        pendingRead_.reset();
      }
      Bytes frame(kAnswerFrameSize);
      std::memcpy(frame.data(), &answer, sizeof answer);
      answer_ = std::move(frame);
    }
    return 0;
  }
  const auto frame = readAt<RegisterFrame>(data, 0);
  // Any other command, or data too short for a register frame, is ignored and reports success.
  if (command != kRegisterCommand || !frame) return 0;
  uint32_t word = 0;
  std::memcpy(&word, frame->address, sizeof frame->address);
  const uint32_t address = word & kAddressMask;
  const uint8_t size = static_cast<uint8_t>((word >> kSizeCodeShift) & 3);
  if (!(word & kWriteBit)) {
    pendingRead_ = {static_cast<uint8_t>(frame->data >> kTagShift), address};
    return 0;
  }
  // Size codes up to kLastSize shift the data right by their table entry; any larger code keeps
  // the data word as it is.
  const uint32_t value = size <= kLastSize ? frame->data >> kWriteValueShifts[size] : frame->data;
  writes_.push_back({address, size, value});
  registers_[address] = value;
  if (address == kMotorRegister) {
    const uint32_t control = value & 0xFFFF;
    // The upper 16 bits become the speed only when the control word selects one of the two
    // directions; any other control word sets the speed to 0.
    speed_ = control == kMotorDirection0 || control == kMotorDirection1 ? static_cast<uint16_t>(value >> 16) : 0;
    // A stop restarts the park read count, so the next move counts its park polls from zero.
    if (control == kMotorStop) parkReads_ = 0;
  } else if (address == kDistanceRegister) {
    remaining_ = value;
  }
  return 0;
}

Bytes VoraUnit::read() {
  std::lock_guard lock(mutex_);
  Bytes frame = answer_.value_or(Bytes{});
  answer_.reset();
  return frame;
}

// Called with mutex_ held. Reads of the status, park and remaining registers change state, so each
// read counts.
uint32_t VoraUnit::readRegister(uint32_t address) {
  switch (address) {
    case kStatusRegister:
    case kStatusRegisterType1: {
      const bool checking = (registers_[kMotorRegister] & 0xFFFF) == kMotorCheck;
      if (checking) ++statusReads_;
      // Status reads count only while the motor control word is the check value. With
      // driverReadyAfter_ at 0 the driver never reports ready.
      const bool ready = driverReadyAfter_ != 0 && statusReads_ >= driverReadyAfter_;
      return (supply_ ? kStatusSupply : 0) | (parkDirection_ ? kStatusParkDirection : 0) |
             (ready ? kStatusDriverReady : 0);
    }
    case kParkRegister:
      if (speed_ != 0) ++parkReads_;
      // With parkPolls_ 3, the third park read while moving reports the move ended. With
      // parkPolls_ 0 it never does.
      return parkPolls_ != 0 && parkReads_ >= parkPolls_ ? uint32_t{kMoveEnded} << 16 : 0;
    case kRemainingRegister:
      // Each read while moving subtracts the speed, clamped at zero. For example, 100 remaining at
      // speed 40 reads as 60, 20 and then 0.
      if (speed_ != 0) remaining_ = remaining_ > speed_ ? remaining_ - speed_ : 0;
      return remaining_ << 16;
    default:
      // operator[] inserts 0 for an address never written, so such reads return 0.
      return registers_[address];
  }
}

}  // namespace qor::emulator
