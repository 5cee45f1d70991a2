// The firmware of a frame grabber on an LVDS controller: what it tells the core at open, its device information, its
// capture state machine, sync scans, properties, compare and reference, its deserializer registers, and frames read
// out in chunks, pushed to the host, or written by DMA into a ring of host buffers. Records begin {u8 sub-function, u8
// channel, u16 0}; answers repeat the sub-function (the one control byte) and a refused request gets a negative
// acknowledge.
//
//   0x21 {u32 4, u32 part}: part 1 grabber, 0 generator, 2 MII; answer {the request, u32 present}
//   0x53: device information (+36 u16 hardware value, +38 deserializer code)
//   0x61: 1 enable {u32}, 3 initialisation record (kept; 4 answers it), 5 state (answer +4 video lock, +5 pixel clock
//         valid), 6 vector set {u16 count, u8 flags, u8 0, entries}, 7 vector get {u16 count, u16 0, entries}
//         (answer {u8 7, ch, u16 0, u16 count, u16 0, entries}), others answered {sub}
//   0x62: 0 scan start, 1 scan state (+4: 2 once complete), 2 sync value by id (answer {.., u16 id, u16 length,
//         value}), 3/4 permanent scan on/off, 5 its state (+4), 6/7 interface scan, 8 virtual channels, 9 data types
//         of a selector (answer {u8 sub, ch, u16 0, u16 length, u16 0, list})
//   0x63: 0 property set {u16 id, u16 length, value}, 1 property get {u16 id, u16 0} (answer {u8 1, ch, u16 0,
//         u16 id, u16 length, value}), 2 start, 3 stop, 4 state (answer +4 state, +8 u32 trigger armed), 14
//         initialise, 15 de-initialise, 12 capture one frame {u32 flags}, 6 its progress (answer +4 busy, +5 timed
//         out), 11 the captured frame's next chunk (answer {u8 11, ch, u16 0, u32 chunk, u32 offset, u32 total,
//         data}, chunk 0 after the last), 13 push it {u32 flags: bit 0 a u64 time stamp before the image}: answered
//         {13}, then the frame as unrequested chunk answers of sub-function 11, 7 load the reference from a file
//         path, 8 compare settings {u8 selector, 3 bytes}, 9 compare, 10 its progress (answer +4 busy, +5 triggered,
//         +8 u32 result); others answered {sub}
//   0x64 (two control bytes): 0 grabber property set {u16 id, u16 length, value}, 1 get (answer {u8 1, channel,
//         u16 0, u16 id, u16 length, value})
// Frames captured for DMA (writeDmaFrames, or the engine's thread) go into the attached ring: the frame at the offset
// of capture property 36, its u64 time stamp at that of property 38, into the buffer of the write position, which it
// then moves on; it writes no buffer while the write position stands at the write limit.
// Frame n (counted from 1 by the captures) is frameBytes(n, size): every byte a test can predict.
// Every request is kept as (command, sub-function) in arrival order, for tests of what a call did and in which order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qor_emulator/device.hpp"
#include "qor_emulator/lvds/frame_ring.hpp"

namespace qor::emulator {

class LvdsGrabberFirmware {
 public:
  // Answers commands 0x21, 0x53, 0x61 to 0x64 of the device from now on.
  explicit LvdsGrabberFirmware(Device& device);
  ~LvdsGrabberFirmware();  // stops the DMA engine
  LvdsGrabberFirmware(const LvdsGrabberFirmware&) = delete;
  LvdsGrabberFirmware& operator=(const LvdsGrabberFirmware&) = delete;

  // For a device whose other controllers share these command numbers: its router hands the grabber's frames here.
  Reply answer(const ReceivedFrame& frame);

  // ---- the firmware's behaviour ----
  void setCaptureState(uint8_t state);
  // The capture state stays as it is, whatever is asked (a grabber that hangs).
  void holdCaptureState(bool hold);
  // The next request of this command and sub-function gets a negative acknowledge of this code.
  void refuseNext(uint8_t command, uint8_t sub, uint32_t code);
  // Every request of it does, until code 0 is given.
  void refuseAlways(uint8_t command, uint8_t sub, uint32_t code);
  void setMii(bool present);
  // Whether it tells the core at open that it grabs frames (it does unless told otherwise).
  void setGrabber(bool grabs);
  void setDeviceInformation(uint16_t hardware, uint8_t deserializer);
  void setVideoState(bool locked, bool clockValid);
  // Polls of a scan's state until it is complete (0: never), and the answer of a sync property.
  void setScanPolls(uint32_t polls);
  void setSyncValue(uint16_t id, Bytes value);
  // The permanent scan's state after a start or stop: reached at once, or the failure state 3.
  void setPermanentScanFailure(bool fails);
  void setScanList(uint8_t sub, uint8_t selector, Bytes list);
  // Polls of a capture's or a compare's progress while it is busy (0: always busy); the compare's outcome.
  void setBusyPolls(uint32_t capturePolls, uint32_t comparePolls);
  void setCaptureTimedOut(bool timedOut);
  void setCompareOutcome(uint32_t result, bool triggered);
  void setTriggerArmed(uint32_t armed);
  // Where a reference load takes the named file from (the device's file system).
  void setReferenceSource(std::function<std::optional<Bytes>(const std::string& path)> source);

