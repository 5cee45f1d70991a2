// The sequence library on the whole road: this process's library, the daemon as a process and an emulated device
// whose sequence controller (interface 2) records what the host sends its I/O controller (interface 1) and replays it
// as the device clock advances.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_emulator/frame.hpp"
#include "qor_emulator/io/device_clock.hpp"
#include "qor_emulator/io/io_controller_firmware.hpp"
#include "qor_emulator/io/sequence_firmware.hpp"
#include "qor_error_codes.h"
#include "qor_io.h"
#include "qor_sequence.h"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;
using emulator::RecordBytes;
using emulator::words;

// These are the firmware codes the fixture gives the emulated device for interfaces 1 and 2.
constexpr uint8_t kIoFirmwareCode = 12;
constexpr uint8_t kSequenceFirmwareCode = 17;
// Every replay record is sent with this command number, the same as in sequence_library.cpp.
constexpr uint8_t kReplay = 0x21;
// From this length follows the room for names: 4072 bytes after a save's 12-byte head and 4076
// after a delete's 8-byte head.
constexpr uint32_t kParameterLength = 4084;  // of the model
// Each library code is 0x0209 followed by a SequenceError number; for example, kNotSupported 6
// gives 0x02090006.
constexpr uint32_t kWrongInterface = 0x02090001;
constexpr uint32_t kUnknownFlag = 0x02090002;
constexpr uint32_t kInvalidParameter = 0x02090004;
constexpr uint32_t kNotEnoughMemory = 0x02090005;
constexpr uint32_t kNotSupported = 0x02090006;
// The I/O controller answers with this code to an analog set made while its commands are being
// recorded.
constexpr uint32_t kRecorded = 0xE1;

std::string lastText() { return Qor_GetLastErrorDescription(); }
bool lastTextHas(const std::string& text) { return lastText().find(text) != std::string::npos; }

class SequenceRoad : public InterfaceFixture {
 protected:
  SequenceRoad() : InterfaceFixture({kEthernetModel, {{kIoFirmwareCode, 1}, {kSequenceFirmwareCode, 2}}}) {}

  void SetUp() override {
    InterfaceFixture::SetUp();
    // The sequencer is attached first because the I/O firmware is given it to record into. Port 1
    // then reaches the I/O controller and port 2 the sequence controller.
    sequencer_ = emulator::SequenceFirmware::attachTo(*device_, 2, clock_);
    io_ = emulator::IoControllerFirmware::attachTo(*device_, 1, {.analogOutputs = 2}, clock_, sequencer_);
    io_port_ = open(1);
    port_ = open(2);
  }

  // The parameters of the last replay request the device received.
  size_t lastReplayLength(size_t occurrence) {
    // Waits up to a second for that occurrence of the replay command and returns 0 when none
    // arrives. The file test asks for occurrence 1 to reach the save that follows the allocation.
    const auto frame = device_->recorder().waitForCommand(kReplay, std::chrono::seconds(1), occurrence);
    return frame ? frame->parameters().size() : 0;
  }

  emulator::DeviceClock clock_;
  std::shared_ptr<emulator::SequenceFirmware> sequencer_;
  std::shared_ptr<emulator::IoControllerFirmware> io_;
  uint32_t io_port_ = QOR_NO_PORT;
  uint32_t port_ = QOR_NO_PORT;
};

