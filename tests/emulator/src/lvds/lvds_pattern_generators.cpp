/*
 * Emulates LVDS pattern generators on one command. answer() reads a PatternHead, logs the
 * sub-function and generator index along with the raw request, and updates or reports the
 * Generator record for that index. answerPropertyAs and declareDataLength arm one-shot overrides,
 * which the next property-get or data-get answer uses in place of the real id or length. The
 * public methods lock mutex_.
 */
#include "qor_emulator/lvds/lvds_pattern_generators.hpp"

#include <algorithm>

#include "lvds_generator_records.hpp"
#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {

namespace {

namespace gen = qor::lvds_generator;

// Missing bytes read as a zero value, so a short request sets the fields it lacks to 0.
template <class T>
T at(std::span<const uint8_t> parameters, size_t offset) {
  return readAt<T>(parameters, offset).value_or(T{});
}

}  // namespace

LvdsPatternGenerators::LvdsPatternGenerators(Device& device) {
  device.onCommand(gen::kPatternCommand, [this](const ReceivedFrame& frame) { return answer(frame); });
}

void LvdsPatternGenerators::setGenerator(uint8_t index, Generator generator) {
  std::lock_guard lock(mutex_);
  generators_[index] = std::move(generator);
}

void LvdsPatternGenerators::answerPropertyAs(uint16_t id) {
  std::lock_guard lock(mutex_);
  propertyIdAnswered_ = id;
}

void LvdsPatternGenerators::declareDataLength(uint16_t length) {
  std::lock_guard lock(mutex_);
  declaredLength_ = length;
}

std::optional<LvdsPatternGenerators::Generator> LvdsPatternGenerators::generator(uint8_t index) const {
  std::lock_guard lock(mutex_);
  const auto found = generators_.find(index);
  return found == generators_.end() ? std::nullopt : std::optional<Generator>(found->second);
}

std::vector<std::pair<uint8_t, uint8_t>> LvdsPatternGenerators::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

Bytes LvdsPatternGenerators::lastRequest() const {
  std::lock_guard lock(mutex_);
  return lastRequest_;
}

Reply LvdsPatternGenerators::answer(const ReceivedFrame& frame) {
  const auto p = frame.parameters();
  const auto head = at<gen::PatternHead>(p, 0);
  std::lock_guard lock(mutex_);
  requests_.emplace_back(head.subFunction, head.generator);
  lastRequest_.assign(p.begin(), p.end());
  // operator[] creates a default generator the first time an index is mentioned, even by a get.
  Generator& g = generators_[head.generator];
  Bytes answer = {head.subFunction, head.generator, 0, 0};
  switch (head.subFunction) {
    case gen::kPatternReset: {
      // A reset clears everything except the reset count; after two resets, resets is 2.
      const uint32_t resets = g.resets + 1;
      g = Generator{};
      g.resets = resets;
      break;
    }
    case gen::kPatternInit:
      g.patternType = at<uint32_t>(p, 4);
      break;
    case gen::kPatternDefaultCreate:
      g.pictureFormat = at<uint8_t>(p, 4);
      break;
    case gen::kPatternDataSet: {
      g.pictureFormat = at<uint8_t>(p, 4);
      // The data is whatever follows the 8-byte head, clipped to the declared length at bytes 6
      // and 7.
      const size_t length = std::min<size_t>(at<uint16_t>(p, 6), p.size() - std::min<size_t>(p.size(), 8));
      g.data.assign(p.begin() + 8, p.begin() + 8 + long(length));
      break;
    }
    case gen::kPatternDataGet: {
      // The answer is {sub, generator, 0, 0, format, 0, u16 length, data}. An armed length is used
      // once and then dropped.
      const uint16_t length = declaredLength_.value_or(static_cast<uint16_t>(g.data.size()));
      declaredLength_.reset();
      answer.push_back(g.pictureFormat);
      answer.push_back(0);
      appendLittleEndian(answer, length, sizeof length);
      answer.insert(answer.end(), g.data.begin(), g.data.end());
      break;
    }
    case gen::kPatternEnable:
      g.enabled = true;
      break;
    case gen::kPatternDisable:
      g.enabled = false;
      break;
    case gen::kPatternDefinitionSet:
      g.firstValue = at<uint16_t>(p, 4);
      g.secondValue = at<uint16_t>(p, 6);
      g.firstByte = at<uint8_t>(p, 8);
      g.secondByte = at<uint8_t>(p, 9);
      break;
    case gen::kPatternDefinitionGet:
      appendLittleEndian(answer, g.firstValue, 2);
      appendLittleEndian(answer, g.secondValue, 2);
      answer.push_back(g.firstByte);
      answer.push_back(g.secondByte);
      answer.resize(answer.size() + 2);
      break;
    case gen::kPatternTimingSet:
      g.firstTiming = at<uint32_t>(p, 4);
      g.secondTiming = at<uint32_t>(p, 8);
      break;
    case gen::kPatternStart:
      g.started = true;
      break;
    case gen::kPatternStop:
      g.started = false;
      break;
    case gen::kPatternPropertySet:
      g.properties[at<uint16_t>(p, 4)] = at<uint32_t>(p, 8);
      break;
    case gen::kPatternPropertyGet: {
      const uint16_t id = at<uint16_t>(p, 4);
      // The answer is {sub, generator, 0, 0, u16 id, 0, 0, u32 value}. An unknown id gives value
      // 0, and an armed id replaces the real id once.
      const uint32_t value = g.properties.contains(id) ? g.properties[id] : 0;
      appendLittleEndian(answer, propertyIdAnswered_.value_or(id), 2);
      propertyIdAnswered_.reset();
      answer.resize(answer.size() + 2);
      appendLittleEndian(answer, value, sizeof value);
      break;
    }
    case gen::kPatternVideoTimingsSet:
      // Reads one u16 per timing slot, starting at byte 4; slots past the end of the request
      // become 0.
      for (size_t i = 0; i < g.videoTimings.size(); ++i) g.videoTimings[i] = at<uint16_t>(p, 4 + 2 * i);
      break;
    case gen::kPatternVideoTimingsGet:
      for (uint16_t value : g.videoTimings) appendLittleEndian(answer, value, sizeof value);
      break;
    default:
      break;
  }
  return frame.response(answer);
}

}  // namespace qor::emulator
