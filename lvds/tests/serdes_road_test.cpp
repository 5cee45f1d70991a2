// The MI pins, SerDes GPIO pins, triggers and SerDes properties end to end: the library of this process, the daemon
// as a process and an emulated LVDS controller (the model with 1,036-byte queues) on loopback. The requests are
// compared byte for byte with records written out here; the emulator's SerDes firmware keeps what was set.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_emulator/lvds/lvds_serdes_firmware.hpp"
#include "qor_lvds.h"
#include "qor_test/interface_fixture.hpp"
#include "qor_test/refused_calls.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;
using emulator::RecordBytes;

// The device model and LVDS firmware code. The fixture puts the LVDS firmware on interface 1 and
// the CAN firmware on interface 2.
constexpr uint32_t kGeneratorModel = 39;
constexpr uint8_t kLvdsFirmwareCode = 18;

// Reads the library's last error description as a std::string for substring checks.
std::string lastError() { return Qor_GetLastErrorDescription(); }
bool lastErrorHas(const std::string& text) { return lastError().find(text) != std::string::npos; }

class LvdsSerdesRoad : public InterfaceFixture {
 protected:
  LvdsSerdesRoad() : InterfaceFixture({kGeneratorModel, {{kLvdsFirmwareCode, 1}, {kCanFirmwareCode, 2}}}) {}

  // The SerDes firmware answers from here on; without it the request table does.
  emulator::LvdsSerdesFirmware& firmware() {
    // Created on first use. From then on the emulator's SerDes firmware answers and keeps what is
    // set; until then the device answers only the requests expected in the test.
    if (!firmware_) firmware_ = std::make_unique<emulator::LvdsSerdesFirmware>(*device_);
    return *firmware_;
  }

  std::unique_ptr<emulator::LvdsSerdesFirmware> firmware_;
};

TEST_F(LvdsSerdesRoad, EveryFunctionChecksThePortAndItsInterfaceBeforeItSendsAnything) {
  const uint32_t can = open(2);
  Qor_Lvds_Mi_Mfp_PinSelector_t miSelector{};
  Qor_Lvds_Mi_Mfp_PinConfig_t miConfig{};
  Qor_Lvds_Mi_Mfp_PinResult_t miResult{};
  Qor_Lvds_SerDesGpio_PinSelector_t gpioSelector{};
  Qor_Lvds_SerDesGpio_PinConfig_t gpioConfig{};
  Qor_Lvds_SerDesGpio_PinResult_t gpioResult{};
  // Trigger channel 1 and the other nonzero fields keep the records valid, so the refusals can
  // come only from the port checks.
  Qor_Lvds_Trigger_ChannelSelector_t channel{0, 1, {}};
  Qor_Lvds_TriggerIn_Source_t source{0, 1, 0, 0};
  Qor_Lvds_TriggerIn_TargetSelector_t targetSelector{};
  Qor_Lvds_TriggerIn_Target_t target{0, 0, 0, 1, 0};
  Qor_Lvds_TriggerOut_Config_t output{0, 1, 0, 0, 0, 0};
  uint8_t value[4] = {1};
  uint16_t length = 4;
  const NamedCall calls[] = {
      {"MI get", [&](uint32_t p) { return Qor_Lvds_Mi_Mfp_PinConfig_Get(p, &miSelector, &miResult); }},
      {"MI set", [&](uint32_t p) { return Qor_Lvds_Mi_Mfp_PinConfig_Set(p, &miConfig); }},
      {"GPIO get", [&](uint32_t p) { return Qor_Lvds_SerDesGpio_IocPinConfig_Get(p, &gpioSelector, &gpioResult); }},
      {"GPIO set", [&](uint32_t p) { return Qor_Lvds_SerDesGpio_IocPinConfig_Set(p, &gpioConfig); }},
      {"source get", [&](uint32_t p) { return Qor_Lvds_TriggerIn_SourceConfig_Get(p, &channel, &source); }},
      {"source set", [&](uint32_t p) { return Qor_Lvds_TriggerIn_SourceConfig_Set(p, &source); }},
      {"target get", [&](uint32_t p) { return Qor_Lvds_TriggerIn_TargetConfig_Get(p, &targetSelector, &target); }},
      {"target set", [&](uint32_t p) { return Qor_Lvds_TriggerIn_TargetConfig_Set(p, &target); }},
      {"output get", [&](uint32_t p) { return Qor_Lvds_TriggerOut_Config_Get(p, &channel, &output); }},
      {"output set", [&](uint32_t p) { return Qor_Lvds_TriggerOut_Config_Set(p, &output); }},
      {"property get", [&](uint32_t p) { return Qor_Lvds_SerDes_Property_GetById(p, 0, &length, value); }},
      {"property set", [&](uint32_t p) { return Qor_Lvds_SerDes_Property_SetById(p, 0, 1, value); }},
      {"reset", [&](uint32_t p) { return Qor_Lvds_SerDes_Reset(p); }},
  };
  // Each call on the CAN port is expected to fail with QOR_ERR_LVDS_WRONG_INTERFACE_TYPE and "LVDS
  // Interface expected".
  expectEachRefusesOtherPorts(calls, {QOR_ERR_LVDS_WRONG_INTERFACE_TYPE, "LVDS Interface expected"}, can, 200);
  // TearDown fails the test for any request the device received.
}

