/*
 * Emulates an I/O controller. Tests set the analog and digital inputs, while commands switch the
 * digital outputs and relays, set the analog outputs, and drive a trigger command whose
 * sub-commands handle sources, timestamp configuration, bus directions, software lines and
 * per-channel timestamp FIFOs. attachTo routes each command to answer through a weak reference. An
 * optional sequencer may record state-changing frames instead of having them applied, and later
 * replays them through apply. All model state is guarded by mutex_, which apply and applyTrigger
 * take themselves, so callers must not already hold it.
 */
#include "qor_emulator/io/io_controller_firmware.hpp"

#include <algorithm>

#include "io_answers.hpp"
#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {
namespace {

constexpr uint8_t kAnalogInputsState = 0x50;
constexpr uint8_t kAnalogOutputsSet = 0x58;
constexpr uint8_t kDigitalInputsState = 0x60;
constexpr uint8_t kDigitalOutputsSet = 0x71;
constexpr uint8_t kDigitalOutputsReset = 0x72;
constexpr uint8_t kDigitalOutputsSetDirect = 0x73;
constexpr uint8_t kDigitalOutputsState = 0x74;
constexpr uint8_t kRelaysSet = 0x81;
constexpr uint8_t kRelaysReset = 0x82;
constexpr uint8_t kRelaysSetDirect = 0x83;
constexpr uint8_t kRelaysState = 0x84;
// One FIFO record in an answer is 4 bytes {1, edge, 0, 0} plus an 8-byte time.
constexpr size_t kStampSize = 12;
// A FIFO answer's 6-byte head plus its u16 count.
constexpr size_t kStampsOffset = 8;
// A FIFO set to kBothEdges accepts edges 0 and 1; one set to kAnyEdge accepts every edge.
constexpr uint8_t kBothEdges = 2;
constexpr uint8_t kAnyEdge = 3;

// Read as a little-endian word from the first four parameter bytes of kIoTriggerCommand.
enum TriggerSub : uint32_t {
  kSourceSet = 0,
  kSourceGet = 1,
  kTimestampConfigSet = 2,
  kTimestampConfigGet = 3,
  kBusDirectionSet = 4,
  kBusDirectionGet = 5,
  kSoftwareOutWrite = 6,
  kSoftwareOutRead = 7,
  kSoftwareInRead = 8,
  kTimestampGet = 9,
  kFifoReset = 10,
  kFifoInit = 11,
  kFifoRead = 12,
};

// {u16 bytes, u16 n, bit field}: channel k in bit (k - 1) mod 8 of byte (k - 1) div 8.
Bytes bitState(const std::vector<bool>& channels) {
  // With 10 channels the field is 2 bytes and the header is 02 00 0A 00; channel 10 (index 9)
  // lands in bit 1 of the second byte.
  const uint16_t bytes = static_cast<uint16_t>((channels.size() + 7) / 8);
  Bytes data;
  put16(data, bytes);
  put16(data, static_cast<uint16_t>(channels.size()));
  data.resize(4 + bytes, 0);
  for (size_t k = 0; k < channels.size(); ++k) {
    if (channels[k]) data[4 + k / 8] |= static_cast<uint8_t>(1u << (k % 8));
  }
  return data;
}

// Set or reset {u16 n, u8/u16 selection, numbers}: every number must name a channel.
bool switchChannels(std::vector<bool>& channels, std::span<const uint8_t> parameters, bool state, bool wideSelection) {
  // The selection sits at offset 2, as a u16 when wideSelection is set and otherwise as byte 2
  // alone. A selection of 1 switches every channel and ignores the numbers. Otherwise each number
  // is one byte from offset 4, so 02 00 00 00 03 05 switches channels 3 and 5.
  const std::optional<uint16_t> count = readU16LE(parameters, 0);
  if (!count || parameters.size() < 4) return false;
  const bool all = wideSelection ? readU16LE(parameters, 2).value_or(0) == 1 : parameters[2] == 1;
  if (all) {
    std::fill(channels.begin(), channels.end(), state);
    return true;
  }
  if (parameters.size() < 4u + *count) return false;
  // All numbers are checked before any channel changes, so one bad number leaves the channels
  // untouched.
  for (size_t i = 0; i < *count; ++i) {
    const uint8_t k = parameters[4 + i];
    if (k == 0 || k > channels.size()) return false;
  }
  for (size_t i = 0; i < *count; ++i) channels[parameters[4 + i] - 1] = state;
  return true;
}

// {u16 bytes, two ignored bytes, bit field}. Channels beyond the given bytes keep their state:
// with bytes = 1 and 12 channels, only channels 1 to 8 are written.
bool setDirect(std::vector<bool>& channels, std::span<const uint8_t> parameters) {
  const std::optional<uint16_t> bytes = readU16LE(parameters, 0);
  if (!bytes || parameters.size() < 4u + *bytes) return false;
  for (size_t k = 0; k < channels.size() && k / 8 < *bytes; ++k) channels[k] = (parameters[4 + k / 8] >> (k % 8)) & 1;
  return true;
}

// Decides which frames a sequencer is offered. The FIFO sub-commands are not among them, so they
// are always applied at once.
bool changesState(uint8_t command, std::span<const uint8_t> parameters) {
  switch (command) {
    case kAnalogOutputsSet:
    case kDigitalOutputsSet:
    case kDigitalOutputsReset:
    case kDigitalOutputsSetDirect:
    case kRelaysSet:
    case kRelaysReset:
    case kRelaysSetDirect:
      return true;
    case kIoTriggerCommand: {
      const uint32_t sub = readU32LE(parameters, 0).value_or(UINT32_MAX);
      return sub == kSourceSet || sub == kTimestampConfigSet || sub == kBusDirectionSet || sub == kSoftwareOutWrite;
    }
    default:
      return false;
  }
}

Reply refuse(const ReceivedFrame& frame) { return frame.negativeAcknowledge(kIoFirmwareRefusal, "refused"); }

}  // namespace

