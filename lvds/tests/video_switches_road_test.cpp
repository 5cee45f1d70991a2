// The video multiplexer and splitter on the whole road: the library of this process, the daemon started with "usb"
// beside the udev rule, the stand-in libhxusb it loads, and the emulator's USB face, whose FPGA registers a test sets
// and reads.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qor_api.h"
#include "qor_lvds.h"
#include "qor_test/usb_fpga_fixture.hpp"

namespace qor::test {
namespace {

// Drives the multiplexer and splitter functions of the LVDS library through a USB fixture whose
// FPGA registers a test can preset and read back. Each function is checked as a change to register
// 16 or 17. The register under test is preset and the other gets a marker; after the call the
// first must hold exactly the expected value and the marker must remain. Refusals preset both
// registers and expect both unchanged, which shows that a rejected call writes nothing.
constexpr uint32_t kMultiplexerModel = 42;
constexpr uint32_t kMultiplexerDriverType = 43;
// Equal in value to kMultiplexerDriverType, but the two fill different arguments of the fixture's
// constructor.
constexpr uint32_t kSplitterModel = 43;
constexpr uint32_t kSplitterDriverType = 44;
// Register numbers in the form the fixture's setFpgaRegister and fpgaRegister take them.
constexpr uint8_t kControl = 16;
constexpr uint8_t kDrivers = 17;

std::string lastError() { return Qor_GetLastErrorDescription(); }

// call gets the fixture's port and returns the library's code. reg is the register the call should
// change, preset to before and expected at after.
struct RegisterCase {
  const char* name;
  std::function<uint32_t(uint32_t)> call;
  uint8_t reg;
  uint32_t before;
  uint32_t after;
};

// Every case starts from its register's value before and must leave it at after; the other register stays.
class VideoSwitchRoad : public UsbFpgaFixture {
 protected:
  using UsbFpgaFixture::UsbFpgaFixture;

  void expectRegisters(const RegisterCase& c) {
    SCOPED_TRACE(c.name);
    const uint8_t other = c.reg == kControl ? kDrivers : kControl;
    usb_.setFpgaRegister(device_, c.reg, c.before);
    usb_.setFpgaRegister(device_, other, 0x5A5A);
    // ASSERT returns from this helper only. A failed call skips the register checks of its own
    // case, while the caller's loop goes on to the next case.
    ASSERT_EQ(c.call(port_), 0u) << lastError();
    EXPECT_EQ(usb_.fpgaRegister(device_, c.reg), c.after);
    EXPECT_EQ(usb_.fpgaRegister(device_, other), 0x5A5Au);
  }

