/*
 * Emulates firmware that answers kBrrCommand on one I/O interface. For each channel it keeps fault
 * bytes, a fault word, set and get counters and a numbered property table. Tests preset faults
 * with report and read back what commands left through the inspect-based getters, which return a
 * default for channels never seen. Every access goes through mutex_.
 */
#include "qor_emulator/io/brr_fault_firmware.hpp"

#include "io_answers.hpp"
#include "qor_emulator/io/io_controller_firmware.hpp"

namespace qor::emulator {
namespace {

using namespace io_serial;

Reply refuse(const ReceivedFrame& frame) { return frame.negativeAcknowledge(kIoFirmwareRefusal, "refused"); }

}  // namespace

// The device holds only a weak reference, so the firmware answers only while the caller keeps the
// returned pointer alive.
std::shared_ptr<BrrFaultFirmware> BrrFaultFirmware::attachTo(Device& device, uint8_t ioInterface) {
  std::shared_ptr<BrrFaultFirmware> firmware(new BrrFaultFirmware());
  serveInterface(device, {kBrrCommand}, ioInterface, firmware, kIoFirmwareRefusal);
  return firmware;
}

// Affects only later sets, because each set fixes its channel's busyUntil when it arrives.
void BrrFaultFirmware::setSwitchTime(std::chrono::milliseconds time) {
  std::lock_guard lock(mutex_);
  switchTime_ = time;
}

// Changes the faults and the word directly, without counting a set or making the channel busy.
void BrrFaultFirmware::report(uint8_t channel, std::array<uint8_t, 3> faults, uint32_t faultWord) {
  std::lock_guard lock(mutex_);
  channels_[channel].faults = faults;
  channels_[channel].faultWord = faultWord;
}

std::optional<std::array<uint8_t, 3>> BrrFaultFirmware::faults(uint8_t channel) const {
  return inspect<std::optional<std::array<uint8_t, 3>>>(mutex_, channels_, channel,
                                                        [](const Channel& c) { return c.faults; });
}

uint64_t BrrFaultFirmware::setsReceived(uint8_t channel) const {
  return inspect<uint64_t>(mutex_, channels_, channel, [](const Channel& c) { return c.sets; });
}

uint64_t BrrFaultFirmware::getsReceived(uint8_t channel) const {
  return inspect<uint64_t>(mutex_, channels_, channel, [](const Channel& c) { return c.gets; });
}

// Gives nullopt both for a channel never addressed and for an id beyond the property table.
std::optional<uint32_t> BrrFaultFirmware::property(uint8_t channel, uint16_t id) const {
  return inspect<std::optional<uint32_t>>(mutex_, channels_, channel, [id](const Channel& c) {
    return id < c.properties.size() ? std::optional(c.properties[id]) : std::nullopt;
  });
}

// Parameters start with a sub-command byte and a channel byte. Any request long enough to pass the
// first check creates that channel's entry, so the getters see the channel even when its
// sub-command is refused.
Reply BrrFaultFirmware::answer(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  if (parameters.size() < kFaultsGetBytes) return refuse(frame);
  std::lock_guard lock(mutex_);
  Channel& channel = channels_[parameters[1]];
  Bytes data = head(parameters, kHeadBytes);
  switch (parameters[0]) {
    case kFaultsSet:
      if (parameters.size() < kFaultsSetBytes) return refuse(frame);
      channel.faults = std::array<uint8_t, 3>{parameters[8], parameters[9], parameters[10]};
      // A get that arrives before switchTime_ has elapsed reports the channel as busy.
      channel.busyUntil = std::chrono::steady_clock::now() + switchTime_;
      ++channel.sets;
      return frame.response(data);
    case kFaultsGet: {
      ++channel.gets;
      const bool busy = std::chrono::steady_clock::now() < channel.busyUntil;
      const std::array<uint8_t, 3> faults = channel.faults.value_or(std::array<uint8_t, 3>{});
      // After the head come a busy flag padded to four bytes, the three fault bytes (zeros if
      // never set), one pad byte, and then the fault word.
      data.insert(data.end(), {static_cast<uint8_t>(busy ? 1 : 0), 0, 0, 0, faults[0], faults[1], faults[2], 0});
      put32(data, channel.faultWord);
      return frame.response(data);
    }
    case kBrrPropertySet:
    case kBrrPropertyGet:
      return answerProperty(frame, channel.properties, parameters[0] == kBrrPropertySet, kIoFirmwareRefusal);
    default:
      return refuse(frame);
  }
}

}  // namespace qor::emulator
