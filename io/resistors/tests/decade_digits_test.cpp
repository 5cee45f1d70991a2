// A decade's value and its registers: hundreds as a bit, the higher digits as they are, units and tens dropped.
#include <gtest/gtest.h>

#include "decade_digits.hpp"
#include "qor_resistors.h"

namespace qor::resistors {
namespace {

struct Case {
  uint32_t value;
  DecadeDigits registers;
  uint32_t readBack;
};

TEST(DecadeDigits, EncodeAndDecode) {
  const Case cases[] = {
      {123456, {0x10, 3, 2, 1, 0, 0, 0}, 123400},
      {100, {0x2, 0, 0, 0, 0, 0, 0}, 100},
      {999'999'999, {0x200, 9, 9, 9, 9, 9, 9}, 999'999'900},
      {1000, {0x1, 1, 0, 0, 0, 0, 0}, 1000},
      {99, {0x1, 0, 0, 0, 0, 0, 0}, QOR_RESISTORS_NO_VALUE},
      {0, {0x1, 0, 0, 0, 0, 0, 0}, QOR_RESISTORS_NO_VALUE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeDecade(c.value), c.registers) << c.value;
    EXPECT_EQ(decodeDecade(c.registers), c.readBack) << c.value;
  }
}

TEST(DecadeDigits, HundredsComeFromTheLowestBitAmongOneToNine) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x0, 0},     // no bit: no hundreds
      {0x1, 0},     // the zero digit
      {0x3, 100},   // bit 0 beside bit 1
      {0x30, 400},  // the lowest of two
      {0x400, 0},   // bit 10 stands for no digit
      {0xF801, 0},  // bits above 10 are not looked at
  };
  for (auto [hundreds, value] : cases) {
    const DecadeDigits registers{hundreds, 5, 0, 0, 0, 0, 0};
    EXPECT_EQ(decodeDecade(registers), 5000 + value) << std::hex << hundreds;
  }
  EXPECT_EQ(decodeDecade({0, 0, 0, 0, 0, 0, 0}), QOR_RESISTORS_NO_VALUE);
}

}  // namespace
}  // namespace qor::resistors