TEST_F(LvdsSerdesRoad, RequestsAreByteExactAndAnswersAreTranslated) {
  const uint32_t port = open(1);
  // MI pin: two control bytes (sub-function, group); a device's output type above 2 reads as 3.
  device_->expect(0x22, {0, 5, 0, 0, 9, 0, 0, 0}).answer({0, 5, 0, 0, 7, 3, 0x44, 0});
  Qor_Lvds_Mi_Mfp_PinSelector_t miSelector{0, 5, 9, 0};
  Qor_Lvds_Mi_Mfp_PinResult_t mi{};
  ASSERT_EQ(Qor_Lvds_Mi_Mfp_PinConfig_Get(port, &miSelector, &mi), 0u) << lastError();
  EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(&mi), reinterpret_cast<uint8_t*>(&mi) + 8),
            (Bytes{5, 9, 3, 3, 0x44, 0, 0, 0}));

  // The set record is sub-function 1, group 5, three 16-bit words 0, 1, 0, then pin 9, output type
  // 2, further setting 3 and a zero byte.
  device_->expect(0x22, RecordBytes().u8(1).u8(5).u16(0).u16(1).u16(0).u8(9).u8(2).u8(3).u8(0)).answer({1, 5});
  Qor_Lvds_Mi_Mfp_PinConfig_t miConfig{1, 5, 9, 2, 3};
  EXPECT_EQ(Qor_Lvds_Mi_Mfp_PinConfig_Set(port, &miConfig), 0u) << lastError();

  // GPIO pin.
  device_->expect(0x23, RecordBytes().u32(0).u8(6).u8(0).u16(0)).answer({0, 0, 0, 0, 1, 2, 0x33, 0});
  Qor_Lvds_SerDesGpio_PinSelector_t gpioSelector{6, {}};
  Qor_Lvds_SerDesGpio_PinResult_t gpio{};
  ASSERT_EQ(Qor_Lvds_SerDesGpio_IocPinConfig_Get(port, &gpioSelector, &gpio), 0u) << lastError();
  EXPECT_EQ(gpio.outputType, 1);
  EXPECT_EQ(gpio.furtherSetting, 2);
  EXPECT_EQ(gpio.extra, 0x33);
  // The set sends sub-function 1 and the config's flags 1, each as 32 bits, then pin 6, 2, 1 and
  // 0.
  device_->expect(0x23, RecordBytes().u32(1).u32(1).u8(6).u8(2).u8(1).u8(0)).answer({1});
  Qor_Lvds_SerDesGpio_PinConfig_t gpioConfig{1, 6, 2, 1, 0};
  EXPECT_EQ(Qor_Lvds_SerDesGpio_IocPinConfig_Set(port, &gpioConfig), 0u) << lastError();

  // Trigger input source: channel 3 is the firmware's 2; the polarity goes out only when its flag says so.
  device_->expect(0x24, RecordBytes().u8(0).zeros(7).u8(2).zeros(3))
      .answer(RecordBytes().u8(0).zeros(3).u32(0xFF).u8(2).u8(1).u16(0));
  Qor_Lvds_Trigger_ChannelSelector_t channel3{0, 3, {}};
  Qor_Lvds_TriggerIn_Source_t source{};
  ASSERT_EQ(Qor_Lvds_TriggerIn_SourceConfig_Get(port, &channel3, &source), 0u) << lastError();
  // The answer's flag word 0xFF reads back as 1, and the firmware's channel 2 reads back as 3.
  EXPECT_EQ(source.flags, 1u);
  EXPECT_EQ(source.triggerChannel, 3);
  EXPECT_EQ(source.polarity, QOR_LVDS_POLARITY_HIGH);
  // Without the polarity flag the record's polarity byte is 0, even though the caller's polarity
  // is HIGH.
  device_->expect(0x24, RecordBytes().u8(1).zeros(3).u32(1).u8(2).u8(0).u16(0)).answer({1});
  source = {QOR_LVDS_TRIGGER_ENABLED, 3, QOR_LVDS_POLARITY_HIGH, 0};
  EXPECT_EQ(Qor_Lvds_TriggerIn_SourceConfig_Set(port, &source), 0u) << lastError();
  // With the flag the flag word goes out as 3 and the polarity as 1.
  device_->expect(0x24, RecordBytes().u8(1).zeros(3).u32(3).u8(2).u8(1).u16(0)).answer({1});
  source.flags = QOR_LVDS_TRIGGER_ENABLED | QOR_LVDS_TRIGGER_POLARITY_GIVEN;
  EXPECT_EQ(Qor_Lvds_TriggerIn_SourceConfig_Set(port, &source), 0u) << lastError();

  // Trigger input target: a device's target above 1 reads as 2.
  device_->expect(0x24, RecordBytes().u8(2).zeros(7).u8(4).u8(1).u16(0))
      .answer(RecordBytes().u8(2).zeros(3).u32(1).u8(4).u8(9).u8(0).u8(0));
  Qor_Lvds_TriggerIn_TargetSelector_t targetSelector{0, 4, 1, 0};
  Qor_Lvds_TriggerIn_Target_t target{};
  ASSERT_EQ(Qor_Lvds_TriggerIn_TargetConfig_Get(port, &targetSelector, &target), 0u) << lastError();
  EXPECT_EQ(target.target, QOR_LVDS_TRIGGER_IN_TARGET_UNKNOWN);
  EXPECT_EQ(target.targetIndex, 4);
  EXPECT_EQ(target.triggerChannel, 1);
  // The target record is sub-function 3, flags 1, index 4, target 1, and channel 2 sent as 1.
  device_->expect(0x24, RecordBytes().u8(3).zeros(3).u32(1).u8(4).u8(1).u8(1).u8(0)).answer({3});
  target = {1, 4, 1, 2, 0};
  EXPECT_EQ(Qor_Lvds_TriggerIn_TargetConfig_Set(port, &target), 0u) << lastError();

  // Trigger output: flag bit 4 goes out as it is; a device's target above 3 reads as 4.
  device_->expect(0x25, RecordBytes().u8(1).zeros(3).u32(16).u8(0).u8(7).u8(3).u8(1).u32(0xDEADBEEF)).answer({1});
  Qor_Lvds_TriggerOut_Config_t output{16, 1, 7, 3, QOR_LVDS_POLARITY_HIGH, 0xDEADBEEF};
  EXPECT_EQ(Qor_Lvds_TriggerOut_Config_Set(port, &output), 0u) << lastError();
  // The answer's flags 3 read as 1, target 8 as unknown and polarity 5 as unknown. Source 7 and
  // value 42 come back as they are.
  device_->expect(0x25, RecordBytes().u8(0).zeros(7).u8(0).zeros(3))
      .answer(RecordBytes().u8(0).zeros(3).u32(3).u8(0).u8(7).u8(8).u8(5).u32(42));
  Qor_Lvds_Trigger_ChannelSelector_t channel1{0, 1, {}};
  ASSERT_EQ(Qor_Lvds_TriggerOut_Config_Get(port, &channel1, &output), 0u) << lastError();
  EXPECT_EQ(output.flags, 1u);
  EXPECT_EQ(output.source, 7);
  EXPECT_EQ(output.target, QOR_LVDS_TRIGGER_OUT_TARGET_UNKNOWN);
  EXPECT_EQ(output.polarity, QOR_LVDS_POLARITY_UNKNOWN);
  EXPECT_EQ(output.value, 42u);

  // SerDes property: the whole value goes out, as long as its length says.
  device_->expect(0x29, RecordBytes().u32(1).u16(2).u16(3).u8(0xA).u8(0xB).u8(0xC)).answer({1, 0, 0, 0});
  const uint8_t value[] = {0xA, 0xB, 0xC};
  EXPECT_EQ(Qor_Lvds_SerDes_Property_SetById(port, 2, 3, value), 0u) << lastError();
}