TEST_F(SequenceRoad, ARecordingOfIoCommandsReplaysInDeviceTime) {
  uint32_t replay = 0;
  ASSERT_EQ(Qor_Sequence_Replay_Allocate(port_, &replay), 0u) << lastText();
  // Flag 1 starts the recording, and from here on the sequencer keeps the I/O port's commands.
  ASSERT_EQ(Qor_Sequence_Replay_Recording_Start(port_, replay, 1), 0u) << lastText();
  const uint16_t output = 2;
  const uint32_t first = 100;
  const uint32_t second = 200;
  EXPECT_EQ(Qor_Io_Outputs_Analog_Set(io_port_, 1, &output, &first), kRecorded) << "kept, not executed";
  // In unit 0 this delay of 1 lasts 1000 clock steps, as the advances of 999 and then 1 below
  // show.
  ASSERT_EQ(Qor_Sequence_Replay_AddDelay(port_, replay, 1), 0u) << lastText();
  EXPECT_EQ(Qor_Io_Outputs_Analog_Set(io_port_, 1, &output, &second), kRecorded);
  // In the fine unit this delay lasts 500 clock steps, which the advance of 500 uses up before the
  // second state query.
  ASSERT_EQ(Qor_Sequence_Replay_AddDelay2(port_, replay, 500), 0u) << lastText();
  ASSERT_EQ(Qor_Sequence_Replay_Recording_Stop(port_, replay), 0u) << lastText();
  // Output 2 was never set, because recorded commands are not executed.
  EXPECT_FALSE(io_->analogOutput(2).has_value());

  // Flag 1 writes property 0 before the start, and the first recorded set runs at once.
  ASSERT_EQ(Qor_Sequence_Replay_Playback_Start(port_, replay, 1), 0u) << lastText();
  EXPECT_EQ(sequencer_->property(replay, 0), 1u) << "flag 1 sets property 0 first";
  EXPECT_EQ(io_->analogOutput(2), first);
  uint32_t state = 9;
  uint32_t entries = 0;
  uint32_t played = 0;
  ASSERT_EQ(Qor_Sequence_Replay_GetState(port_, replay, &state, &entries, &played), 0u) << lastText();
  // The state is 2 while playing, and the slot holds 4 entries: two sets and two delays.
  EXPECT_EQ(state, 2u);
  EXPECT_EQ(entries, 4u);
  clock_.advance(999);
  EXPECT_EQ(io_->analogOutput(2), first);
  clock_.advance(1);
  EXPECT_EQ(io_->analogOutput(2), second);
  clock_.advance(500);
  ASSERT_EQ(Qor_Sequence_Replay_GetState(port_, replay, &state, &entries, &played), 0u) << lastText();
  // After both delays the slot is idle again and all 4 entries have played.
  EXPECT_EQ(state, 0u);
  EXPECT_EQ(played, 4u);
  ASSERT_EQ(Qor_Sequence_Replay_Deallocate(port_, replay), 0u) << lastText();
  EXPECT_EQ(sequencer_->slots(), 0u);
}

TEST_F(SequenceRoad, RefusedArgumentsSendNothing) {
  // Each call in this block fails a check before its record is built.
  EXPECT_EQ(Qor_Sequence_Replay_Recording_Start(port_, 1, 8), kUnknownFlag);
  EXPECT_EQ(Qor_Sequence_Replay_Playback_Start(port_, 1, 2), kUnknownFlag);
  // Flag 2 lies outside save's only flag bit, 1.
  EXPECT_EQ(Qor_Sequence_Replay_SaveToFile(port_, 1, 2, "a"), kUnknownFlag);
  EXPECT_EQ(Qor_Sequence_Replay_AutoPlay_Enable(port_, 2, "a"), kUnknownFlag);
  EXPECT_TRUE(lastTextHas("unknown command flag")) << lastText();
  // Id 1 is the read-only property.
  EXPECT_EQ(Qor_Sequence_Replay_Property_SetById(port_, 1, 1, 0), kInvalidParameter);
  EXPECT_TRUE(lastTextHas("the value of this id can only be read")) << lastText();
  uint32_t value = 0;
  // Id 6 lies above the last known property id.
  EXPECT_EQ(Qor_Sequence_Replay_Property_GetById(port_, 1, 6, &value), kInvalidParameter);
  EXPECT_TRUE(lastTextHas("poperty id '0x6' is unknown")) << lastText();
  EXPECT_EQ(Qor_Sequence_Replay_Allocate(port_, nullptr), kInvalidParameter);
  // Flags 0 pass the flag check, and then checkName refuses the null name.
  EXPECT_EQ(Qor_Sequence_Replay_SaveToFile(port_, 1, 0, nullptr), kInvalidParameter);
  EXPECT_EQ(Qor_Sequence_Replay_AutoPlayByInput_Config_Set(port_, 1, nullptr), kInvalidParameter);
  const Qor_Sequence_AutoPlayByInput_Entry_t entries[] = {{1, 0, 5}, {1, 1, 6}, {2, 0, 7}};
  // The second entry has a nonzero middle field, which the library refuses as reserved bytes.
  EXPECT_EQ(Qor_Sequence_Replay_AutoPlayByInput_Config_Set(port_, 2, entries), kInvalidParameter);
  EXPECT_TRUE(lastTextHas("reserved bytes of input 1 not 0")) << lastText();
  const Qor_Sequence_AutoPlayByInput_Entry_t unknown[] = {{2, 0, 7}};
  EXPECT_EQ(Qor_Sequence_Replay_AutoPlayByInput_Config_Set(port_, 1, unknown), kInvalidParameter);
  EXPECT_TRUE(lastTextHas("input type of input 0 is unknown")) << lastText();
  // A zero wait is enough here, since any replay request from the calls above would already be
  // recorded.
  EXPECT_EQ(device_->recorder().waitForCommand(kReplay, std::chrono::milliseconds(0)), std::nullopt);

  uint32_t replay = 0;
  // The I/O port is open, but it is not a sequence interface.
  EXPECT_EQ(Qor_Sequence_Replay_Allocate(io_port_, &replay), kWrongInterface);
  EXPECT_TRUE(lastTextHas("SEQUENCE Interface expected")) << lastText();
}

