/*
 * Emulates a sequence recorder whose numbered slots record frames handed to record, hold delays
 * added by request, and replay their commands through a settable target as the device clock
 * advances. answer serves kReplayCommand on one interface and splits slot sub-functions
 * (answerSlot) from file and auto-play ones (answerFiles); slot entries can be saved to and loaded
 * from named files kept in memory. Playback runs once when it starts and again on every clock tick
 * through play, both through runDue, which walks a slot up to its next pending delay. Replayed
 * commands are gathered under mutex_ and delivered to the target only after the lock is released.
 */
#include "qor_emulator/io/sequence_firmware.hpp"

#include <algorithm>

#include "io_answers.hpp"
#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {
namespace {

// Sub-function numbers carried in the first four parameter bytes.
enum Sub : uint32_t {
  kAllocate = 0,
  kDeallocate = 1,
  kRecordingStart = 2,
  kRecordingStop = 3,
  kPlaybackStart = 4,
  kPlaybackStop = 5,
  kState = 6,
  kAddDelay = 7,
  kPropertySet = 8,
  kPropertyGet = 9,
  kSave = 10,
  kLoad = 11,
  kAutoPlayEnable = 12,
  kAutoPlayDisable = 13,
  kDelete = 14,
  kInputsSet = 15,
  kInputsGet = 16,
  kInputFileSet = 17,
  kInputFileGet = 18,
  kNumberOfFiles = 22,
  kFileName = 23,
};

// Delays given in any unit other than kFineUnit count in milliseconds.
constexpr uint64_t kMicrosecondsPerMillisecond = 1000;
// Unit value for delays given in microseconds.
constexpr uint32_t kFineUnit = 1;

// The NUL-terminated name from offset; empty when it has no NUL inside the parameters.
std::optional<std::string> nameAt(std::span<const uint8_t> parameters, size_t offset) {
  if (offset >= parameters.size()) return std::nullopt;
  const auto first = parameters.begin() + static_cast<std::ptrdiff_t>(offset);
  const auto end = std::find(first, parameters.end(), uint8_t{0});
  if (end == parameters.end()) return std::nullopt;
  return std::string(first, end);
}

Reply refuse(const ReceivedFrame& frame, const char* why) {
  return frame.negativeAcknowledge(kSequenceFirmwareRefusal, why);
}

}  // namespace

std::shared_ptr<SequenceFirmware> SequenceFirmware::attachTo(Device& device, uint8_t sequenceInterface,
                                                             DeviceClock& clock) {
  std::shared_ptr<SequenceFirmware> firmware(new SequenceFirmware(device, sequenceInterface, clock));
  const std::weak_ptr<SequenceFirmware> weak = firmware;
  device.onCommand(kReplayCommand, [weak](const ReceivedFrame& frame) -> Reply {
    if (const auto alive = weak.lock()) return alive->answer(frame);
    return refuse(frame, "no firmware");
  });
  // Each clock tick replays the due entries of all playing slots, and the weak pointer keeps ticks
  // after destruction harmless.
  clock.follow([weak](uint64_t nowUs) {
    if (const auto alive = weak.lock()) alive->play(nowUs);
  });
  return firmware;
}

// The Device argument is not kept.
SequenceFirmware::SequenceFirmware(Device&, uint8_t sequenceInterface, DeviceClock& clock)
    : sequenceInterface_(sequenceInterface), clock_(clock) {}

void SequenceFirmware::setReplayTarget(ReplayTarget target) {
  std::lock_guard lock(mutex_);
  target_ = std::move(target);
}

// Only the first recording slot in slots_ iteration order takes a copy of the frame; the result is
// false when no slot is recording.
bool SequenceFirmware::record(const ReceivedFrame& frame) {
  std::lock_guard lock(mutex_);
  for (auto& [handle, slot] : slots_) {
    if (slot.state != State::Recording) continue;
    const auto parameters = frame.parameters();
    // Recorded frames carry a delay of 0.
    slot.entries.push_back({frame.command(), {parameters.begin(), parameters.end()}, 0});
    return true;
  }
  return false;
}

size_t SequenceFirmware::slots() const {
  std::lock_guard lock(mutex_);
  return slots_.size();
}

std::optional<SequenceFirmware::State> SequenceFirmware::state(uint32_t handle) const {
  std::lock_guard lock(mutex_);
  const auto found = slots_.find(handle);
  if (found == slots_.end()) return std::nullopt;
  return found->second.state;
}

std::optional<size_t> SequenceFirmware::entries(uint32_t handle) const {
  std::lock_guard lock(mutex_);
  const auto found = slots_.find(handle);
  if (found == slots_.end()) return std::nullopt;
  return found->second.entries.size();
}

std::optional<uint32_t> SequenceFirmware::property(uint32_t handle, uint16_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = slots_.find(handle);
  if (found == slots_.end()) return std::nullopt;
  const auto value = found->second.properties.find(id);
  if (value == found->second.properties.end()) return std::nullopt;
  return value->second;
}

