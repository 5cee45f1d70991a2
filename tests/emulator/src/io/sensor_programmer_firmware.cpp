/*
 * Emulates a sensor programmer on an IO interface, where each channel holds an optional setting, a
 * property table, a supply voltage, a two-page memory and the last command word and bytes written.
 * answer takes byte 0 as the operation and byte 1 as the channel. Order matters: init must store a
 * setting before write commands are accepted, and writing a page also needs the supply switched on
 * through supply control. The const getters read one channel field through inspect for tests.
 */
#include "qor_emulator/io/sensor_programmer_firmware.hpp"

#include <algorithm>

#include "io_answers.hpp"
#include "qor_emulator/io/io_controller_firmware.hpp"

namespace qor::emulator {
namespace {

using namespace io_serial;

constexpr uint8_t kWithData = 0x01;
constexpr uint8_t kSwitchSupply = 0x01;
constexpr size_t kPages = 2;
// Each read or write moves one page of kSensorPageBytes, and the assert holds that equal to
// kSensorDataBytes.
static_assert(kSensorPageBytes == kSensorDataBytes);

Reply refuse(const ReceivedFrame& frame) { return frame.negativeAcknowledge(kIoFirmwareRefusal, "refused"); }

}  // namespace

std::shared_ptr<SensorProgrammerFirmware> SensorProgrammerFirmware::attachTo(Device& device, uint8_t ioInterface) {
  std::shared_ptr<SensorProgrammerFirmware> firmware(new SensorProgrammerFirmware());
  serveInterface(device, {kProgrammerCommand}, ioInterface, firmware, kIoFirmwareRefusal);
  return firmware;
}

std::array<uint8_t, 2 * kSensorPageBytes> SensorProgrammerFirmware::memory(uint8_t channel) const {
  return inspect<std::array<uint8_t, 2 * kSensorPageBytes>>(mutex_, channels_, channel,
                                                            [](const Channel& c) { return c.memory; });
}

uint32_t SensorProgrammerFirmware::commandWord(uint8_t channel) const {
  return inspect<uint32_t>(mutex_, channels_, channel, [](const Channel& c) { return c.commandWord; });
}

std::array<uint8_t, 2> SensorProgrammerFirmware::commandBytes(uint8_t channel) const {
  return inspect<std::array<uint8_t, 2>>(mutex_, channels_, channel, [](const Channel& c) { return c.commandBytes; });
}

uint32_t SensorProgrammerFirmware::supplyMillivolts(uint8_t channel) const {
  return inspect<uint32_t>(mutex_, channels_, channel, [](const Channel& c) { return c.millivolts; });
}

std::optional<uint32_t> SensorProgrammerFirmware::setting(uint8_t channel) const {
  return inspect<std::optional<uint32_t>>(mutex_, channels_, channel, [](const Channel& c) { return c.setting; });
}

std::optional<uint32_t> SensorProgrammerFirmware::property(uint8_t channel, uint16_t id) const {
  return inspect<std::optional<uint32_t>>(mutex_, channels_, channel, [id](const Channel& c) {
    return id < c.properties.size() ? std::optional(c.properties[id]) : std::nullopt;
  });
}

Reply SensorProgrammerFirmware::answer(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  // The operation, the channel and two more bytes must be present before the channel byte is
  // indexed.
  if (parameters.size() < 4) return refuse(frame);
  std::lock_guard lock(mutex_);
  Channel& channel = channels_[parameters[1]];
  // Every answer starts with the request head echoed back.
  Bytes data = head(parameters, kHeadBytes);
  switch (parameters[0]) {
    // Reset clears only the setting and the properties; memory, supply and the command fields
    // survive it.
    case kProgrammerReset:
      channel.setting.reset();
      channel.properties = {};
      return frame.response(data);
    case kProgrammerInit:
      if (parameters.size() < kProgrammerInitBytes) return refuse(frame);
      // The setting is the 32-bit value at byte 8.
      channel.setting = *readU32LE(parameters, 8);
      return frame.response(data);
    case kProgrammerPropertyGet:
    case kProgrammerPropertySet:
      return answerProperty(frame, channel.properties, parameters[0] == kProgrammerPropertySet, kIoFirmwareRefusal);
    case kWriteCommand: {
      // Write commands are refused until init has stored a setting.
      if (parameters.size() < kWriteCommandBytes || !channel.setting) return refuse(frame);
      // Bit 0 of byte 4 says a page of data follows the fixed part of the request.
      const bool withData = (parameters[4] & kWithData) != 0;
      const uint8_t page = parameters[12];
      if (withData) {
        // A data write needs the full page, a page of 0 or 1, and a nonzero supply voltage.
        if (parameters.size() < kWriteCommandBytes + kSensorPageBytes || page >= kPages || channel.millivolts == 0) {
          return refuse(frame);
        }
        // Page 1 lands at offset kSensorPageBytes, right after page 0.
        std::copy_n(parameters.begin() + kWriteCommandBytes, kSensorPageBytes,
                    channel.memory.begin() + static_cast<std::ptrdiff_t>(page * kSensorPageBytes));
      }
      // The command word and bytes 13 and 14 are stored even when no data is written.
      channel.commandWord = *readU32LE(parameters, 8);
      channel.commandBytes = {parameters[13], parameters[14]};
      return frame.response(data);
    }
    case kReadState:
      // The state answer carries the command word, a 4-byte supply-on flag, then both pages.
      put32(data, channel.commandWord);
      data.insert(data.end(), {static_cast<uint8_t>(channel.millivolts != 0 ? 1 : 0), 0, 0, 0});
      data.insert(data.end(), channel.memory.begin(), channel.memory.end());
      return frame.response(data);
    case kReadData: {
      // A missing page field defaults to kPages, so it is refused below.
      const uint32_t page = readU32LE(parameters, 8).value_or(kPages);
      if (page >= kPages) return refuse(frame);
      const auto first = channel.memory.begin() + static_cast<std::ptrdiff_t>(page * kSensorPageBytes);
      uint8_t check = 0;
      // The check byte is the XOR of the page; for example, bytes 0x01 and 0x03 give 0x02.
      std::for_each(first, first + kSensorPageBytes, [&](uint8_t byte) { check ^= byte; });
      data.insert(data.end(), {static_cast<uint8_t>(page), check, 0, 0});
      data.insert(data.end(), first, first + kSensorPageBytes);
      return frame.response(data);
    }
    case kSupplyControl: {
      if (parameters.size() < kProgrammerRequestBytes) return refuse(frame);
      // Only with bit 0 of byte 4 set does the voltage at byte 8 replace the stored one, and 0
      // switches the supply off.
      if (parameters[4] & kSwitchSupply) channel.millivolts = *readU32LE(parameters, 8);
      put32(data, channel.millivolts);
      data.insert(data.end(), {static_cast<uint8_t>(channel.millivolts != 0 ? 1 : 0), 0, 0, 0});
      // The answer reports the voltage, the on flag and the current, which is
      // kSensorSupplyMicroamperes while on and 0 while off.
      put32(data, channel.millivolts != 0 ? kSensorSupplyMicroamperes : 0);
      return frame.response(data);
    }
    default:
      return refuse(frame);
  }
}

}  // namespace qor::emulator
