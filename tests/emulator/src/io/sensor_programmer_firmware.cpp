#include "qor_emulator/io/sensor_programmer_firmware.hpp"

#include <algorithm>

#include "io_answers.hpp"
#include "qor_emulator/io/io_controller_firmware.hpp"
#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {
namespace {

enum Sub : uint8_t {
  kReset = 0,
  kInit = 1,
  kPropertyGet = 2,
  kPropertySet = 3,
  kWriteCommand = 4,
  kReadState = 5,
  kReadData = 6,
  kSupply = 7,
};
constexpr uint8_t kWithData = 0x01;
constexpr uint8_t kSwitchSupply = 0x01;
constexpr size_t kPages = 2;
constexpr size_t kCommandRecordBytes = 16;

Reply refuse(const ReceivedFrame& frame) { return frame.negativeAcknowledge(kIoFirmwareRefusal, "refused"); }

}  // namespace

std::shared_ptr<SensorProgrammerFirmware> SensorProgrammerFirmware::attachTo(Device& device, uint8_t ioInterface) {
  std::shared_ptr<SensorProgrammerFirmware> firmware(new SensorProgrammerFirmware());
  serveInterface(device, {kSensorProgrammerCommand}, ioInterface, firmware, kIoFirmwareRefusal);
  return firmware;
}

const SensorProgrammerFirmware::Channel* SensorProgrammerFirmware::find(uint8_t channel) const {
  const auto found = channels_.find(channel);
  return found == channels_.end() ? nullptr : &found->second;
}

std::array<uint8_t, 2 * kSensorPageBytes> SensorProgrammerFirmware::memory(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const Channel* found = find(channel);
  return found ? found->memory : std::array<uint8_t, 2 * kSensorPageBytes>{};
}

uint32_t SensorProgrammerFirmware::commandWord(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const Channel* found = find(channel);
  return found ? found->commandWord : 0;
}

std::array<uint8_t, 2> SensorProgrammerFirmware::commandBytes(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const Channel* found = find(channel);
  return found ? found->commandBytes : std::array<uint8_t, 2>{};
}

uint32_t SensorProgrammerFirmware::supplyMillivolts(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const Channel* found = find(channel);
  return found ? found->millivolts : 0;
}

std::optional<uint32_t> SensorProgrammerFirmware::setting(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const Channel* found = find(channel);
  return found ? found->setting : std::nullopt;
}

std::optional<uint32_t> SensorProgrammerFirmware::property(uint8_t channel, uint16_t id) const {
  std::lock_guard lock(mutex_);
  const Channel* found = find(channel);
  if (!found || id >= found->properties.size()) return std::nullopt;
  return found->properties[id];
}

Reply SensorProgrammerFirmware::answer(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  if (parameters.size() < 4) return refuse(frame);
  std::lock_guard lock(mutex_);
  Channel& channel = channels_[parameters[1]];
  Bytes data = head(parameters, 4);
  switch (parameters[0]) {
    case kReset: channel.setting.reset(); channel.properties = {}; return frame.response(data);
    case kInit:
      if (parameters.size() < 12) return refuse(frame);
      channel.setting = *readU32LE(parameters, 8);
      return frame.response(data);
    case kPropertyGet:
    case kPropertySet: {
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
    case kWriteCommand: {
      if (parameters.size() < kCommandRecordBytes || !channel.setting) return refuse(frame);
      const bool withData = (parameters[4] & kWithData) != 0;
      const uint8_t page = parameters[12];
      if (withData) {
        if (parameters.size() < kCommandRecordBytes + kSensorPageBytes || page >= kPages || channel.millivolts == 0) {
          return refuse(frame);
        }
        std::copy_n(parameters.begin() + kCommandRecordBytes, kSensorPageBytes,
                    channel.memory.begin() + static_cast<std::ptrdiff_t>(page * kSensorPageBytes));
      }
      channel.commandWord = *readU32LE(parameters, 8);
      channel.commandBytes = {parameters[13], parameters[14]};
      return frame.response(data);
    }
    case kReadState:
      put32(data, channel.commandWord);
      data.insert(data.end(), {static_cast<uint8_t>(channel.millivolts != 0 ? 1 : 0), 0, 0, 0});
      data.insert(data.end(), channel.memory.begin(), channel.memory.end());
      return frame.response(data);
    case kReadData: {
      const uint32_t page = readU32LE(parameters, 8).value_or(kPages);
      if (page >= kPages) return refuse(frame);
      const auto first = channel.memory.begin() + static_cast<std::ptrdiff_t>(page * kSensorPageBytes);
      uint8_t check = 0;
      std::for_each(first, first + kSensorPageBytes, [&](uint8_t byte) { check ^= byte; });
      data.insert(data.end(), {static_cast<uint8_t>(page), check, 0, 0});
      data.insert(data.end(), first, first + kSensorPageBytes);
      return frame.response(data);
    }
    case kSupply: {
      if (parameters.size() < 12) return refuse(frame);
      if (parameters[4] & kSwitchSupply) channel.millivolts = *readU32LE(parameters, 8);
      put32(data, channel.millivolts);
      data.insert(data.end(), {static_cast<uint8_t>(channel.millivolts != 0 ? 1 : 0), 0, 0, 0});
      put32(data, channel.millivolts != 0 ? kSensorSupplyMicroamperes : 0);
      return frame.response(data);
    }
    default: return refuse(frame);
  }
}

}  // namespace qor::emulator
