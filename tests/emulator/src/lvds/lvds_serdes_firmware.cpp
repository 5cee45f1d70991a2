/*
 * Emulates SerDes-side firmware for MI pins, GPIO pins, trigger inputs, trigger outputs and
 * properties on five commands. Requests and answers are copied to and from the packed
 * qor::lvds_firmware records with memcpy. The seed methods preload state, the getters return what
 * the host last set, and refuseNext fails one request after a chosen number of matching requests
 * pass. The public methods lock mutex_, and the handlers run under the lock taken in answer().
 */
#include "qor_emulator/lvds/lvds_serdes_firmware.hpp"

#include <algorithm>
#include <cstring>

#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {

namespace {

using namespace qor::lvds_firmware;

// Copies at most sizeof(Record) bytes; anything past the record is ignored.
template <class Record>
Record recordOf(std::span<const uint8_t> parameters) {
  // A short request reads as zeros beyond what arrived.
  Record record{};
  std::memcpy(&record, parameters.data(), std::min(parameters.size(), sizeof record));
  return record;
}

// Serializes the record and then cuts or zero-pads it to size, as the trigger answers do with
// their fixed answer sizes.
template <class Record>
Bytes bytesOf(const Record& record, size_t size = sizeof(Record)) {
  Bytes bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  bytes.resize(size);
  return bytes;
}

// Returns a copy of the mapped value, or nullopt when the key is absent.
template <class Map, class Key>
auto found(const Map& map, const Key& key) -> std::optional<typename Map::mapped_type> {
  const auto entry = map.find(key);
  return entry == map.end() ? std::nullopt : std::optional(entry->second);
}

}  // namespace

LvdsSerdesFirmware::LvdsSerdesFirmware(Device& device) {
  for (uint8_t command :
       {kMiPinCommand, kSerdesGpioCommand, kTriggerInCommand, kTriggerOutCommand, kSerdesPropertyCommand}) {
    device.onCommand(command, [this](const ReceivedFrame& frame) { return answer(frame); });
  }
}

void LvdsSerdesFirmware::seedMiPin(uint8_t group, uint8_t pin, Pin state) {
  std::lock_guard lock(mutex_);
  miPins_[{group, pin}] = state;
}

void LvdsSerdesFirmware::seedGpioPin(uint8_t pin, Pin state) {
  std::lock_guard lock(mutex_);
  gpioPins_[pin] = state;
}

void LvdsSerdesFirmware::seedTriggerTarget(uint8_t index, uint8_t target, TriggerTarget state) {
  std::lock_guard lock(mutex_);
  targets_[{index, target}] = state;
}

void LvdsSerdesFirmware::seedTriggerOutput(uint8_t channel, TriggerOutput state) {
  std::lock_guard lock(mutex_);
  outputs_[channel] = state;
}

void LvdsSerdesFirmware::seedProperty(uint16_t id, Bytes value) {
  std::lock_guard lock(mutex_);
  properties_[id] = std::move(value);
}

// passing is how many matching requests go through before one is refused. With 2, the third
// matching request is refused and the entry is removed. A negative count never reaches zero, so
// the entry never refuses.
void LvdsSerdesFirmware::refuseNext(uint8_t command, uint8_t sub, uint32_t code, int passing) {
  std::lock_guard lock(mutex_);
  refusals_[{command, sub}] = {code, passing};
}

auto LvdsSerdesFirmware::miPin(uint8_t group, uint8_t pin) const -> std::optional<Pin> {
  std::lock_guard lock(mutex_);
  return found(miPins_, std::pair{group, pin});
}

auto LvdsSerdesFirmware::gpioPin(uint8_t pin) const -> std::optional<Pin> {
  std::lock_guard lock(mutex_);
  return found(gpioPins_, pin);
}

auto LvdsSerdesFirmware::triggerSource(uint8_t channel) const -> std::optional<TriggerSource> {
  std::lock_guard lock(mutex_);
  return found(sources_, channel);
}

auto LvdsSerdesFirmware::triggerTarget(uint8_t index, uint8_t target) const -> std::optional<TriggerTarget> {
  std::lock_guard lock(mutex_);
  return found(targets_, std::pair{index, target});
}

auto LvdsSerdesFirmware::triggerOutput(uint8_t channel) const -> std::optional<TriggerOutput> {
  std::lock_guard lock(mutex_);
  return found(outputs_, channel);
}

std::optional<Bytes> LvdsSerdesFirmware::property(uint16_t id) const {
  std::lock_guard lock(mutex_);
  return found(properties_, id);
}

auto LvdsSerdesFirmware::propertySettings() const -> std::vector<PropertySetting> {
  std::lock_guard lock(mutex_);
  return settings_;
}

std::vector<std::pair<uint8_t, uint8_t>> LvdsSerdesFirmware::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// The request is logged before refusals are checked, so refused requests still appear. The
// property command, and any other code, goes to serdesProperties().
Reply LvdsSerdesFirmware::answer(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const uint8_t sub = parameters.empty() ? 0xFF : parameters[0];
  std::lock_guard lock(mutex_);
  requests_.emplace_back(frame.command(), sub);
  if (auto refusal = refusals_.find({frame.command(), sub}); refusal != refusals_.end()) {
    // The post-decrement tests the count before lowering it, so 0 refuses this very request.
    if (refusal->second.passing-- == 0) {
      const uint32_t code = refusal->second.code;
      refusals_.erase(refusal);
      return frame.negativeAcknowledge(code, "refused");
    }
  }
  switch (frame.command()) {
    case kMiPinCommand:
      return miPins(frame);
    case kSerdesGpioCommand:
      return gpioPins(frame);
    case kTriggerInCommand:
      return triggerInputs(frame);
    case kTriggerOutCommand:
      return triggerOutputs(frame);
    default:
      return serdesProperties(frame);
  }
}

