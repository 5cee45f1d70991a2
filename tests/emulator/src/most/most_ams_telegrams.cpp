/*
 * Splits a MOST control message into telegrams and joins received telegrams back into messages. A
 * message of up to 255 data bytes goes as one whole telegram. A longer one goes as first, middle
 * and last telegrams, each carrying a counter byte followed by up to 254 data bytes. The joiner
 * keeps one partial message per source address, requires the counters to run consecutively and the
 * length to stay within the maximum, and returns a message only when its last telegram arrives.
 */
#include "qor_emulator/most/most_ams_telegrams.hpp"

#include <algorithm>
#include <stdexcept>

namespace qor::emulator {
namespace {

constexpr size_t kTelegramData = 255;
constexpr size_t kSegmentData = kTelegramData - 1;  // after the counter byte
enum TelegramId : uint8_t { kWhole = 0, kFirst = 1, kMiddle = 2, kLast = 3 };

}  // namespace

std::vector<MostControlMessage> toTelegrams(const MostControlMessage& message) {
  // Messages longer than kMostApplicationMessageMax throw std::invalid_argument.
  if (message.data.size() > kMostApplicationMessageMax) throw std::invalid_argument("MOST message too long");
  MostControlMessage head = message;
  head.data.clear();
  if (message.data.size() <= kTelegramData) {
    head.telegramId = kWhole;
    head.data = message.data;
    return {head};
  }
  std::vector<MostControlMessage> telegrams;
  uint8_t counter = 0;
  // For example, 600 bytes go as 254, 254 and 92, with ids first, middle and last and counters 0,
  // 1 and 2.
  for (size_t sent = 0; sent < message.data.size(); sent += kSegmentData) {
    const size_t length = std::min(kSegmentData, message.data.size() - sent);
    MostControlMessage& telegram = telegrams.emplace_back(head);
    telegram.telegramId = sent == 0 ? kFirst : sent + length == message.data.size() ? kLast : kMiddle;
    telegram.data.push_back(counter++);
    telegram.data.insert(telegram.data.end(), message.data.begin() + static_cast<ptrdiff_t>(sent),
                         message.data.begin() + static_cast<ptrdiff_t>(sent + length));
  }
  return telegrams;
}

std::optional<MostControlMessage> MostTelegramJoiner::take(const MostControlMessage& telegram) {
  // A whole telegram is returned as it is and leaves any partial message from that source
  // untouched.
  if (telegram.telegramId == kWhole) return telegram;
  if (telegram.data.empty()) {  // no counter: nothing can follow it
    joining_.erase(telegram.sourceAddress);
    return std::nullopt;
  }
  const uint8_t counter = telegram.data[0];
  const auto segment = telegram.data.begin() + 1;
  if (telegram.telegramId == kFirst) {
    MostControlMessage start = telegram;
    start.telegramId = kWhole;
    start.data.assign(segment, telegram.data.end());
    // A new first telegram replaces any partial message from the same source, and the next
    // telegram is expected to carry the counter plus one.
    joining_[telegram.sourceAddress] = Joining{std::move(start), static_cast<uint8_t>(counter + 1)};
    return std::nullopt;
  }
  const auto joining = joining_.find(telegram.sourceAddress);
  // A middle or last telegram with no first telegram before it is dropped.
  if (joining == joining_.end()) return std::nullopt;
  Bytes& data = joining->second.message.data;
  // A counter out of sequence, or data that would exceed the maximum length, discards the whole
  // partial message.
  if (counter != joining->second.nextCounter || data.size() + (telegram.data.size() - 1) > kMostApplicationMessageMax) {
    joining_.erase(joining);
    return std::nullopt;
  }
  data.insert(data.end(), segment, telegram.data.end());
  ++joining->second.nextCounter;
  if (telegram.telegramId != kLast) return std::nullopt;
  MostControlMessage whole = std::move(joining->second.message);
  joining_.erase(joining);
  return whole;
}

}  // namespace qor::emulator
