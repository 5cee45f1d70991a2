// The SENT channels of an emulated I/O controller: transmitters whose frames travel on the SENT lines a test wires,
// and receivers whose started monitors record the frames that reach them while the receiver is enabled.
//
// Command 0x23, transmitters (records {u8 sub-function, u8 channel, ...}; every answer is the record's first 4 bytes):
//   0 reset; 1 init (28 bytes, kept as they are); 2 send data {.., +4 u8 flags, +8 u8 byte, +12 u32 word};
//   3 send message {.., +4 u8 flags, +8 u8 byte, +10 u16 word}. Sending needs an initialised transmitter.
// Command 0x24, receivers and their monitors ({u8 sub, u8 channel, u8 monitor, u8 0, ...}):
//   0 reset (its monitors too); 1 init (20 bytes, kept); 2 enable (needs init); 3 disable;
//   4 property get {+4 u16 id 0..4} -> {head 8 bytes, u32 value}; 5 property set {+4 u16 id, +8 u32 value};
//   7 monitor init {+4 u8 flags, +8 u32 value}; 8 start (needs init); 9 stop;
//   10 read -> {head 4 bytes, u16 n, u16 0, n items of 20 bytes}: the oldest items, as many as one answer holds;
//   11 monitor property get {+4 u16 id 0..1} -> {head 8, u32 value}; 12 monitor property set.
// A monitor item: {u32 time low, u32 time high (microseconds of the device clock), u32 data or message word,
// u8 status (bit 0: serial message, bit 1: the send flag; bit 7 never), u8 data or message byte, u16 0,
// u32 frames the receiver had heard before}. A monitor holds at most its capacity; later items are dropped and counted.
// Anything else, and records shorter than their layout, get a negative acknowledge with kIoFirmwareRefusal.
#pragma once

#include <array>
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

class SentFirmware {
 public:
  // Answers commands 0x23 and 0x24 of the device's interface ioInterface from now on; a read answer holds at most
  // answerRoom bytes (the port's maximum parameter length).
  static std::shared_ptr<SentFirmware> attachTo(Device& device, uint8_t ioInterface, DeviceClock& clock,
                                                size_t answerRoom);
  SentFirmware(const SentFirmware&) = delete;
  SentFirmware& operator=(const SentFirmware&) = delete;

  // What transmitter channel `transmitter` sends reaches receiver channel `receiver` of peer (which may be this).
  void wire(uint8_t transmitter, const std::shared_ptr<SentFirmware>& peer, uint8_t receiver);
  // A frame that a sensor outside the device sends to the receiver channel: a serial message or fast-channel data.
  void feed(uint8_t receiver, bool message, uint8_t byte, uint32_t word);
  // The most items one monitor holds (4096 unless set).
  void setMonitorCapacity(size_t items);

  // What the host set, as the records' bytes: empty while the channel is not initialised.
  std::vector<uint8_t> transmitterRecord(uint8_t channel) const;
  std::vector<uint8_t> receiverRecord(uint8_t channel) const;
  bool receiverEnabled(uint8_t channel) const;
  std::optional<uint32_t> receiverProperty(uint8_t channel, uint16_t id) const;
  // {flags, value} of the monitor's init; empty while it is not initialised.
  std::optional<std::pair<uint8_t, uint32_t>> monitorSetup(uint8_t channel, uint8_t monitor) const;
  std::optional<uint32_t> monitorProperty(uint8_t channel, uint8_t monitor, uint16_t id) const;
  size_t itemsWaiting(uint8_t channel, uint8_t monitor) const;
  uint64_t itemsDropped(uint8_t channel, uint8_t monitor) const;

  // The device's handler (serveInterface).
  Reply answer(const ReceivedFrame& frame);

 private:
  struct Frame {
    bool message;
    uint8_t flags;
    uint8_t byte;
    uint32_t word;
  };
  struct Monitor {
    std::optional<std::pair<uint8_t, uint32_t>> setup;
    bool started = false;
    std::array<uint32_t, 2> properties{};
    std::deque<std::vector<uint8_t>> items;
    uint64_t dropped = 0;
  };
  struct Receiver {
    std::vector<uint8_t> record;
    bool enabled = false;
    std::array<uint32_t, 5> properties{};
    uint32_t heard = 0;
  };
  struct Wire {
    std::weak_ptr<SentFirmware> peer;
    uint8_t receiver;
  };

  SentFirmware(DeviceClock& clock, size_t answerRoom) : clock_(clock), answerRoom_(answerRoom) {}
  Reply answerTransmitter(const ReceivedFrame& frame);
  Reply answerReceiver(const ReceivedFrame& frame);
  // With mutex_ held.
  Reply answerMonitor(const ReceivedFrame& frame);
  void hear(uint8_t receiver, const Frame& frame);

  DeviceClock& clock_;
  const size_t answerRoom_;
  mutable std::mutex mutex_;  // guards what follows; never held while a frame travels to a peer
  std::map<uint8_t, std::vector<uint8_t>> transmitters_;
  std::map<uint8_t, Receiver> receivers_;
  std::map<std::pair<uint8_t, uint8_t>, Monitor> monitors_;  // by channel and monitor
  std::multimap<uint8_t, Wire> wires_;
  size_t monitorCapacity_ = 4096;
};

}  // namespace qor::emulator