// Registers the same handler for all twelve commands. Replayed commands enter through apply and so
// skip the interface check and the answer.
std::shared_ptr<IoControllerFirmware> IoControllerFirmware::attachTo(Device& device, uint8_t ioInterface,
                                                                     IoChannels channels, DeviceClock& clock,
                                                                     std::shared_ptr<SequenceFirmware> sequencer) {
  std::shared_ptr<IoControllerFirmware> firmware(new IoControllerFirmware(ioInterface, channels, clock));
  firmware->sequencer_ = sequencer;
  const std::weak_ptr<IoControllerFirmware> weak = firmware;
  const Handler handler = [weak](const ReceivedFrame& frame) -> Reply {
    if (const auto alive = weak.lock()) return alive->answer(frame);
    return refuse(frame);
  };
  for (uint8_t command : {kIoTriggerCommand, kAnalogInputsState, kAnalogOutputsSet, kDigitalInputsState,
                          kDigitalOutputsSet, kDigitalOutputsReset, kDigitalOutputsSetDirect, kDigitalOutputsState,
                          kRelaysSet, kRelaysReset, kRelaysSetDirect, kRelaysState}) {
    device.onCommand(command, handler);
  }
  if (sequencer) {
    sequencer->setReplayTarget([weak](uint8_t command, std::span<const uint8_t> parameters) {
      if (const auto alive = weak.lock()) alive->apply(command, parameters);
    });
  }
  return firmware;
}

// answerRoom_ is raised to at least kStampsOffset so that the FIFO read's (answerRoom_ -
// kStampsOffset) cannot wrap around.
IoControllerFirmware::IoControllerFirmware(uint8_t ioInterface, IoChannels channels, DeviceClock& clock)
    : ioInterface_(ioInterface),
      answerRoom_(std::max<size_t>(channels.answerRoom, kStampsOffset)),
      clock_(clock),
      analogInputs_(channels.analogInputs, 0),
      analogOutputs_(channels.analogOutputs, 0),
      analogOutputSet_(channels.analogOutputs, false),
      digitalInputs_(channels.digitalInputs, false),
      digitalOutputs_(channels.digitalOutputs, false),
      relays_(channels.relays, false) {}

// Inputs are numbered from 1; numbers outside the configured count are ignored.
void IoControllerFirmware::setAnalogInput(uint16_t input, uint32_t value) {
  std::lock_guard lock(mutex_);
  if (input >= 1 && input <= analogInputs_.size()) analogInputs_[input - 1] = value;
}

