// The sequence controller of an emulated device: replay slots that record the commands the host sends to the
// device's other controllers, with delay entries between them, and replay them in the device's emulated time.
//
// Replay command 0x21, each record {u32 sub-function, ...}, answered with the answer data the library reads (which
// begin with the record's first bytes):
//   0 allocate -> {u32 0, u32 0, u32 handle}; 1 deallocate {u32 handle}
//   2 recording start {u32 handle, u32 flags}; 3 recording stop {u32 handle}
//   4 playback start {u32 handle}; 5 playback stop {u32 handle}
//   6 state {u32 handle} -> {u32 6, u32 handle, u8 state, 3 x 0, u32 entries, u32 entries played}; state 0 idle,
//     1 recording, 2 playing
//   7 add delay {u32 handle, u32 unit (0 ms, 1 us), u32 delay}
//   8 property set {u32 handle, u16 id, u16 0, u32 value}; 9 property get {u32 handle, u16 id, u16 0} -> value at 12
//   10 save {u32 handle, u32 flag, name}; 11 load {u32 handle, u32 flag, name}; 14 delete {u32 0, name}
//   12 auto play enable {u32 0, u32 flag, name}; 13 auto play disable
//   15 auto play by input set {u32 0, u8 n, 3 x 0, n x {u8 type, u8 0, u16 value}}; 16 get -> the same layout
//   17 input's file name set {u32 0, u8 input, 3 x 0, name}; 18 get {u32 0, u8 input, 3 x 0} -> name from 12
//   22 number of files {u32 selector} -> u32 at 8; 23 file name {u32 selector, u32 index} -> index at 8, name at 12
// A frame another controller of the device hands to record() while a slot records is kept (and that controller
// answers it with kRecordedCommand). A playback sends the kept commands to the replay target in order; each delay
// holds the next one back by its time on the device clock. Unknown handles, sub-functions, files and broken records
// get a negative acknowledge with kSequenceFirmwareRefusal.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qor_emulator/device.hpp"
#include "qor_emulator/io/device_clock.hpp"

namespace qor::emulator {

inline constexpr uint8_t kReplayCommand = 0x21;
inline constexpr uint32_t kRecordedCommand = 0xE1;
inline constexpr uint32_t kSequenceFirmwareRefusal = 0x00210001;

class SequenceFirmware {
 public:
  // Where a playback sends the commands it replays: command byte and parameters, as the host sent them.
  using ReplayTarget = std::function<void(uint8_t command, std::span<const uint8_t> parameters)>;
  enum class State : uint8_t { Idle = 0, Recording = 1, Playing = 2 };

  // Answers the replay command of the device's interface sequenceInterface from now on.
  static std::shared_ptr<SequenceFirmware> attachTo(Device& device, uint8_t sequenceInterface, DeviceClock& clock);
  SequenceFirmware(const SequenceFirmware&) = delete;
  SequenceFirmware& operator=(const SequenceFirmware&) = delete;

  void setReplayTarget(ReplayTarget target);
  // Keeps the frame in the slot that records, if one does; false when none does.
  bool record(const ReceivedFrame& frame);

  // What tests inspect.
  size_t slots() const;
  std::optional<State> state(uint32_t handle) const;
  std::optional<size_t> entries(uint32_t handle) const;
  std::optional<uint32_t> property(uint32_t handle, uint16_t id) const;
  std::vector<std::string> files() const;

 private:
  struct Entry {
    uint8_t command;  // 0: a delay
    std::vector<uint8_t> parameters;
    uint64_t delayUs;
  };
  struct Slot {
    std::vector<Entry> entries;
    std::map<uint16_t, uint32_t> properties;
    State state = State::Idle;
    size_t position = 0;
    uint64_t dueUs = 0;  // when the entry at position may run
  };

  SequenceFirmware(Device& device, uint8_t sequenceInterface, DeviceClock& clock);
  Reply answer(const ReceivedFrame& frame);
  Reply answerSlot(const ReceivedFrame& frame, uint32_t sub, Slot& slot, uint32_t handle);
  Reply answerFiles(const ReceivedFrame& frame, uint32_t sub);
  // Runs what is due of every playing slot; the commands go to the target after the lock is released.
  void play(uint64_t nowUs);
  void runDue(Slot& slot, uint64_t nowUs, std::vector<Entry>& due);

  const uint8_t sequenceInterface_;
  DeviceClock& clock_;
  mutable std::mutex mutex_;  // guards what follows
  ReplayTarget target_;
  uint32_t nextHandle_ = 1;
  std::map<uint32_t, Slot> slots_;
  std::map<std::string, std::vector<Entry>> files_;
  std::optional<std::string> autoPlay_;
  std::vector<uint8_t> autoPlayInputs_;  // the entries as set
  std::map<uint8_t, std::string> inputFiles_;
};

}  // namespace qor::emulator
