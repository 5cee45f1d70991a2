// Relays, the pull-up resistor and the disturbance unit of emulated LIN controllers of several models, each request
// stated byte-exact. Models whose relays sit behind controller 1 get their relay commands on a controller-1 port.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "qor_emulator/frame.hpp"
#include "qor_lin_disturbance.h"
#include "qor_lin_relays.h"

#include "lin_road.hpp"
namespace qor::test {
namespace {

using emulator::Bytes;
using emulator::words;

// The property command here uses the same code as the node test's kProperty. The three level and
// wake-up commands are the disturbance unit's.
constexpr uint8_t kRelaysSet = 0x81;
constexpr uint8_t kRelaysReset = 0x82;
constexpr uint8_t kRelaysDirect = 0x83;
constexpr uint8_t kRelaysState = 0x84;
constexpr uint8_t kNodeProperty = 0x1A;
constexpr uint8_t kDominant = 0x17;
constexpr uint8_t kWakeUpDelay = 0x18;
constexpr uint8_t kErrorMode = 0x19;
constexpr uint8_t kRecessive = 0x1B;

// A level record: u8 1, reference point, flag, value1, two times in ticks, value2, u16 0.
Bytes levelRecord(uint8_t set, uint8_t referencePoint, uint8_t flag, uint8_t value1, uint32_t ticks1, uint32_t ticks2,
                  uint16_t value2) {
  // The fields are the set byte, reference point, flag and value1, then two little-endian 32-bit
  // tick counts, value2 as a 16-bit value and two zero bytes, for 16 bytes in all.
  Bytes record{set, referencePoint, flag, value1};
  emulator::appendLittleEndian(record, ticks1, 4);
  emulator::appendLittleEndian(record, ticks2, 4);
  emulator::appendLittleEndian(record, value2, 2);
  emulator::appendLittleEndian(record, 0, 2);
  return record;
}

// A model with LIN interfaces 1 to 3 on each of its controllers.
template <uint32_t HostType>
class LinModel : public InterfaceFixture {
 protected:
  // Each firmware entry pairs the LIN firmware code with interface numbers 1 to 3.
  LinModel() : InterfaceFixture({HostType, {{kLinFirmwareCode, 1}, {kLinFirmwareCode, 2}, {kLinFirmwareCode, 3}}}) {}

