// The I/O controller of an emulated device: inputs whose values a test sets, outputs a test reads, the device's
// relays, trigger routing, software trigger lines, the trigger bus and a time-stamp FIFO whose stamps come from the
// device clock. Commands that change something are kept by the sequence controller while one of its slots records
// (answered with kRecordedCommand), and a replay of them changes the outputs as the host's commands do.
//
// Commands of the I/O interface (parameters little endian; answers as the library reads them):
//   0x50 -> {u16 n, u16 0, n x u32}: analog inputs;  0x58 {u16 n, u16 0, n x {u16 output, u16 0, u32 value}}
//   0x60, 0x74 -> {u16 bytes, u16 n, bit field}: digital inputs, digital outputs
//   0x71, 0x72 {u16 n, u16 selection (1: all), n x u8 output}: set, reset;  0x73 {u16 bytes, u16 0, bit field}
//   0x20 triggers {u32 sub-function, ...}: 0 source set, 1 get, 2 time-stamp configuration set, 3 get, 4 trigger bus
//        directions set, 5 get, 6 software output write, 7 read, 8 software input read, 9 time stamp, 10 FIFO reset,
//        11 FIFO init {u32 0, u8 channel, u8 edge, u16 0, u32 parameter}, 12 FIFO read -> {u32 12, u8 channel, u8 0,
//        u16 n, n x {u8 flags, u8 edge, u16 0, u32 low, u32 high}}: the stamps waiting, as many as one answer holds
// Relay commands, of whichever interface of the device they come (the relays are the device's):
//   0x81, 0x82 {u16 n, u8 all, u8 0, n x u8 relay}; 0x83 {u16 bytes, u16 0, bit field};
//   0x84 -> {u16 bytes, u16 n, bits}
// Numbers beyond what the controller has and broken records get a negative acknowledge with kIoFirmwareRefusal.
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
#include "qor_emulator/io/sequence_firmware.hpp"

namespace qor::emulator {

inline constexpr uint8_t kIoTriggerCommand = 0x20;
inline constexpr uint32_t kIoFirmwareRefusal = 0x00200001;

struct IoChannels {
  uint16_t analogInputs = 0;
  uint16_t analogOutputs = 0;
  uint16_t digitalInputs = 0;
  uint16_t digitalOutputs = 0;
  uint16_t relays = 0;
  // The most answer data a time-stamp FIFO read carries: the port's maximum parameter length.
  uint16_t answerRoom = 1012;
};

class IoControllerFirmware {
 public:
  struct Stamp {
    uint8_t edge;  // the firmware's numbering, 0 to 3
    uint64_t timeUs;
  };

  // Answers the I/O commands of the device's interface ioInterface, and its relay commands, from now on. With a
  // sequence controller, its recording slots keep this controller's commands and its replays reach it.
  static std::shared_ptr<IoControllerFirmware> attachTo(Device& device, uint8_t ioInterface, IoChannels channels,
                                                        DeviceClock& clock,
                                                        std::shared_ptr<SequenceFirmware> sequencer = nullptr);
  IoControllerFirmware(const IoControllerFirmware&) = delete;
  IoControllerFirmware& operator=(const IoControllerFirmware&) = delete;

  // What the test sets: numbered from 1 like the library's.
  void setAnalogInput(uint16_t input, uint32_t value);
  void setDigitalInput(uint16_t input, bool state);
  void setSoftwareInput(uint8_t channel, bool state);
  // An edge on a software input line (firmware edge 0 rising, 1 falling): stamped with the clock's time into the
  // line's FIFO when the FIFO was set up for the line and that edge (edge 2 of the set-up takes both, 3 any).
  void softwareInputEdge(uint8_t channel, uint8_t edge);

  // What the test reads.
  std::optional<uint32_t> analogOutput(uint16_t output) const;
  std::optional<bool> digitalOutput(uint16_t output) const;
  std::optional<bool> relay(uint16_t relay) const;
  // The source of a trigger output, by the firmware's numbers: {source type, source number}.
  std::optional<std::pair<uint8_t, uint8_t>> triggerSource(uint8_t outputType, uint8_t output) const;
  std::optional<uint8_t> softwareOutput(uint8_t channel) const;
  size_t stampsWaiting(uint8_t channel) const;
  // The analog output values in the order they were set, for a replay's course.
  std::vector<std::pair<uint16_t, uint32_t>> analogOutputHistory() const;

 private:
  struct TimestampFifo {
    uint8_t edge = 0;
    std::deque<Stamp> stamps;
  };

  IoControllerFirmware(uint8_t ioInterface, IoChannels channels, DeviceClock& clock);
  Reply answer(const ReceivedFrame& frame);
  Reply answerTrigger(const ReceivedFrame& frame);
  // Applies a command that changes state; false for a broken one or a number out of range.
  bool apply(uint8_t command, std::span<const uint8_t> parameters);
  bool applyTrigger(std::span<const uint8_t> parameters);

  const uint8_t ioInterface_;
  const size_t answerRoom_;
  DeviceClock& clock_;
  std::shared_ptr<SequenceFirmware> sequencer_;
  mutable std::mutex mutex_;  // guards what follows
  std::vector<uint32_t> analogInputs_;
  std::vector<uint32_t> analogOutputs_;
  std::vector<bool> analogOutputSet_;
  std::vector<std::pair<uint16_t, uint32_t>> analogHistory_;
  std::vector<bool> digitalInputs_;
  std::vector<bool> digitalOutputs_;
  std::vector<bool> relays_;
  std::map<std::pair<uint8_t, uint8_t>, std::pair<uint8_t, uint8_t>> triggerSources_;
  std::vector<uint8_t> timestampConfig_;  // the record after its sub-function, as set
  std::map<uint8_t, uint8_t> busDirections_;
  std::map<uint8_t, uint8_t> softwareOutputs_;
  std::map<uint8_t, bool> softwareInputs_;
  std::map<uint8_t, TimestampFifo> fifos_;
};

}  // namespace qor::emulator
