// The TLE4998 programmer and the BRR fault switch on the whole road: the sensor holds what the programmer wrote, the
// fault switch holds the faults set and the setter waits, bounded and without storming the firmware, while it
// switches; short answers leave the caller's results alone.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>

#include "io_serial_road.hpp"

namespace qor::test {
namespace {

using emulator::RecordBytes;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The channel every programmer and fault-switch call here addresses.
constexpr uint8_t kChannel = 2;
// Command bytes that nothingSent searches the recorder for and that the byte-exact expectations
// match on.
constexpr uint8_t kProgrammerCommand = 0x25;
constexpr uint8_t kBrrCommand = 0x26;

using IoProgrammerRoad = IoSerialRoad;

// Builds a write of one page with data; the seed keeps pages apart, e.g. seed 0x40 gives data
// 0x40, 0x43, 0x46 and command word 0xC0DE0040.
Qor_Io_Tle4998Prog_WriteCmd_t pageWrite(uint8_t page, uint8_t seed) {
  Qor_Io_Tle4998Prog_WriteCmd_t command{};
  command.flags = QOR_IO_TLE4998_WRITE_WITH_DATA | 2;
  // The records case below shows that flags 2 alone sends neither the data nor the command word.
  command.commandWord = 0xC0DE0000u + seed;
  command.command[0] = page;
  command.command[1] = 0x99;
  command.command[2] = 0xAA;
  for (size_t i = 0; i < sizeof command.data; ++i) command.data[i] = static_cast<uint8_t>(seed + i * 3);
  return command;
}

TEST_F(IoProgrammerRoad, TheSensorHoldsWhatTheProgrammerWrote) {
  // Flags 0 and setting 0x5E77, which the emulated programmer keeps per channel.
  const Qor_Io_Tle4998Prog_Init_t init{0, 0x5E77};
  ASSERT_EQ(Qor_Io_Tle4998Prog_Init(port_, kChannel, &init), 0u) << lastText();
  EXPECT_EQ(programmer_->setting(kChannel), 0x5E77u);
  // Property 3 round-trips through the firmware; id 4 is refused in the next case.
  ASSERT_EQ(Qor_Io_Tle4998Prog_Property_SetById(port_, kChannel, 3, 33), 0u) << lastText();
  uint32_t value = 0;
  ASSERT_EQ(Qor_Io_Tle4998Prog_Property_GetById(port_, kChannel, 3, &value), 0u) << lastText();
  EXPECT_EQ(value, 33u);

  const Qor_Io_Tle4998Prog_WriteCmd_t page1 = pageWrite(1, 0x40);
  // The emulated sensor has no supply yet, so the firmware refuses the write.
  EXPECT_EQ(Qor_Io_Tle4998Prog_WriteCmd(port_, kChannel, &page1), kIoFirmwareRefusal) << "no supply, no writing";
  // Flags 1 turns the supply on; 5000 comes back as firstWord and the emulator's supply current as
  // secondWord.
  const Qor_Io_Tle4998Prog_Request_t on{1, 5000};
  Qor_Io_Tle4998Prog_Vdd_t supply{};
  ASSERT_EQ(Qor_Io_Tle4998Prog_VddControl(port_, kChannel, &on, &supply), 0u) << lastText();
  EXPECT_EQ(supply.firstWord, 5000u);
  EXPECT_EQ(supply.stateByte, 1);
  EXPECT_EQ(supply.secondWord, emulator::kSensorSupplyMicroamperes);
  ASSERT_EQ(Qor_Io_Tle4998Prog_WriteCmd(port_, kChannel, &page1), 0u) << lastText();

  const auto memory = programmer_->memory(kChannel);
  // Page 1 lands at offset 64 of the sensor memory, one 64-byte page per page number.
  EXPECT_EQ(std::memcmp(memory.data() + 64, page1.data, 64), 0);
  EXPECT_EQ(programmer_->commandWord(kChannel), page1.commandWord);
  // command[1] and command[2] are kept; command[0] chose the page.
  EXPECT_EQ(programmer_->commandBytes(kChannel), (std::array<uint8_t, 2>{0x99, 0xAA}));

  // Flags 0 and page 1, used for both reads.
  const Qor_Io_Tle4998Prog_Request_t secondPage{0, 1};
  Qor_Io_Tle4998Prog_Data_t data{};
  ASSERT_EQ(Qor_Io_Tle4998Prog_ReadData(port_, kChannel, &secondPage, &data), 0u) << lastText();
  EXPECT_EQ(data.first, 1);
  uint8_t check = 0;
  for (uint8_t byte : page1.data) check ^= byte;
  // The second byte is the XOR of the page's 64 data bytes.
  EXPECT_EQ(data.second, check);
  EXPECT_EQ(std::memcmp(data.data, page1.data, 64), 0);

  Qor_Io_Tle4998Prog_State_t state{};
  ASSERT_EQ(Qor_Io_Tle4998Prog_ReadState(port_, kChannel, &secondPage, &state), 0u) << lastText();
  // The state echoes the last command word written and the bytes at the start of the sensor
  // memory.
  EXPECT_EQ(state.stateWord, page1.commandWord);
  EXPECT_EQ(state.stateByte, 1);
  EXPECT_EQ(std::memcmp(state.data, memory.data(), sizeof state.data), 0);
}

TEST_F(IoProgrammerRoad, BadArgumentsAreRefusedBeforeAnythingIsSent) {
  uint32_t value = 0;
  Qor_Io_Tle4998Prog_State_t state{};
  Qor_Io_Tle4998Prog_Vdd_t supply{};
  Qor_Io_BrrFault_State_t faults{};
  const uint32_t oneFlag = 1;
  // Takes the record by value so each case can pass a braced list; the fields run flags, P-line,
  // M-line, common fault and reserved, as the switch case below reads them back.
  const auto setFaults = [&](uint32_t port, Qor_Io_BrrFault_Faults_t record) {
    return Qor_Io_BrrFault_Faults_Set(port, kChannel, &record);
  };
  // Each entry names the case, the call, the code expected and text the error description must
  // contain.
  const Refusal refusals[] = {
      {"init flags",
       [&](uint32_t port) {
         const Qor_Io_Tle4998Prog_Init_t init{1, 0};
         return Qor_Io_Tle4998Prog_Init(port, kChannel, &init);
       },
       kIoUnknownFlag, ""},
      {"write flags",
       [&](uint32_t port) {
         Qor_Io_Tle4998Prog_WriteCmd_t command{};
         command.flags = 4;
         return Qor_Io_Tle4998Prog_WriteCmd(port, kChannel, &command);
       },
       kIoUnknownFlag, ""},
      {"write reserved",
       [&](uint32_t port) {
         Qor_Io_Tle4998Prog_WriteCmd_t command{};
         command.reserved = 1;
         return Qor_Io_Tle4998Prog_WriteCmd(port, kChannel, &command);
       },
       kIoInvalidParameter, "reserved bytes have to be zero"},
      {"read flags",
       [&](uint32_t port) {
         const Qor_Io_Tle4998Prog_Request_t request{2, 0};
         return Qor_Io_Tle4998Prog_ReadState(port, kChannel, &request, &state);
       },
       kIoUnknownFlag, ""},
      {"supply flags",
       [&](uint32_t port) {
         const Qor_Io_Tle4998Prog_Request_t request{0x20, 0};
         return Qor_Io_Tle4998Prog_VddControl(port, kChannel, &request, &supply);
       },
       kIoUnknownFlag, ""},
      {"property id", [&](uint32_t port) { return Qor_Io_Tle4998Prog_Property_GetById(port, kChannel, 4, &value); },
       kIoInvalidParameter, "property id value is unknown"},
      {"fault flags",
       [&](uint32_t port) {
         // A nonzero first field is an unknown flag.
         return setFaults(port, {1, 1, 1, 1, 0});
       },
       kIoUnknownFlag, ""},
      {"fault reserved",
       [&](uint32_t port) {
         // A nonzero last field is the reserved byte.
         return setFaults(port, {0, 1, 1, 1, 1});
       },
       kIoInvalidParameter, "reserved bytes have to be zero"},
      {"P-line before the others",
       [&](uint32_t port) {
         return setFaults(port, {0, 0, 5, 5, 0});
       },
       kIoUnknownMode, "'BrrPLineFault value is unknown"},
      {"M-line",
       [&](uint32_t port) {
         return setFaults(port, {0, 4, 5, 0, 0});
       },
       kIoUnknownMode, "'BrrMLineFault value is unknown"},
      {"common",
       [&](uint32_t port) {
         return setFaults(port, {0, 4, 4, 0, 0});
       },
       kIoUnknownMode, "'CommonFault value is unknown"},
      {"faults without flags",
       [&](uint32_t port) { return Qor_Io_BrrFault_Faults_Get(port, kChannel, nullptr, &faults); }, kIoInvalidParameter,
       "'flags' is NULL"},
      {"faults flags", [&](uint32_t port) { return Qor_Io_BrrFault_Faults_Get(port, kChannel, &oneFlag, &faults); },
       kIoUnknownFlag, ""},
      {"fault property", [&](uint32_t port) { return Qor_Io_BrrFault_Property_SetById(port, kChannel, 2, 0); },
       kIoInvalidParameter, "'propertyId' is unknown"},
  };
  // Each refusal runs on port_; the recorder then shows neither command byte reached the device,
  // so every check happens in the library.
  expectRefusals(port_, refusals);
  EXPECT_TRUE(nothingSent(kProgrammerCommand));
  EXPECT_TRUE(nothingSent(kBrrCommand));
}

using IoBrrRoad = IoSerialRoad;

TEST_F(IoBrrRoad, TheSwitchHoldsTheFaultsSetAndReportsThemBack) {
  const Qor_Io_BrrFault_Faults_t set{0, 1, 2, 4, 0};
  ASSERT_EQ(Qor_Io_BrrFault_Faults_Set(port_, kChannel, &set), 0u) << lastText();
  // The switch holds other numbers than the application passes: 1, 2 and 4 become 0, 1 and 3.
  EXPECT_EQ(brr_->faults(kChannel), (std::array<uint8_t, 3>{0, 1, 3}));
  const uint32_t noFlags = 0;
  Qor_Io_BrrFault_State_t state{};
  ASSERT_EQ(Qor_Io_BrrFault_Faults_Get(port_, kChannel, &noFlags, &state), 0u) << lastText();
  EXPECT_EQ(state.busy, 0u);
  EXPECT_EQ(state.pLineFault, 1);
  EXPECT_EQ(state.mLineFault, 2);
  EXPECT_EQ(state.commonFault, 4);

  // The switch reports 7, which has no application value and reads back as 0, while 0 and 3 read
  // back as 1 and 4.
  brr_->report(kChannel, {7, 0, 3}, 0xF00F);
  ASSERT_EQ(Qor_Io_BrrFault_Faults_Get(port_, kChannel, &noFlags, &state), 0u) << lastText();
  EXPECT_EQ(state.pLineFault, 0) << "a value the application has no number for";
  EXPECT_EQ(state.mLineFault, 1);
  EXPECT_EQ(state.commonFault, 4);
  EXPECT_EQ(state.faultWord, 0xF00Fu);

  // Every property id up to the highest round-trips and is stored on the switch.
  for (uint32_t id = 0; id <= QOR_IO_BRR_FAULT_MOST_PROPERTY_ID; ++id) {
    ASSERT_EQ(Qor_Io_BrrFault_Property_SetById(port_, kChannel, id, 70 + id), 0u) << lastText();
    uint32_t value = 0;
    ASSERT_EQ(Qor_Io_BrrFault_Property_GetById(port_, kChannel, id, &value), 0u) << lastText();
    EXPECT_EQ(value, 70 + id);
    EXPECT_EQ(brr_->property(kChannel, static_cast<uint16_t>(id)), 70 + id);
  }
}

TEST_F(IoBrrRoad, SettingWaitsWhileTheSwitchIsBusyAskingAgainAfterAPause) {
  // The switch stays busy for 100 ms after a set, so the setter must poll until it is free.
  brr_->setSwitchTime(milliseconds(100));
  const Qor_Io_BrrFault_Faults_t set{0, 3, 3, 3, 0};
  const auto start = Clock::now();
  ASSERT_EQ(Qor_Io_BrrFault_Faults_Set(port_, kChannel, &set), 0u) << lastText();
  EXPECT_GE(Clock::now() - start, milliseconds(100));
  // At most 100 polls in at least 100 ms means a pause between them; at least 2 shows the setter
  // asked again.
  EXPECT_LE(brr_->getsReceived(kChannel), 100u) << "at most one question a millisecond";
  EXPECT_GE(brr_->getsReceived(kChannel), 2u);
}

TEST_F(IoBrrRoad, ASwitchThatStaysBusyEndsInATimeoutAfterHalfASecond) {
  // 30 seconds lies far past the setter's bound.
  brr_->setSwitchTime(std::chrono::seconds(30));
  const Qor_Io_BrrFault_Faults_t set{0, 1, 1, 1, 0};
  const auto start = Clock::now();
  EXPECT_EQ(Qor_Io_BrrFault_Faults_Set(port_, kChannel, &set), kIoTimeout);
  const auto took = Clock::now() - start;
  EXPECT_TRUE(lastTextHas("timeout for operation (firmware is busy)")) << lastText();
  // The setter gives up after half a second, well before the switch is free.
  EXPECT_GT(took, milliseconds(500));
  EXPECT_LT(took, milliseconds(3000));
  // Only the polls repeat; the set itself went out once.
  EXPECT_EQ(brr_->setsReceived(kChannel), 1u);
}

TEST_F(IoBrrRoad, OnAPortOfAnotherTypeTheFirmwareDecides) {
  const uint32_t sequencePort = open(kSequenceInterface);
  const uint32_t noFlags = 0;
  Qor_Io_BrrFault_State_t state{};
  // The fault switch does not check the port's type: the request reaches the device and the
  // firmware refuses it.
  EXPECT_EQ(Qor_Io_BrrFault_Faults_Get(sequencePort, kChannel, &noFlags, &state), kIoFirmwareRefusal);
  EXPECT_FALSE(nothingSent(kBrrCommand));
  // The programmer checks the type itself and refuses before sending.
  EXPECT_EQ(Qor_Io_Tle4998Prog_Reset(sequencePort, kChannel), kIoWrongInterface) << "the programmer checks";
}

// Answers stated byte-exact: records of the write command, and answers shorter than their results.
using IoProgrammerRecords = IoRoad;

TEST_F(IoProgrammerRecords, WithoutDataTheWriteIs16BytesAndCarriesNoCommandWord) {
  Qor_Io_Tle4998Prog_WriteCmd_t command = pageWrite(0, 1);
  // Head of both write records: sub-command 4, the channel and a zero 16-bit word; each answer
  // just echoes it.
  const Bytes head = RecordBytes().u8(4).u8(kChannel).u16(0);
  // With flags 2 the record is 16 bytes: head 4, flags, a zero byte, a zero word, the command word
  // sent as 0, then page 0, 0x99, 0xAA and a zero.
  device_->expect(kProgrammerCommand, RecordBytes().bytes(head).u8(2).u8(0).u16(0).u32(0).u8(0).u8(0x99).u8(0xAA).u8(0))
      .answer(head);
  // With flags 1 the real command word and the 64 data bytes go along: 16 + 64 = 80 bytes.
  device_
      ->expect(kProgrammerCommand, RecordBytes()
                                       .bytes(head)
                                       .u8(1)
                                       .u8(0)
                                       .u16(0)
                                       .u32(command.commandWord)
                                       .u8(0)
                                       .u8(0x99)
                                       .u8(0xAA)
                                       .u8(0)
                                       .bytes(Bytes(command.data, command.data + 64)))
      .answer(head);
  command.flags = 2;
  EXPECT_EQ(Qor_Io_Tle4998Prog_WriteCmd(port_, kChannel, &command), 0u) << lastText();
  command.flags = 1;
  EXPECT_EQ(Qor_Io_Tle4998Prog_WriteCmd(port_, kChannel, &command), 0u) << lastText();
}

TEST_F(IoProgrammerRecords, AnswersShorterThanTheirResultsLeaveTheResultsAlone) {
  // Sub-command 5 is answered with 137 bytes after the echo, too short for a state result.
  device_->expectStartingWith(kProgrammerCommand, {5, kChannel})
      .answer(RecordBytes().u8(5).u8(kChannel).bytes(Bytes(137, 5)));
  // A 12-byte fault-switch answer, too short for a fault state.
  device_->expectStartingWith(kBrrCommand, {2, kChannel}).answer({2, kChannel, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0});
  Qor_Io_Tle4998Prog_State_t state;
  // The 0xEE fill reveals any write into the result.
  std::memset(&state, 0xEE, sizeof state);
  const Qor_Io_Tle4998Prog_Request_t request{0, 0};
  EXPECT_EQ(Qor_Io_Tle4998Prog_ReadState(port_, kChannel, &request, &state), kIoInvalidParameter);
  EXPECT_EQ(state.stateByte, 0xEE);
  Qor_Io_BrrFault_State_t faults;
  std::memset(&faults, 0xEE, sizeof faults);
  const uint32_t noFlags = 0;
  EXPECT_EQ(Qor_Io_BrrFault_Faults_Get(port_, kChannel, &noFlags, &faults), kIoInvalidParameter);
  // Both short answers fail with an invalid parameter and leave the 0xEE fill in place.
  EXPECT_EQ(faults.pLineFault, 0xEE);
}

}  // namespace
}  // namespace qor::test
