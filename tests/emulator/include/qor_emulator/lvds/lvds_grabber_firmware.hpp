// The firmware of a frame grabber on an LVDS controller: what it tells the core at open, its capture state machine
// and its deserializer registers. Records begin {u8 sub-function, u8 channel, u16 0}; answers repeat the
// sub-function (the one control byte) and a refused request gets a negative acknowledge.
//
//   0x21 {u32 4, u32 part}: part 1 grabber, 0 generator, 2 MII; answer {the request, u32 present}
//   0x61: 5 state (answer +4 video lock, +5 pixel clock valid), 6 vector set {u16 count, u8 flags, u8 0, entries},
//         7 vector get {u16 count, u16 0, entries} (answer {u8 7, ch, u16 0, u16 count, u16 0, entries}), others
//         answered {sub}
//   0x63: 0 property set {u16 id, u16 length, value}, 1 property get {u16 id, u16 0} (answer {u8 1, ch, u16 0,
//         u16 id, u16 length, value}), 2 start, 3 stop, 4 state (answer +4), 14 initialise,
//         15 de-initialise, 12 capture one frame {u32 flags}, 6 its progress (answer +4 busy 0, +5 timed out 0),
//         11 the captured frame's next chunk (answer {u8 11, ch, u16 0, u32 chunk, u32 offset, u32 total, data},
//         chunk 0 after the last), 13 push it {u32 flags: bit 0 a u64 time stamp before the image}: answered {13},
//         then the frame as unrequested chunk answers of sub-function 11; others answered {sub}
// Frame n (counted from 1 by the captures) is frameBytes(n, size): every byte a test can predict.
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

  // The captured frames' size and the longest chunk of a read-out.
  void setFrameSize(uint32_t bytes);
  void setChunkSize(uint32_t bytes);
  // A lie of the second chunk of each read-out.
  enum class ChunkFault { None, LongerThanSent, TotalChanges, EndsEarly };
  void setChunkFault(ChunkFault fault);
  static Bytes frameBytes(uint32_t number, uint32_t size);
  void setCaptureProperty(uint16_t id, Bytes value);
  static uint64_t timeStampOf(uint32_t number) { return 0x1122334400000000ull + number; }

  // ---- what the host did ----
  uint32_t framesCaptured() const;
  std::optional<Bytes> captureProperty(uint16_t id) const;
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
  // With mutex_ held: the chunk answer of the captured frame from offset.
  Bytes chunkAt(uint8_t channel, uint32_t offset, uint32_t chunk, bool lie) const;
  Reply push(const ReceivedFrame& frame, uint8_t channel);

  mutable std::mutex mutex_;  // guards what follows
  uint8_t captureState_ = 0;
  bool holdState_ = false;
  bool mii_ = false;
  bool grabber_ = true;
  std::map<std::pair<uint8_t, uint8_t>, uint32_t> refusals_;
  std::vector<std::pair<uint8_t, uint8_t>> requests_;
  std::vector<uint8_t> entries_;
  std::map<uint16_t, Bytes> captureProperties_;
  uint8_t vectorFlags_ = 0;
  uint32_t frameSize_ = 1000;
  uint32_t chunkSize_ = 32740;
  ChunkFault fault_ = ChunkFault::None;
  uint32_t captured_ = 0;  // the frame number
  Bytes frame_;
  uint32_t readOffset_ = 0;
  uint32_t chunksRead_ = 0;
};

}  // namespace qor::emulator