void IoControllerFirmware::setDigitalInput(uint16_t input, bool state) {
  std::lock_guard lock(mutex_);
  if (input >= 1 && input <= digitalInputs_.size()) digitalInputs_[input - 1] = state;
}

void IoControllerFirmware::setSoftwareInput(uint8_t channel, bool state) {
  std::lock_guard lock(mutex_);
  softwareInputs_[channel] = state;
}

// The time is read before mutex_ is taken, so the clock's lock is never taken while this lock is
// held. An edge on a channel without an initialised FIFO is dropped.
void IoControllerFirmware::softwareInputEdge(uint8_t channel, uint8_t edge) {
  const uint64_t now = clock_.nowUs();
  std::lock_guard lock(mutex_);
  const auto fifo = fifos_.find(channel);
  if (fifo == fifos_.end()) return;
  const uint8_t wanted = fifo->second.edge;
  if (wanted == edge || wanted == kAnyEdge || (wanted == kBothEdges && edge < kBothEdges)) {
    fifo->second.stamps.push_back({edge, now});
  }
}

std::optional<uint32_t> IoControllerFirmware::analogOutput(uint16_t output) const {
  std::lock_guard lock(mutex_);
  // Reports nullopt until the output has been set at least once, even though its stored value
  // starts at 0.
  if (output == 0 || output > analogOutputs_.size() || !analogOutputSet_[output - 1]) return std::nullopt;
  return analogOutputs_[output - 1];
}

std::optional<bool> IoControllerFirmware::digitalOutput(uint16_t output) const {
  std::lock_guard lock(mutex_);
  if (output == 0 || output > digitalOutputs_.size()) return std::nullopt;
  return digitalOutputs_[output - 1];
}

std::optional<bool> IoControllerFirmware::relay(uint16_t relay) const {
  std::lock_guard lock(mutex_);
  if (relay == 0 || relay > relays_.size()) return std::nullopt;
  return relays_[relay - 1];
}

std::optional<std::pair<uint8_t, uint8_t>> IoControllerFirmware::triggerSource(uint8_t outputType,
                                                                               uint8_t output) const {
  std::lock_guard lock(mutex_);
  const auto found = triggerSources_.find({outputType, output});
  if (found == triggerSources_.end()) return std::nullopt;
  return found->second;
}

std::optional<uint8_t> IoControllerFirmware::softwareOutput(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const auto found = softwareOutputs_.find(channel);
  if (found == softwareOutputs_.end()) return std::nullopt;
  return found->second;
}

size_t IoControllerFirmware::stampsWaiting(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const auto fifo = fifos_.find(channel);
  return fifo == fifos_.end() ? 0 : fifo->second.stamps.size();
}

std::vector<std::pair<uint16_t, uint32_t>> IoControllerFirmware::analogOutputHistory() const {
  std::lock_guard lock(mutex_);
  return analogHistory_;
}

// Relay commands are answered on any interface, but all others only on ioInterface_. If the
// sequencer records a state-changing frame, nothing is applied and the answer is a negative
// acknowledge with kRecordedCommand.
Reply IoControllerFirmware::answer(const ReceivedFrame& frame) {
  const uint8_t command = frame.command();
  const bool relayCommand = command >= kRelaysSet && command <= kRelaysState;
  if (!relayCommand && frame.header().TPort != ioInterface_) return refuse(frame);
  const auto parameters = frame.parameters();
  if (changesState(command, parameters) && sequencer_ && sequencer_->record(frame)) {
    return frame.negativeAcknowledge(kRecordedCommand, "recorded");
  }
  if (command == kIoTriggerCommand) return answerTrigger(frame);
  {
    std::lock_guard lock(mutex_);
    switch (command) {
      case kAnalogInputsState: {
        Bytes data;
        // {u16 count, u16 0, u32 per input}: inputs holding 5 and 7 give 02 00 00 00 05 00 00 00
        // 07 00 00 00.
        put16(data, static_cast<uint16_t>(analogInputs_.size()));
        put16(data, 0);
        for (uint32_t value : analogInputs_) put32(data, value);
        return frame.response(data);
      }
      case kDigitalInputsState:
        return frame.response(bitState(digitalInputs_));
      case kDigitalOutputsState:
        return frame.response(bitState(digitalOutputs_));
      case kRelaysState:
        return frame.response(bitState(relays_));
      default:
        break;
    }
  }
  return apply(command, parameters) ? Reply(frame.acknowledge()) : refuse(frame);
}

