#include "qor_emulator/lvds/lvds_grabber_firmware.hpp"

#include <algorithm>
#include <cstring>

namespace qor::emulator {

namespace {

constexpr uint8_t kPartsCommand = 0x21;
constexpr uint8_t kVideoSettingsCommand = 0x61;
constexpr uint8_t kCaptureCommand = 0x63;
constexpr uint32_t kGrabberPart = 1;
constexpr uint32_t kMiiPart = 2;
constexpr size_t kVectorHead = 8;
constexpr size_t kEntryBytes = 4;

uint16_t u16At(std::span<const uint8_t> bytes, size_t offset) {
  uint16_t value = 0;
  if (bytes.size() >= offset + 2) std::memcpy(&value, bytes.data() + offset, 2);
  return value;
}

}  // namespace

LvdsGrabberFirmware::LvdsGrabberFirmware(Device& device) {
  for (uint8_t command : {kPartsCommand, kVideoSettingsCommand, kCaptureCommand}) {
    device.onCommand(command, [this](const ReceivedFrame& frame) { return answer(frame); });
  }
}

void LvdsGrabberFirmware::setCaptureState(uint8_t state) {
  std::lock_guard lock(mutex_);
  captureState_ = state;
}

void LvdsGrabberFirmware::holdCaptureState(bool hold) {
  std::lock_guard lock(mutex_);
  holdState_ = hold;
}

void LvdsGrabberFirmware::refuseNext(uint8_t command, uint8_t sub, uint32_t code) {
  std::lock_guard lock(mutex_);
  refusals_[{command, sub}] = code;
}

void LvdsGrabberFirmware::setMii(bool present) {
  std::lock_guard lock(mutex_);
  mii_ = present;
}

void LvdsGrabberFirmware::setGrabber(bool grabs) {
  std::lock_guard lock(mutex_);
  grabber_ = grabs;
}

void LvdsGrabberFirmware::setFrameSize(uint32_t bytes) {
  std::lock_guard lock(mutex_);
  frameSize_ = bytes;
}

void LvdsGrabberFirmware::setChunkSize(uint32_t bytes) {
  std::lock_guard lock(mutex_);
  chunkSize_ = bytes;
}

void LvdsGrabberFirmware::setChunkFault(ChunkFault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
}

Bytes LvdsGrabberFirmware::frameBytes(uint32_t number, uint32_t size) {
  Bytes bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + number * 29);
  return bytes;
}

void LvdsGrabberFirmware::setCaptureProperty(uint16_t id, Bytes value) {
  std::lock_guard lock(mutex_);
  captureProperties_[id] = std::move(value);
}

std::optional<Bytes> LvdsGrabberFirmware::captureProperty(uint16_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = captureProperties_.find(id);
  return found == captureProperties_.end() ? std::nullopt : std::optional<Bytes>(found->second);
}

uint32_t LvdsGrabberFirmware::framesCaptured() const {
  std::lock_guard lock(mutex_);
  return captured_;
}

uint8_t LvdsGrabberFirmware::captureState() const {
  std::lock_guard lock(mutex_);
  return captureState_;
}

std::vector<std::pair<uint8_t, uint8_t>> LvdsGrabberFirmware::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<uint8_t> LvdsGrabberFirmware::deserializerEntries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

uint8_t LvdsGrabberFirmware::vectorFlags() const {
  std::lock_guard lock(mutex_);
  return vectorFlags_;
}

Reply LvdsGrabberFirmware::answer(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const uint8_t sub = parameters.empty() ? 0xFF : parameters[0];
  std::lock_guard lock(mutex_);
  requests_.emplace_back(frame.command(), sub);
  if (auto refusal = refusals_.find({frame.command(), sub}); refusal != refusals_.end()) {
    const uint32_t code = refusal->second;
    refusals_.erase(refusal);
    return frame.negativeAcknowledge(code, "refused");
  }
  switch (frame.command()) {
    case kPartsCommand: return parts(frame);
    case kVideoSettingsCommand: return videoSettings(frame);
    default: return capture(frame);
  }
}

Reply LvdsGrabberFirmware::parts(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  Bytes data(parameters.begin(), parameters.end());
  data.resize(12);
  const uint32_t part = frame.parameterWord(4);
  data[8] = (part == kGrabberPart && grabber_) || (part == kMiiPart && mii_) ? 1 : 0;
  return frame.response(data);
}