TEST_F(LvdsSerdesRoad, RecordsTheFirmwareCannotTakeAreRefusedBeforeAnythingIsSent) {
  const uint32_t port = open(1);
  // MI output type 3 is refused. A fifth field of 4 is refused as well, and flags 2 are an unknown
  // flag.
  Qor_Lvds_Mi_Mfp_PinConfig_t mi{0, 0, 0, 3, 0};
  EXPECT_EQ(Qor_Lvds_Mi_Mfp_PinConfig_Set(port, &mi), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("'OutputType' is unknown")) << lastError();
  mi = {0, 0, 0, 0, 4};
  EXPECT_EQ(Qor_Lvds_Mi_Mfp_PinConfig_Set(port, &mi), QOR_ERR_LVDS_INVALID_PARAMETER);
  mi = {2, 0, 0, 0, 0};
  EXPECT_EQ(Qor_Lvds_Mi_Mfp_PinConfig_Set(port, &mi), QOR_ERR_LVDS_UNKNOWN_FLAG);
  // A nonzero reserved byte in the selector is refused, and so is a null result.
  Qor_Lvds_Mi_Mfp_PinSelector_t miSelector{0, 0, 0, 1};
  Qor_Lvds_Mi_Mfp_PinResult_t miResult{};
  EXPECT_EQ(Qor_Lvds_Mi_Mfp_PinConfig_Get(port, &miSelector, &miResult), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("reserved bytes have to be zero")) << lastError();
  EXPECT_EQ(Qor_Lvds_Mi_Mfp_PinConfig_Get(port, &miSelector, nullptr), QOR_ERR_LVDS_INVALID_PARAMETER);

  Qor_Lvds_SerDesGpio_PinConfig_t gpio{0, 0, 4, 0, 0};
  EXPECT_EQ(Qor_Lvds_SerDesGpio_IocPinConfig_Set(port, &gpio), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("'IocOutputType' is unknown")) << lastError();
  gpio = {0, 0, 0, 0, 1};
  EXPECT_EQ(Qor_Lvds_SerDesGpio_IocPinConfig_Set(port, &gpio), QOR_ERR_LVDS_INVALID_PARAMETER);
  Qor_Lvds_SerDesGpio_PinSelector_t gpioSelector{0, {0, 1, 0}};
  Qor_Lvds_SerDesGpio_PinResult_t gpioResult{};
  EXPECT_EQ(Qor_Lvds_SerDesGpio_IocPinConfig_Get(port, &gpioSelector, &gpioResult), QOR_ERR_LVDS_INVALID_PARAMETER);

  Qor_Lvds_Trigger_ChannelSelector_t channel0{0, 0, {}};
  Qor_Lvds_TriggerIn_Source_t source{0, 0, 0, 0};
  Qor_Lvds_TriggerOut_Config_t output{0, 0, 0, 0, 0, 0};
  Qor_Lvds_TriggerIn_Target_t target{0, 0, 0, 0, 0};
  // Channel 0 is refused by every trigger call that takes a channel, each with the same message.
  const std::function<uint32_t()> channelZero[] = {
      [&] { return Qor_Lvds_TriggerIn_SourceConfig_Get(port, &channel0, &source); },
      [&] { return Qor_Lvds_TriggerIn_SourceConfig_Set(port, &source); },
      [&] { return Qor_Lvds_TriggerIn_TargetConfig_Set(port, &target); },
      [&] { return Qor_Lvds_TriggerOut_Config_Get(port, &channel0, &output); },
      [&] { return Qor_Lvds_TriggerOut_Config_Set(port, &output); },
  };
  for (const auto& call : channelZero) {
    EXPECT_EQ(call(), QOR_ERR_LVDS_INVALID_PARAMETER);
    EXPECT_TRUE(lastErrorHas("'TriggerChannel' may not be '0'")) << lastError();
  }
  // Flag 4 is unknown for a source; polarity 2 is refused once the polarity flag says it is given.
  source = {4, 1, 0, 0};
  EXPECT_EQ(Qor_Lvds_TriggerIn_SourceConfig_Set(port, &source), QOR_ERR_LVDS_UNKNOWN_FLAG);
  source = {QOR_LVDS_TRIGGER_POLARITY_GIVEN, 1, 2, 0};
  EXPECT_EQ(Qor_Lvds_TriggerIn_SourceConfig_Set(port, &source), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("polarity value is unknown")) << lastError();
  target = {2, 0, 0, 1, 0};
  EXPECT_EQ(Qor_Lvds_TriggerIn_TargetConfig_Set(port, &target), QOR_ERR_LVDS_UNKNOWN_FLAG);
  target = {0, 0, 2, 1, 0};
  EXPECT_EQ(Qor_Lvds_TriggerIn_TargetConfig_Set(port, &target), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("'Target' is unknown")) << lastError();
  Qor_Lvds_TriggerIn_TargetSelector_t targetSelector{0, 0, 2, 0};
  EXPECT_EQ(Qor_Lvds_TriggerIn_TargetConfig_Get(port, &targetSelector, &target), QOR_ERR_LVDS_INVALID_PARAMETER);
  // Output flag 32 is unknown, while 16 is accepted above. Output target 4 is refused as unknown.
  output = {32, 1, 0, 0, 0, 0};
  EXPECT_EQ(Qor_Lvds_TriggerOut_Config_Set(port, &output), QOR_ERR_LVDS_UNKNOWN_FLAG);
  output = {0, 1, 0, 4, 0, 0};
  EXPECT_EQ(Qor_Lvds_TriggerOut_Config_Set(port, &output), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("'Target' is unknown")) << lastError();

  uint8_t value[4] = {};
  uint16_t length = 4;
  // Property id 3 is unknown. A length of 0 is refused for both get and set.
  EXPECT_EQ(Qor_Lvds_SerDes_Property_GetById(port, 3, &length, value), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("'Property Id' is unknown")) << lastError();
  length = 0;
  EXPECT_EQ(Qor_Lvds_SerDes_Property_GetById(port, 0, &length, value), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("minimum length for selected property id value is 1 bytes")) << lastError();
  EXPECT_EQ(Qor_Lvds_SerDes_Property_SetById(port, 0, 0, value), QOR_ERR_LVDS_INVALID_PARAMETER);
  // 1,005 bytes: 1012 less the 8 bytes of sub-function, id and length, plus one.
  const std::vector<uint8_t> tooLong(1012 - 8 + 1);
  EXPECT_EQ(Qor_Lvds_SerDes_Property_SetById(port, 0, uint16_t(tooLong.size()), tooLong.data()),
            QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("too many data bytes")) << lastError();
  // TearDown fails the test for any request the device received.
}