// Shared by answer and the sequencer's replay. It returns false for commands it does not change
// state with, and for malformed parameters.
bool IoControllerFirmware::apply(uint8_t command, std::span<const uint8_t> parameters) {
  if (command == kIoTriggerCommand) return applyTrigger(parameters);
  std::lock_guard lock(mutex_);
  switch (command) {
    case kAnalogOutputsSet: {
      const std::optional<uint16_t> count = readU16LE(parameters, 0);
      // Records are 8 bytes from offset 4: {u16 output, two ignored bytes, u32 value}. Two records
      // need 20 bytes. Every output number is checked before any is written.
      if (!count || parameters.size() < 4u + 8u * *count) return false;
      for (size_t i = 0; i < *count; ++i) {
        const uint16_t output = readU16LE(parameters, 4 + 8 * i).value_or(0);
        if (output == 0 || output > analogOutputs_.size()) return false;
      }
      for (size_t i = 0; i < *count; ++i) {
        // The length check above covered all count records, so these reads hold values.
        const uint16_t output = *readU16LE(parameters, 4 + 8 * i);
        const uint32_t value = *readU32LE(parameters, 8 + 8 * i);
        analogOutputs_[output - 1] = value;
        analogOutputSet_[output - 1] = true;
        // The history keeps every write in arrival order, including repeats to the same output.
        analogHistory_.emplace_back(output, value);
      }
      return true;
    }
    case kDigitalOutputsSet:
      // Digital outputs take a u16 selection and relays take a one-byte selection.
      return switchChannels(digitalOutputs_, parameters, true, true);
    case kDigitalOutputsReset:
      return switchChannels(digitalOutputs_, parameters, false, true);
    case kDigitalOutputsSetDirect:
      return setDirect(digitalOutputs_, parameters);
    case kRelaysSet:
      return switchChannels(relays_, parameters, true, false);
    case kRelaysReset:
      return switchChannels(relays_, parameters, false, false);
    case kRelaysSetDirect:
      return setDirect(relays_, parameters);
    default:
      return false;
  }
}

bool IoControllerFirmware::applyTrigger(std::span<const uint8_t> parameters) {
  const std::optional<uint32_t> sub = readU32LE(parameters, 0);
  // Every sub-command needs at least 8 bytes. Get sub-commands fall to default and return false,
  // so replaying one fails.
  if (!sub || parameters.size() < 8) return false;
  std::lock_guard lock(mutex_);
  switch (*sub) {
    case kSourceSet:
      // Keyed by {output type, output} from bytes 4 and 5, and valued by bytes 6 and 7.
      triggerSources_[{parameters[4], parameters[5]}] = {parameters[6], parameters[7]};
      return true;
    case kTimestampConfigSet:
      if (parameters.size() < 16) return false;
      // Keeps the 12 bytes at offsets 4 to 15.
      timestampConfig_.assign(parameters.begin() + 4, parameters.begin() + 16);
      return true;
    case kBusDirectionSet: {
      const size_t count = parameters[4];
      // The count is byte 4, and records {channel, direction, two ignored bytes} start at offset
      // 8; a count of 2 needs 16 bytes.
      if (parameters.size() < 8 + 4 * count) return false;
      for (size_t i = 0; i < count; ++i) busDirections_[parameters[8 + 4 * i]] = parameters[9 + 4 * i];
      return true;
    }
    case kSoftwareOutWrite:
      softwareOutputs_[parameters[4]] = parameters[5];
      return true;
    case kFifoReset:
      // Creates the channel's entry if it had none.
      fifos_[parameters[4]].stamps.clear();
      return true;
    case kFifoInit:
      if (parameters.size() < 16) return false;
      // The channel comes from byte 8 and the edge filter from byte 9; any stamps already waiting
      // are discarded.
      fifos_[parameters[8]] = TimestampFifo{parameters[9], {}};
      return true;
    default:
      return false;
  }
}

