// Relays in FPGA registers on the whole road: the library of this process, the daemon started with "usb" beside the
// udev rule, the stand-in libhxusb it loads, and the emulator's USB face, whose model keeps relay n in bit (n - 1)
// mod 16 of register 3 + (n - 1) div 16.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_io.h"
#include "qor_test/usb_fpga_fixture.hpp"

namespace qor::test {
namespace {

constexpr uint32_t kRelayHostType = 71;  // an I/O device with 64 relays in FPGA registers
constexpr uint32_t kRelayDriverType = 48;
constexpr uint32_t kInvalidParameter = 0x02080004;

class IoFpgaRelays : public UsbFpgaFixture {
 protected:
  IoFpgaRelays() : UsbFpgaFixture(kRelayDriverType, kRelayHostType) {}
};

TEST_F(IoFpgaRelays, AreSwitchedAndReadThroughTheRegisters) {
  uint16_t count = 0;
  ASSERT_EQ(Qor_Io_Relays_GetNumberOfRelays(port_, &count), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(count, 64u) << "fixed by the model";

  const uint8_t relays[] = {1, 17, 64};
  ASSERT_EQ(Qor_Io_Relays_Set(port_, 0, sizeof relays, relays), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(usb_.fpgaRegister(device_, 3), 0x1u);
  EXPECT_EQ(usb_.fpgaRegister(device_, 4), 0x1u);
  EXPECT_EQ(usb_.fpgaRegister(device_, 6), 0x8000u);

  const uint8_t asked[] = {1, 2, 64};
  uint8_t states[3] = {};
  ASSERT_EQ(Qor_Io_Relays_GetState(port_, sizeof asked, asked, states), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(std::vector<uint8_t>(states, states + 3), (std::vector<uint8_t>{1, 0, 1}));

  uint8_t field[8] = {};
  ASSERT_EQ(Qor_Io_Relays_GetStateDirect(port_, sizeof field, field), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(std::vector<uint8_t>(field, field + 8), (std::vector<uint8_t>{0x01, 0, 0x01, 0, 0, 0, 0, 0x80}));

  const uint8_t direct[] = {0x00, 0x00, 0x02};
  ASSERT_EQ(Qor_Io_Relays_SetDirect(port_, sizeof direct, direct), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(usb_.fpgaRegister(device_, 4), 0x2u);

  ASSERT_EQ(Qor_Io_Relays_Reset(port_, QOR_IO_RELAYS_ALL, 0, nullptr), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(usb_.fpgaRegister(device_, 4), 0u);

  uint8_t tooMany[17] = {};
  EXPECT_EQ(Qor_Io_Relays_GetStateDirect(port_, sizeof tooMany, tooMany), kInvalidParameter);
  EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find("invalid numberOfRelaysBytes"), std::string::npos);
}

}  // namespace
}  // namespace qor::test
