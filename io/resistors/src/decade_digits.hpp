// A decade's value as its seven digit registers (hundreds, thousands, ..., 10^8) and back. The hundreds register
// holds its digit d as the bit 1 << d, the others the digit itself; units and tens have no register.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qor::resistors {

inline constexpr size_t kDigitRegisters = 7;
// The least value with a digit beyond the registers.
inline constexpr uint32_t kValueLimit = 1'000'000'000;

using DecadeDigits = std::array<uint32_t, kDigitRegisters>;

// Register contents for a value below kValueLimit, hundreds first.
DecadeDigits encodeDecade(uint32_t value);
// The value of register contents (hundreds first); a decade whose digits are all 0 reads as QOR_RESISTORS_NO_VALUE.
uint32_t decodeDecade(const DecadeDigits& registers);

}  // namespace qor::resistors
