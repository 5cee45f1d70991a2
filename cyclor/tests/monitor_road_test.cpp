// Signal monitors on the whole road: the emulated firmware queues an item per change of a running monitor's signals;
// each reaches the caller once and in order, with its stamp and converted value, across answers, and items that an
// answer claims but does not carry are reported as dropped instead of read from past its end.
#include <vector>

#include "restbus_road.hpp"

namespace qor::test {
namespace {

// Type codes handed to signalRecord as internal and physical type; the tests only ever pair them
// as shown in SetUp.
constexpr uint8_t kU16 = 7;
constexpr uint8_t kU32 = 8;
constexpr uint8_t kF64 = 2;

class MonitorRoad : public RestBusRoad {
 protected:
  void SetUp() override {
    RestBusRoad::SetUp();
    // Signal 2 carries factor 0.5 and offset 10, so a raw 40 reads physically as 40 * 0.5 + 10 =
    // 30, which the first test checks.
    const Qor_Cyclor_Signal_Config_t records[] = {
        signalRecord(1, "counter", kU32, kU32),
        signalRecord(2, "scaled", kU16, kF64, 0.5, 10),
    };
    ASSERT_EQ(Qor_Cyclor_Signal_Config2(port_, 0, 2, records), 0u) << lastText();
  }