TEST_F(SequenceRoad, NamesFitTheParameterLengthAndFilesGoAndCome) {
  uint32_t replay = 0;
  ASSERT_EQ(Qor_Sequence_Replay_Allocate(port_, &replay), 0u) << lastText();
  // 4084 - 13 = 4071 characters, which with the NUL exactly fill the 4072 bytes left after the
  // 12-byte head.
  const std::string longest(kParameterLength - 13, 'n');
  ASSERT_EQ(Qor_Sequence_Replay_SaveToFile(port_, replay, 0, longest.c_str()), 0u) << lastText();
  // The save is padded with zeros to all 4084 bytes.
  EXPECT_EQ(lastReplayLength(1), kParameterLength) << "a save fills the parameter length";
  // 4072 characters need 4073 bytes with the NUL, one more than the room.
  const std::string tooLong(kParameterLength - 12, 'n');
  EXPECT_EQ(Qor_Sequence_Replay_SaveToFile(port_, replay, 0, tooLong.c_str()), kInvalidParameter);
  EXPECT_TRUE(lastTextHas("filename is too long")) << lastText();
  EXPECT_EQ(Qor_Sequence_Replay_AutoPlayByInput_FileName_Set(port_, 0, tooLong.c_str()), kInvalidParameter);
  // The auto-play file name has the same limit of 4072 bytes but its own failure text.
  EXPECT_TRUE(lastTextHas("file name too long (maximum number of bytes allowed: 4072)")) << lastText();

  // Flag 1 is save's only flag, and this second saved file makes the count of 2.
  ASSERT_EQ(Qor_Sequence_Replay_SaveToFile(port_, replay, 1, "twenty_characters_xy"), 0u) << lastText();
  uint32_t files = 0;
  ASSERT_EQ(Qor_Sequence_Replay_GetNumberOfFiles(port_, 0, &files), 0u) << lastText();
  EXPECT_EQ(files, 2u);
  char name[21] = {};
  uint32_t index = 1;
  // 20 characters plus the NUL fill the 21-byte buffer exactly; index 1 is both asked for and
  // answered.
  ASSERT_EQ(Qor_Sequence_Replay_GetFileName(port_, 0, sizeof name, &index, name), 0u) << lastText();
  EXPECT_STREQ(name, "twenty_characters_xy");
  EXPECT_EQ(index, 1u);
  // The buffer is one byte short, and the failure text names the 21 bytes needed.
  EXPECT_EQ(Qor_Sequence_Replay_GetFileName(port_, 0, 20, &index, name), kNotEnoughMemory);
  EXPECT_TRUE(lastTextHas("size of file name: 21 bytes")) << lastText();
  ASSERT_EQ(Qor_Sequence_Replay_LoadFromFile(port_, replay, 0, "twenty_characters_xy"), 0u) << lastText();
  ASSERT_EQ(Qor_Sequence_Replay_DeleteFile(port_, "twenty_characters_xy"), 0u) << lastText();
  // Only the long name remains after the delete.
  EXPECT_EQ(sequencer_->files(), std::vector<std::string>{longest});
  // 4075 characters plus the NUL fill the 4076 bytes after the delete's 8-byte head, so the
  // request is sent, and the device answers with its own code for a missing file.
  const std::string longestToDelete(kParameterLength - 9, 'n');
  EXPECT_EQ(Qor_Sequence_Replay_DeleteFile(port_, longestToDelete.c_str()), 0x00210001u) << "sent, no such file";
}

