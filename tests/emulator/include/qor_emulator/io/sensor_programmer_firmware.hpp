// The TLE4998 programmer of an emulated I/O controller, with a sensor on each channel that it programs: 128 bytes of
// memory in two pages of 64, written only while the sensor's supply is on.
//
// Command 0x25 ({u8 sub-function, u8 channel, u16 0, ...}; every answer begins with the record's first 4 bytes, and
// holds at most 140 bytes):
//   0 reset (the programmer; the sensor keeps its memory); 1 init {+8 u32 setting word};
//   2 property get {+4 u16 id 0..3} -> {head 8, u32 value}; 3 property set {+4 u16 id, +8 u32 value};
//   4 write command {+4 u8 flags, +8 u32 command word, +12 u8 page, u8 byte 9, u8 byte 10, u8 0, with flag bit 0 the
//     page's 64 bytes from +16} (needs init; data need the supply on);
//   5 read state -> {head 4, u32 last command word, u8 supply on, 3 x 0, the 128 bytes of memory};
//   6 read data {+8 u32 page} -> {head 4, u8 page, u8 XOR of the page's bytes, u16 0, the page's 64 bytes};
//   7 supply {+4 u8 flags (bit 0: switch it as the request word says), +8 u32 millivolts, 0 switches off}
//     -> {head 4, u32 millivolts, u8 on, 3 x 0, u32 microamperes drawn}.
// Anything else, and records shorter than their layout, get a negative acknowledge with kIoFirmwareRefusal.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "qor_emulator/device.hpp"

namespace qor::emulator {

inline constexpr size_t kSensorPageBytes = 64;
inline constexpr uint32_t kSensorSupplyMicroamperes = 5000;

class SensorProgrammerFirmware {
 public:
  static std::shared_ptr<SensorProgrammerFirmware> attachTo(Device& device, uint8_t ioInterface);
  SensorProgrammerFirmware(const SensorProgrammerFirmware&) = delete;
  SensorProgrammerFirmware& operator=(const SensorProgrammerFirmware&) = delete;

  // What the sensor on the channel holds.
  std::array<uint8_t, 2 * kSensorPageBytes> memory(uint8_t channel) const;
  uint32_t commandWord(uint8_t channel) const;
  // {command byte 9, command byte 10} of the last write command.
  std::array<uint8_t, 2> commandBytes(uint8_t channel) const;
  uint32_t supplyMillivolts(uint8_t channel) const;
  // The programmer's setting word; empty while it is not initialised.
  std::optional<uint32_t> setting(uint8_t channel) const;
  std::optional<uint32_t> property(uint8_t channel, uint16_t id) const;

  // The device's handler (serveInterface).
  Reply answer(const ReceivedFrame& frame);

 private:
  struct Channel {
    std::optional<uint32_t> setting;
    std::array<uint32_t, 4> properties{};
    std::array<uint8_t, 2 * kSensorPageBytes> memory{};
    uint32_t commandWord = 0;
    std::array<uint8_t, 2> commandBytes{};
    uint32_t millivolts = 0;
  };

  SensorProgrammerFirmware() = default;

  mutable std::mutex mutex_;  // guards what follows
  std::map<uint8_t, Channel> channels_;
};

}  // namespace qor::emulator
