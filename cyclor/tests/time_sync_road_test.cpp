// Time bases on the whole road: the global time the library sets comes back from the emulated time base, the offset
// and rate deviation a test sets reach the caller, and answers that claim more user data than a time record holds or
// than arrived are cut to what is there.
#include <algorithm>
#include <cstring>

#include "restbus_road.hpp"

namespace qor::test {
namespace {

class TimeSyncRoad : public RestBusRoad {};

constexpr Qor_Cyclor_TimeSync_Selector_t kBase5{0, 2, 0, 5};

Bytes timeRecord(uint64_t seconds, uint32_t nanoseconds, uint16_t claimedUserData, const Bytes& userData) {
  Bytes record(16, 0);
  memcpy(record.data(), &seconds, 8);
  memcpy(record.data() + 8, &nanoseconds, 4);
  memcpy(record.data() + 12, &claimedUserData, 2);
  record[14] = 0xB0;
  record[15] = 0xB1;
  record.insert(record.end(), userData.begin(), userData.end());
  return record;
}

TEST_F(TimeSyncRoad, TheGlobalTimeTravelsBothWaysWithItsUserData) {
  Qor_Cyclor_TimeSync_GlobalTime_t global{};
  global.selector = kBase5;
  global.seconds = 1'700'000'000;
  global.nanoseconds = 123'456'789;
  global.userDataLength = 2;
  global.userByte0 = 0xB0;
  global.userByte1 = 0xB1;
  global.userData[0] = 0x11;
  global.userData[1] = 0x22;
  global.userData[2] = 0xEE;  // beyond the length: not sent
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_SetGlobalTime(port_, &global), 0u) << lastText();
  EXPECT_EQ(firmware_->timeBaseGlobalTime(5), timeRecord(1'700'000'000, 123'456'789, 2, {0x11, 0x22}));
  Qor_Cyclor_TimeSync_Time_t time{};
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_GetCurrentTime(port_, &kBase5, &time), 0u) << lastText();
  EXPECT_EQ(time.seconds, 1'700'000'000u);
  EXPECT_EQ(time.nanoseconds, 123'456'789u);
  EXPECT_EQ(time.userDataLength, 2u);
  EXPECT_EQ(time.userByte1, 0xB1);
  EXPECT_EQ(time.userData[0], 0x11);
  EXPECT_EQ(time.userData[2], 0);
  uint8_t counter[4] = {};
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_UpdateGlobalTime(port_, &global), 0u);
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_GetUpdateCounter(port_, &kBase5, counter), 0u);
  EXPECT_EQ(counter[0], 2u);
  // Refused before anything is sent: 4 user data bytes, time base 128, flags.
  global.userDataLength = 4;
  EXPECT_EQ(Qor_Cyclor_TimeSyncMgr_SetGlobalTime(port_, &global), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(lastTextHas("UserDataLength has to be between 0..3"));
  Qor_Cyclor_TimeSync_Selector_t wrong = kBase5;
  wrong.timeBaseId = 128;
  EXPECT_EQ(Qor_Cyclor_TimeSyncMgr_TrigTimeTransmission(port_, &wrong), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  wrong = kBase5;
  wrong.flags = 1;
  EXPECT_EQ(Qor_Cyclor_TimeSyncMgr_TrigTimeTransmission(port_, &wrong), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_TrigTimeTransmission(port_, &kBase5), 0u);
  EXPECT_EQ(firmware_->timeBaseTransmissions(5), 1u);
}

TEST_F(TimeSyncRoad, OffsetAndRateAsTheTimeBaseHasThem) {
  Qor_Cyclor_TimeSync_Time_t time{};
  // Five user data bytes claimed and carried: a time record holds 3.
  firmware_->setTimeBaseOffset(5, timeRecord(7, 8, 5, {1, 2, 3, 4, 5}));
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_GetOffset(port_, &kBase5, &time), 0u) << lastText();
  EXPECT_EQ(time.seconds, 7u);
  EXPECT_EQ(time.nanoseconds, 8u);
  EXPECT_EQ(time.userDataLength, 3u);
  EXPECT_EQ(time.userData[2], 3u);
  // Three claimed, one carried: only the one that arrived.
  firmware_->setTimeBaseOffset(5, timeRecord(7, 8, 3, {9}));
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_GetOffset(port_, &kBase5, &time), 0u) << lastText();
  EXPECT_EQ(time.userDataLength, 1u);
  EXPECT_EQ(time.userData[0], 9u);
  EXPECT_EQ(time.userData[1], 0u);
  // An answer shorter than a time record is refused.
  firmware_->setTimeBaseOffset(5, Bytes(6, 0));
  EXPECT_EQ(Qor_Cyclor_TimeSyncMgr_GetOffset(port_, &kBase5, &time), QOR_CYCLOR_ERR_CONFIGURATION);