  // A running monitor of signal 1 (raw, stamped) and signal 2 (physical).
  Qor_Cyclor_Com_SignalMonitor_Handle_t startMonitor() {
    // The fifth field is signalCount and must equal the two entries passed next.
    const Qor_Cyclor_Com_SignalMonitor_Config_t config{0, 0, 0, 0, 2, 0};
    // Flag 0x1 asks for a time stamp and flag 0x2 for the physical value; the header statuses 0x8
    // and 0x4 checked later follow from these choices.
    const Qor_Cyclor_Com_SignalMonitor_Entry_t signals[] = {{1, 0, 0x1}, {2, 0, 0x2}};
    Qor_Cyclor_Com_SignalMonitor_Handle_t handle{0, 0};
    // Config writes the new id into handle.monitorId, so the handle only becomes usable after this
    // call succeeds.
    EXPECT_EQ(Qor_Cyclor_Com_SignalMonitor_Config(port_, &config, signals, &handle.monitorId), 0u) << lastText();
    uint32_t out[4] = {};
    EXPECT_EQ(Qor_Cyclor_Com_SignalMonitor_Start(port_, &handle, out), 0u) << lastText();
    // Start reports the started monitor's id in out[0].
    EXPECT_EQ(out[0], handle.monitorId);
    return handle;
  }
};

// Little-endian order, as the firmware takes values: 0x01020304 becomes {0x04, 0x03, 0x02, 0x01}.
Bytes u32Bytes(uint32_t value) {
  return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

TEST_F(MonitorRoad, EveryItemOnceAndInOrderAcrossAnswers) {
  const Qor_Cyclor_Com_SignalMonitor_Handle_t handle = startMonitor();
  // 300 changes: more than one answer carries.
  constexpr uint32_t kChanges = 300;
  // Each setSignal on a running monitor queues one item, so signal 1 yields items 0 to 299 in this
  // order.
  for (uint32_t i = 0; i < kChanges; ++i) firmware_->setSignal(1, u32Bytes(i));
  firmware_->setSignal(2, {40, 0});  // physical 40 * 0.5 + 10
  // Signal 7 is not in the monitor, so it queues nothing and no item for it ever reaches the loop
  // below.
  firmware_->setSignal(7, {1});      // not monitored
  Qor_Cyclor_Com_SignalMonitor_Info_t info{};
  // GetSignalInfo describes the next item without taking it; the first item is signal 1 with 4
  // bytes.
  ASSERT_EQ(Qor_Cyclor_Com_SignalMonitor_GetSignalInfo(port_, &handle, &info), 0u) << lastText();
  EXPECT_EQ(info.signalId, 1u);
  EXPECT_EQ(info.size, 4u);
  uint64_t lastStamp = 0;
  for (uint32_t i = 0; i < kChanges; ++i) {
    Qor_Cyclor_Com_SignalMonitor_DataHeader_t header{};
    uint32_t value = 0;
    // size goes in as the room offered and comes back as the bytes written.
    uint32_t size = sizeof value;
    ASSERT_EQ(Qor_Cyclor_Com_SignalMonitor_GetSignalData(port_, &handle, &header, &size, &value), 0u)
        << lastText() << " at item " << i;
    ASSERT_EQ(value, i);
    EXPECT_EQ(header.signalId, 1u);
    EXPECT_EQ(header.status, 0x8u);  // a time stamp, the internal value
    // Stamps must strictly increase, which also proves no item repeats across answers.
    EXPECT_GT(header.timeStamp, lastStamp);
    lastStamp = header.timeStamp;
  }
  Qor_Cyclor_Com_SignalMonitor_DataHeader_t header{};
  double physical = 0;
  // Four bytes cannot hold the 8-byte physical double; the item must stay queued, since the next
  // call with enough room still delivers it.
  uint32_t size = 4;
  EXPECT_EQ(Qor_Cyclor_Com_SignalMonitor_GetSignalData(port_, &handle, &header, &size, &physical),
            QOR_CYCLOR_ERR_BUFFER_TOO_SMALL);
  size = sizeof physical;
  ASSERT_EQ(Qor_Cyclor_Com_SignalMonitor_GetSignalData(port_, &handle, &header, &size, &physical), 0u) << lastText();
  EXPECT_EQ(header.signalId, 2u);
  EXPECT_EQ(header.status, 0x4u);
  // Signal 2 was monitored without the stamp flag, so its stamp stays 0.
  EXPECT_EQ(header.timeStamp, 0u);
  EXPECT_DOUBLE_EQ(physical, 30.0);
  // With all 301 items taken, the queue is empty.
  EXPECT_EQ(Qor_Cyclor_Com_SignalMonitor_GetSignalData(port_, &handle, &header, &size, &physical),
            QOR_CYCLOR_ERR_NO_DATA);
  // Skipping takes one item; stopped, changes are not recorded.
  firmware_->setSignal(1, u32Bytes(1000));
  firmware_->setSignal(1, u32Bytes(1001));
  // Two switches drop only one item: the first just fetches 1000 and 1001, the second skips 1000,
  // leaving 1001.
  ASSERT_EQ(Qor_Cyclor_Com_SignalMonitor_SwitchToNextSignal(port_, &handle), 0u);  // fetches only
  ASSERT_EQ(Qor_Cyclor_Com_SignalMonitor_SwitchToNextSignal(port_, &handle), 0u);
  uint32_t value = 0;
  size = sizeof value;
  ASSERT_EQ(Qor_Cyclor_Com_SignalMonitor_GetSignalData(port_, &handle, &header, &size, &value), 0u) << lastText();
  EXPECT_EQ(value, 1001u);
  uint32_t out[4] = {};
  // A stopped monitor records no change, so the later read finds nothing.
  ASSERT_EQ(Qor_Cyclor_Com_SignalMonitor_Stop(port_, &handle, out), 0u);
  firmware_->setSignal(1, u32Bytes(5));
  EXPECT_EQ(Qor_Cyclor_Com_SignalMonitor_GetSignalData(port_, &handle, &header, &size, &value), QOR_CYCLOR_ERR_NO_DATA);
  // After Delete the handle no longer names a monitor, and reads fail with a configuration error.
  ASSERT_EQ(Qor_Cyclor_Com_SignalMonitor_Delete(port_, &handle), 0u);
  EXPECT_EQ(Qor_Cyclor_Com_SignalMonitor_GetSignalData(port_, &handle, &header, &size, &value),
            QOR_CYCLOR_ERR_CONFIGURATION);
  EXPECT_TRUE(lastTextHas("COM signal monitor not configured"));
}

TEST_F(MonitorRoad, ItemsAnAnswerClaimsButDoesNotCarryAreReportedAsDropped) {
  const Qor_Cyclor_Com_SignalMonitor_Handle_t handle = startMonitor();
  firmware_->setSignal(1, u32Bytes(1));
  firmware_->setSignal(1, u32Bytes(2));
  // The next answer counts 1000 more items than it carries.
  firmware_->claimExtraMonitorItems(1000);
  Qor_Cyclor_Com_SignalMonitor_DataHeader_t header{};
  uint32_t value = 0;
  uint32_t size = sizeof value;
  // The carried items are still delivered first and in order.
  for (uint32_t expected : {1u, 2u}) {
    ASSERT_EQ(Qor_Cyclor_Com_SignalMonitor_GetSignalData(port_, &handle, &header, &size, &value), 0u) << lastText();
    EXPECT_EQ(value, expected);
  }
  // Once they are used up, the uncarried claim is reported a single time as an error naming the
  // count.
  EXPECT_EQ(Qor_Cyclor_Com_SignalMonitor_GetSignalData(port_, &handle, &header, &size, &value),
            QOR_CYCLOR_ERR_CONFIGURATION);
  EXPECT_TRUE(lastTextHas("1000 monitor items dropped"));
  // Reported once: the next call asks the firmware again.
  EXPECT_EQ(Qor_Cyclor_Com_SignalMonitor_GetSignalData(port_, &handle, &header, &size, &value), QOR_CYCLOR_ERR_NO_DATA);
}

// A dynamic signal sent with no bytes: its item is there and holds nothing, so the caller may give no room at all.
TEST_F(MonitorRoad, AnItemWithoutBytesIsDeliveredEmptyIntoNoRoom) {
  // A dynamic type; per the record's note its length is a u8 prefix.
  constexpr uint8_t kDynamic = 10;
  const Qor_Cyclor_Signal_Config_t records[] = {signalRecord(3, "dynamic", kDynamic, kDynamic)};  // u8 length
  ASSERT_EQ(Qor_Cyclor_Signal_Config2(port_, 0, 1, records), 0u) << lastText();
  const Qor_Cyclor_Com_SignalMonitor_Config_t config{0, 0, 0, 0, 1, 0};
  const Qor_Cyclor_Com_SignalMonitor_Entry_t signals[] = {{3, 0, 0}};
  Qor_Cyclor_Com_SignalMonitor_Handle_t handle{0, 0};
  ASSERT_EQ(Qor_Cyclor_Com_SignalMonitor_Config(port_, &config, signals, &handle.monitorId), 0u) << lastText();
  uint32_t out[4] = {};
  ASSERT_EQ(Qor_Cyclor_Com_SignalMonitor_Start(port_, &handle, out), 0u) << lastText();
  // A single zero byte is sent for signal 3; the test name calls this an item without bytes.
  firmware_->setSignal(3, {0});
  Qor_Cyclor_Com_SignalMonitor_DataHeader_t header{};
  uint32_t size = 0;
  // With no room and a null buffer the call must still succeed and take the item.
  ASSERT_EQ(Qor_Cyclor_Com_SignalMonitor_GetSignalData(port_, &handle, &header, &size, nullptr), 0u) << lastText();
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(header.signalId, 3u);
}

TEST_F(MonitorRoad, ConfigurationIsCheckedBeforeAMonitorIsMade) {
  uint32_t id = 0;
  const Qor_Cyclor_Com_SignalMonitor_Entry_t unknown[] = {{1, 0, 0}, {99, 0, 0}};
  const Qor_Cyclor_Com_SignalMonitor_Config_t two{0, 0, 0, 0, 2, 0};
  EXPECT_EQ(Qor_Cyclor_Com_SignalMonitor_Config(port_, &two, unknown, &id), QOR_CYCLOR_ERR_CONFIGURATION);
  // Id 99 appears as 0x63 in the message.
  EXPECT_TRUE(lastTextHas("signal with signalHandle = 0x63 is not configured in RBS"));
  const Qor_Cyclor_Com_SignalMonitor_Entry_t flagged[] = {{1, 0, 0}, {2, 0, 0x4}};
  // 0x4 is neither of the two known flags; index 1 is the second entry.
  EXPECT_EQ(Qor_Cyclor_Com_SignalMonitor_Config(port_, &two, flagged, &id), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
  EXPECT_TRUE(lastTextHas("signal with index 1 contains an unknown flag"));
  uint32_t parameterLength = 0;
  ASSERT_EQ(Qor_GetParamSize(port_, &parameterLength), 0u);
  // The limit is taken as the parameter length less 24 bytes, in 8-byte steps: a length of 1024
  // allows (1024 - 24) / 8 = 125 signals.
  const uint32_t most = (parameterLength - 24) / 8;
  // All entries name signal 1; the accepted call at the limit shows duplicates are not refused.
  std::vector<Qor_Cyclor_Com_SignalMonitor_Entry_t> many(most + 1, Qor_Cyclor_Com_SignalMonitor_Entry_t{1, 0, 0});
  Qor_Cyclor_Com_SignalMonitor_Config_t tooMany{0, 0, 0, 0, static_cast<uint16_t>(most + 1), 0};
  EXPECT_EQ(Qor_Cyclor_Com_SignalMonitor_Config(port_, &tooMany, many.data(), &id), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(lastTextHas("maximum number of signals = " + std::to_string(most)));
  tooMany.signalCount = static_cast<uint16_t>(most);
  EXPECT_EQ(Qor_Cyclor_Com_SignalMonitor_Config(port_, &tooMany, many.data(), &id), 0u) << lastText();
  // A first field of 1 deletes every monitor, including the one just made under id.
  const Qor_Cyclor_Com_SignalMonitor_Handle_t all{1, 0};
  ASSERT_EQ(Qor_Cyclor_Com_SignalMonitor_Delete(port_, &all), 0u) << lastText();
  const Qor_Cyclor_Com_SignalMonitor_Handle_t gone{0, id};
  Qor_Cyclor_Com_SignalMonitor_Info_t info{};
  // The id left over from before Delete now fails as unknown.
  EXPECT_EQ(Qor_Cyclor_Com_SignalMonitor_GetSignalInfo(port_, &gone, &info), QOR_CYCLOR_ERR_CONFIGURATION);
}

}  // namespace
}  // namespace qor::test