TEST_F(SequenceRoad, AutoPlayByInputKeepsItsInputsAndAShortRoomGetsWhatFits) {
  const Qor_Sequence_AutoPlayByInput_Entry_t entries[] = {{1, 0, 5}, {1, 0, 6}, {1, 0, 7}, {1, 0, 8}};
  ASSERT_EQ(Qor_Sequence_Replay_AutoPlayByInput_Config_Set(port_, 4, entries), 0u) << lastText();
  Qor_Sequence_AutoPlayByInput_Entry_t read[2] = {};
  uint8_t count = 2;
  // The buffer has room for 2 of the 4 entries: the first two are still copied, the count stays 2,
  // and the text tells how many entries are available.
  EXPECT_EQ(Qor_Sequence_Replay_AutoPlayByInput_Config_Get(port_, &count, read), kNotEnoughMemory);
  EXPECT_TRUE(lastTextHas("input data for 4 inputs is available")) << lastText();
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(read[1].inputType, 1u);
  EXPECT_EQ(read[1].value, 6u);

  ASSERT_EQ(Qor_Sequence_Replay_AutoPlayByInput_FileName_Set(port_, 3, "on_three"), 0u) << lastText();
  char name[16] = {};
  ASSERT_EQ(Qor_Sequence_Replay_AutoPlayByInput_FileName_Get(port_, 3, sizeof name, name), 0u) << lastText();
  EXPECT_STREQ(name, "on_three");
  ASSERT_EQ(Qor_Sequence_Replay_AutoPlay_Enable(port_, 1, "at_start"), 0u) << lastText();
  ASSERT_EQ(Qor_Sequence_Replay_AutoPlay_Disable(port_), 0u) << lastText();
}

// Names and counts from an answer end with the answer: a name without its NUL, a count beyond the entries sent.
TEST_F(SequenceRoad, AnswersEndWhereTheirBytesEnd) {
  // The scripted name ends with the answer and has no NUL. The buffer is filled with 'x' so that a
  // missing terminator would show in the comparison.
  device_->expect(kReplay, words({23, 0, 0})).answer(words({23, 0, 0}, {'a', 'b', 'c'}));
  // The answer carries a count of 200, far beyond the entry bytes that follow; the getter refuses
  // it and sets the count to 0.
  device_->expect(kReplay, words({16, 0})).answer(words({16, 0}, {200, 0, 0, 0, 0, 0, 5, 0}));
  // The number-of-files query fails with the device code that the library reports as its own "not
  // supported".
  device_->expect(kReplay, words({22, 0})).fail(0xE9, "not here");
  char name[64];
  std::fill(std::begin(name), std::end(name), 'x');
  uint32_t index = 0;
  ASSERT_EQ(Qor_Sequence_Replay_GetFileName(port_, 0, sizeof name, &index, name), 0u) << lastText();
  EXPECT_STREQ(name, "abc");
  Qor_Sequence_AutoPlayByInput_Entry_t read[255] = {};
  uint8_t count = 255;
  EXPECT_EQ(Qor_Sequence_Replay_AutoPlayByInput_Config_Get(port_, &count, read), kInvalidParameter);
  EXPECT_EQ(count, 0u);
  uint32_t files = 0;
  EXPECT_EQ(Qor_Sequence_Replay_GetNumberOfFiles(port_, 0, &files), kNotSupported);
  EXPECT_TRUE(lastTextHas("device type not supported")) << lastText();
}

}  // namespace
}  // namespace qor::test