  firmware_->setTimeBaseRateDeviation(5, 0xFFFFFFF6);
  uint32_t deviation = 0;
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_GetRateDeviation(port_, &kBase5, &deviation), 0u) << lastText();
  EXPECT_EQ(deviation, 0xFFFFFFF6u);
  const Qor_Cyclor_TimeSync_Rate_t rate{kBase5, 1234};
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_SetRateCorrection(port_, &rate), 0u) << lastText();
  EXPECT_EQ(firmware_->timeBaseRateCorrection(5), 1234u);
  uint8_t status[4] = {};
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_GetStatus(port_, &kBase5, status), 0u);
  uint64_t leap = 1;
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_GetTimeLeap(port_, &kBase5, &leap), 0u);
  EXPECT_EQ(leap, 0u);
}

TEST_F(TimeSyncRoad, UserDataAndTheInitialValue) {
  Qor_Cyclor_TimeSync_UserData_t userData{};
  userData.selector = kBase5;
  userData.userDataLength = 2;
  userData.userByte0 = 0xB0;
  userData.userByte1 = 0xB1;
  userData.userData[0] = 0x11;
  userData.userData[1] = 0x22;
  userData.userData[2] = 0xEE;  // beyond the length: not sent
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_SetUserData(port_, &userData), 0u) << lastText();
  // The whole parameter length goes out: the record, then zeros.
  uint32_t parameterLength = 0;
  ASSERT_EQ(Qor_GetParamSize(port_, &parameterLength), 0u);
  Bytes expected(parameterLength - 12, 0);
  const Bytes head = {2, 0xB0, 0xB1, 0, 0x11, 0x22};
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(firmware_->timeBaseUserData(5), expected);
  userData.reserved14 = 1;
  EXPECT_EQ(Qor_Cyclor_TimeSyncMgr_SetUserData(port_, &userData), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  userData.reserved14 = 0;
  userData.userDataLength = 4;
  EXPECT_EQ(Qor_Cyclor_TimeSyncMgr_SetUserData(port_, &userData), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(lastTextHas("UserDataLength has to be between 0..3"));

  Qor_Cyclor_TimeSync_InitValue_t initial{};
  initial.selector = kBase5;
  initial.selector.flags = 0x7;
  initial.seconds = 42;
  initial.nanoseconds = 43;
  initial.field20 = 44;
  initial.userDataLength = 1;
  initial.userByte0 = 0xC0;
  initial.userData[0] = 0x33;
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_SetInitValue(port_, &initial), 0u) << lastText();
  Qor_Cyclor_TimeSync_InitValue_t read{};
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_GetInitValue(port_, &kBase5, &read), 0u) << lastText();
  EXPECT_EQ(read.seconds, 42u);
  EXPECT_EQ(read.nanoseconds, 43u);
  EXPECT_EQ(read.field20, 44u);
  EXPECT_EQ(read.userDataLength, 1u);
  EXPECT_EQ(read.userByte0, 0xC0);
  EXPECT_EQ(read.userData[0], 0x33);
  EXPECT_EQ(read.selector.timeBaseId, 5u);
  initial.selector.flags = 0x8;
  EXPECT_EQ(Qor_Cyclor_TimeSyncMgr_SetInitValue(port_, &initial), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
  // Five user data bytes claimed, two carried: the two that arrived.
  Bytes claimed(20, 0);
  claimed[16] = 5;
  claimed.insert(claimed.end(), {0x44, 0x55});
  firmware_->setTimeBaseInitValue(5, claimed);
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_GetInitValue(port_, &kBase5, &read), 0u) << lastText();
  EXPECT_EQ(read.userDataLength, 2u);
  EXPECT_EQ(read.userData[1], 0x55);
  EXPECT_EQ(read.userData[2], 0);
}

}  // namespace
}  // namespace qor::test
