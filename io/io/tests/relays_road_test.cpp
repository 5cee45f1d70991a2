// Relays on the whole road. A firmware device switches them on its relay interface (21 on this model): a call on the
// I/O port opens that interface for the call and closes it again, unless this process has it open already.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "io_road.hpp"
#include "qor_error_codes.h"

namespace qor::test {
namespace {

using emulator::RecordBytes;

constexpr uint32_t kRelayModel = 59;  // relays on interface 21
constexpr uint8_t kRelayInterface = 21;
constexpr uint8_t kRelaysSet = 0x81;
constexpr uint8_t kRelaysState = 0x84;

// Builds the road for model 59 with three interfaces: the I/O firmware on kIoInterface, the
// sequence firmware on kSequenceInterface, and the I/O firmware code once more on interface 21,
// where relay commands have to go.
class IoRelaysRoad : public IoRoad {
 protected:
  IoRelaysRoad()
      : IoRoad({kRelayModel,
                {{kIoFirmwareCode, kIoInterface},
                 {kSequenceFirmwareCode, kSequenceInterface},
                 {kIoFirmwareCode, kRelayInterface}}}) {}

  // Waits up to one second for the occurrence-th frame with this command and returns the interface
  // it was addressed to, or 0 if none came, so a missing frame fails any comparison with interface
  // 21.
  uint8_t interfaceOf(uint8_t command, size_t occurrence = 0) {
    const auto frame = device_->recorder().waitForCommand(command, std::chrono::seconds(1), occurrence);
    return frame ? frame->header().TPort : 0;
  }
};

TEST_F(IoRelaysRoad, ACallOpensTheRelayInterfaceForItselfAndClosesIt) {
  const uint32_t before = openPorts();
  const uint8_t relays[] = {1, 16};
  ASSERT_EQ(Qor_Io_Relays_Set(port_, 0, 2, relays), 0u) << lastText();
  EXPECT_EQ(interfaceOf(kRelaysSet), kRelayInterface);
  EXPECT_EQ(io_->relay(16), true);
  EXPECT_EQ(openPorts(), before) << "the relay port went again";

  uint8_t states[2] = {};
  const uint8_t asked[] = {16, 2};
  ASSERT_EQ(Qor_Io_Relays_GetState(port_, 2, asked, states), 0u) << lastText();
  EXPECT_EQ(std::vector<uint8_t>(states, states + 2), (std::vector<uint8_t>{1, 0}));
  // Prefilled with 0xEE so the expected 0x00 in the third byte proves the whole field is written;
  // relay n sits in bit (n - 1) mod 8 of byte (n - 1) div 8, so relay 1 gives 0x01 in byte 0 and
  // relay 16 gives 0x80 in byte 1.
  uint8_t field[3] = {0xEE, 0xEE, 0xEE};
  ASSERT_EQ(Qor_Io_Relays_GetStateDirect(port_, 3, field), 0u) << lastText();
  EXPECT_EQ(std::vector<uint8_t>(field, field + 3), (std::vector<uint8_t>{0x01, 0x80, 0x00}));
  uint16_t count = 0;
  ASSERT_EQ(Qor_Io_Relays_GetNumberOfRelays(port_, &count), 0u) << lastText();
  EXPECT_EQ(count, kIoChannels.relays);
  EXPECT_EQ(openPorts(), before);

  const uint8_t beyond[] = {17};
  // Relay 17 is one past the 16 on this model; the port count checked next shows the relay port
  // opened for the call was closed on this path too.
  EXPECT_EQ(Qor_Io_Relays_GetState(port_, 1, beyond, states), kIoInvalidParameter);
  EXPECT_TRUE(lastTextHas("there are only 16 relays on the selected hardware")) << lastText();
  EXPECT_EQ(openPorts(), before) << "also after a failure";
}

TEST_F(IoRelaysRoad, ARelayPortOpenAlreadyIsUsedAndStaysOpen) {
  const uint32_t relayPort = open(kRelayInterface);
  const uint32_t before = openPorts();
  ASSERT_EQ(Qor_Io_Relays_Set(port_, QOR_IO_RELAYS_ALL, 0, nullptr), 0u) << lastText();
  EXPECT_EQ(io_->relay(9), true);
  EXPECT_EQ(openPorts(), before);
  EXPECT_EQ(Qor_CheckPortHandle(relayPort), 0u);
  EXPECT_EQ(Qor_Io_Relays_Reset(port_, 2, 0, nullptr), kIoUnknownFlag);
}

TEST_F(IoRelaysRoad, AStateAnswerNamingMoreRelaysThanItCarriesIsRefused) {
  // Each scripted answer brings a single state byte while its two 16-bit fields name more relays
  // than that; both reads are refused, and state keeps its 7.
  device_->expect(kRelaysState, {}).answer(RecordBytes().u16(1).u16(100).u8(0xFF));
  device_->expect(kRelaysState, {}).answer(RecordBytes().u16(40).u16(8).u8(0xFF));
  const uint8_t asked[] = {50};
  uint8_t state = 7;
  EXPECT_EQ(Qor_Io_Relays_GetState(port_, 1, asked, &state), kIoInvalidParameter);
  EXPECT_EQ(state, 7u);
  uint8_t field[40] = {};
  EXPECT_EQ(Qor_Io_Relays_GetStateDirect(port_, sizeof field, field), kIoInvalidParameter);
}

// A model without relays: none to count, and no relay port to switch.
class IoNoRelaysRoad : public IoRoad {};

TEST_F(IoNoRelaysRoad, CountsNoneAndSwitchesNone) {
  // Starts at 9 so the expected 0 shows the call writes the count instead of leaving it.
  uint16_t count = 9;
  EXPECT_EQ(Qor_Io_Relays_GetNumberOfRelays(port_, &count), 0u) << lastText();
  EXPECT_EQ(count, 0u);
  const uint8_t relays[] = {1};
  EXPECT_EQ(Qor_Io_Relays_Set(port_, 0, 1, relays), QOR_ERR_API_INVALID_DEVICE_TYPE);
}

}  // namespace
}  // namespace qor::test
