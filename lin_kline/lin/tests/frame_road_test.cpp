// The check that every LIN function makes first, on real ports of the emulated controller.
#include <gtest/gtest.h>

#include <string>

#include "lin_library.hpp"
#include "qor_test/interface_fixture.hpp"

namespace qor::lin {
namespace {

class LinFrame : public test::InterfaceFixture {
 protected:
  // The fixture's emulated controller has LIN and K-Line ports; the tests here use port 1 as the
  // LIN port and port 3 as the K-Line port.
  LinFrame() : InterfaceFixture(test::linAndKLineController()) {}
};

TEST_F(LinFrame, OnlyALinPortPassesTheInterfaceCheck) {
  EXPECT_EQ(checkLinInterface(kit::Call(kLin, open(1))), 0u);
  EXPECT_EQ(checkLinInterface(kit::Call(kLin, open(3))), 0x02050001u) << "a K-Line port";
  EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find("LIN interface expected"), std::string::npos)
      << Qor_GetLastErrorDescription();
  // 0xFFFF is the handle of no opened port, so the core answers before the LIN check does.
  EXPECT_EQ(checkLinInterface(kit::Call(kLin, 0xFFFF)), 0x0200000Au) << "the core's code for a bad handle";
}

TEST(LinTime, TicksOfTheFirmwareAreTruncated) {
  EXPECT_EQ(ticksOf(0), 0u);
  EXPECT_EQ(ticksOf(24), 0u);
  EXPECT_EQ(ticksOf(25), 1u);
  // 1'000'049 / 25 is 40'001.96; the fraction is dropped, not rounded.
  EXPECT_EQ(ticksOf(1'000'049), 40'001u);
  EXPECT_EQ(nanosecondsOf(0xFFFFFFFFull), 0xFFFFFFFFull * 25);
}

}  // namespace
}  // namespace qor::lin
