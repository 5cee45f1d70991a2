// The rest-bus firmware's network management, SecOC statistics and freshness
// values.
#include <cstring>

#include "qor_emulator/cyclor/restbus_firmware.hpp"

namespace qor::emulator {
namespace {

// Only these three states take part in the repeat-message rule of sub 1.
enum NmState : uint32_t { kReadySleep = 3, kNormalOperation = 4, kRepeatMessage = 5 };

void put32(Bytes &out, uint32_t value) {
  out.insert(out.end(), {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

}  // namespace

// Creates the instance's entry if it is absent.
void RestBusFirmware::setNmState(NmInstance instance, uint32_t state) {
  std::lock_guard lock(mutex_);
  nm_[instance].state = state;
}

// When claimedLength is set, sub 3 reports it in place of the real data size. The reported length
// can then disagree with the bytes that follow.
void RestBusFirmware::setNmRemoteUserData(NmInstance instance, Bytes data, std::optional<uint32_t> claimedLength) {
  std::lock_guard lock(mutex_);
  nm_[instance].remoteUserData = std::move(data);
  nm_[instance].claimedLength = claimedLength;
}

// Replaces the four words that verificationStatistics returns for this PDU id.
void RestBusFirmware::setVerificationStatistics(uint32_t pduId, std::array<uint32_t, 4> words) {
  std::lock_guard lock(mutex_);
  verification_[pduId] = words;
}

// Gives nullopt only for an instance never set and never named in a networkManagement frame.
// networkManagement creates an entry for every instance it sees.
std::optional<Bytes> RestBusFirmware::nmLocalUserData(NmInstance instance) const {
  std::lock_guard lock(mutex_);
  const auto found = nm_.find(instance);
  return found == nm_.end() ? std::nullopt : found->second.localUserData;
}

// An unknown instance counts as enabled. Only sub 8 turns communication off.
bool RestBusFirmware::nmCommunicationEnabled(NmInstance instance) const {
  std::lock_guard lock(mutex_);
  const auto found = nm_.find(instance);
  return found == nm_.end() || found->second.communication;
}

// Gives nullopt for ids never seen. freshnessValues creates an entry for any id it is asked about.
std::optional<uint64_t> RestBusFirmware::freshness(uint32_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = freshness_.find(id);
  return found == freshness_.end() ? std::nullopt : std::optional(found->second.value);
}

// The record needs 12 bytes: the sub word at offset 0 and the instance taken from bytes 8..10. The
// lookup nm_[instance] creates the entry before the sub is checked, so even an unknown sub leaves
// a default entry behind.
Reply RestBusFirmware::networkManagement(const ReceivedFrame &frame) {
  const std::span<const uint8_t> p = frame.parameters();
  if (p.size() < 12) return Reply(frame.negativeAcknowledge(0x00250001, "record too short"));
  const uint32_t sub = frame.parameterWord(0);
  const NmInstance instance{p[8], p[9], p[10]};
  Bytes out;
  put32(out, sub);
  std::lock_guard lock(mutex_);
  Nm &nm = nm_[instance];
  switch (sub) {
    case 0:
      put32(out, nm.state);
      break;
    case 1:
      // Only ready sleep (3) or normal operation (4) allow repeat message. In any other state the
      // NAK leaves the state unchanged.
      if (nm.state != kReadySleep && nm.state != kNormalOperation) {
        return Reply(frame.negativeAcknowledge(0x00250002, "repeat message not possible in this state"));
      }
      nm.state = kRepeatMessage;
      break;
    case 2: {
      // The user data length is a u16 at bytes 12..13, and the data starts at byte 16. A length of
      // 5 needs 21 bytes. A 12- or 13-byte record reads a length of 0 but still fails the 16-byte
      // check.
      const uint16_t length = p.size() >= 14 ? static_cast<uint16_t>(p[12] | p[13] << 8) : 0;
      if (p.size() < 16u + length) return Reply(frame.negativeAcknowledge(0x00250003, "user data too short"));
      nm.localUserData = Bytes(p.begin() + 16, p.begin() + 16 + length);
      break;
    }
    case 3:
      // The answer is the length word, then whatever remote data is stored.
      put32(out, nm.claimedLength.value_or(static_cast<uint32_t>(nm.remoteUserData.size())));
      out.insert(out.end(), nm.remoteUserData.begin(), nm.remoteUserData.end());
      break;
    case 8:
      nm.communication = false;
      break;
    case 9:
      nm.communication = true;
      break;
    default:
      return Reply(frame.negativeAcknowledge(0x00250004, "unknown sub-function"));
  }
  return Reply(frame.response(out));
}

// The PDU id is the word at offset 8. An unknown id gets a zero-filled entry from operator[], so
// the answer is five zero words.
Reply RestBusFirmware::verificationStatistics(const ReceivedFrame &frame) {
  const uint32_t pduId = frame.parameterWord(8);
  Bytes out;
  put32(out, 0);
  std::lock_guard lock(mutex_);
  for (uint32_t word : verification_[pduId]) put32(out, word);
  return Reply(frame.response(out));
}

// Sub 0 starts the counter and sub 3 stops it. Sub 1 reports the value low word first and
// increments it only while started: a started value of 5 answers 5, and the next read answers 6.
Reply RestBusFirmware::freshnessValues(const ReceivedFrame &frame) {
  const std::span<const uint8_t> p = frame.parameters();
  const uint32_t sub = frame.parameterWord(0);
  const uint32_t id = frame.parameterWord(8);
  Bytes out;
  put32(out, sub);
  std::lock_guard lock(mutex_);
  Freshness &value = freshness_[id];
  switch (sub) {
    case 0:
      value.started = true;
      break;
    case 1:
      put32(out, static_cast<uint32_t>(value.value));
      put32(out, static_cast<uint32_t>(value.value >> 32));
      if (value.started) ++value.value;
      break;
    case 2:
      if (p.size() < 20) return Reply(frame.negativeAcknowledge(0x002B0001, "record too short"));
      // Copies bytes 12..19 in host byte order as the new value. This neither starts nor stops the
      // counter.
      memcpy(&value.value, p.data() + 12, sizeof value.value);
      break;
    case 3:
      value.started = false;
      break;
    default:
      return Reply(frame.negativeAcknowledge(0x002B0002, "unknown sub-function"));
  }
  return Reply(frame.response(out));
}

}  // namespace qor::emulator
