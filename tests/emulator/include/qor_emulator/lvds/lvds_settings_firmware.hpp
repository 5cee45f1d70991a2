// The settings of an LVDS controller that its configuration is saved from and restored to, beyond what the grabber's
// firmware keeps, kept as the host sets them and answered back (records in lvds_settings_records.hpp and
// lvds_generator_records.hpp):
//   0x21 sub 0 the generator's display timing, which sub 1 reports in the hardware information; sub 2 and 3 the video
//        routing; sub 4 the parts query: the roles given (grabber, generator; no MII)
//   0x61 sub 8 and 9 the video settings by (channel, id); sub 6 the SerDes registers written (which the grabber's
//        firmware keeps as well), whose data sub 7 reads back by (device, address); one never written reads 0
//   0x63 sub 0 and 1 the capture properties by (channel, id): each LVDS channel has its own capture area and pixel
//        mode
// It takes these over from the models that answered the commands before it was made (the grabber's firmware), which
// go on answering every other request of them. A property never set is answered with the default given, else empty.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "lvds_generator_records.hpp"
#include "lvds_settings_records.hpp"
#include "qor_emulator/device.hpp"

namespace qor::emulator {

class LvdsSettingsFirmware {
 public:
  // A property's place: the command that sets it, the channel and the id.
  using PropertyKey = std::tuple<uint8_t, uint8_t, uint16_t>;

  // Answers its sub-functions of the device from now on; the device's earlier models answer the rest.
  explicit LvdsSettingsFirmware(Device& device);

  // ---- the controller, as a test gives it ----
  void setRoles(bool grabber, bool generator);
  // What a property that was never set reads as.
  void setDefault(PropertyKey key, Bytes value);
  // The request of this command and sub-function after `passing` more gets a negative acknowledge, and changes
  // nothing.
  void refuseNext(uint8_t command, uint8_t sub, uint32_t code, int passing = 0);

  // ---- what the host set ----
  std::map<PropertyKey, Bytes> properties() const;
  // By (device, address).
  std::map<std::pair<uint8_t, uint16_t>, uint8_t> registers() const;
  std::optional<lvds_settings::Routing> routing() const;
  std::optional<lvds_generator::DisplayTiming> displayTiming() const;

 private:
  Reply answer(const ReceivedFrame& frame);
  // With mutex_ held; nothing for a request that the earlier model answers.
  std::optional<Reply> controller(const ReceivedFrame& frame);
  std::optional<Reply> property(const ReceivedFrame& frame, uint8_t setSub, uint8_t getSub);
  std::optional<Reply> registerVector(const ReceivedFrame& frame);

  std::map<uint8_t, Handler> earlier_;

  mutable std::mutex mutex_;  // guards what follows
  bool grabber_ = true;
  bool generator_ = false;
  std::map<PropertyKey, Bytes> properties_;
  std::map<PropertyKey, Bytes> defaults_;
  struct Refusal {
    uint32_t code;
    int passing;
  };
  std::map<std::pair<uint8_t, uint8_t>, Refusal> refusals_;
  std::map<std::pair<uint8_t, uint16_t>, uint8_t> registers_;
  std::optional<lvds_settings::Routing> routing_;
  std::optional<lvds_generator::DisplayTiming> timing_;
};

}  // namespace qor::emulator