  // This copies the device's Ethernet descriptor and overrides only the controller number, so
  // ports on several controllers of one device can be opened.
  Qor_InterfaceInfo_t descriptor(uint8_t controller, uint8_t interfaceNumber = 1) const {
    Qor_InterfaceInfo_t info = ethernetDescriptor(kDeviceAddress, kDevicePort, interfaceNumber, HostType);
    info.controllerNumber = controller;
    return info;
  }
  uint32_t openOn(uint8_t controller, uint8_t interfaceNumber = 1) {
    const Qor_InterfaceInfo_t info = descriptor(controller, interfaceNumber);
    uint32_t port = QOR_NO_PORT;
    // A failed open is recorded with EXPECT, so the test goes on and uses whatever value is left
    // in port.
    EXPECT_EQ(Qor_OpenInterface(&info, &port), 0u) << Qor_GetLastErrorDescription();
    return port;
  }
  // The controller that received the occurrence-th request of the command.
  uint8_t controllerOf(uint8_t command, size_t occurrence = 0) {
    // This waits up to one second for the recorded request and returns the TAddr from its header.
    // It returns 0 when none arrives, which cannot be mistaken for controller 1 or 2.
    const auto frame = device_->recorder().waitForCommand(command, std::chrono::seconds(1), occurrence);
    return frame ? frame->header().TAddr : 0;
  }
};

using RelaysBehindController1 = LinModel<14>;

// Host type 14 sends relay commands through controller 1, while the dominant-level reset stays on
// controller 2.
TEST_F(RelaysBehindController1, AnotherControllersPortSwitchesThroughController1) {
  const uint32_t second = openOn(2);
  const uint32_t first = openOn(1);
  device_->expect(kDominant, {0});
  EXPECT_EQ(Qor_Lin_AdvLib_DominantLevel_Reset(second), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(controllerOf(kDominant), 2) << "other commands stay on the caller's port";
  const uint8_t relays[] = {3, 4};
  // A relay record is the count and three zero bytes, then one id byte per relay. Resetting all
  // relays sends count 0 with byte 1 set to 1 and no ids, even though count 2 is passed with null
  // ids.
  device_->expect(kRelaysSet, {2, 0, 0, 0, 3, 4});
  device_->expect(kRelaysReset, {0, 1, 0, 0});
  device_->expect(kRelaysSet, {1, 0, 0, 0, 3});
  EXPECT_EQ(Qor_Lin_Relays_Set(second, 0, 2, relays), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(controllerOf(kRelaysSet, 0), 1) << "on the open controller-1 port";
  EXPECT_EQ(Qor_Lin_Relays_Reset(second, QOR_LIN_RELAYS_ALL, 2, nullptr), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(controllerOf(kRelaysReset), 1);
  EXPECT_EQ(Qor_Lin_Relays_Set(first, 0, 1, relays), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(controllerOf(kRelaysSet, 1), 1) << "the caller's own port";

  // With the controller-1 port closed, the relay calls must open a port of their own. SetDirect
  // sends the mask 0x8005 as four little-endian bytes, and the four answer bytes are read the same
  // way into 0x4321.
  ASSERT_EQ(Qor_CloseInterface(first), 0u);
  device_->expect(kRelaysDirect, {0x05, 0x80, 0, 0});
  device_->expect(kRelaysState, {}).answer({0x21, 0x43, 0, 0});
  EXPECT_EQ(Qor_Lin_Relays_SetDirect(second, 0x8005), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(controllerOf(kRelaysDirect), 1) << "on a controller-1 port opened for the call";
  uint32_t mask = 0;
  EXPECT_EQ(Qor_Lin_Relays_GetState(second, &mask), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(mask, 0x4321u);
  EXPECT_EQ(controllerOf(kRelaysState), 1);
  const Qor_InterfaceInfo_t controller1 = descriptor(1);
  // The check expects 0 for controller 1, which the test takes to mean the temporary port was
  // closed after the call.
  EXPECT_EQ(Qor_IsClientConnectedToHardware(&controller1, nullptr), 0u) << "closed again";
}

TEST_F(RelaysBehindController1, FailuresOfTheRelayCommandComeBack) {
  const uint32_t second = openOn(2);
  // A one-byte answer is refused as too short for the mask, and the mask keeps its old value 7.
  device_->expect(kRelaysState, {}).answer({0x21});
  device_->expect(kRelaysSet, {1, 0, 0, 0, 9}).fail(0x1F, "busy");
  uint32_t mask = 7;
  EXPECT_EQ(Qor_Lin_Relays_GetState(second, &mask), kInvalidResponseLength) << "a mask of one byte";
  EXPECT_EQ(mask, 7u);
  const uint8_t relay = 9;
  // The device code 0x1F returns unchanged. Flag 2 and null relay ids are refused without
  // requests, since only two are queued.
  EXPECT_EQ(Qor_Lin_Relays_Set(second, 0, 1, &relay), 0x1Fu);
  EXPECT_EQ(Qor_Lin_Relays_Set(second, 2, 1, &relay), kUnknownFlag);
  EXPECT_TRUE(lastTextHas("flag value '0x2' is unknown")) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Lin_Relays_Set(second, 0, 1, nullptr), kInvalidParameter);
}

// For this model the pull-up resistor is relay 10, set or reset on controller 1.
TEST_F(RelaysBehindController1, PullUpIsTheControllersRelay) {
  const uint32_t second = openOn(2);
  device_->expect(kRelaysSet, {1, 0, 0, 0, 10});
  device_->expect(kRelaysReset, {1, 0, 0, 0, 10});
  EXPECT_EQ(Qor_Lin_PullUpResistor_Enable(second), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(controllerOf(kRelaysSet), 1);
  EXPECT_EQ(Qor_Lin_PullUpResistor_Disable(second), 0u) << Qor_GetLastErrorDescription();
}

using PullUpByController = LinModel<7>;
TEST_F(PullUpByController, Controller2SetsRelay10) {
  const uint32_t second = openOn(2);
  device_->expect(kRelaysSet, {1, 0, 0, 0, 10});
  EXPECT_EQ(Qor_Lin_PullUpResistor_Enable(second), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(controllerOf(kRelaysSet), 1);
}

using PullUpByInterface = LinModel<9>;
// On host type 9 the port from open(3) enables relay 1, and the port from open(1) disables relay
// 2.
TEST_F(PullUpByInterface, Interface3SetsRelay1AndOthersRelay2) {
  const uint32_t third = open(3);
  const uint32_t first = open(1);
  device_->expect(kRelaysSet, {1, 0, 0, 0, 1});
  device_->expect(kRelaysReset, {1, 0, 0, 0, 2});
  EXPECT_EQ(Qor_Lin_PullUpResistor_Enable(third), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Lin_PullUpResistor_Disable(first), 0u) << Qor_GetLastErrorDescription();
}

using PullUpByProperty = LinModel<24>;
// These words have the same layout as the node test's property records: sub-function 4 writes
// property 49 with 1 or 0. Here the device code 0x53 comes back raw, unlike the battery-voltage
// property, where it turns into kOperationNotAllowed.
TEST_F(PullUpByProperty, NodeProperty49) {
  const uint32_t port = open(1);
  device_->expect(kNodeProperty, words({4, 49, 1})).answer(words({4, 49}));
  device_->expect(kNodeProperty, words({4, 49, 0})).fail(0x53, "not here");
  EXPECT_EQ(Qor_Lin_PullUpResistor_Enable(port), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Lin_PullUpResistor_Disable(port), 0x53u);
}

using PullUpUnsupported = LinModel<58>;
TEST_F(PullUpUnsupported, ModelWithoutPullUpIsRefused) {
  const uint32_t port = open(1);
  // Host type 58 appears in hex as '3a' in the message. No request is queued, so the refusal
  // happens before sending.
  EXPECT_EQ(Qor_Lin_PullUpResistor_Enable(port), kWrongInterface);
  EXPECT_TRUE(lastTextHas("host interface type '3a' does not support this operation")) << Qor_GetLastErrorDescription();
}

using Disturbance = LinModel<58>;
TEST_F(Disturbance, LevelsAndWakeUpDelay) {
  const uint32_t port = open(1);
  // The set call with 1, 12, 0x55, 1000, 74 and 0xBEEF becomes this record: the times become ticks
  // of 25 ns, with 1000 giving 40 and 74 giving 2. The set byte is 1 and the first argument goes
  // to the flag byte.
  device_->expect(kDominant, levelRecord(1, 12, 1, 0x55, 40, 2, 0xBEEF));
  device_->expect(kDominant, {0});
  device_->expect(kRecessive, levelRecord(1, 0, 0, 0x66, 0, 1, 7));
  device_->expect(kRecessive, {0});
  // Wake-up delay is 1 and three zero bytes, then both delays as little-endian 16-bit values. Its
  // reset sends one zero word, while the level resets send a single zero byte.
  device_->expect(kWakeUpDelay, {1, 0, 0, 0, 0x34, 0x12, 0x78, 0x56});
  device_->expect(kWakeUpDelay, words({0}));
  EXPECT_EQ(Qor_Lin_AdvLib_DominantLevel_Set(port, 1, 12, 0x55, 1000, 74, 0xBEEF), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Lin_AdvLib_DominantLevel_Reset(port), 0u) << Qor_GetLastErrorDescription();
  // Times 24 and 25 become 0 and 1 ticks, so the remainder is dropped.
  EXPECT_EQ(Qor_Lin_AdvLib_RecessiveLevel_Set(port, 0, 0, 0x66, 24, 25, 7), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Lin_AdvLib_RecessiveLevel_Reset(port), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Lin_AdvLib_WakeUpDelay_Set(port, 0x1234, 0x5678), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Lin_AdvLib_WakeUpDelay_Reset(port), 0u) << Qor_GetLastErrorDescription();

  // Reference point 12 was accepted above, while 13 is refused.
  EXPECT_EQ(Qor_Lin_AdvLib_DominantLevel_Set(port, 0, 13, 0, 0, 0, 0), kInvalidParameter);
  EXPECT_TRUE(lastTextHas("invalid referencePoint '0x0d'")) << Qor_GetLastErrorDescription();
  // Flag 2 together with the bad reference point 13 gives kUnknownFlag, so flags are checked
  // before the reference point.
  EXPECT_EQ(Qor_Lin_AdvLib_RecessiveLevel_Set(port, 2, 13, 0, 0, 0, 0), kUnknownFlag) << "flags first";
}

TEST_F(Disturbance, ErrorModes) {
  const uint32_t port = open(1);
  // A record is the device mode, flag, 0x22, a zero byte and the value as little-endian 32 bits.
  // Four extended bytes follow only for some modes. The mode arguments 2, 0, 1, 7 and 13 are sent
  // as 14, 1, 2, 7 and 13, and a reset is sent as mode 0.
  device_->expect(kErrorMode, {14, 1, 0x22, 0, 0x44, 0x33, 0x22, 0x11, 5, 0, 0, 0});
  device_->expect(kErrorMode, {14, 0, 0x22, 0, 0, 0, 0, 0});
  device_->expect(kErrorMode, {1, 0, 0x22, 0, 0, 0, 0, 0});
  device_->expect(kErrorMode, {2, 0, 0x22, 0, 0, 0, 0, 0});
  device_->expect(kErrorMode, {7, 0, 0x22, 0, 0, 0, 0, 0});
  device_->expect(kErrorMode, {13, 0, 0x22, 0, 1, 0, 0, 0, 9, 0, 0, 0});
  device_->expect(kErrorMode, {0, 1, 0x23, 0, 0, 0, 0, 0});
  const uint8_t extended[] = {5, 0, 0, 0};
  const uint8_t nine[] = {9, 0, 0, 0};
  EXPECT_EQ(Qor_Lin_AdvLib_ErrorMode_Set(port, 1, 2, 0x22, 0x11223344, extended), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Lin_AdvLib_ErrorMode_Set(port, 0, 2, 0x22, 0, nullptr), 0u) << Qor_GetLastErrorDescription();
  // The extended bytes given with mode 0 are dropped from the record.
  EXPECT_EQ(Qor_Lin_AdvLib_ErrorMode_Set(port, 0, 0, 0x22, 0, extended), 0u) << "mode 0 takes none";
  EXPECT_EQ(Qor_Lin_AdvLib_ErrorMode_Set(port, 0, 1, 0x22, 0, nullptr), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Lin_AdvLib_ErrorMode_Set(port, 0, 7, 0x22, 0, nullptr), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Lin_AdvLib_ErrorMode_Set(port, 0, 13, 0x22, 1, nine), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Lin_AdvLib_ErrorMode_Reset(port, 1, 0x23), 0u) << Qor_GetLastErrorDescription();

  // Bytes 1 to 3 of the extended data must be zero, so a 1 in byte 2 is refused.
  const uint8_t reserved[] = {5, 0, 1, 0};
  EXPECT_EQ(Qor_Lin_AdvLib_ErrorMode_Set(port, 0, 13, 0, 0, reserved), kInvalidParameter);
  EXPECT_TRUE(lastTextHas("reserved bytes have to be '0'")) << Qor_GetLastErrorDescription();
  // Mode 14 with flag 2 gives kUnknownMode and not kUnknownFlag, so the mode is checked before the
  // flags.
  EXPECT_EQ(Qor_Lin_AdvLib_ErrorMode_Set(port, 2, 14, 0, 0, nullptr), kUnknownMode) << "mode first";
  EXPECT_TRUE(lastTextHas("mode '0x0e' is unknown")) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Lin_AdvLib_ErrorMode_Set(port, 2, 1, 0, 0, nullptr), kUnknownFlag);
  EXPECT_EQ(Qor_Lin_AdvLib_ErrorMode_Reset(port, 2, 0), kUnknownFlag);
}

}  // namespace
}  // namespace qor::test
