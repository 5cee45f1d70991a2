// The I/O frame, inputs and outputs on the whole road: the interface check, the initialisation, states read from the
// emulated I/O controller, outputs it shows, and the answers whose counts exceed the bytes that came.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "io_road.hpp"
#include "qor_error_codes.h"

namespace qor::test {
namespace {

using emulator::RecordBytes;

// These are the command bytes that the emulated device is told to expect or that the tests look
// for in its recorder.
constexpr uint8_t kInitInterface = 0x12;
constexpr uint8_t kAnalogInputs = 0x50;
constexpr uint8_t kDigitalInputs = 0x60;
constexpr uint8_t kDigitalOutputsSet = 0x71;
// This firmware error code must reach the caller unchanged, as the tests below check.
constexpr uint32_t kFirmwareBusy = 0x1F;
// The library reads this firmware code as a zero count rather than as an error, as
// TheFirmwaresCode2MeansNoChannels shows.
constexpr uint32_t kFirmwareHasNone = 2;

using IoChannelsRoad = IoRoad;

// Each flag bit becomes one byte after a leading 0. Flags 5 (binary 101) gives {0,1,0,1}, and
// flags 7 gives {0,1,1,1}. Bit 3 (flags 8) is unknown.
TEST_F(IoChannelsRoad, InitNeedsTheLockBeforeTheFlagsAndSendsOneByteAFlag) {
  device_->expect(kInitInterface, {0, 1, 0, 1});
  // The device fails this second init, and its code comes back as the call's result.
  device_->expect(kInitInterface, {0, 1, 1, 1}).fail(kFirmwareBusy, "busy");
  EXPECT_EQ(Qor_Io_InitInterface(port_, 5), 0u) << lastText();
  EXPECT_EQ(Qor_Io_InitInterface(port_, 7), kFirmwareBusy);
  EXPECT_EQ(Qor_Io_InitInterface(port_, 8), kIoUnknownFlag);
  ASSERT_EQ(Qor_ReleaseLock(port_), 0u);
  // With the lock released, flags 8 reports the missing lock instead of the unknown flag.
  EXPECT_EQ(Qor_Io_InitInterface(port_, 8), kIoNoLock) << "the lock is checked before the flags";
}

// A port opened for the sequence interface is refused with the wrong-interface code and its text.
TEST_F(IoChannelsRoad, APortOfAnotherTypeOrAClosedHandleIsRefusedAndNothingIsSent) {
  const uint32_t sequencePort = open(kSequenceInterface);
  uint16_t count = 7;
  EXPECT_EQ(Qor_Io_Inputs_Digital_GetNumberOfInputs(sequencePort, &count), kIoWrongInterface);
  EXPECT_TRUE(lastTextHas("IO Interface expected")) << lastText();
  // Handles beyond the tables of ports: the core's code, and no per-port table is reached.
  for (uint32_t port : {254u, 255u, 1000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Qor_Io_Outputs_Digital_GetNumberOfOutputs(port, &count), QOR_ERR_API_INVALID_PORT_HANDLE) << port;
    // The count is zeroed even though the handle is refused.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Qor_Io_Outputs_Analog_Curve_Reset(port, 0), QOR_ERR_API_INVALID_PORT_HANDLE) << port;
    EXPECT_EQ(Qor_Io_Outputs_Analog_Curve_Start(port, 0, 0, 0), QOR_ERR_API_INVALID_PORT_HANDLE) << port;
    Qor_Io_Trigger_TimestampConfig_t config{};
    EXPECT_EQ(Qor_Io_Trigger_TimestampConfig_Get(port, &config), QOR_ERR_API_INVALID_PORT_HANDLE) << port;
    config = {QOR_IO_TIMESTAMP_SOURCE_FROM_0, 1, 0, 1, 1};
    EXPECT_EQ(Qor_Io_Trigger_TimestampConfig_Set(port, &config), QOR_ERR_API_INVALID_PORT_HANDLE) << port;
  }
  // A zero wait finds no digital-inputs command in the recorder, so none of the refused calls
  // reached the device.
  EXPECT_EQ(device_->recorder().waitForCommand(kDigitalInputs, std::chrono::milliseconds(0)), std::nullopt);
}

TEST_F(IoChannelsRoad, InputStatesComeFromTheController) {
  io_->setAnalogInput(1, 111);
  io_->setAnalogInput(4, 444);
  io_->setDigitalInput(3, true);
  io_->setDigitalInput(12, true);

  uint16_t count = 0;
  ASSERT_EQ(Qor_Io_Inputs_Digital_GetNumberOfInputs(port_, &count), 0u) << lastText();
  EXPECT_EQ(count, kIoChannels.digitalInputs);
  const uint8_t digital[] = {12, 1, 3};
  uint8_t states[3] = {9, 9, 9};
  // States come back in the order asked, not in channel order. Asking for {12, 1, 3} gives {1, 0,
  // 1} because only inputs 3 and 12 were set.
  ASSERT_EQ(Qor_Io_Inputs_Digital_GetState(port_, 3, digital, states), 0u) << lastText();
  EXPECT_EQ(std::vector<uint8_t>(states, states + 3), (std::vector<uint8_t>{1, 0, 1}));

  const uint8_t analog[] = {4, 1};
  uint32_t values[2] = {};
  ASSERT_EQ(Qor_Io_Inputs_Analog_GetState(port_, 2, analog, values), 0u) << lastText();
  EXPECT_EQ(values[0], 444u);
  EXPECT_EQ(values[1], 111u);
}

TEST_F(IoChannelsRoad, ABadNumberFailsAfterTheEntriesBeforeItWereWritten) {
  io_->setDigitalInput(1, true);
  const uint8_t withZero[] = {1, 0};
  uint8_t states[2] = {9, 9};
  // Entries before the bad number are written. Input 1 is read into states[0], while states[1]
  // keeps its 9 because number 0 is refused.
  EXPECT_EQ(Qor_Io_Inputs_Digital_GetState(port_, 2, withZero, states), kIoInvalidParameter);
  EXPECT_TRUE(lastTextHas("invalid input number - input numbers are starting with '1'")) << lastText();
  EXPECT_EQ(states[0], 1u);
  EXPECT_EQ(states[1], 9u);

  const uint8_t beyond[] = {11};
  // Output 11 is refused because the model has 10 digital outputs, and the error text is compared
  // exactly as given.
  EXPECT_EQ(Qor_Io_Outputs_Digital_GetState(port_, 1, beyond, states), kIoInvalidParameter);
  EXPECT_TRUE(lastTextHas("there are only 10 digital outputson the selected hardware")) << lastText();
}

TEST_F(IoChannelsRoad, OutputsSetOnTheHostShowAtTheController) {
  const uint16_t outputs[] = {2, 6};
  const uint32_t values[] = {2000, 6000};
  ASSERT_EQ(Qor_Io_Outputs_Analog_Set(port_, 2, outputs, values), 0u) << lastText();
  EXPECT_EQ(io_->analogOutput(2), 2000u);
  EXPECT_EQ(io_->analogOutput(6), 6000u);

  const uint8_t set[] = {1, 10};
  ASSERT_EQ(Qor_Io_Outputs_Digital_Set(port_, 0, 2, set), 0u) << lastText();
  const uint8_t reset[] = {10};
  ASSERT_EQ(Qor_Io_Outputs_Digital_Reset(port_, 0, 1, reset), 0u) << lastText();
  const uint8_t direct[] = {0x02, 0x02};
  // A count of 1 sends only the first direct byte, which covers outputs 1 to 8. The value 0x02
  // sets output 2 and clears output 1, and output 10 keeps the reset state from the line above.
  ASSERT_EQ(Qor_Io_Outputs_Digital_SetDirect(port_, 1, direct), 0u) << lastText();
  const uint8_t asked[] = {1, 2, 10};
  uint8_t states[3] = {};
  ASSERT_EQ(Qor_Io_Outputs_Digital_GetState(port_, 3, asked, states), 0u) << lastText();
  EXPECT_EQ(std::vector<uint8_t>(states, states + 3), (std::vector<uint8_t>{0, 1, 0})) << "one byte: outputs 1-8";

  // QOR_IO_OUTPUTS_ALL with no numbers sets output 10 too, while a selection of 2 is an unknown
  // flag.
  ASSERT_EQ(Qor_Io_Outputs_Digital_Set(port_, QOR_IO_OUTPUTS_ALL, 0, nullptr), 0u) << lastText();
  EXPECT_EQ(io_->digitalOutput(10), true);
  EXPECT_EQ(Qor_Io_Outputs_Digital_Set(port_, 2, 0, nullptr), kIoUnknownFlag);
  const uint8_t zero[] = {3, 0};
  EXPECT_EQ(Qor_Io_Outputs_Digital_Set(port_, 0, 2, zero), kIoInvalidParameter);
  // The error text names the index of the refused entry, here 1.
  EXPECT_TRUE(lastTextHas("output[1]: output number may not be '0'")) << lastText();
}

TEST_F(IoChannelsRoad, SelectionAllSendsTheCountAndNoNumbers) {
  // The device expects only the count 5 and one more half-word, with no output numbers, even
  // though the count is nonzero and the pointer is null.
  device_->expect(kDigitalOutputsSet, RecordBytes().u16(5).u16(1));
  EXPECT_EQ(Qor_Io_Outputs_Digital_Set(port_, QOR_IO_OUTPUTS_ALL, 5, nullptr), 0u) << lastText();
}

// Arrays named by a count must exist: refused before anything is sent.
TEST_F(IoChannelsRoad, NullArraysWithACountAreRefused) {
  uint8_t byte = 1;
  uint32_t word = 0;
  uint16_t half = 1;
  // Each call runs while the vector is built. Every one names a count with a null array, and the
  // last passes a null count pointer.
  const std::vector<std::pair<const char*, uint32_t>> calls = {
      {"digital inputs", Qor_Io_Inputs_Digital_GetState(port_, 1, nullptr, &byte)},
      {"digital states", Qor_Io_Inputs_Digital_GetState(port_, 1, &byte, nullptr)},
      {"analog inputs", Qor_Io_Inputs_Analog_GetState(port_, 1, nullptr, &word)},
      {"analog values", Qor_Io_Inputs_Analog_GetState(port_, 1, &byte, nullptr)},
      {"analog outputs", Qor_Io_Outputs_Analog_Set(port_, 1, nullptr, &word)},
      {"analog output values", Qor_Io_Outputs_Analog_Set(port_, 1, &half, nullptr)},
      {"digital outputs", Qor_Io_Outputs_Digital_Set(port_, 0, 1, nullptr)},
      {"digital reset", Qor_Io_Outputs_Digital_Reset(port_, 0, 1, nullptr)},
      {"set direct", Qor_Io_Outputs_Digital_SetDirect(port_, 1, nullptr)},
      {"output states", Qor_Io_Outputs_Digital_GetState(port_, 1, &byte, nullptr)},
      {"relays", Qor_Io_Relays_Set(port_, 0, 1, nullptr)},
      {"relay states", Qor_Io_Relays_GetState(port_, 1, &byte, nullptr)},
      {"relay field", Qor_Io_Relays_GetStateDirect(port_, 1, nullptr)},
      {"bus channels", Qor_Io_Trigger_TriggerBusDirection_Set(port_, 1, nullptr)},
      {"bus channels from 0", Qor_Io_Trigger_TriggerBusDirection_Set2(port_, 1, nullptr)},
      {"curve values", Qor_Io_Outputs_Analog_Curve_Init(port_, 0, 1, 1, nullptr, &word)},
      {"number", Qor_Io_Inputs_Analog_GetNumberOfInputs(port_, nullptr)},
  };
  for (const auto& [what, result] : calls) EXPECT_EQ(result, kIoInvalidParameter) << what;
  // No digital-inputs command was recorded, and output 1 stays off, so nothing reached the device.
  EXPECT_EQ(device_->recorder().waitForCommand(kDigitalInputs, std::chrono::milliseconds(0)), std::nullopt);
  EXPECT_EQ(io_->digitalOutput(1), false);
}

// Counts in an answer beyond the bytes that came: the answer is refused, nothing past it is read.
TEST_F(IoChannelsRoad, AnAnswerShorterThanItsCountIsRefused) {
  // The first half-word announces far more values than the two words that follow, so the answer is
  // refused and value keeps its 7.
  device_->expect(kAnalogInputs, {}).answer(RecordBytes().u16(8000).u16(0).u32(1).u32(2));
  // The second half-word points well past the single byte that came, so asking for input 150 is
  // refused and state keeps its 7.
  device_->expect(kDigitalInputs, {}).answer(RecordBytes().u16(1).u16(200).u8(0xFF));
  // A count answer with only one half-word is refused, and the count is still zeroed.
  device_->expect(kDigitalInputs, {}).answer(RecordBytes().u16(0));
  const uint8_t asked[] = {2};
  uint32_t value = 7;
  EXPECT_EQ(Qor_Io_Inputs_Analog_GetState(port_, 1, asked, &value), kIoInvalidParameter);
  EXPECT_EQ(value, 7u);
  const uint8_t far[] = {150};
  uint8_t state = 7;
  EXPECT_EQ(Qor_Io_Inputs_Digital_GetState(port_, 1, far, &state), kIoInvalidParameter);
  EXPECT_EQ(state, 7u);
  uint16_t count = 9;
  EXPECT_EQ(Qor_Io_Inputs_Digital_GetNumberOfInputs(port_, &count), kIoInvalidParameter);
  EXPECT_EQ(count, 0u);
}

TEST_F(IoChannelsRoad, TheFirmwaresCode2MeansNoChannels) {
  device_->expect(kDigitalInputs, {}).fail(kFirmwareHasNone, "none");
  device_->expect(kDigitalInputs, {}).fail(kFirmwareBusy, "busy");
  uint16_t count = 9;
  // The firmware's code 2 becomes success with a zero count, while the busy code that follows
  // passes through unchanged.
  EXPECT_EQ(Qor_Io_Inputs_Digital_GetNumberOfInputs(port_, &count), 0u) << lastText();
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Qor_Io_Inputs_Digital_GetNumberOfInputs(port_, &count), kFirmwareBusy);
  // This model has no digital outputs: no command.
  EXPECT_EQ(Qor_Io_Outputs_Digital_GetNumberOfOutputs(port_, &count), 0u) << lastText();
}

TEST_F(IoChannelsRoad, ThisModelsAnalogChannelsAreNoneWithoutACommand) {
  uint16_t count = 9;
  // Both analog counts are 0 without a command. The recorder check below shows that kAnalogInputs
  // was never sent.
  EXPECT_EQ(Qor_Io_Inputs_Analog_GetNumberOfInputs(port_, &count), 0u) << lastText();
  EXPECT_EQ(count, 0u);
  count = 9;
  EXPECT_EQ(Qor_Io_Outputs_Analog_GetNumberOfOutputs(port_, &count), 0u) << lastText();
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(device_->recorder().waitForCommand(kAnalogInputs, std::chrono::milliseconds(0)), std::nullopt);
}

// A model whose analog channels the transceivers tell (parameter length 32756).
class IoTransceiverModel : public IoRoad {
 protected:
  // This fixture builds the controller with ioAndSequenceController(74) instead of IoRoad's
  // default.
  IoTransceiverModel() : IoRoad(ioAndSequenceController(74)) {}
};

TEST_F(IoTransceiverModel, AnalogChannelsComeFromTheFirstAnalogTransceiver) {
  constexpr uint8_t kIdentity = 0xFF;
  constexpr uint8_t kVersion = 0xF0;
  const std::string text = "date: Jan 01 2020";
  // The version answer is the text followed by one terminating zero byte.
  const Bytes version(text.begin(), text.end() + 1);
  // {count at +1, 4-byte {channel, type, subtype from 1, flags} from +4}: CAN 0x100, then analog 0x502 and 0x501.
  const Bytes transceivers =
      RecordBytes().u8(2).u8(3).u16(0).u8(1).u8(1).u8(1).u8(0).u8(2).u8(5).u8(3).u8(0).u8(3).u8(5).u8(2).u8(0);
  // The version and identity expectations are queued twice because each of the two count calls
  // below asks for both again.
  for (int i = 0; i < 2; ++i) {
    device_->expectStartingWith(kVersion, {}).answer(version);
    device_->expect(kIdentity, emulator::words({2})).answer(transceivers);
  }
  uint16_t inputs = 0;
  uint16_t outputs = 0;
  ASSERT_EQ(Qor_Io_Inputs_Analog_GetNumberOfInputs(port_, &inputs), 0u) << lastText();
  ASSERT_EQ(Qor_Io_Outputs_Analog_GetNumberOfOutputs(port_, &outputs), 0u) << lastText();
  // The two counts differ, so inputs and outputs come from separate fields of the transceiver
  // answer.
  EXPECT_EQ(inputs, 4u) << "0x502 carries no inputs";
  EXPECT_EQ(outputs, 6u);
}

}  // namespace
}  // namespace qor::test
