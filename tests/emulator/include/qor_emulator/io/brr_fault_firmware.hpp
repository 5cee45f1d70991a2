// The BRR fault switch of an emulated I/O controller: the faults put on each channel's lines, which take a while to
// switch (real time, as the host waits in real time).
//
// Command 0x26 ({u8 sub-function, u8 channel, 6 x 0, ...}; every answer begins with the record's first 4 bytes, and
// holds at most 16 bytes):
//   1 faults set {+8 u8 P-line, u8 M-line, u8 common fault, u8 0} (firmware values 0 to 3): busy for the switch time;
//   2 faults get -> {head 4, u8 bit 0 busy, 3 x 0, u8 P-line, u8 M-line, u8 common, u8 0, u32 fault word};
//   3 property set {+4 u16 id 0..1, +8 u32 value}; 4 property get {+4 u16 id} -> {head 8, u32 value}.
// Anything else, and records shorter than their layout, get a negative acknowledge with kIoFirmwareRefusal.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "qor_emulator/device.hpp"

namespace qor::emulator {

class BrrFaultFirmware {
 public:
  static std::shared_ptr<BrrFaultFirmware> attachTo(Device& device, uint8_t ioInterface);
  BrrFaultFirmware(const BrrFaultFirmware&) = delete;
  BrrFaultFirmware& operator=(const BrrFaultFirmware&) = delete;

  // How long a faults set keeps the switch busy (0 unless set).
  void setSwitchTime(std::chrono::milliseconds time);
  // The values the next gets report, as the firmware numbers them (any value, 0 to 255), and the fault word.
  void report(uint8_t channel, std::array<uint8_t, 3> faults, uint32_t faultWord);

  // {P-line, M-line, common} as last set, the firmware's numbers; empty before the first set.
  std::optional<std::array<uint8_t, 3>> faults(uint8_t channel) const;
  uint64_t setsReceived(uint8_t channel) const;
  uint64_t getsReceived(uint8_t channel) const;
  std::optional<uint32_t> property(uint8_t channel, uint16_t id) const;

  // The device's handler (serveInterface).
  Reply answer(const ReceivedFrame& frame);

 private:
  struct Channel {
    std::optional<std::array<uint8_t, 3>> faults;
    uint32_t faultWord = 0;
    std::chrono::steady_clock::time_point busyUntil{};
    std::array<uint32_t, 2> properties{};
    uint64_t sets = 0;
    uint64_t gets = 0;
  };

  BrrFaultFirmware() = default;

  mutable std::mutex mutex_;  // guards what follows
  std::map<uint8_t, Channel> channels_;
  std::chrono::milliseconds switchTime_{0};
};

}  // namespace qor::emulator
