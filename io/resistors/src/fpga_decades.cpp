// Decades in FPGA registers, written and read one register per call through the daemon.
#include <array>

#include "decade_digits.hpp"
#include "qor_fpga.h"
#include "qor_resistors.h"
#include "resistors_library.hpp"

namespace qor::resistors {
namespace {

// The reset bits of all named decades go into this register in one write, and their enable bits go
// into kEnableRegister.
constexpr uint8_t kResetRegister = 1;
constexpr uint8_t kEnableRegister = 2;

// Each decade covers kDigitRegisters consecutive registers, starting at firstDigitRegister.
// enableBit and resetBit are the bits that the set and reset paths OR into the two shared
// registers.
struct FpgaDecade {
  uint8_t firstDigitRegister;  // hundreds; the higher digits follow
  uint32_t enableBit;
  uint32_t resetBit;
};

// Decade 0 starts at register 3 and decade 1 at register 10. Enabling both gives 0x001|0x100 =
// 0x101, and resetting both gives 0x100|0x1000 = 0x1100.
constexpr std::array<FpgaDecade, 2> kDecades{{{3, 0x001, 0x100}, {10, 0x100, 0x1000}}};

uint32_t checkIndex(const kit::Call& call, uint32_t index) {
  // Only indexes 0 and 1 pass; any other index fails through invalidIndex, which names it.
  return index < kDecades.size() ? 0 : invalidIndex(call, index);
}

uint32_t writeDecade(uint32_t port, const FpgaDecade& decade, uint32_t value) {
  const DecadeDigits digits = encodeDecade(value);
  // The registers are written from the lowest up, and the loop stops at the first failing write.
  // Registers written before that failure keep their new digits.
  for (size_t i = 0; i < kDigitRegisters; ++i) {
    const auto reg = static_cast<uint8_t>(decade.firstDigitRegister + i);
    if (uint32_t code = Qor_Fpga_WriteRegister(port, reg, digits[i])) return code;
  }
  return 0;
}

uint32_t readDecade(uint32_t port, const FpgaDecade& decade, uint32_t* value) {
  DecadeDigits digits{};
  // Highest digit first, the hundreds last.
  for (size_t i = kDigitRegisters; i-- > 0;) {
    const auto reg = static_cast<uint8_t>(decade.firstDigitRegister + i);
    // A failed read returns before *value is touched.
    if (uint32_t code = Qor_Fpga_ReadRegister(port, reg, &digits[i])) return code;
  }
  *value = decodeDecade(digits);
  return 0;
}

}  // namespace

uint32_t setFpgaDecades(const kit::Call& call, uint32_t count, const uint32_t* indexes, const uint32_t* values) {
  // Only decades named in this call end up in the mask. The final write replaces the whole enable
  // register, so unnamed decades are switched off, and a count of 0 switches both off.
  uint32_t enabled = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Each entry is checked and written before the next one is looked at. A later bad entry can
    // therefore leave earlier digits written while the enable register keeps its old value.
    if (uint32_t code = checkIndex(call, indexes[i])) return code;
    // The registers end at 10^8: a higher digit would be lost and another resistance set.
    if (values[i] >= kValueLimit) {
      return call.fail(kResistors.code(kInvalidParameter), "invalid resistor value '%u'", values[i]);
    }
    const FpgaDecade& decade = kDecades[indexes[i]];
    if (uint32_t code = writeDecade(call.port(), decade, values[i])) return code;
    enabled |= decade.enableBit;
  }
  return Qor_Fpga_WriteRegister(call.port(), kEnableRegister, enabled);
}

uint32_t getFpgaDecades(const kit::Call& call, uint32_t count, const uint32_t* indexes, uint32_t* values) {
  for (uint32_t i = 0; i < count; ++i) {
    if (uint32_t code = checkIndex(call, indexes[i])) return code;
    if (uint32_t code = readDecade(call.port(), kDecades[indexes[i]], &values[i])) return code;
  }
  return 0;
}

uint32_t resetFpgaDecades(const kit::Call& call, uint32_t count, const uint32_t* indexes) {
  // Every index is checked before the single write, so one bad index leaves the reset register
  // unchanged. A duplicate index only ORs the same bit again.
  uint32_t reset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (uint32_t code = checkIndex(call, indexes[i])) return code;
    reset |= kDecades[indexes[i]].resetBit;
  }
  return Qor_Fpga_WriteRegister(call.port(), kResetRegister, reset);
}

}  // namespace qor::resistors
