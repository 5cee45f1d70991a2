// The firmware of a frame grabber on an LVDS controller: what it tells the core at open, its capture state machine
// and its deserializer registers. Records begin {u8 sub-function, u8 channel, u16 0}; answers repeat the
// sub-function (the one control byte) and a refused request gets a negative acknowledge.
//
//   0x21 {u32 4, u32 part}: part 1 grabber, 0 generator, 2 MII; answer {the request, u32 present}
//   0x61: 5 state (answer +4 video lock, +5 pixel clock valid), 6 vector set {u16 count, u8 flags, u8 0, entries},
//         7 vector get {u16 count, u16 0, entries} (answer {u8 7, ch, u16 0, u16 count, u16 0, entries}), others
//         answered {sub}
//   0x63: 0 property set {u16 id, u16 length, value}, 2 start, 3 stop, 4 state (answer +4), 14 initialise,
//         15 de-initialise; others answered {sub}
// Every request is kept as (command, sub-function) in arrival order, for tests of what a call did and in which order.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "qor_emulator/device.hpp"

namespace qor::emulator {

class LvdsGrabberFirmware {
 public:
  // Answers commands 0x21, 0x61 and 0x63 of the device from now on.
  explicit LvdsGrabberFirmware(Device& device);

  // ---- the firmware's behaviour ----
  void setCaptureState(uint8_t state);
  // The capture state stays as it is, whatever is asked (a grabber that hangs).
  void holdCaptureState(bool hold);
  // The next request of this command and sub-function gets a negative acknowledge of this code.
  void refuseNext(uint8_t command, uint8_t sub, uint32_t code);
  void setMii(bool present);
  // Whether it tells the core at open that it grabs frames (it does unless told otherwise).
  void setGrabber(bool grabs);

  // ---- what the host did ----
  uint8_t captureState() const;
  std::vector<std::pair<uint8_t, uint8_t>> requests() const;
  // The registers written last, as {u16 address, u8 device, u8 data} entries.
  std::vector<uint8_t> deserializerEntries() const;
  uint8_t vectorFlags() const;

 private:
  Reply answer(const ReceivedFrame& frame);
  Reply parts(const ReceivedFrame& frame);
  Reply videoSettings(const ReceivedFrame& frame);
  Reply capture(const ReceivedFrame& frame);

  mutable std::mutex mutex_;  // guards what follows
  uint8_t captureState_ = 0;
  bool holdState_ = false;
  bool mii_ = false;
  bool grabber_ = true;
  std::map<std::pair<uint8_t, uint8_t>, uint32_t> refusals_;
  std::vector<std::pair<uint8_t, uint8_t>> requests_;
  std::vector<uint8_t> entries_;
  uint8_t vectorFlags_ = 0;
};

}  // namespace qor::emulator
