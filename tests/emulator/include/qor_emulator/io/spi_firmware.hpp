// The SPI channels of kind A of an emulated I/O controller: a test plays the other side of the bus (transfer), and
// every started monitor of the channel records each transfer.
//
// Command 0x28 ({u8 sub-function, u8 channel, u16 0, ...}; answers begin with the record's head):
//   0 reset (its monitors too); 1 init (16 bytes, kept as they are);
//   2 monitor {+4 u8 function, +5 u8 instance}, one monitor per channel and instance: function 0 reset, 1 init
//     {+12 u32 word, +16 u8 byte} (needs an initialised channel), 2 start (needs init), 3 stop,
//     4 read {+8 u16 most} -> {head 8 bytes, u16 n, u16 status (bit 0: items were dropped since the last read),
//     n items of 20 bytes}: the oldest, at most as many as asked for and as one answer holds.
// A monitor item: {u32 time low, u32 time high (microseconds of the device clock), u32 word out, u32 word in, u8 bits,
// u8 0, u8 0, u8 flags (bit 0 as the transfer's flag, bits 1 to 7 set)}. A monitor holds at most its capacity; later
// items are dropped, counted and reported in the next read's status.
// Anything else, and records shorter than their layout, get a negative acknowledge with kIoFirmwareRefusal.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "qor_emulator/device.hpp"
#include "qor_emulator/io/device_clock.hpp"

namespace qor::emulator {

class SpiFirmware {
 public:
  // Answers command 0x28 of the device's interface ioInterface from now on; a read answer holds at most answerRoom
  // bytes (the port's maximum parameter length).
  static std::shared_ptr<SpiFirmware> attachTo(Device& device, uint8_t ioInterface, DeviceClock& clock,
                                               size_t answerRoom);
  SpiFirmware(const SpiFirmware&) = delete;
  SpiFirmware& operator=(const SpiFirmware&) = delete;

  // A transfer on the channel's bus: bits clocked, the word sent to the device and the one it sent back.
  void transfer(uint8_t channel, uint32_t wordOut, uint32_t wordIn, uint8_t bits, bool flag = false);
  // The most items one monitor holds (4096 unless set).
  void setMonitorCapacity(size_t items);

  // The init record as the host sent it; empty while the channel is not initialised.
  std::vector<uint8_t> channelRecord(uint8_t channel) const;
  // {word, byte} of the monitor's init; empty while it is not initialised.
  std::optional<std::pair<uint32_t, uint8_t>> monitorSetup(uint8_t channel, uint8_t instance) const;
  bool monitorStarted(uint8_t channel, uint8_t instance) const;
  size_t itemsWaiting(uint8_t channel, uint8_t instance) const;
  uint64_t itemsDropped(uint8_t channel, uint8_t instance) const;

  // The device's handler (serveInterface).
  Reply answer(const ReceivedFrame& frame);

 private:
  struct Monitor {
    std::optional<std::pair<uint32_t, uint8_t>> setup;
    bool started = false;
    std::deque<Bytes> items;
    uint64_t dropped = 0;
    bool droppedSinceRead = false;
  };

  SpiFirmware(DeviceClock& clock, size_t answerRoom) : clock_(clock), answerRoom_(answerRoom) {}
  // With mutex_ held.
  Reply answerMonitor(const ReceivedFrame& frame);

  DeviceClock& clock_;
  const size_t answerRoom_;
  mutable std::mutex mutex_;  // guards what follows
  std::map<uint8_t, Bytes> channels_;
  std::map<std::pair<uint8_t, uint8_t>, Monitor> monitors_;  // by channel and instance
  size_t monitorCapacity_ = 4096;
};

}  // namespace qor::emulator
