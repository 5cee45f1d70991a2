#include "qor_emulator/io/brr_fault_firmware.hpp"

#include "io_answers.hpp"
#include "qor_emulator/io/io_controller_firmware.hpp"
#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {
namespace {

enum Sub : uint8_t { kFaultsSet = 1, kFaultsGet = 2, kPropertySet = 3, kPropertyGet = 4 };

Reply refuse(const ReceivedFrame& frame) { return frame.negativeAcknowledge(kIoFirmwareRefusal, "refused"); }

}  // namespace

std::shared_ptr<BrrFaultFirmware> BrrFaultFirmware::attachTo(Device& device, uint8_t ioInterface) {
  std::shared_ptr<BrrFaultFirmware> firmware(new BrrFaultFirmware());
  serveInterface(device, {kBrrFaultCommand}, ioInterface, firmware, kIoFirmwareRefusal);
  return firmware;
}

void BrrFaultFirmware::setSwitchTime(std::chrono::milliseconds time) {
  std::lock_guard lock(mutex_);
  switchTime_ = time;
}

void BrrFaultFirmware::report(uint8_t channel, std::array<uint8_t, 3> faults, uint32_t faultWord) {
  std::lock_guard lock(mutex_);
  channels_[channel].faults = faults;
  channels_[channel].faultWord = faultWord;
}

const BrrFaultFirmware::Channel* BrrFaultFirmware::find(uint8_t channel) const {
  const auto found = channels_.find(channel);
  return found == channels_.end() ? nullptr : &found->second;
}

std::optional<std::array<uint8_t, 3>> BrrFaultFirmware::faults(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const Channel* found = find(channel);
  return found ? found->faults : std::nullopt;
}

uint64_t BrrFaultFirmware::setsReceived(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const Channel* found = find(channel);
  return found ? found->sets : 0;
}

uint64_t BrrFaultFirmware::getsReceived(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const Channel* found = find(channel);
  return found ? found->gets : 0;
}

std::optional<uint32_t> BrrFaultFirmware::property(uint8_t channel, uint16_t id) const {
  std::lock_guard lock(mutex_);
  const Channel* found = find(channel);
  if (!found || id >= found->properties.size()) return std::nullopt;
  return found->properties[id];
}

Reply BrrFaultFirmware::answer(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  if (parameters.size() < 8) return refuse(frame);
  std::lock_guard lock(mutex_);
  Channel& channel = channels_[parameters[1]];
  Bytes data = head(parameters, 4);
  switch (parameters[0]) {
    case kFaultsSet:
      if (parameters.size() < 12) return refuse(frame);
      channel.faults = std::array<uint8_t, 3>{parameters[8], parameters[9], parameters[10]};
      channel.busyUntil = std::chrono::steady_clock::now() + switchTime_;
      ++channel.sets;
      return frame.response(data);
    case kFaultsGet: {
      ++channel.gets;
      const bool busy = std::chrono::steady_clock::now() < channel.busyUntil;
      const std::array<uint8_t, 3> faults = channel.faults.value_or(std::array<uint8_t, 3>{});
      data.insert(data.end(), {static_cast<uint8_t>(busy ? 1 : 0), 0, 0, 0, faults[0], faults[1], faults[2], 0});
      put32(data, channel.faultWord);
      return frame.response(data);
    }
    case kPropertySet:
    case kPropertyGet: {
      const uint16_t id = readU16LE(parameters, 4).value_or(UINT16_MAX);
      if (id >= channel.properties.size()) return refuse(frame);
      if (parameters[0] == kPropertySet) {
        if (parameters.size() < 12) return refuse(frame);
        channel.properties[id] = *readU32LE(parameters, 8);
        return frame.response(data);
      }
      data = head(parameters, 8);
      put32(data, channel.properties[id]);
      return frame.response(data);
    }
    default: return refuse(frame);
  }
}

}  // namespace qor::emulator
