/*
 * AscLine appends numbers to a string it borrows from its owner. number handles radix, width,
 * alignment and fill, and takes a table path for zero-filled two-digit hex bytes; hexBytes resizes
 * once and writes the hex pairs in place. secondsText and secondsText6 build times from integer
 * division and remainder.
 */
#include "asc_text.hpp"

#include <array>
#include <charconv>

namespace qor::trace {
namespace {

// The most digits a 64-bit number has, in decimal.
constexpr size_t kDigitsAtMost = 20;

// A byte as two lower-case hex digits: the line's most frequent number.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
  constexpr char kDigits[] = "0123456789abcdef";
  std::array<std::array<char, 2>, 256> pairs{};
  // Each entry holds the high-nibble digit then the low-nibble digit: 0x3C gives '3' and 'c'.
  for (size_t byte = 0; byte < pairs.size(); ++byte) pairs[byte] = {kDigits[byte >> 4], kDigits[byte & 0xF]};
  return pairs;
}();

// Writes value in decimal at out, filled with leading zeros to width; returns the end.
char* zeroFilledDecimal(char* out, uint64_t value, size_t width) {
  char digits[kDigitsAtMost];
  const size_t count = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  for (size_t fill = count; fill < width; ++fill) *out++ = '0';
  for (size_t index = 0; index < count; ++index) *out++ = digits[index];
  return out;
}

// Whole seconds, a point and the fraction in fractionDigits decimals.
std::string secondsAndFraction(bool negative, uint64_t whole, uint64_t fraction, size_t fractionDigits) {
  // Room for a sign, up to 20 whole digits, the point and up to 20 fraction digits.
  char text[1 + 2 * kDigitsAtMost + 1];
  char* end = text;
  if (negative) *end++ = '-';
  end = std::to_chars(end, text + sizeof text, whole).ptr;
  *end++ = '.';
  end = zeroFilledDecimal(end, fraction, fractionDigits);
  return {text, end};
}

}  // namespace

AscLine& AscLine::number(uint64_t value, NumberFormat format) {
  // Only exactly this format (hex, width 2, zero-filled, value at most 0xFF) takes the table;
  // other formats go through to_chars.
  if (format.radix == Radix::Hex && value <= 0xFF && format.width == 2 && format.zeroFilled) {
    text_.append(kHexPairs[value].data(), 2);
    return *this;
  }
  char digits[kDigitsAtMost];
  const int count = static_cast<int>(
      std::to_chars(digits, digits + sizeof digits, value, format.radix == Radix::Hex ? 16 : 10).ptr - digits);
  // A number longer than its width is not cut: 0x1234 at width 2 is written "1234".
  const size_t pad = format.width > count ? static_cast<size_t>(format.width - count) : 0;
  if (format.rightAligned) text_.append(pad, format.zeroFilled ? '0' : ' ');
  text_.append(digits, static_cast<size_t>(count));
  if (!format.rightAligned) text_.append(pad, ' ');
  return *this;
}

AscLine& AscLine::hexBytes(std::span<const uint8_t> bytes, std::string_view separator) {
  const size_t at = text_.size();
  const size_t each = separator.size() + 2;
  // Each byte takes the separator plus 2 characters: 3 bytes with " " add 9 characters, " 01 02
  // 03".
  text_.resize(at + bytes.size() * each);
  char* out = text_.data() + at;
  for (const uint8_t byte : bytes) {
    out += separator.copy(out, separator.size());
    *out++ = kHexPairs[byte][0];
    *out++ = kHexPairs[byte][1];
  }
  return *this;
}

std::string secondsText(uint64_t nanoseconds) {
  // For example, 1500000000 ns gives "1.500000000".
  return secondsAndFraction(false, nanoseconds / 1000000000u, nanoseconds % 1000000000u, 9);
}

std::string secondsText6(int64_t nanoseconds) {
  const bool negative = nanoseconds < 0;
  // Negating in unsigned arithmetic keeps the most negative int64 value defined.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(nanoseconds) : static_cast<uint64_t>(nanoseconds);
  // Rounds half up on the magnitude: 1234500 ns gives 1234 + 1 = 1235 us, written "0.001235", or
  // "-0.001235" when negative.
  const uint64_t microseconds = magnitude / 1000 + (magnitude % 1000 >= 500 ? 1 : 0);
  return secondsAndFraction(negative, microseconds / 1000000u, microseconds % 1000000u, 6);
}

}  // namespace qor::trace