Reply IoControllerFirmware::answerTrigger(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const std::optional<uint32_t> sub = readU32LE(parameters, 0);
  if (!sub) return refuse(frame);
  switch (*sub) {
    case kSourceSet:
    case kTimestampConfigSet:
    case kBusDirectionSet:
    case kSoftwareOutWrite:
    case kFifoReset:
    case kFifoInit:
      // These sub-commands answer with only the four sub-command bytes echoed. The lock below is
      // taken afterwards, because applyTrigger takes it itself.
      if (!applyTrigger(parameters)) return refuse(frame);
      return frame.response(head(parameters, 4));
    default:
      break;
  }
  std::lock_guard lock(mutex_);
  switch (*sub) {
    case kSourceGet: {
      if (parameters.size() < 8) return refuse(frame);
      // Echoes the sub-command, output type and output; an unset source answers {0, 0}.
      Bytes data = head(parameters, 6);
      const auto found = triggerSources_.find({parameters[4], parameters[5]});
      const auto source = found == triggerSources_.end() ? std::pair<uint8_t, uint8_t>{0, 0} : found->second;
      data.push_back(source.first);
      data.push_back(source.second);
      return frame.response(data);
    }
    case kTimestampConfigGet: {
      Bytes data = head(parameters, 4);
      if (timestampConfig_.empty()) {
        // Twelve zero bytes stand in for a configuration that was never set, keeping the answer at
        // 16 bytes.
        data.resize(16, 0);
      } else {
        data.insert(data.end(), timestampConfig_.begin(), timestampConfig_.end());
      }
      return frame.response(data);
    }
    case kBusDirectionGet: {
      Bytes data = head(parameters, 4);
      // The count is cast to one byte, then padded so that records start at offset 8 as they do in
      // a set.
      data.push_back(static_cast<uint8_t>(busDirections_.size()));
      data.resize(8, 0);
      for (const auto& [channel, direction] : busDirections_) {
        data.insert(data.end(), {channel, direction, 0, 0});
      }
      return frame.response(data);
    }
    case kSoftwareOutRead:
    case kSoftwareInRead: {
      if (parameters.size() < 8) return refuse(frame);
      Bytes data = head(parameters, 4);
      bool state = false;
      if (*sub == kSoftwareInRead) {
        // An unknown input channel reads false and gets an entry.
        state = softwareInputs_[parameters[4]];
      } else {
        const auto found = softwareOutputs_.find(parameters[4]);
        // An output counts as on only when its stored byte is exactly 1.
        state = found != softwareOutputs_.end() && found->second == 1;
      }
      data.insert(data.end(), {static_cast<uint8_t>(state ? 1 : 0), 0, 0, 0});
      return frame.response(data);
    }
    case kTimestampGet: {
      Bytes data = head(parameters, 4);
      const uint64_t now = clock_.nowUs();
      // The 64-bit microsecond time goes out as two little-endian words, low word first.
      put32(data, static_cast<uint32_t>(now));
      put32(data, static_cast<uint32_t>(now >> 32));
      return frame.response(data);
    }
    case kFifoRead: {
      if (parameters.size() < 8) return refuse(frame);
      auto fifo = fifos_.find(parameters[4]);
      if (fifo == fifos_.end()) return refuse(frame);
      // An answerRoom_ of 128 gives (128 - 8) / 12 = 10 stamps per read; any further stamps stay
      // queued for the next read.
      const size_t room = (answerRoom_ - kStampsOffset) / kStampSize;
      const size_t count = std::min(room, fifo->second.stamps.size());
      Bytes data = head(parameters, 6);
      put16(data, static_cast<uint16_t>(count));
      for (size_t i = 0; i < count; ++i) {
        // Stamps leave oldest first, and each is removed as it is answered.
        const Stamp stamp = fifo->second.stamps.front();
        fifo->second.stamps.pop_front();
        data.insert(data.end(), {1, stamp.edge, 0, 0});
        put32(data, static_cast<uint32_t>(stamp.timeUs));
        put32(data, static_cast<uint32_t>(stamp.timeUs >> 32));
      }
      return frame.response(data);
    }
    default:
      return refuse(frame);
  }
}

}  // namespace qor::emulator