std::vector<std::string> SequenceFirmware::files() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  // Names come in files_ iteration order, the same order kFileName indexes.
  for (const auto& [name, entries] : files_) names.push_back(name);
  return names;
}

Reply SequenceFirmware::answer(const ReceivedFrame& frame) {
  // Requests addressed to any other TPort are refused.
  if (frame.header().TPort != sequenceInterface_) return refuse(frame, "no sequence interface");
  const auto parameters = frame.parameters();
  const std::optional<uint32_t> sub = readU32LE(parameters, 0);
  if (!sub) return refuse(frame, "no sub-function");
  std::vector<Entry> due;
  ReplayTarget target;
  Reply reply;
  {
    std::lock_guard lock(mutex_);
    // The target is copied under the lock so that it can be called after the lock is released.
    target = target_;
    switch (*sub) {
      case kAllocate: {
        // Each allocate takes the next handle and gives it a fresh, empty slot.
        const uint32_t handle = nextHandle_++;
        slots_[handle] = Slot{};
        // The reply is the 8 echoed bytes followed by the new handle.
        Bytes data = head(parameters, 8);
        put32(data, handle);
        return frame.response(data);
      }
      case kDeallocate:
      case kRecordingStart:
      case kRecordingStop:
      case kPlaybackStart:
      case kPlaybackStop:
      case kState:
      case kAddDelay:
      case kPropertySet:
      case kPropertyGet:
      case kSave:
      case kLoad: {
        // Slot sub-functions carry the handle at byte 4.
        const std::optional<uint32_t> handle = readU32LE(parameters, 4);
        const auto slot = handle ? slots_.find(*handle) : slots_.end();
        if (slot == slots_.end()) return refuse(frame, "unknown handle");
        reply = answerSlot(frame, *sub, slot->second, *handle);
        // Starting playback sends at once every command before the first delay, because answerSlot
        // has already set Playing and reset the position; a refused start leaves the slot
        // recording, so runDue does nothing.
        if (*sub == kPlaybackStart) runDue(slot->second, clock_.nowUs(), due);
        break;
      }
      default:
        return answerFiles(frame, *sub);
    }
  }
  // The target runs after the lock is released, since a target that feeds frames back into the
  // device could reach record or answer, which take mutex_.
  for (const Entry& entry : due) {
    if (target) target(entry.command, entry.parameters);
  }
  return reply;
}

Reply SequenceFirmware::answerSlot(const ReceivedFrame& frame, uint32_t sub, Slot& slot, uint32_t handle) {
  const auto parameters = frame.parameters();
  switch (sub) {
    case kDeallocate:
      // After the erase the slot reference must not be used; only the echo below follows.
      slots_.erase(handle);
      break;
    case kRecordingStart:
      // Starting a recording discards the previous entries.
      slot.entries.clear();
      slot.state = State::Recording;
      break;
    case kRecordingStop:
      // Stopping from any other state changes nothing.
      if (slot.state == State::Recording) slot.state = State::Idle;
      break;
    case kPlaybackStart:
      if (slot.state == State::Recording) return refuse(frame, "recording");
      slot.state = State::Playing;
      slot.position = 0;
      // dueUs anchors the first delay at the start time.
      slot.dueUs = clock_.nowUs();
      break;
    case kPlaybackStop:
      if (slot.state == State::Playing) slot.state = State::Idle;
      break;
    case kState: {
      Bytes data = head(parameters, 8);
      data.push_back(static_cast<uint8_t>(slot.state));
      // The state byte is padded to 4 bytes and followed by the entry count and the position.
      data.resize(12, 0);
      put32(data, static_cast<uint32_t>(slot.entries.size()));
      put32(data, static_cast<uint32_t>(slot.position));
      return frame.response(data);
    }
    case kAddDelay: {
      const std::optional<uint32_t> unit = readU32LE(parameters, 8);
      const std::optional<uint32_t> delay = readU32LE(parameters, 12);
      // Delays are accepted only while the slot is recording.
      if (!unit || !delay || slot.state != State::Recording) return refuse(frame, "no delay");
      // Example: unit 0 with delay 5 gives 5000 µs, and unit kFineUnit with delay 5 gives 5 µs;
      // runDue treats entries with command 0 as delays.
      const uint64_t us = *unit == kFineUnit ? *delay : uint64_t{*delay} * kMicrosecondsPerMillisecond;
      slot.entries.push_back({0, {}, us});
      break;
    }
    case kPropertySet: {
      const std::optional<uint16_t> id = readU16LE(parameters, 8);
      const std::optional<uint32_t> value = readU32LE(parameters, 12);
      if (!id || !value) return refuse(frame, "short property");
      slot.properties[*id] = *value;
      break;
    }
    case kPropertyGet: {
      const std::optional<uint16_t> id = readU16LE(parameters, 8);
      if (!id) return refuse(frame, "short property");
      Bytes data = head(parameters, 12);
      // operator[] answers 0 for an unset id and stores it, after which property reports that 0.
      put32(data, slot.properties[*id]);
      return frame.response(data);
    }
    case kSave: {
      const std::optional<std::string> name = nameAt(parameters, 12);
      if (!name || name->empty()) return refuse(frame, "no name");
      // Save copies the entries and overwrites any file of the same name, so later slot changes do
      // not reach the file.
      files_[*name] = slot.entries;
      break;
    }
    case kLoad: {
      const std::optional<std::string> name = nameAt(parameters, 12);
      const auto file = name ? files_.find(*name) : files_.end();
      if (file == files_.end()) return refuse(frame, "no such file");
      // Load replaces the entries and leaves the slot idle, ending any recording or playback; only
      // playback start resets the position.
      slot.entries = file->second;
      slot.state = State::Idle;
      break;
    }
    default:
      break;
  }
  return frame.response(head(parameters, 8));
}

