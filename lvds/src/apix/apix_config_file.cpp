#include "apix/apix_config_file.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace qor::lvds {

namespace {

constexpr uint32_t kLargestValue = 0xFF;
constexpr uint8_t kOffsetMarker = 0x80;

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void skipSpace(std::istream& file) {
  while (isSpace(file.peek())) file.get();
}

int hexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A hexadecimal number as scanf's "%x" reads it (white space, an optional sign and "0x"); nothing when no digit
// follows. Values too large for a byte come back as kLargestValue + 1.
std::optional<uint32_t> readHex(std::istream& file) {
  skipSpace(file);
  bool negative = false;
  if (file.peek() == '+' || file.peek() == '-') negative = file.get() == '-';
  bool digits = false;
  if (file.peek() == '0') {
    file.get();
    digits = true;
    if (file.peek() == 'x' || file.peek() == 'X') file.get();
  }
  uint32_t value = 0;
  for (int digit = hexDigit(file.peek()); digit >= 0; digit = hexDigit(file.peek())) {
    file.get();
    digits = true;
    value = std::min<uint32_t>(value * 16 + static_cast<uint32_t>(digit), kLargestValue + 1);
  }
  if (!digits) return std::nullopt;
  return negative && value != 0 ? kLargestValue + 1 : value;
}

bool findSection(std::istream& file, std::string_view section) {
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only a whole line counts: the section's line ends in a line end.
    if (line == section && !file.eof()) return true;
  }
  return false;
}

}  // namespace

ApixConfig parseApixConfig(std::istream& file, std::string_view section) {
  ApixConfig config;
  if (!findSection(file, section)) {
    config.error = ApixConfigError::NoSection;
    return config;
  }
  for (;;) {
    if (!config.values.empty()) {
      if (config.values.size() == kApixConfigMaxValues || file.peek() != ',') break;
      file.get();
    }
    const std::optional<uint32_t> value = readHex(file);
    if (!value) {
      if (config.values.empty()) config.error = ApixConfigError::InvalidFormat;
      break;
    }
    // A value a byte cannot hold would reach the chip cut: the file is refused instead.
    if (*value > kLargestValue) {
      config.error = ApixConfigError::InvalidFormat;
      config.values.clear();
      break;
    }
    config.values.push_back(static_cast<uint8_t>(*value));
  }
  return config;
}

std::vector<std::vector<uint8_t>> apixConfigMessages(const std::vector<uint8_t>& values) {
  std::vector<std::vector<uint8_t>> messages;
  for (size_t offset = 0; offset < values.size(); offset += kApixConfigChunk) {
    const size_t count = std::min(kApixConfigChunk, values.size() - offset);
    std::vector<uint8_t> message{static_cast<uint8_t>((offset + 1) | kOffsetMarker)};
    message.insert(message.end(), values.begin() + long(offset), values.begin() + long(offset + count));
    messages.push_back(std::move(message));
  }
  return messages;
}

}  // namespace qor::lvds