  // The captured frames' size and the longest chunk of a read-out.
  void setFrameSize(uint32_t bytes);
  void setChunkSize(uint32_t bytes);
  // A lie of the second chunk of each read-out.
  enum class ChunkFault { None, LongerThanSent, TotalChanges, EndsEarly, OutOfPlace };
  void setChunkFault(ChunkFault fault);
  static Bytes frameBytes(uint32_t number, uint32_t size);
  void setCaptureProperty(uint16_t id, Bytes value);
  static uint64_t timeStampOf(uint32_t number) { return 0x1122334400000000ull + number; }

  // ---- DMA ----
  void attachRing(FrameRing* ring);
  // Captures up to count frames into the ring; how many it wrote (fewer when it stands at the limit).
  uint32_t writeDmaFrames(uint32_t count);
  // A thread that writes a frame into the ring every interval (or as fast as the limit lets it, with 0).
  void startDmaEngine(std::chrono::microseconds interval);
  void stopDmaEngine();

  // ---- what the host did ----
  uint32_t framesCaptured() const;
  std::optional<Bytes> captureProperty(uint16_t id) const;
  std::optional<Bytes> grabberProperty(uint8_t channel, uint16_t id) const;
  uint8_t captureState() const;
  std::vector<std::pair<uint8_t, uint8_t>> requests() const;
  // The parameters of every request of this command and sub-function, in order.
  std::vector<Bytes> parametersOf(uint8_t command, uint8_t sub) const;
  // The registers written last, as {u16 address, u8 device, u8 data} entries.
  std::vector<uint8_t> deserializerEntries() const;
  uint8_t vectorFlags() const;
  std::optional<Bytes> reference() const;

 private:
  Reply parts(const ReceivedFrame& frame);
  Reply deviceInformation(const ReceivedFrame& frame);
  Reply videoSettings(const ReceivedFrame& frame);
  Reply scans(const ReceivedFrame& frame);
  Reply capture(const ReceivedFrame& frame);
  Reply grabberProperties(const ReceivedFrame& frame);
  Reply push(const ReceivedFrame& frame, uint8_t channel);
  // With mutex_ held: the chunk answer of the captured frame from offset.
  Bytes chunkAt(uint8_t channel, uint32_t offset, uint32_t chunk, bool lie) const;
  // With mutex_ held: captures the next frame.
  void captureFrame();
  // With mutex_ held: a capture property's value as a u32 (0 when not set).
  uint32_t propertyWord(uint16_t id) const;
  bool writeDmaFrame();

  mutable std::mutex mutex_;  // guards what follows
  uint8_t captureState_ = 0;
  bool holdState_ = false;
  bool mii_ = false;
  bool grabber_ = true;
  uint16_t hardware_ = 0;
  uint8_t deserializer_ = 0;
  bool locked_ = true;
  bool clockValid_ = true;
  uint32_t scanPolls_ = 1;
  uint32_t scanPolled_ = 0;
  std::map<uint16_t, Bytes> syncValues_;
  bool permanentFails_ = false;
  uint8_t permanentState_ = 0;
  std::map<std::pair<uint8_t, uint8_t>, Bytes> scanLists_;
  uint32_t capturePolls_ = 1;
  uint32_t comparePolls_ = 1;
  uint32_t progressPolled_ = 0;
  uint32_t comparePolled_ = 0;
  bool captureTimedOut_ = false;
  uint32_t compareResult_ = 0;
  bool triggered_ = false;
  uint32_t triggerArmed_ = 0;
  std::function<std::optional<Bytes>(const std::string&)> referenceSource_;
  std::optional<Bytes> reference_;
  std::map<std::pair<uint8_t, uint8_t>, uint32_t> refusals_;
  std::map<std::pair<uint8_t, uint8_t>, uint32_t> lastingRefusals_;
  std::vector<std::pair<uint8_t, uint8_t>> requests_;
  std::map<std::pair<uint8_t, uint8_t>, std::vector<Bytes>> parameters_;
  std::vector<uint8_t> entries_;
  Bytes initRecord_;
  std::map<uint16_t, Bytes> captureProperties_;
  std::map<std::pair<uint8_t, uint16_t>, Bytes> grabberProperties_;
  uint8_t vectorFlags_ = 0;
  uint32_t frameSize_ = 1000;
  uint32_t chunkSize_ = 32740;
  ChunkFault fault_ = ChunkFault::None;
  uint32_t captured_ = 0;  // the frame number
  Bytes frame_;
  uint32_t readOffset_ = 0;
  uint32_t chunksRead_ = 0;
  FrameRing* ring_ = nullptr;

  std::atomic<bool> engineRunning_{false};
  std::thread engine_;
};

}  // namespace qor::emulator