TEST_F(LvdsSerdesRoad, APropertyAnswerIsBoundedByTheCallersRoomAndByWhatArrived) {
  const uint32_t port = open(1);
  uint8_t value[8];
  std::memset(value, 0xEE, sizeof value);
  uint16_t length = 2;
  // The answer's length 4 exceeds the caller's room of 2. The call fails with
  // QOR_ERR_LVDS_USER_BUFFER_TOO_SMALL, copies nothing and leaves length at 2.
  device_->expect(0x29, RecordBytes().u32(0).u16(1).u16(0)).answer(RecordBytes().u32(0).u16(1).u16(4).u32(0x04030201));
  EXPECT_EQ(Qor_Lvds_SerDes_Property_GetById(port, 1, &length, value), QOR_ERR_LVDS_USER_BUFFER_TOO_SMALL);
  EXPECT_TRUE(lastErrorHas("the property value needs 4 bytes")) << lastError();
  EXPECT_EQ(value[0], 0xEE) << "nothing copied";
  EXPECT_EQ(length, 2);

  // The answer claims 600 bytes but carries only 4, so it fails with
  // QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED before copying anything.
  device_->expect(0x29, RecordBytes().u32(0).u16(1).u16(0)).answer(RecordBytes().u32(0).u16(1).u16(600).u32(1));
  length = sizeof value;
  EXPECT_EQ(Qor_Lvds_SerDes_Property_GetById(port, 1, &length, value), QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED);
  EXPECT_EQ(value[0], 0xEE) << "nothing copied";

  device_->expect(0x29, RecordBytes().u32(0).u16(1).u16(0)).answer(RecordBytes().u32(0).u16(1).u16(4).u32(0x04030201));
  // With room for 8 bytes, the 4 that arrived are copied, length becomes 4, and value[4] keeps its
  // 0xEE.
  ASSERT_EQ(Qor_Lvds_SerDes_Property_GetById(port, 1, &length, value), 0u) << lastError();
  EXPECT_EQ(length, 4);
  EXPECT_EQ(Bytes(value, value + 5), (Bytes{1, 2, 3, 4, 0xEE}));
}