  // The call fails with code and text and leaves both registers as they were.
  void expectRefused(const std::function<uint32_t(uint32_t)>& call, uint32_t code, const std::string& text) {
    // Both registers get distinct markers, so a write to either one by a refused call shows.
    usb_.setFpgaRegister(device_, kControl, 0x1234);
    usb_.setFpgaRegister(device_, kDrivers, 0x0F0F);
    EXPECT_EQ(call(port_), code);
    // An empty text is found at position 0 of any string, so with "" only the code and the
    // registers are checked.
    EXPECT_NE(lastError().find(text), std::string::npos) << lastError();
    EXPECT_EQ(usb_.fpgaRegister(device_, kControl), 0x1234u);
    EXPECT_EQ(usb_.fpgaRegister(device_, kDrivers), 0x0F0Fu);
  }
};

class MultiplexerRoad : public VideoSwitchRoad {
 protected:
  MultiplexerRoad() : VideoSwitchRoad(kMultiplexerDriverType, kMultiplexerModel) {}
};

class SplitterRoad : public VideoSwitchRoad {
 protected:
  SplitterRoad() : VideoSwitchRoad(kSplitterDriverType, kSplitterModel) {}
};

TEST_F(MultiplexerRoad, EachFunctionChangesOnlyItsBits) {
  // Bit 15 is 0x8000 and bit 12 is 0x1000: host control mode 0 takes 0x0003 to 0x8003, and mode 1
  // takes 0x9003 to 0x1003. The source replaces only the low nibble, so 0x900F becomes 0x9002. In
  // register 17 pre-emphasis owns bits 4-7 and the equaliser bits 0-3, so disabling pre-emphasis
  // keeps bit 8 of 0x01FF.
  const RegisterCase cases[] = {
      {"host control mode 0 sets bit 15", [](uint32_t p) { return Qor_Lvds_Multiplexer_HostControlMode_Set(p, 0); },
       kControl, 0x0003, 0x8003},
      {"host control mode 1 clears it", [](uint32_t p) { return Qor_Lvds_Multiplexer_HostControlMode_Set(p, 1); },
       kControl, 0x9003, 0x1003},
      {"power mode 0 sets bit 12", [](uint32_t p) { return Qor_Lvds_Multiplexer_PowerMode_Set(p, 0); }, kControl,
       0x8000, 0x9000},
      {"power mode 1 clears it", [](uint32_t p) { return Qor_Lvds_Multiplexer_PowerMode_Set(p, 1); }, kControl, 0xF00F,
       0xE00F},
      {"the source takes bits 0-3", [](uint32_t p) { return Qor_Lvds_Multiplexer_Source_Select(p, 2); }, kControl,
       0x900F, 0x9002},
      {"pre-emphasis on", Qor_Lvds_Multiplexer_Preemphasis_Enable, kDrivers, 0x0001, 0x00F1},
      {"pre-emphasis off", Qor_Lvds_Multiplexer_Preemphasis_Disable, kDrivers, 0x01FF, 0x010F},
      {"equaliser on", Qor_Lvds_Multiplexer_Eq_Enable, kDrivers, 0x0010, 0x001F},
      {"equaliser off", Qor_Lvds_Multiplexer_Eq_Disable, kDrivers, 0x00FF, 0x00F0},
  };
  for (const auto& c : cases) expectRegisters(c);
}

TEST_F(MultiplexerRoad, ABadChannelModeOrSwitchKindChangesNothing) {
  // Source 4 is past the last of the four channels, whose count is checked at the end of this
  // test.
  expectRefused([](uint32_t p) { return Qor_Lvds_Multiplexer_Source_Select(p, 4); }, QOR_ERR_LVDS_INVALID_PARAMETER,
                "maximum number of channels = 4");
  expectRefused([](uint32_t p) { return Qor_Lvds_Multiplexer_PowerMode_Set(p, 2); }, QOR_ERR_LVDS_UNKNOWN_MODE, "");
  expectRefused([](uint32_t p) { return Qor_Lvds_Multiplexer_HostControlMode_Set(p, 7); }, QOR_ERR_LVDS_UNKNOWN_MODE,
                "");
  // The line drivers of another kind of device are not this switch's: its register 17 stays untouched.
  for (auto call : {Qor_Lvds_Splitter_Eq_Enable, Qor_Lvds_Splitter_Eq_Disable, Qor_Lvds_Splitter_Preemphasis_Enable,
                    Qor_Lvds_Splitter_Preemphasis_Disable}) {
    expectRefused(call, QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE, "LVDS Splitter device expected");
  }
  // One valid output, so only the device kind can make the call fail.
  const uint8_t output[] = {0};
  expectRefused([&](uint32_t p) { return Qor_Lvds_Splitter_Outputs_Enable(p, 1, output); },
                QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE, "LVDS Splitter device expected");
  EXPECT_EQ(Qor_Lvds_Multiplexer_Eq_Enable(200), QOR_ERR_API_INVALID_PORT_HANDLE);
  // Four channels, so the valid sources and outputs are 0 to 3.
  EXPECT_EQ(Qor_Lvds_Internal_GetNumberOfChannels(port_), 4u);
}

TEST_F(SplitterRoad, OutputsAreSwitchedTogetherAndOnlyWhenAllAreValid) {
  // Outputs take one bit each from bit 4 up. Output 0 is 0x0010 and output 2 is 0x0040, so
  // enabling both takes 0x8000 to 0x8050; output 3 is 0x0080.
  const uint8_t outputs02[] = {0, 2};
  const uint8_t output0[] = {0};
  const uint8_t output3[] = {3};
  // A count of 0 with no array succeeds and leaves the register as it was; bit 15 is never touched
  // by the output calls.
  const RegisterCase cases[] = {
      {"outputs 0 and 2 on", [&](uint32_t p) { return Qor_Lvds_Splitter_Outputs_Enable(p, 2, outputs02); }, kControl,
       0x8000, 0x8050},
      {"output 0 off", [&](uint32_t p) { return Qor_Lvds_Splitter_Outputs_Disable(p, 1, output0); }, kControl, 0x80F0,
       0x80E0},
      {"output 3 on", [&](uint32_t p) { return Qor_Lvds_Splitter_Outputs_Enable(p, 1, output3); }, kControl, 0x0000,
       0x0080},
      {"no outputs: the register as it was", [](uint32_t p) { return Qor_Lvds_Splitter_Outputs_Enable(p, 0, nullptr); },
       kControl, 0x1234, 0x1234},
      {"host control mode 0", [](uint32_t p) { return Qor_Lvds_Splitter_HostControlMode_Set(p, 0); }, kControl, 0x0070,
       0x8070},
      {"power mode 1", [](uint32_t p) { return Qor_Lvds_Splitter_PowerMode_Set(p, 1); }, kControl, 0x1070, 0x0070},
      {"pre-emphasis on", Qor_Lvds_Splitter_Preemphasis_Enable, kDrivers, 0x0000, 0x00F0},
      {"equaliser off", Qor_Lvds_Splitter_Eq_Disable, kDrivers, 0x00FF, 0x00F0},
  };
  for (const auto& c : cases) expectRegisters(c);

  // Output 0 is valid and comes first, so the unchanged register shows that the whole list is
  // checked before any bit is written.
  const uint8_t outputs04[] = {0, 4};
  expectRefused([&](uint32_t p) { return Qor_Lvds_Splitter_Outputs_Enable(p, 2, outputs04); },
                QOR_ERR_LVDS_INVALID_PARAMETER, "maximum number of channels = 4");
  // A null array with a non-zero count is refused, and its text names the outputs.
  expectRefused([](uint32_t p) { return Qor_Lvds_Splitter_Outputs_Disable(p, 1, nullptr); },
                QOR_ERR_LVDS_INVALID_PARAMETER, "outputs");
  // The multiplexer's functions are refused on the splitter, as the splitter's are on the
  // multiplexer.
  expectRefused(Qor_Lvds_Multiplexer_Preemphasis_Enable, QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE,
                "LVDS Muxltiplexer device expected");
  expectRefused([](uint32_t p) { return Qor_Lvds_Multiplexer_Source_Select(p, 0); },
                QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE, "LVDS Muxltiplexer device expected");
}

}  // namespace
}  // namespace qor::test