Reply SequenceFirmware::answerFiles(const ReceivedFrame& frame, uint32_t sub) {
  const auto parameters = frame.parameters();
  switch (sub) {
    case kAutoPlayEnable: {
      const std::optional<std::string> name = nameAt(parameters, 12);
      if (!name) return refuse(frame, "no name");
      // The auto-play name is stored as given and is not checked against files_.
      autoPlay_ = *name;
      break;
    }
    case kAutoPlayDisable:
      autoPlay_.reset();
      break;
    case kDelete: {
      // Delete reads the name at byte 8, not at byte 12.
      const std::optional<std::string> name = nameAt(parameters, 8);
      if (!name || files_.erase(*name) == 0) return refuse(frame, "no such file");
      break;
    }
    case kInputsSet: {
      // Example: count 2 needs 12 + 8 = 20 bytes, and bytes 8 to 19 are kept, that is the count
      // field plus two 4-byte inputs.
      const size_t count = parameters.size() > 8 ? parameters[8] : 0;
      if (parameters.size() < 12 + 4 * count) return refuse(frame, "short inputs");
      autoPlayInputs_.assign(parameters.begin() + 8, parameters.begin() + static_cast<std::ptrdiff_t>(12 + 4 * count));
      break;
    }
    case kInputsGet: {
      Bytes data = head(parameters, 8);
      if (autoPlayInputs_.empty()) {
        // With nothing stored, the answer carries a 4-byte zero block, which reads as count 0.
        data.resize(12, 0);
      } else {
        data.insert(data.end(), autoPlayInputs_.begin(), autoPlayInputs_.end());
      }
      return frame.response(data);
    }
    case kInputFileSet: {
      const std::optional<std::string> name = nameAt(parameters, 12);
      if (parameters.size() < 9 || !name) return refuse(frame, "no name");
      // Input files are keyed by byte 8.
      inputFiles_[parameters[8]] = *name;
      break;
    }
    case kInputFileGet: {
      if (parameters.size() < 12) return refuse(frame, "short record");
      Bytes data = head(parameters, 12);
      // operator[] makes an unknown key answer an empty name, just the NUL, and remember that key.
      const std::string& name = inputFiles_[parameters[8]];
      data.insert(data.end(), name.begin(), name.end());
      data.push_back(0);
      return frame.response(data);
    }
    case kNumberOfFiles: {
      Bytes data = head(parameters, 8);
      put32(data, static_cast<uint32_t>(files_.size()));
      return frame.response(data);
    }
    case kFileName: {
      const std::optional<uint32_t> index = readU32LE(parameters, 8);
      if (!index || *index >= files_.size()) return refuse(frame, "no such file");
      Bytes data = head(parameters, 12);
      // The index walks files_ in iteration order, the same order files() lists.
      const std::string& name = std::next(files_.begin(), *index)->first;
      data.insert(data.end(), name.begin(), name.end());
      data.push_back(0);
      return frame.response(data);
    }
    default:
      return refuse(frame, "unknown sub-function");
  }
  return frame.response(head(parameters, 8));
}

void SequenceFirmware::play(uint64_t nowUs) {
  std::vector<Entry> due;
  ReplayTarget target;
  {
    std::lock_guard lock(mutex_);
    // runDue leaves slots that are not playing untouched.
    for (auto& [handle, slot] : slots_) runDue(slot, nowUs, due);
    target = target_;
  }
  for (const Entry& entry : due) {
    if (target) target(entry.command, entry.parameters);
  }
}

void SequenceFirmware::runDue(Slot& slot, uint64_t nowUs, std::vector<Entry>& due) {
  // The loop stops at a delay that is not yet due and leaves the position on it for the next tick.
  while (slot.state == State::Playing && slot.position < slot.entries.size()) {
    const Entry& entry = slot.entries[slot.position];
    if (entry.command == 0) {
      // Example: with dueUs 1000 and a 500 µs delay, playback waits until now reaches 1500; at now
      // 1600, dueUs becomes 1500, not 1600, so lateness is not carried into later delays.
      if (slot.dueUs + entry.delayUs > nowUs) return;
      slot.dueUs += entry.delayUs;
    } else {
      due.push_back(entry);
    }
    ++slot.position;
  }
  // Reaching the end of the entries returns the slot to idle.
  if (slot.state == State::Playing) slot.state = State::Idle;
}

}  // namespace qor::emulator
