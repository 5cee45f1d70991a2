// The master task's schedule tables and the slave task, each request byte-exact. Fills go in records of as many
// entries as the port's maximum parameter length takes: 125 at 1012 bytes, 509 at 4084.
#include <functional>
#include <span>
#include <vector>

#include "lin_road.hpp"
#include "qor_lin_schedule.h"

namespace qor::test {
namespace {

using emulator::words;

constexpr uint8_t kFill = 0x22;
constexpr uint8_t kSlaveState = 0x25;
constexpr uint8_t kStart = 0x28;
constexpr uint8_t kStop = 0x29;
constexpr uint8_t kClear = 0x2A;
constexpr uint8_t kChange = 0x2C;
constexpr uint8_t kSchedulerState = 0x2D;
constexpr uint8_t kHeader = 0x2E;
constexpr uint8_t kBreakThreshold = 0x46;
constexpr uint8_t kWakeUpDelimiter = 0x47;

// A fill record as the firmware reads it: table, 0 first or 1 appending, flag, three zeros, u16 n, then n entries
// of id, type, option, 0 and the delay in 25-ns ticks.
Bytes fillRecord(uint8_t table, uint8_t appending, uint8_t flag, std::span<const Qor_Lin_ScheduleEntry_t> entries) {
  // The six header bytes are followed by the entry count as a little-endian u16, so a record is 8
  // bytes plus 8 per entry.
  Bytes record = Bytes{table, appending, flag, 0, 0, 0} + u16le(static_cast<uint16_t>(entries.size()));
  for (const Qor_Lin_ScheduleEntry_t& entry : entries) {
    // The delay is divided by 25 with integer truncation: 10,000,000 ns gives 400,000 ticks, and
    // 24 ns gives 0.
    record = record + Bytes{entry.frameId, entry.frameType, entry.entryOption, 0} + u32le(entry.delayNs / 25);
  }
  return record;
}

// Builds count entries that differ in every field: id index % 64 stays in 0..63 and type index % 4
// in 0..3. The option is index * 7 cut to a byte, and the delay grows by 1013 ns each time, so
// index 1 is 1,001,013 ns, which is 40,040 ticks.
std::vector<Qor_Lin_ScheduleEntry_t> schedule(size_t count) {
  std::vector<Qor_Lin_ScheduleEntry_t> entries(count);
  for (size_t index = 0; index < count; ++index) {
    entries[index] = {static_cast<uint8_t>(index % 64), static_cast<uint8_t>(index % 4),
                      static_cast<uint8_t>(index * 7), 0, static_cast<uint32_t>(1'000'000 + index * 1013)};
  }
  return entries;
}

using LinSchedule = LinRoad;

TEST_F(LinSchedule, AFillRecordIsLaidOutByteExact) {
  const Qor_Lin_ScheduleEntry_t entries[] = {{0x10, 1, 0xAA, 0, 10'000'000}, {0x3C, 3, 0, 0, 24}};
  // The call's flag 1 lands in byte 2 and table 5 in byte 0. The count 2 follows the three zeros
  // as 2, 0.
  device_->expect(kFill, {5,    0, 1,    0, 0,    0,    2,    0,     //
                          0x10, 1, 0xAA, 0, 0x80, 0x1A, 0x06, 0x00,  // 400000 ticks
                          0x3C, 3, 0,    0, 0,    0,    0,    0});   // 24 ns is no tick
  // Even a count of 0 with no entries sends a record: the header alone, with a zero count.
  device_->expect(kFill, {6, 0, 0, 0, 0, 0, 0, 0});
  // The argument order is port, flag, table, count, entries, as the expected records show.
  EXPECT_EQ(Qor_Lin_MasterTask_FillScheduleTable_WithFrameType(port_, 1, 5, 2, entries), 0u) << lastText();
  EXPECT_EQ(Qor_Lin_MasterTask_FillScheduleTable_WithFrameType(port_, 0, 6, 0, nullptr), 0u) << lastText();
}

// No fill is expected in this test, so each call must be turned down by the library with the
// stated text.
TEST_F(LinSchedule, EveryEntryIsCheckedBeforeAnythingIsSent) {
  std::vector<Qor_Lin_ScheduleEntry_t> entries = schedule(8);
  // Type 4 is outside the range 0..3 that schedule() produces.
  entries[5].frameType = 4;
  EXPECT_EQ(Qor_Lin_MasterTask_FillScheduleTable_WithFrameType(port_, 0, 1, 8, entries.data()), kInvalidParameter);
  EXPECT_EQ(lastText(), described(kInvalidParameter, "frame type '0x4' is unknown"));
  // The error then names item 0, while item 5 still has the unknown type.
  entries[0].reserved3 = 1;
  EXPECT_EQ(Qor_Lin_MasterTask_FillScheduleTable_WithFrameType(port_, 0, 1, 8, entries.data()), kInvalidParameter);
  EXPECT_EQ(lastText(), described(kInvalidParameter, "invalid reserved parameter byte in item 0"));
  // Flag 2 is refused even with a count of 0 and no entries.
  EXPECT_EQ(Qor_Lin_MasterTask_FillScheduleTable_WithFrameType(port_, 2, 1, 0, nullptr), kUnknownFlag);
  EXPECT_EQ(lastText(), described(kUnknownFlag, "0x2"));
  // A nonzero count with a null pointer is refused.
  EXPECT_EQ(Qor_Lin_MasterTask_FillScheduleTable_WithFrameType(port_, 0, 1, 3, nullptr), kInvalidParameter);
}

TEST_F(LinSchedule, PlainEntriesAreOfFrameTypeAndOptionZero) {
  // A plain entry is an id, three reserved bytes and the delay. It goes out as the typed entry
  // with frame type 0 and option 0.
  Qor_Lin_PlainScheduleEntry_t plain[] = {{0x21, {0, 0, 0}, 5'000'000}, {0x22, {0, 0, 0}, 2'500'000}};
  const Qor_Lin_ScheduleEntry_t typed[] = {{0x21, 0, 0, 0, 5'000'000}, {0x22, 0, 0, 0, 2'500'000}};
  device_->expect(kFill, fillRecord(2, 0, 0, typed));
  // Flag 1 with an empty span gives a header-only record with count 0.
  device_->expect(kFill, fillRecord(3, 0, 1, {}));
  EXPECT_EQ(Qor_Lin_MasterTask_FillScheduleTable(port_, 0, 2, 2, plain), 0u) << lastText();
  EXPECT_EQ(Qor_Lin_MasterTask_FillScheduleTable(port_, 1, 3, 0, nullptr), 0u) << "an empty fill: " << lastText();

  // A nonzero reserved byte in the second plain entry is reported as item 1.
  plain[1].reserved1[2] = 9;
  EXPECT_EQ(Qor_Lin_MasterTask_FillScheduleTable(port_, 0, 2, 2, plain), kInvalidParameter);
  EXPECT_EQ(lastText(), described(kInvalidParameter, "invalid reserved parameter byte in item 1"));
  EXPECT_EQ(Qor_Lin_MasterTask_FillScheduleTable(port_, 3, 2, 2, plain), kUnknownFlag);
}

// A fill of 600 entries at 4084 bytes: 509 and 91.
TEST_F(LinSchedule, ALongFillGoesInRecordsOfTheParameterLength) {
  uint32_t parameterLength = 0;
  ASSERT_EQ(Qor_GetParamSize(port_, &parameterLength), 0u);
  ASSERT_EQ(parameterLength, 4084u);
  const std::vector<Qor_Lin_ScheduleEntry_t> entries = schedule(600);
  const std::span<const Qor_Lin_ScheduleEntry_t> all(entries);
  device_->expect(kFill, fillRecord(7, 0, 1, all.subspan(0, 509)));
  device_->expect(kFill, fillRecord(7, 1, 1, all.subspan(509)));
  EXPECT_EQ(Qor_Lin_MasterTask_FillScheduleTable_WithFrameType(port_, 1, 7, 600, entries.data()), 0u) << lastText();
}

class LinScheduleOf1012 : public LinRoad {
 protected:
  // Builds the road on a model whose port reports a parameter length of 1012.
  LinScheduleOf1012() : LinRoad(linModelOfParameterLength1012()) {}
};

// 8 + 125 * 8 = 1008 fits in 1012 bytes, while 126 entries would need 1016. So 300 entries go out
// as 125, 125 and 50, and only the first record has appending 0.
TEST_F(LinScheduleOf1012, ALongFillGoesInRecordsOfTheParameterLength) {
  uint32_t parameterLength = 0;
  ASSERT_EQ(Qor_GetParamSize(port_, &parameterLength), 0u);
  ASSERT_EQ(parameterLength, 1012u);
  const std::vector<Qor_Lin_ScheduleEntry_t> entries = schedule(300);
  const std::span<const Qor_Lin_ScheduleEntry_t> all(entries);
  device_->expect(kFill, fillRecord(1, 0, 0, all.subspan(0, 125)));
  device_->expect(kFill, fillRecord(1, 1, 0, all.subspan(125, 125)));
  device_->expect(kFill, fillRecord(1, 1, 0, all.subspan(250)));
  EXPECT_EQ(Qor_Lin_MasterTask_FillScheduleTable_WithFrameType(port_, 0, 1, 300, entries.data()), 0u) << lastText();

  // exactly one record's worth, then a failing second record ends the fill
  device_->expect(kFill, fillRecord(2, 0, 0, all.subspan(0, 125)));
  // Exactly 125 entries fill one record, and no empty appending record follows it.
  EXPECT_EQ(Qor_Lin_MasterTask_FillScheduleTable_WithFrameType(port_, 0, 2, 125, entries.data()), 0u) << lastText();
  device_->expect(kFill, fillRecord(3, 0, 0, all.subspan(0, 125)));
  // The second record fails with kFirmwareBusy and no third is expected. The call returns the
  // firmware's code unchanged.
  device_->expect(kFill, fillRecord(3, 1, 0, all.subspan(125, 125))).fail(kFirmwareBusy, "busy");
  EXPECT_EQ(Qor_Lin_MasterTask_FillScheduleTable_WithFrameType(port_, 0, 3, 300, entries.data()), kFirmwareBusy);
}

TEST_F(LinSchedule, SchedulerCommandsSendTheirRecords) {
  // Each case pairs a call with the command and record it must send. All records are queued before
  // any call is made, in the same order as the calls.
  struct Case {
    const char* name;
    std::function<uint32_t(uint32_t)> call;
    uint8_t command;
    Bytes record;
  } cases[] = {
      {"start", [](uint32_t port) { return Qor_Lin_MasterTask_Start(port, 3); }, kStart, {3, 0, 0, 0}},
      {"stop", [](uint32_t port) { return Qor_Lin_MasterTask_Stop(port); }, kStop, {}},
      {"clear",
       [](uint32_t port) { return Qor_Lin_MasterTask_ClearScheduleTable(port, 0xFE); },
       kClear,
       {0xFE, 0, 0, 0}},
      {"change without value", [](uint32_t port) { return Qor_Lin_MasterTask_ChangeScheduleTable(port, 4, 1, 77); },
       kChange, Bytes{4, 1, 0, 0} + u32le(0)},
      {"change with value (bit 1)",
       [](uint32_t port) { return Qor_Lin_MasterTask_ChangeScheduleTable(port, 4, 2, 77); }, kChange,
       Bytes{4, 2, 0, 0} + u32le(77)},
      {"change with value (bit 2)",
       [](uint32_t port) { return Qor_Lin_MasterTask_ChangeScheduleTable(port, 4, 0x1D, 0x01020304); }, kChange,
       Bytes{4, 0x1D, 0, 0} + u32le(0x01020304)},
      {"wake-up delimiter", [](uint32_t port) { return Qor_Lin_MasterTask_SetWakeUpDelimiterTime(port, 250'049); },
       kWakeUpDelimiter, u32le(10001)},
      {"slave answers",
       [](uint32_t port) { return Qor_Lin_SlaveTask_SetSlaveCommunicationState(port, 1); },
       kSlaveState,
       {1, 0, 0, 0}},
      {"break threshold",
       [](uint32_t port) { return Qor_Lin_SlaveTask_SetBreakDetectionThreshold(port, 0xA1B2); },
       kBreakThreshold,
       {0xB2, 0xA1}},
  };
  // Every expectation is queued first, so the calls below must send their records in exactly this
  // order.
  for (const Case& c : cases) device_->expect(c.command, c.record);
  for (const Case& c : cases) EXPECT_EQ(c.call(port_), 0u) << c.name << ": " << lastText();

  // Flag 1 sends the value as 0 despite the 77 passed, while flags 2 and 0x1D (bits 1 and 2) carry
  // it. Flag 0x20 is refused.
  EXPECT_EQ(Qor_Lin_MasterTask_ChangeScheduleTable(port_, 4, 0x20, 77), kUnknownFlag);
  // Only states 0 and 1 are taken, which matches the {1, 0, 0, 0} record above.
  EXPECT_EQ(Qor_Lin_SlaveTask_SetSlaveCommunicationState(port_, 2), kInvalidParameter);
  EXPECT_EQ(lastText(), described(kInvalidParameter, "the state '0x2' is unknown"));
  // A start the firmware rejects returns the firmware's code.
  device_->expect(kStart, {1, 0, 0, 0}).fail(kFirmwareBusy, "busy");
  EXPECT_EQ(Qor_Lin_MasterTask_Start(port_, 1), kFirmwareBusy);
}

TEST_F(LinSchedule, SendHeader) {
  // Flag 1 goes to byte 4 and the id 0x3C to byte 5, after four zero bytes. The answer is four
  // zero bytes.
  device_->expect(kHeader, {0, 0, 0, 0, 1, 0x3C, 0, 0}).answer({0, 0, 0, 0});
  EXPECT_EQ(Qor_Lin_MasterTask_SendHeader(port_, 1, 0x3C), 0u) << lastText();
  EXPECT_EQ(Qor_Lin_MasterTask_SendHeader(port_, 2, 0x3C), kUnknownFlag);
  // The unknown flag is reported as four hex digits.
  EXPECT_EQ(lastText(), described(kUnknownFlag, "flag value '0x0002' is unknown"));
}

TEST_F(LinSchedule, SchedulerStateIsReadFromAWholeAnswer) {
  // The answer is a 4-byte head followed by four little-endian u16 values, and the expected state
  // 2 comes from the head {0, 0xFE, 0, 0}.
  const Bytes values = u16le(0x1111) + u16le(0x2222) + u16le(0x3333) + u16le(0x4444);
  device_->expect(kSchedulerState, u32le(0)).answer(Bytes{0, 0xFE, 0, 0} + values);
  // The second answer drops the last byte, leaving the fourth value one byte short.
  device_->expect(kSchedulerState, u32le(0)).answer(Bytes{0, 0xFE, 0, 0} + Bytes(values.begin(), values.end() - 1));
  device_->expect(kSchedulerState, u32le(0)).fail(kFirmwareBusy, "busy");
  // All outputs start at 9, so any field the call leaves unwritten would show.
  uint32_t state = 9;
  uint16_t v1 = 9, v2 = 9, v3 = 9, v4 = 9;
  EXPECT_EQ(Qor_Lin_MasterTask_GetSchedulerState(port_, &state, &v1, &v2, &v3, &v4), 0u) << lastText();
  EXPECT_EQ(std::vector<uint32_t>({state, v1, v2, v3, v4}), std::vector<uint32_t>({2, 0x1111, 0x2222, 0x3333, 0x4444}));
  EXPECT_EQ(Qor_Lin_MasterTask_GetSchedulerState(port_, &state, &v1, &v2, &v3, &v4), kInvalidResponseLength)
      << "the last value is cut short";
  // A cut-short answer gives kInvalidResponseLength and zeroes all five outputs.
  EXPECT_EQ(std::vector<uint32_t>({state, v1, v2, v3, v4}), std::vector<uint32_t>(5, 0));
  // The outputs are reset to 9 so the next check sees them zeroed again.
  state = v1 = v2 = v3 = v4 = 9;
  // A firmware failure zeroes the outputs as well.
  EXPECT_EQ(Qor_Lin_MasterTask_GetSchedulerState(port_, &state, &v1, &v2, &v3, &v4), kFirmwareBusy);
  EXPECT_EQ(std::vector<uint32_t>({state, v1, v2, v3, v4}), std::vector<uint32_t>(5, 0));
}

}  // namespace
}  // namespace qor::test
