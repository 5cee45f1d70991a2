// The transmit trace's download records byte for byte, and the state the caller gets.
#include <gtest/gtest.h>

#include <vector>

#include "tx_trace_records.hpp"

namespace qor::can {
namespace {

using Bytes = std::vector<uint8_t>;

// Fills all 64 data bytes, so any byte written past the DLC would show up as nonzero.
Qor_Can_TxTrace_Item_t item(uint8_t dlc) {
  Qor_Can_TxTrace_Item_t item{};
  item.firstValue = 0x01020304;
  item.identifier = 0x123;
  item.dlc = dlc;
  item.option1 = 0x0A;
  item.option2 = 0x0B;
  item.option3 = 0x0C;
  for (uint8_t index = 0; index < 64; ++index) item.data[index] = static_cast<uint8_t>(0x40 + index);
  return item;
}

// Also checks that traceRecordBytes predicts exactly the number of bytes appendTraceRecord writes.
Bytes recordOf(const Qor_Can_TxTrace_Item_t& item) {
  kit::RecordWriter record(kLongestTraceRecordBytes);
  appendTraceRecord(record, item);
  EXPECT_FALSE(record.overflowed());
  EXPECT_EQ(record.size(), traceRecordBytes(item.dlc));
  return Bytes(record.view().begin(), record.view().end());
}

// The record is firstValue, identifier, the DLC byte, option1, option3, option2, and eight data
// bytes zero-filled past the DLC: 4 + 4 + 4 + 8 = 20.
TEST(TxTraceRecords, UpToEightDataBytesMakeTwentyBytesWithTheSecondAndThirdOptionSwapped) {
  EXPECT_EQ(recordOf(item(3)),
            (Bytes{0x04, 0x03, 0x02, 0x01, 0x23, 0x01, 0, 0, 3, 0x0A, 0x0C, 0x0B, 0x40, 0x41, 0x42, 0, 0, 0, 0, 0}));
  EXPECT_EQ(recordOf(item(0)).size(), 20u);
  EXPECT_EQ(recordOf(item(8)).size(), 20u);
}

// DLC 9 means 12 data bytes after 12 header bytes, 24 in all. Its identifier word 0x40000123 marks
// the long form, and its last byte is 0x40 + 11 = 0x4B. DLC 15 gives 12 + 64 = 76.
TEST(TxTraceRecords, LongerDataSetBitThirtyAndTakeTheirOwnLength) {
  const Bytes record = recordOf(item(9));
  ASSERT_EQ(record.size(), 24u);
  EXPECT_EQ(Bytes(record.begin() + 4, record.begin() + 8), (Bytes{0x23, 0x01, 0, 0x40}));
  EXPECT_EQ(record[8], 9);
  EXPECT_EQ(record[23], 0x4B) << "the twelfth data byte last";
  const struct {
    uint8_t dlc;
    size_t bytes;
  } sizes[] = {{10, 28}, {11, 32}, {12, 36}, {13, 44}, {14, 60}, {15, 76}};
  for (const auto& s : sizes) EXPECT_EQ(recordOf(item(s.dlc)).size(), s.bytes) << int{s.dlc};
}

// Only the low three bits count: 0x8 gives 0, and 0xFFFFFFF9 has 001 there, so it gives 1.
TEST(TxTraceState, BitsZeroAndOneCountAndBitTwoAddsFour) {
  const struct {
    uint32_t bits;
    uint32_t state;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {7, 7}, {0x8, 0}, {0xFFFFFFF9, 1}};
  for (const auto& c : cases) EXPECT_EQ(traceStateOfBits(c.bits), c.state) << c.bits;
}

}  // namespace
}  // namespace qor::can