TEST_F(LvdsSerdesRoad, WhatIsSetReadsBackFromTheFirmware) {
  auto& serdes = firmware();
  const uint32_t port = open(1);
  Qor_Lvds_Mi_Mfp_PinConfig_t mi{1, 2, 3, 1, 2};
  ASSERT_EQ(Qor_Lvds_Mi_Mfp_PinConfig_Set(port, &mi), 0u) << lastError();
  EXPECT_EQ(serdes.miPin(2, 3), (emulator::LvdsSerdesFirmware::Pin{1, 2, 0, 1}));
  Qor_Lvds_Mi_Mfp_PinSelector_t miSelector{0, 2, 3, 0};
  Qor_Lvds_Mi_Mfp_PinResult_t miResult{};
  ASSERT_EQ(Qor_Lvds_Mi_Mfp_PinConfig_Get(port, &miSelector, &miResult), 0u) << lastError();
  EXPECT_EQ(miResult.pinGroup, 2);
  EXPECT_EQ(miResult.outputType, 1);
  EXPECT_EQ(miResult.furtherSetting, 2);

  // The seeded output type 9 reads back as unknown, while extra 0x77 comes back as stored.
  serdes.seedGpioPin(4, {9, 1, 0x77, 0});
  Qor_Lvds_SerDesGpio_PinSelector_t gpioSelector{4, {}};
  Qor_Lvds_SerDesGpio_PinResult_t gpio{};
  ASSERT_EQ(Qor_Lvds_SerDesGpio_IocPinConfig_Get(port, &gpioSelector, &gpio), 0u) << lastError();
  EXPECT_EQ(gpio.outputType, QOR_LVDS_OUTPUT_TYPE_UNKNOWN);
  EXPECT_EQ(gpio.extra, 0x77);

  Qor_Lvds_TriggerOut_Config_t output{0x1F, 2, 9, 2, QOR_LVDS_POLARITY_LOW, 1000};
  ASSERT_EQ(Qor_Lvds_TriggerOut_Config_Set(port, &output), 0u) << lastError();
  // The caller's channel 2 is held under index 1, and flags 0x1F are stored unchanged.
  ASSERT_TRUE(serdes.triggerOutput(1).has_value());
  EXPECT_EQ(serdes.triggerOutput(1)->flags, 0x1Fu);
  Qor_Lvds_Trigger_ChannelSelector_t channel2{0, 2, {}};
  Qor_Lvds_TriggerOut_Config_t read{};
  ASSERT_EQ(Qor_Lvds_TriggerOut_Config_Get(port, &channel2, &read), 0u) << lastError();
  EXPECT_EQ(read.triggerChannel, 2);
  EXPECT_EQ(read.source, 9);
  EXPECT_EQ(read.target, 2);
  EXPECT_EQ(read.value, 1000u);

  const uint8_t word[] = {1, 2, 3, 4};
  ASSERT_EQ(Qor_Lvds_SerDes_Property_SetById(port, 1, 4, word), 0u) << lastError();
  EXPECT_EQ(serdes.property(1), (Bytes{1, 2, 3, 4}));
  uint8_t back[4] = {};
  uint16_t length = 4;
  ASSERT_EQ(Qor_Lvds_SerDes_Property_GetById(port, 1, &length, back), 0u) << lastError();
  EXPECT_EQ(Bytes(back, back + 4), (Bytes{1, 2, 3, 4}));
}

