// Triggers on the whole road: routing as the firmware numbers it, the time base and its synchronisation source,
// the trigger bus, software lines, and the time-stamp FIFO that the emulated clock stamps.
#include <gtest/gtest.h>

#include <vector>

#include "io_road.hpp"

namespace qor::test {
namespace {

using emulator::RecordBytes;
using emulator::words;

constexpr uint8_t kTrigger = 0x20;

using IoTriggersRoad = IoRoad;

// The expectation states the record the firmware must receive for output type 3, number 1 and no
// source, so any other translation of these arguments fails to match it.
TEST_F(IoTriggersRoad, ASourceIsRoutedInTheFirmwaresNumbers) {
  device_->expect(kTrigger, words({0}, {2, 0, 0, 0})).answer(words({0}));
  EXPECT_EQ(Qor_Io_Trigger_Source_Set(port_, 3, 1, QOR_IO_TRIGGER_NO_SOURCE, 0), 0u) << lastText();
}

// Worked case: output type 5 and number 2 reach the emulator as 3 and 1, source type 7 and number
// 4 as 6 and 3, and the get maps them back to the caller's 7 and 4.
TEST_F(IoTriggersRoad, SourcesGoAndComeBackCountedFromOne) {
  ASSERT_EQ(Qor_Io_Trigger_Source_Set(port_, 5, 2, 7, 4), 0u) << lastText();
  const auto routed = io_->triggerSource(3, 1);
  ASSERT_TRUE(routed.has_value());
  EXPECT_EQ(routed->first, 6u) << "source type 7 is the firmware's 6";
  EXPECT_EQ(routed->second, 3u);
  uint32_t type = 0;
  uint8_t number = 0;
  ASSERT_EQ(Qor_Io_Trigger_Source_Get(port_, 5, 2, &type, &number), 0u) << lastText();
  EXPECT_EQ(type, 7u);
  EXPECT_EQ(number, 4u);
}

// Each case breaks one rule, an obsolete or unknown type or a number of 0, and the message names
// the type in hex, so 31 reads '0x1f'.
TEST_F(IoTriggersRoad, ObsoleteUnknownAndZeroNumbersAreRefusedUnsent) {
  struct Case {
    uint32_t outputType;
    uint8_t output;
    uint32_t sourceType;
    uint8_t source;
    const char* text;
  };
  const Case cases[] = {
      {1, 1, 6, 1, "source type value '0x06' is obsolete"}, {1, 1, 31, 1, "source type value '0x1f' is unknown"},
      {4, 1, 1, 1, "output type value '0x04' is obsolete"}, {29, 1, 1, 1, "output type value '0x1d' is unknown"},
      {1, 0, 1, 1, "output number may not be '0'"},         {1, 1, 1, 0, "source number may not be '0'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Qor_Io_Trigger_Source_Set(port_, c.outputType, c.output, c.sourceType, c.source), kIoInvalidParameter);
    EXPECT_TRUE(lastTextHas(c.text)) << lastText();
  }
  EXPECT_FALSE(io_->triggerSource(0, 0).has_value());
}

// QOR_IO_TIMESTAMP_SOURCE_FROM_0 lets sync source number 0 through, and the get reports
// QOR_IO_TIMESTAMP_SOURCE_WAS_FROM_0 in its place next to the other flag bit 1.
TEST_F(IoTriggersRoad, ASyncSourceGivenFromZeroReadsBackSo) {
  Qor_Io_Trigger_TimestampConfig_t config{QOR_IO_TIMESTAMP_SOURCE_FROM_0 | 1, 2, 0, 2, 2};
  ASSERT_EQ(Qor_Io_Trigger_TimestampConfig_Set(port_, &config), 0u) << lastText();
  Qor_Io_Trigger_TimestampConfig_t read{};
  ASSERT_EQ(Qor_Io_Trigger_TimestampConfig_Get(port_, &read), 0u) << lastText();
  EXPECT_EQ(read.flags, 1u | QOR_IO_TIMESTAMP_SOURCE_WAS_FROM_0);
  EXPECT_EQ(read.syncSourceType, 2u);
  EXPECT_EQ(read.syncSourceNumber, 0u);
  EXPECT_EQ(read.edge, 2u);
  EXPECT_EQ(read.clockSource, 2u);

  // Without that flag the same number 0 is refused, while 3 goes through and reads back with no
  // flags.
  config = {0, 2, 0, 1, 1};
  EXPECT_EQ(Qor_Io_Trigger_TimestampConfig_Set(port_, &config), kIoInvalidParameter);
  EXPECT_TRUE(lastTextHas("sync source number may not be '0'")) << lastText();
  config = {0, 2, 3, 1, 1};
  ASSERT_EQ(Qor_Io_Trigger_TimestampConfig_Set(port_, &config), 0u) << lastText();
  ASSERT_EQ(Qor_Io_Trigger_TimestampConfig_Get(port_, &read), 0u) << lastText();
  EXPECT_EQ(read.flags, 0u);
  EXPECT_EQ(read.syncSourceNumber, 3u);
  // A flags value of 8 is outside the known flags and refuses the whole config with
  // kIoUnknownFlag.
  config.flags = 8;
  EXPECT_EQ(Qor_Io_Trigger_TimestampConfig_Set(port_, &config), kIoUnknownFlag);
}

TEST_F(IoTriggersRoad, TheTimeStampIsTheDevicesClock) {
  // The 0x100000005 ticks split into the low word 5 in stamp[0] and the high word 1 in stamp[1].
  clock_.advance(0x100000005ull);
  uint32_t stamp[2] = {};
  ASSERT_EQ(Qor_Io_Trigger_Timestamp_Get(port_, stamp), 0u) << lastText();
  EXPECT_EQ(stamp[0], 5u);
  EXPECT_EQ(stamp[1], 1u);
}

TEST_F(IoTriggersRoad, BusDirectionsGoAndComeBackAndAShortRoomGetsWhatFits) {
  // Each entry is channel, direction and two reserved bytes that must stay 0.
  const Qor_Io_Trigger_BusChannel_t channels[] = {{1, 1, {0, 0}}, {2, 2, {0, 0}}, {3, 2, {0, 0}}};
  ASSERT_EQ(Qor_Io_Trigger_TriggerBusDirection_Set(port_, 3, channels), 0u) << lastText();
  Qor_Io_Trigger_BusChannel_t read[3] = {};
  uint8_t count = 3;
  ASSERT_EQ(Qor_Io_Trigger_TriggerBusDirection_Get(port_, &count, read), 0u) << lastText();
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(read[2].channel, 3u);
  EXPECT_EQ(read[2].direction, 2u);
  // Get2 counts channels from 0, so channel 2 reads back as 1; with room for 2 of 3, count stays
  // 2, the first two are filled and kIoBufferTooSmall is returned.
  count = 2;
  EXPECT_EQ(Qor_Io_Trigger_TriggerBusDirection_Get2(port_, &count, read), kIoBufferTooSmall);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(read[1].channel, 1u) << "counted from 0";
  EXPECT_TRUE(lastTextHas("there are 3 channels - not all channel information could be returned")) << lastText();

  const Qor_Io_Trigger_BusChannel_t reserved[] = {{1, 1, {0, 1}}};
  EXPECT_EQ(Qor_Io_Trigger_TriggerBusDirection_Set(port_, 1, reserved), kIoInvalidParameter);
  // The message names the entry's position, 1, not its channel number.
  const Qor_Io_Trigger_BusChannel_t zero[] = {{1, 1, {0, 0}}, {0, 1, {0, 0}}};
  EXPECT_EQ(Qor_Io_Trigger_TriggerBusDirection_Set(port_, 2, zero), kIoInvalidParameter);
  EXPECT_TRUE(lastTextHas("channel number of channel 1 may not be '0'")) << lastText();
  EXPECT_EQ(Qor_Io_Trigger_TriggerBusDirection_Set(port_, 0, nullptr), 0u) << "no channels, nothing to allocate";
}

TEST_F(IoTriggersRoad, ABusAnswerNamingMoreChannelsThanItHoldsIsRefused) {
  // Worked sizes: the 12-byte answer holds an 8-byte head and one 4-byte channel yet names 60,
  // which would need 8 + 4 * 60 = 248 bytes, so the get is refused and reports count 0.
  device_->expect(kTrigger, words({5})).answer(RecordBytes().u32(5).u8(60).zeros(3).u8(0).u8(0).zeros(2));
  Qor_Io_Trigger_BusChannel_t read[255] = {};
  uint8_t count = 255;
  EXPECT_EQ(Qor_Io_Trigger_TriggerBusDirection_Get2(port_, &count, read), kIoInvalidParameter);
  EXPECT_EQ(count, 0u);
}

TEST_F(IoTriggersRoad, SoftwareLinesAreWrittenAndRead) {
  // Write and Read count from one, so channel 2 is the emulator's 1, while Read2 takes 0 as the
  // emulator's 0.
  ASSERT_EQ(Qor_Io_Trigger_SoftwareOut_Write(port_, 2, 1, 0), 0u) << lastText();
  EXPECT_EQ(io_->softwareOutput(1), 1u);
  uint32_t state = 9;
  ASSERT_EQ(Qor_Io_Trigger_SoftwareOut_Read(port_, 2, &state), 0u) << lastText();
  EXPECT_EQ(state, 1u);
  io_->setSoftwareInput(0, true);
  ASSERT_EQ(Qor_Io_Trigger_SoftwareIn_Read2(port_, 0, &state), 0u) << lastText();
  EXPECT_EQ(state, 1u);
  EXPECT_EQ(Qor_Io_Trigger_SoftwareOut_Write(port_, 1, 3, 0), kIoUnknownMode);
  // Read counts from one, so the channel 0 that Read2 accepted above is refused here.
  EXPECT_EQ(Qor_Io_Trigger_SoftwareIn_Read(port_, 0, &state), kIoInvalidParameter);
  EXPECT_TRUE(lastTextHas("channel may not be '0'")) << lastText();
}

TEST_F(IoTriggersRoad, TheFifoHoldsTheStampsOfItsEdgesInClockTime) {
  // This FIFO's channel 3, counted from one, is the emulator's software input 2.
  const Qor_Io_Trigger_TsFifo_Config_t config{0, 3, 1, 0, 0};
  ASSERT_EQ(Qor_Io_Trigger_SoftwareIn_TsFifo_Init(port_, &config), 0u) << lastText();
  // Only the edges of kind 0 are stamped, at 100 and 100 + 50 = 150 ticks, and the kind-1 edge
  // between them is dropped.
  clock_.advance(100);
  io_->softwareInputEdge(2, 0);
  io_->softwareInputEdge(2, 1);  // falling: not this FIFO's edge
  clock_.advance(50);
  io_->softwareInputEdge(2, 0);

  const Qor_Io_Trigger_TsFifo_Selector_t fifo{0, 3, {0, 0, 0}};
  Qor_Io_Trigger_TsFifo_Entry_t entries[4] = {};
  uint16_t count = 4;
  ASSERT_EQ(Qor_Io_Trigger_SoftwareIn_TsFifo_Read(port_, &fifo, &count, entries), 0u) << lastText();
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(entries[0].flags, 1u);
  EXPECT_EQ(entries[0].edge, 1u);
  EXPECT_EQ(entries[0].stamp[0], 100u);
  EXPECT_EQ(entries[1].stamp[0], 150u);

  io_->softwareInputEdge(2, 0);
  // With room for 0 entries and one waiting, the read fails, leaves count at 0 and names the 1
  // waiting in its message.
  count = 0;
  EXPECT_EQ(Qor_Io_Trigger_SoftwareIn_TsFifo_Read(port_, &fifo, &count, entries), kIoBufferTooSmall);
  EXPECT_TRUE(lastTextHas("entry buffer too small for all returnes entries (1)")) << lastText();
  EXPECT_EQ(count, 0u);

  const Qor_Io_Trigger_TsFifo_Selector_t reserved{0, 3, {0, 1, 0}};
  EXPECT_EQ(Qor_Io_Trigger_SoftwareIn_TsFifo_Reset(port_, &reserved), kIoInvalidParameter);
  const Qor_Io_Trigger_TsFifo_Selector_t flags{2, 3, {0, 0, 0}};
  EXPECT_EQ(Qor_Io_Trigger_SoftwareIn_TsFifo_Reset(port_, &flags), kIoUnknownFlag);
}

// A FIFO answer naming more stamps than it carries: refused, and nothing is read past its end.
TEST_F(IoTriggersRoad, AFifoAnswerNamingMoreStampsThanItHoldsIsRefused) {
  // After the 8-byte head the 24 bytes hold two 12-byte entries, yet the answer names 65535; 8 +
  // 12 * 65535 exceeds 32, so the read is refused and count keeps 65535.
  device_->expect(kTrigger, words({12}, {0, 0, 0, 0})).answer(RecordBytes().u32(12).u8(0).u8(0).u16(65535).zeros(24));
  const Qor_Io_Trigger_TsFifo_Selector_t fifo{QOR_IO_TSFIFO_CHANNEL_FROM_0, 0, {0, 0, 0}};
  std::vector<Qor_Io_Trigger_TsFifo_Entry_t> entries(65535);
  uint16_t count = 65535;
  EXPECT_EQ(Qor_Io_Trigger_SoftwareIn_TsFifo_Read(port_, &fifo, &count, entries.data()), kIoInvalidParameter);
  EXPECT_EQ(count, 65535u);
}

}  // namespace
}  // namespace qor::test