Reply LvdsSerdesFirmware::miPins(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  // Any first byte other than kPinSet is handled as a get.
  if (!parameters.empty() && parameters[0] == kPinSet) {
    const auto request = recordOf<MiPinSet>(parameters);
    // A set stores extra as 0, which overwrites any extra value that was seeded for the pin.
    miPins_[{request.group, request.pin}] = {request.outputType, request.setting, 0, request.flags};
    return frame.response(Bytes{kPinSet, request.group});
  }
  const auto request = recordOf<MiPinGet>(parameters);
  // An unset pin answers with a default Pin.
  const Pin pin = found(miPins_, std::pair{request.group, request.pin}).value_or(Pin{});
  return frame.response(bytesOf(PinAnswer{kPinGet, request.group, {}, pin.outputType, pin.setting, pin.extra, 0}));
}

Reply LvdsSerdesFirmware::gpioPins(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  if (!parameters.empty() && parameters[0] == kPinSet) {
    const auto request = recordOf<GpioPinSet>(parameters);
    gpioPins_[request.pin] = {request.outputType, request.setting, 0, request.flags};
    return frame.response(Bytes{kPinSet, 0, 0, 0});
  }
  const auto request = recordOf<GpioPinGet>(parameters);
  const Pin pin = found(gpioPins_, request.pin).value_or(Pin{});
  return frame.response(bytesOf(PinAnswer{kPinGet, 0, {}, pin.outputType, pin.setting, pin.extra, 0}));
}

Reply LvdsSerdesFirmware::triggerInputs(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const uint8_t sub = parameters.empty() ? 0xFF : parameters[0];
  TriggerAnswer answer{};
  answer.sub = sub;
  // Source set, target set and source get are named here; every other sub is handled as a target
  // get.
  switch (sub) {
    case kSourceSet: {
      const auto request = recordOf<TriggerSourceSet>(parameters);
      sources_[request.channel] = {request.flags, request.polarity};
      return frame.response(Bytes{sub});
    }
    case kTargetSet: {
      const auto request = recordOf<TriggerTargetSet>(parameters);
      targets_[{request.index, request.target}] = {request.flags, request.channel};
      return frame.response(Bytes{sub});
    }
    case kSourceGet: {
      const auto query = recordOf<TriggerQuery>(parameters);
      const TriggerSource source = found(sources_, query.first).value_or(TriggerSource{});
      answer.flags = source.flags;
      answer.bytes[0] = query.first;
      answer.bytes[1] = source.polarity;
      // The answer carries the channel and polarity in its byte slots and is cut or padded to
      // kTriggerInAnswerSize.
      return frame.response(bytesOf(answer, kTriggerInAnswerSize));
    }
    default: {
      const auto query = recordOf<TriggerQuery>(parameters);
      const TriggerTarget target = found(targets_, std::pair{query.first, query.second}).value_or(TriggerTarget{});
      answer.flags = target.flags;
      answer.bytes[0] = query.first;
      answer.bytes[1] = query.second;
      answer.bytes[2] = target.channel;
      return frame.response(bytesOf(answer, kTriggerInAnswerSize));
    }
  }
}

Reply LvdsSerdesFirmware::triggerOutputs(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  if (!parameters.empty() && parameters[0] == kOutputSet) {
    const auto request = recordOf<TriggerOutputSet>(parameters);
    // The request record itself is stored as the output state, and the get below reads its fields
    // back.
    outputs_[request.channel] = request;
    return frame.response(Bytes{kOutputSet});
  }
  const auto query = recordOf<TriggerQuery>(parameters);
  const TriggerOutput output = found(outputs_, query.first).value_or(TriggerOutput{});
  TriggerAnswer answer{};
  answer.sub = kOutputGet;
  answer.flags = output.flags;
  answer.bytes[0] = query.first;
  answer.bytes[1] = output.source;
  answer.bytes[2] = output.target;
  answer.bytes[3] = output.polarity;
  answer.value = output.value;
  return frame.response(bytesOf(answer, kTriggerOutAnswerSize));
}

Reply LvdsSerdesFirmware::serdesProperties(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const auto head = recordOf<SerdesPropertyHead>(parameters);
  if (head.sub == kPropertySet) {
    // A set stores the bytes after the head, up to head.length, and also logs them with a
    // steady_clock time so tests can check order and spacing.
    const auto value = parameters.subspan(std::min(parameters.size(), sizeof head));
    Bytes stored(value.begin(), value.begin() + long(std::min<size_t>(value.size(), head.length)));
    settings_.push_back({head.id, stored, std::chrono::steady_clock::now()});
    properties_[head.id] = std::move(stored);
    return frame.response(Bytes{kPropertySet, 0, 0, 0});
  }
  // A get answers with a head carrying the stored length, followed by the value. An unknown id
  // gives length 0 and no value bytes.
  const Bytes value = found(properties_, head.id).value_or(Bytes{});
  Bytes data = bytesOf(SerdesPropertyHead{kPropertyGet, head.id, static_cast<uint16_t>(value.size())});
  data.insert(data.end(), value.begin(), value.end());
  return frame.response(data);
}

}  // namespace qor::emulator
