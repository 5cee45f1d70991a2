// Resistor decades in FPGA registers on the whole road: the library of this process, the daemon started with "usb"
// beside the udev rule, the stand-in libhxusb it loads, and the emulator's USB face, whose registers a test reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_resistors.h"
#include "qor_test/usb_fpga_fixture.hpp"

namespace qor::test {
namespace {

// These register numbers repeat those in fpga_decades.cpp, so a change there has to be made here
// as well.
constexpr uint32_t kDecadesHostType = 33;  // two decades in FPGA registers
constexpr uint32_t kDecadesDriverType = 12;
constexpr uint32_t kInvalidParameter = 0x02100004;
constexpr uint8_t kResetRegister = 1;
constexpr uint8_t kEnableRegister = 2;
constexpr uint8_t kFirstDigitRegister[] = {3, 10};

bool lastTextHas(const std::string& text) {
  return std::string(Qor_GetLastErrorDescription()).find(text) != std::string::npos;
}

class ResistorsFpgaRoad : public UsbFpgaFixture {
 protected:
  ResistorsFpgaRoad() : UsbFpgaFixture(kDecadesDriverType, kDecadesHostType) {}

  // The decade's seven digit registers, hundreds first.
  std::vector<uint32_t> digits(uint32_t decade) const {
    std::vector<uint32_t> registers;
    // For decade 0 this reads registers 3 to 9; for decade 1 it reads 10 to 16.
    for (uint8_t i = 0; i < 7; ++i) registers.push_back(usb_.fpgaRegister(device_, kFirstDigitRegister[decade] + i));
    return registers;
  }
};

TEST_F(ResistorsFpgaRoad, ValuesSetAreTheRegistersAndReadBack) {
  EXPECT_EQ(Qor_Resistors_GetNumberOfResistors(port_), 2u);
  const uint32_t decade0[] = {0};
  const uint32_t value[] = {123456};
  ASSERT_EQ(Qor_Resistors_Values_Set(port_, 1, decade0, value), 0u) << Qor_GetLastErrorDescription();
  // For 123456, the hundreds digit 4 is stored as bit 4 (0x10), the digits 3, 2, 1 follow, and
  // units and tens are dropped. Only decade 0's enable bit is set.
  EXPECT_EQ(digits(0), (std::vector<uint32_t>{0x10, 3, 2, 1, 0, 0, 0}));
  EXPECT_EQ(usb_.fpgaRegister(device_, kEnableRegister), 0x001u);

  const uint32_t both[] = {1, 0};
  const uint32_t values[] = {999'999'999, 2000};
  ASSERT_EQ(Qor_Resistors_Values_Set(port_, 2, both, values), 0u) << Qor_GetLastErrorDescription();
  // 999999999 stores its hundreds digit 9 as 0x200. Both decades are named, so the enable mask
  // becomes 0x101.
  EXPECT_EQ(digits(1), (std::vector<uint32_t>{0x200, 9, 9, 9, 9, 9, 9}));
  EXPECT_EQ(usb_.fpgaRegister(device_, kEnableRegister), 0x101u);

  uint32_t read[2] = {};
  ASSERT_EQ(Qor_Resistors_Values_Get(port_, 2, both, read), 0u) << Qor_GetLastErrorDescription();
  // The read drops the units and tens: 999999999 comes back as 999999900, while 2000 is unchanged.
  EXPECT_EQ(std::vector<uint32_t>(read, read + 2), (std::vector<uint32_t>{999'999'900, 2000}));

  ASSERT_EQ(Qor_Resistors_Values_Set(port_, 0, nullptr, nullptr), 0u) << Qor_GetLastErrorDescription();
  // Even with null arrays, a count of 0 still writes the enable register.
  EXPECT_EQ(usb_.fpgaRegister(device_, kEnableRegister), 0u) << "count 0 switches both off";

  ASSERT_EQ(Qor_Resistors_Reset(port_, 2, both), 0u) << Qor_GetLastErrorDescription();
  // Resetting both decades gives 0x100 | 0x1000.
  EXPECT_EQ(usb_.fpgaRegister(device_, kResetRegister), 0x1100u);
}

TEST_F(ResistorsFpgaRoad, ADecadeOfZeroDigitsReadsAsNoValue) {
  // A hundreds register of 1 is the zero digit, and with every higher digit 0 the value is below
  // 100, which decodes as no value.
  usb_.setFpgaRegister(device_, kFirstDigitRegister[1], 1);
  for (uint8_t i = 1; i < 7; ++i) usb_.setFpgaRegister(device_, kFirstDigitRegister[1] + i, 0);
  const uint32_t decade1[] = {1};
  uint32_t value = 0;
  ASSERT_EQ(Qor_Resistors_Values_Get(port_, 1, decade1, &value), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(value, QOR_RESISTORS_NO_VALUE);
}

TEST_F(ResistorsFpgaRoad, IndexesBeyondTheDecadesAndValuesBeyondTheDigitsAreRefused) {
  const uint32_t badIndex[] = {2};
  const uint32_t tooHigh[] = {1'000'000'000};
  const uint32_t decade1[] = {1};
  uint32_t value = 0;
  EXPECT_EQ(Qor_Resistors_Values_Get(port_, 1, badIndex, &value), kInvalidParameter);
  EXPECT_TRUE(lastTextHas("invalid resistor index '2'")) << Qor_GetLastErrorDescription();

  // 1000000000 reaches the value limit and is refused before any digit write, so decade 1's
  // registers stay 0.
  EXPECT_EQ(Qor_Resistors_Values_Set(port_, 1, decade1, tooHigh), kInvalidParameter);
  EXPECT_TRUE(lastTextHas("invalid resistor value '1000000000'")) << Qor_GetLastErrorDescription();
  EXPECT_EQ(digits(1), std::vector<uint32_t>(7, 0)) << "no digit written";

  // The preset reset value shows that the valid index 0 was not written before index 2 was
  // refused.
  usb_.setFpgaRegister(device_, kResetRegister, 0xABCD);
  const uint32_t mixed[] = {0, 2};
  EXPECT_EQ(Qor_Resistors_Reset(port_, 2, mixed), kInvalidParameter);
  EXPECT_EQ(usb_.fpgaRegister(device_, kResetRegister), 0xABCDu) << "every index checked before the write";

  // With count 1, the null indexes are refused by the array check before the too-high value is
  // looked at.
  EXPECT_EQ(Qor_Resistors_Values_Set(port_, 1, nullptr, tooHigh), kInvalidParameter);
  EXPECT_TRUE(lastTextHas("indexes")) << Qor_GetLastErrorDescription();
}

}  // namespace
}  // namespace qor::test