Reply LvdsGrabberFirmware::videoSettings(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const uint8_t sub = parameters.empty() ? 0 : parameters[0];
  const uint8_t channel = parameters.size() > 1 ? parameters[1] : 0;
  switch (sub) {
    case 5: return frame.response(Bytes{5, channel, 0, 0, 1, 1});
    case 6: {
      const size_t arrived = parameters.size() > kVectorHead ? (parameters.size() - kVectorHead) / kEntryBytes : 0;
      const size_t count = std::min<size_t>(u16At(parameters, 4), arrived);
      vectorFlags_ = parameters.size() > 6 ? parameters[6] : 0;
      entries_.assign(parameters.begin() + kVectorHead, parameters.begin() + kVectorHead + count * kEntryBytes);
      return frame.response(Bytes{6});
    }
    default: return frame.response(Bytes{sub});
  }
}

Reply LvdsGrabberFirmware::capture(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const uint8_t sub = parameters.empty() ? 0xFF : parameters[0];
  const uint8_t channel = parameters.size() > 1 ? parameters[1] : 0;
  auto move = [this](uint8_t state) {
    if (!holdState_) captureState_ = state;
  };
  switch (sub) {
    case 2: move(1); break;
    case 3: move(0); break;
    case 14: move(2); break;
    case 15: move(0); break;
    case 0: {
      const uint16_t id = u16At(parameters, 4);
      const size_t length = std::min<size_t>(u16At(parameters, 6), parameters.size() - std::min<size_t>(parameters.size(), 8));
      captureProperties_[id] = Bytes(parameters.begin() + 8, parameters.begin() + 8 + long(length));
      break;
    }
    case 1: {
      const uint16_t id = u16At(parameters, 4);
      const Bytes value = captureProperties_.count(id) ? captureProperties_[id] : Bytes{};
      Bytes answer = {1, channel, 0, 0, uint8_t(id), uint8_t(id >> 8), uint8_t(value.size()), uint8_t(value.size() >> 8)};
      answer.insert(answer.end(), value.begin(), value.end());
      return frame.response(answer);
    }
    case 4: return frame.response(Bytes{4, channel, 0, 0, captureState_});
    case 6: return frame.response(Bytes{6, channel, 0, 0, 0, 0});
    case 12:
      frame_ = frameBytes(++captured_, frameSize_);
      readOffset_ = 0;
      chunksRead_ = 0;
      break;
    case 11: {
      const uint32_t chunk = std::min<uint32_t>(chunkSize_, static_cast<uint32_t>(frame_.size()) - readOffset_);
      const bool lie = ++chunksRead_ == 2 && fault_ != ChunkFault::None;
      Bytes answer = chunkAt(channel, readOffset_, chunk, lie);
      readOffset_ += chunk;
      return frame.response(answer);
    }
    case 13: return push(frame, channel);
    default: break;
  }
  return frame.response(Bytes{sub});
}

Bytes LvdsGrabberFirmware::chunkAt(uint8_t channel, uint32_t offset, uint32_t chunk, bool lie) const {
  uint32_t declared = chunk;
  uint32_t total = static_cast<uint32_t>(frame_.size());
  uint32_t sent = chunk;
  if (lie && fault_ == ChunkFault::LongerThanSent) declared = chunk + 100;
  if (lie && fault_ == ChunkFault::TotalChanges) total += 1;
  if (lie && fault_ == ChunkFault::EndsEarly) declared = sent = 0;
  Bytes answer(16 + size_t{sent});
  answer[0] = 11;
  answer[1] = channel;
  std::memcpy(answer.data() + 4, &declared, 4);
  std::memcpy(answer.data() + 8, &offset, 4);
  std::memcpy(answer.data() + 12, &total, 4);
  if (sent != 0) std::memcpy(answer.data() + 16, frame_.data() + offset, sent);
  return answer;
}

Reply LvdsGrabberFirmware::push(const ReceivedFrame& frame, uint8_t channel) {
  Bytes block;
  if ((frame.parameterWord(4) & 1) != 0) {
    const uint64_t stamp = timeStampOf(captured_);
    block.resize(sizeof stamp);
    std::memcpy(block.data(), &stamp, sizeof stamp);
  }
  block.insert(block.end(), frame_.begin(), frame_.end());
  const Bytes captured = std::exchange(frame_, block);
  Reply reply(frame.response(Bytes{13}));
  for (uint32_t offset = 0; offset < frame_.size();) {
    const uint32_t chunk = std::min<uint32_t>(chunkSize_, static_cast<uint32_t>(frame_.size()) - offset);
    reply.send(frame.response(chunkAt(channel, offset, chunk, false)));
    offset += chunk;
  }
  frame_ = captured;
  return reply;
}

}  // namespace qor::emulator
