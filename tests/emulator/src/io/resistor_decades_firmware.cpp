/*
 * Emulates firmware that keeps one 32-bit value per decade and answers kDecadesCommand with reset,
 * set and get sub-functions. attachTo registers the handler through a weak pointer, so frames that
 * arrive after the firmware is destroyed get the refusal. answer checks the request length and
 * every index against values_ before it changes anything, then applies the sub-function under
 * mutex_. value and shortenGetAnswersBy let tests read stored values and cut get answers short.
 */
#include "qor_emulator/io/resistor_decades_firmware.hpp"

#include <algorithm>
#include <optional>

#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {
namespace {

constexpr uint8_t kDecadesCommand = 0x27;
constexpr uint32_t kResetSub = 1;
constexpr uint32_t kSetSub = 3;
constexpr uint32_t kGetSub = 4;
// The request head holds the sub-function (4 bytes) and the count (2 bytes) and is 8 bytes long;
// set entries are 12 bytes, reset and get entries are 2-byte indexes.
constexpr size_t kHead = 8;
constexpr size_t kSetEntry = 12;
constexpr size_t kIndexEntry = 2;

Reply refuse(const ReceivedFrame& frame) { return frame.negativeAcknowledge(kResistorsFirmwareRefusal, "refused"); }

}  // namespace

std::shared_ptr<ResistorDecadesFirmware> ResistorDecadesFirmware::attachTo(Device& device, uint16_t decades) {
  std::shared_ptr<ResistorDecadesFirmware> firmware(new ResistorDecadesFirmware(decades));
  const std::weak_ptr<ResistorDecadesFirmware> weak = firmware;
  device.onCommand(kDecadesCommand, [weak](const ReceivedFrame& frame) -> Reply {
    if (const auto alive = weak.lock()) return alive->answer(frame);
    return refuse(frame);
  });
  return firmware;
}

uint32_t ResistorDecadesFirmware::value(uint16_t decade) const {
  std::lock_guard lock(mutex_);
  // at throws std::out_of_range for a decade past the stored values.
  return values_.at(decade);
}

void ResistorDecadesFirmware::shortenGetAnswersBy(uint16_t values) {
  std::lock_guard lock(mutex_);
  // Later get answers leave out this many trailing values.
  shortenBy_ = values;
}

Reply ResistorDecadesFirmware::answer(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const std::optional<uint32_t> sub = readU32LE(parameters, 0);
  const std::optional<uint16_t> count = readU16LE(parameters, 4);
  if (!sub || !count) return refuse(frame);
  // Example: set with count 2 needs 8 + 12 * 2 = 32 bytes, and get with count 3 needs 8 + 2 * 3 =
  // 14; unknown sub-functions are sized like get.
  const size_t entry = *sub == kSetSub ? kSetEntry : kIndexEntry;
  if (parameters.size() < kHead + entry * *count) return refuse(frame);
  std::lock_guard lock(mutex_);
  std::vector<uint16_t> indexes;
  for (size_t i = 0; i < *count; ++i) {
    // The length check above guarantees each index is readable, so value_or never applies here.
    const uint16_t index = readU16LE(parameters, kHead + entry * i).value_or(0);
    // All indexes are checked before any write, so one bad index refuses the whole request with no
    // value changed.
    if (index >= values_.size()) return refuse(frame);
    indexes.push_back(index);
  }
  // Every answer starts with the 8-byte request head echoed back.
  Bytes data(parameters.begin(), parameters.begin() + kHead);
  switch (*sub) {
    case kResetSub:
      for (uint16_t index : indexes) values_[index] = 0;
      break;
    case kSetSub:
      for (size_t i = 0; i < indexes.size(); ++i) {
        // The value sits 4 bytes into each 12-byte set entry, after the index.
        values_[indexes[i]] = readU32LE(parameters, kHead + kSetEntry * i + 4).value_or(0);
      }
      break;
    case kGetSub: {
      // Example: 3 indexes with shortenBy_ 1 answer 2 values; with shortenBy_ 5 none are answered,
      // and min keeps the subtraction from wrapping.
      const size_t answered = indexes.size() - std::min<size_t>(indexes.size(), shortenBy_);
      for (size_t i = 0; i < answered; ++i) {
        appendLittleEndian(data, values_[indexes[i]], 4);
        // Each answered value is followed by 4 zero bytes.
        appendLittleEndian(data, 0, 4);
      }
      break;
    }
    default:
      return refuse(frame);
  }
  return frame.response(data);
}

}  // namespace qor::emulator