// The device information's answer with the firmware's SerDes code at 38.
Bytes deviceInformation(uint8_t serdes) {
  // The answer is 40 zero bytes with only the SerDes code at index 38 set.
  Bytes answer(40);
  answer[38] = serdes;
  return answer;
}

TEST_F(LvdsSerdesRoad, AResetHoldsTheChipFiveMillisecondsAndNeverLeavesItHeld) {
  auto& serdes = firmware();
  const uint32_t port = open(1);
  device_->expect(0x53, {}).answer(deviceInformation(10));
  // SerDes code 10 has no reset. The call fails with the code's name in the message and sets no
  // property.
  EXPECT_EQ(Qor_Lvds_SerDes_Reset(port), QOR_ERR_LVDS_INVALID_SERDES_TYPE);
  EXPECT_TRUE(lastErrorHas(std::string("serdes reset is not supported for this type: ") +
                           Qor_Lvds_Common_Config_GetSerDesName(10)))
      << lastError();
  EXPECT_TRUE(serdes.propertySettings().empty());

  device_->expect(0x53, {}).answer(deviceInformation(32));  // the API's type 34
  ASSERT_EQ(Qor_Lvds_SerDes_Reset(port), 0u) << lastError();
  auto settings = serdes.propertySettings();
  // Code 32 resets by setting properties 0 and 2 to 1, then clearing 0 and then 2. Each clear
  // comes at least 5 ms after the setting before it.
  ASSERT_EQ(settings.size(), 4u);
  const std::pair<uint16_t, Bytes> order[] = {{0, {1}}, {2, {1}}, {0, {0}}, {2, {0}}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(settings[i].id, order[i].first) << i;
    EXPECT_EQ(settings[i].value, order[i].second) << i;
  }
  EXPECT_GE(settings[2].at - settings[1].at, std::chrono::milliseconds(5));
  EXPECT_GE(settings[3].at - settings[2].at, std::chrono::milliseconds(5));

  // The second step fails: the reset flag set by the first is still cleared, and the failure is reported.
  device_->expect(0x53, {}).answer(deviceInformation(33));  // the API's type 35
  serdes.refuseNext(0x29, 1, 0x1F, 1);
  EXPECT_EQ(Qor_Lvds_SerDes_Reset(port), 0x1Fu);
  settings = serdes.propertySettings();
  // The refused step adds three settings to the earlier four. Index 4 sets property 0 and index 5
  // clears it again, so both properties end at 0 and the refusal code 0x1F is returned.
  ASSERT_EQ(settings.size(), 7u);
  EXPECT_EQ(settings[5].id, 0);
  EXPECT_EQ(settings[5].value, Bytes{0});
  EXPECT_EQ(serdes.property(0), Bytes{0});
  EXPECT_EQ(serdes.property(2), Bytes{0});
}

}  // namespace
}  // namespace qor::test
