// The firmware of an LVDS controller's SerDes side (records in lvds_serdes_records.hpp): it keeps what the
// host sets and answers it back.
//
//   0x22 MI connector pins by (group, pin), 0x23 SerDes GPIO pins by pin: {output type, setting, extra}
//   0x24 trigger input sources by channel {flags, polarity} and targets by (index, target) {flags, channel}
//   0x25 trigger outputs by channel {flags, source, target, polarity, value}
//   0x29 SerDes properties by id: the value's bytes as long as the setting's length says (and arrived)
// A query of something never set is answered with zeros. Tests seed values that no valid setting makes (an output
// type of 7) with the seed functions, and read what the host set with the getters; every request is kept as
// (command, sub-function) in arrival order, and each SerDes property setting with its time.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "lvds_serdes_records.hpp"
#include "qor_emulator/device.hpp"

namespace qor::emulator {

class LvdsSerdesFirmware {
 public:
  struct Pin {
    uint8_t outputType = 0;
    uint8_t setting = 0;
    uint8_t extra = 0;
    uint32_t flags = 0;
    bool operator==(const Pin&) const = default;
  };
  struct TriggerSource {
    uint32_t flags = 0;
    uint8_t polarity = 0;
    bool operator==(const TriggerSource&) const = default;
  };
  struct TriggerTarget {
    uint32_t flags = 0;
    uint8_t channel = 0;  // 0-based
    bool operator==(const TriggerTarget&) const = default;
  };
  using TriggerOutput = lvds_firmware::TriggerOutputSet;
  struct PropertySetting {
    uint16_t id;
    Bytes value;
    std::chrono::steady_clock::time_point at;
  };

  // Answers commands 0x22 to 0x25 and 0x29 of the device from now on.
  explicit LvdsSerdesFirmware(Device& device);

  // ---- the firmware's state, seeded ----
  void seedMiPin(uint8_t group, uint8_t pin, Pin state);
  void seedGpioPin(uint8_t pin, Pin state);
  void seedTriggerTarget(uint8_t index, uint8_t target, TriggerTarget state);
  void seedTriggerOutput(uint8_t channel, TriggerOutput state);
  void seedProperty(uint16_t id, Bytes value);
  // The next request of this command and sub-function after `passing` more gets a negative acknowledge of this code.
  void refuseNext(uint8_t command, uint8_t sub, uint32_t code, int passing = 0);

  // ---- what the host set ----
  std::optional<Pin> miPin(uint8_t group, uint8_t pin) const;
  std::optional<Pin> gpioPin(uint8_t pin) const;
  std::optional<TriggerSource> triggerSource(uint8_t channel) const;
  std::optional<TriggerTarget> triggerTarget(uint8_t index, uint8_t target) const;
  std::optional<TriggerOutput> triggerOutput(uint8_t channel) const;
  std::optional<Bytes> property(uint16_t id) const;
  std::vector<PropertySetting> propertySettings() const;
  std::vector<std::pair<uint8_t, uint8_t>> requests() const;

 private:
  Reply answer(const ReceivedFrame& frame);
  // With mutex_ held.
  Reply miPins(const ReceivedFrame& frame);
  Reply gpioPins(const ReceivedFrame& frame);
  Reply triggerInputs(const ReceivedFrame& frame);
  Reply triggerOutputs(const ReceivedFrame& frame);
  Reply serdesProperties(const ReceivedFrame& frame);

  mutable std::mutex mutex_;  // guards what follows
  struct Refusal {
    uint32_t code;
    int passing;
  };
  std::map<std::pair<uint8_t, uint8_t>, Refusal> refusals_;
  std::vector<std::pair<uint8_t, uint8_t>> requests_;
  std::map<std::pair<uint8_t, uint8_t>, Pin> miPins_;
  std::map<uint8_t, Pin> gpioPins_;
  std::map<uint8_t, TriggerSource> sources_;
  std::map<std::pair<uint8_t, uint8_t>, TriggerTarget> targets_;
  std::map<uint8_t, TriggerOutput> outputs_;
  std::map<uint16_t, Bytes> properties_;
  std::vector<PropertySetting> settings_;
};

}  // namespace qor::emulator
