/*
 * Splits a value into digits from the hundreds up by repeated division by ten, and sums them back
 * with weights 100 to 10^8, reading the hundreds register as its lowest set bit among bits 1 to 9,
 * else 0.
 */
#include "decade_digits.hpp"

#include "qor_resistors.h"

namespace qor::resistors {
namespace {

constexpr uint32_t kHundredsBits = 0x7FF;
constexpr uint32_t kHundredsZero = 1;

uint32_t hundredsDigit(uint32_t hundredsRegister) {
  const uint32_t bits = hundredsRegister & kHundredsBits;
  if (bits == kHundredsZero) return 0;
  for (uint32_t digit = 1; digit <= 9; ++digit) {
    if (bits & (1u << digit)) return digit;
  }
  return 0;
}

}  // namespace

// Example: 12345 leaves rest 123, so the registers are 3, 2, 1, 0, 0, 0, 0, the hundreds becomes 1
// << 3 = 8, and decoding gives 12300.
DecadeDigits encodeDecade(uint32_t value) {
  DecadeDigits registers{};
  uint32_t rest = value / 100;
  for (size_t i = 0; i < kDigitRegisters; ++i, rest /= 10) registers[i] = rest % 10;
  registers[0] = 1u << registers[0];
  return registers;
}

uint32_t decodeDecade(const DecadeDigits& registers) {
  uint32_t sum = 0;
  uint32_t weight = 100;
  for (size_t i = 0; i < kDigitRegisters; ++i, weight *= 10) {
    sum += weight * (i == 0 ? hundredsDigit(registers[0]) : registers[i]);
  }
  return sum == 0 ? QOR_RESISTORS_NO_VALUE : sum;
}

}  // namespace qor::resistors
