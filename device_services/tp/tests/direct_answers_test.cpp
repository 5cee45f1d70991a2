// The state record's flags from the firmware's state bits, one row per bit, for state and segment answers alike, and
// the codes.
#include <gtest/gtest.h>

#include <vector>

#include "direct_answers.hpp"

namespace qor::tp {
namespace {

// One state bit set alone, with the flags word that each conversion must produce from it; 0 means
// the bit sets no flag.
struct FlagRow {
  bool stateB;  // the bit lies in state bits B
  uint8_t bit;
  uint32_t fromStateAnswer;
  uint32_t fromSegmentAnswer;
};

TEST(DirectAnswers, EachStateBitLandsOnItsFlag) {
  // The two conversions map bits differently. A bit 0 gives flag bit 1 from a state answer but
  // flag bit 0 from a segment answer. A bit 7 and B bit 0 reach only segment answers, and B bit 1
  // reaches neither.
  const FlagRow rows[] = {
      {false, 0, 1u << 1, 1u << 0}, {false, 1, 1u << 0, 1u << 2},
      {false, 2, 1u << 2, 1u << 3}, {false, 3, 1u << 3, 1u << 4},
      {false, 4, 1u << 5, 1u << 5}, {false, 5, 1u << 6, 1u << 6},
      {false, 6, 1u << 4, 1u << 7}, {false, 7, 0, 1u << 8},
      {true, 0, 0, 1u << 1},        {true, 1, 0, 0},
  };
  for (const FlagRow& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.stateB ? "B" : "A") << " bit " << int{row.bit});
    tp_protocol::DirectAnswer answer{};
    (row.stateB ? answer.stateB : answer.stateA) = static_cast<uint8_t>(1u << row.bit);
    EXPECT_EQ(stateFromStateAnswer(answer).flags, row.fromStateAnswer);
    EXPECT_EQ(stateFromSegmentAnswer(answer, 0).flags, row.fromSegmentAnswer);
  }
}

TEST(DirectAnswers, CodesAreShiftedAndUnknownOnesAreZero) {
  const struct {
    uint8_t code1, code2, api1, api2;
  } rows[] = {{0, 0, 1, 1}, {4, 1, 5, 2}, {5, 2, 0, 0}, {255, 255, 0, 0}};
  for (const auto& row : rows) {
    tp_protocol::DirectAnswer answer{};
    answer.code1 = row.code1;
    answer.code2 = row.code2;
    answer.value = 77;
    const Qor_Tp_Direct_State_t state = stateFromSegmentAnswer(answer, 9);
    EXPECT_EQ(state.code1, row.api1);
    EXPECT_EQ(state.code2, row.api2);
    EXPECT_EQ(state.value, 9u) << "a response's value is the one kept over its segments";
    EXPECT_EQ(stateFromStateAnswer(answer).value, 77u);
  }
}

TEST(DirectAnswers, ASegmentIsTakenOnlyWithinTheBytesThatArrived) {
  // Ten data bytes follow the head, and byte 14 carries the segment length. A length of 10 fits
  // exactly, 11 runs one byte past what arrived, and a 19-byte answer is reported too short
  // although it still holds the length byte.
  std::vector<uint8_t> answer(sizeof(tp_protocol::DirectAnswer) + 10, 0);
  answer[14] = 10;  // segment length
  Segment segment;
  EXPECT_EQ(readSegment(answer, segment), SegmentFault::kNone);
  EXPECT_EQ(segment.data.size(), 10u);
  answer[14] = 11;
  EXPECT_EQ(readSegment(answer, segment), SegmentFault::kInconsistent);
  answer.resize(19);
  EXPECT_EQ(readSegment(answer, segment), SegmentFault::kTooShort);
}

}  // namespace
}  // namespace qor::tp
