// The UART channels of an emulated I/O controller: each with a transmit and a receive FIFO and a monitor. What a
// channel's transmit FIFO holds goes onto its line at once (unless a test holds the line) and reaches the channel at
// the other end of the cable a test connects: its receive FIFO and its started monitor. feed() plays a node outside
// the device. Nothing is reordered; what must be dropped is counted: bytes the host offers beyond the transmit FIFO's
// room, bytes that reach a full receive FIFO, items beyond a monitor's capacity.
//
// Command 0x2B, channel A ({u8 sub-function, u8 channel, u16 0, ...}; answers begin with the record's head):
//   0 reset (its monitor too); 1 init (16 bytes, kept as they are) -> {head 4, u32 setting word (+8), u32 parity
//   (+12)}; 2 monitor {+4 u8 function}: 0 reset, 1 init {+8 u8 flags, +12 u32 word} (needs an initialised channel),
//   2 start (needs init), 3 stop, 4 and 5 read {+8 u16 most} -> {head 8, u16 n, u16 status (bit 0: items were dropped
//   since the last read), n items}: function 4 items {u8 byte, u8 status}, function 5 {u32 time low, u32 time high
//   (microseconds of the device clock), u8 byte, u8 status}.
// Command 0x29, FIFO ({u8 0, u8 channel, u16 0, u8 function, 3 x 0, ...}; answers begin with those 8 bytes):
//   0 reset: both FIFOs emptied; 1 init (28 bytes, kept) -> {head, u32 transmit FIFO size, u32 receive FIFO size},
//   FIFOs emptied; 2 transmit {+8 u16 n, u16 0, n bytes} -> {head, u32 free room} (needs init); 3 receive {+8 u16
//   wanted} -> {head, u32 bytes left, the oldest bytes: as many as wanted, held and one answer holds}.
// Anything else, and records shorter than their layout, get a negative acknowledge with kIoFirmwareRefusal.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qor_emulator/device.hpp"
#include "qor_emulator/io/device_clock.hpp"

namespace qor::emulator {

class UartFirmware : public std::enable_shared_from_this<UartFirmware> {
 public:
  // Answers commands 0x29 and 0x2B of the device's interface ioInterface from now on; an answer holds at most
  // answerRoom bytes (the port's maximum parameter length).
  static std::shared_ptr<UartFirmware> attachTo(Device& device, uint8_t ioInterface, DeviceClock& clock,
                                                size_t answerRoom);
  UartFirmware(const UartFirmware&) = delete;
  UartFirmware& operator=(const UartFirmware&) = delete;

  // A cable: what the channel sends reaches peer's peerChannel and the other way round (peer may be this).
  void connect(uint8_t channel, const std::shared_ptr<UartFirmware>& peer, uint8_t peerChannel);
  // Bytes that a node outside the device sends to the channel; status: the monitor items' status bits.
  void feed(uint8_t channel, std::span<const uint8_t> bytes, uint8_t status = 0);
  // While held, the channel's transmit FIFO keeps what it holds; released, it goes onto the line.
  void holdLine(uint8_t channel, bool held);
  // The FIFOs' sizes (transmit 1024, receive 65536 unless set) and a monitor's capacity (4096 items).
  void setFifoSizes(size_t transmit, size_t receive);
  void setMonitorCapacity(size_t items);

  // What the host set, as the records' bytes: empty while not initialised.
  std::vector<uint8_t> channelRecord(uint8_t channel) const;
  std::vector<uint8_t> fifoRecord(uint8_t channel) const;
  // {flags, word} of the monitor's init; empty while it is not initialised.
  std::optional<std::pair<uint8_t, uint32_t>> monitorSetup(uint8_t channel) const;
  size_t transmitWaiting(uint8_t channel) const;
  size_t receiveWaiting(uint8_t channel) const;
  uint64_t transmitOverflow(uint8_t channel) const;
  uint64_t receiveOverrun(uint8_t channel) const;
  size_t itemsWaiting(uint8_t channel) const;
  uint64_t itemsDropped(uint8_t channel) const;

  // The device's handler (serveInterface).
  Reply answer(const ReceivedFrame& frame);

 private:
  struct Item {
    uint64_t timeUs;
    uint8_t byte;
    uint8_t status;
  };
  struct Wire {
    std::weak_ptr<UartFirmware> peer;
    uint8_t channel;
  };
  struct Channel {
    Bytes record;
    Bytes fifoRecord;
    std::deque<uint8_t> transmit, receive;
    bool held = false;
    std::optional<std::pair<uint8_t, uint32_t>> monitorSetup;
    bool monitorStarted = false;
    std::deque<Item> items;
    uint64_t itemsDropped = 0;
    bool droppedSinceRead = false;
    uint64_t transmitOverflow = 0;
    uint64_t receiveOverrun = 0;
    std::vector<Wire> wires;
  };
  // Bytes on their way to the far end of a cable.
  struct Travel {
    std::vector<Wire> wires;
    Bytes bytes;
  };

  UartFirmware(DeviceClock& clock, size_t answerRoom) : clock_(clock), answerRoom_(answerRoom) {}
  // With mutex_ held.
  Reply answerChannel(const ReceivedFrame& frame, Channel& channel);
  Reply answerMonitor(const ReceivedFrame& frame, Channel& channel);
  Reply answerFifo(const ReceivedFrame& frame, Channel& channel, Travel& travel);
  Travel drain(Channel& channel);
  // Without mutex_.
  void arrive(uint8_t channel, std::span<const uint8_t> bytes, uint8_t status);
  static void carry(const Travel& travel);

  DeviceClock& clock_;
  const size_t answerRoom_;
  mutable std::mutex mutex_;  // guards what follows; never held while bytes travel to a peer
  std::map<uint8_t, Channel> channels_;
  size_t transmitSize_ = 1024;
  size_t receiveSize_ = 65536;
  size_t monitorCapacity_ = 4096;
};

}  // namespace qor::emulator
