/*
 * Turns the fixed head of a firmware answer into the API's state record, and cuts a segment's data
 * out of an answer. Two tables map API flag bits to bits of the head's stateA or stateB byte,
 * apiFlags applies one of them, and withCodes adds the value and the two codes. readSegment builds
 * on readHead and yields a Segment whose data is a view into the caller's bytes, valid only while
 * those bytes live.
 */
#include "direct_answers.hpp"

#include <array>
#include <cstring>

namespace qor::tp {
namespace {

struct FlagSource {
  bool fromB;   // state bits B, else A
  uint8_t bit;  // the answer's bit
};

// API flag bit n takes its value from entry n.
constexpr std::array<FlagSource, 7> kStateAnswerFlags{{
    {false, 1},
    {false, 0},
    {false, 2},
    {false, 3},
    {false, 6},
    {false, 4},
    {false, 5},
}};
// Segment answers take API bit 1 from stateB bit 0 and the other eight API bits from stateA bits 0
// to 7 in order.
constexpr std::array<FlagSource, 9> kSegmentAnswerFlags{{
    {false, 0},
    {true, 0},
    {false, 1},
    {false, 2},
    {false, 3},
    {false, 4},
    {false, 5},
    {false, 6},
    {false, 7},
}};

template <size_t N>
uint32_t apiFlags(const tp_protocol::DirectAnswer& answer, const std::array<FlagSource, N>& sources) {
  uint32_t flags = 0;
  for (size_t apiBit = 0; apiBit < N; ++apiBit) {
    const uint8_t bits = sources[apiBit].fromB ? answer.stateB : answer.stateA;
    // With the state table, stateA = 0x02 sets only API bit 0, because entry 0 reads stateA bit 1
    // and no other entry reads that bit.
    if ((bits >> sources[apiBit].bit & 1u) != 0) flags |= 1u << apiBit;
  }
  return flags;
}

Qor_Tp_Direct_State_t withCodes(uint32_t flags, uint32_t value, const tp_protocol::DirectAnswer& answer) {
  Qor_Tp_Direct_State_t state{};
  state.flags = flags;
  state.value = value;
  // code1 values 0 to 4 become 1 to 5, and code2 values 0 and 1 become 1 and 2; anything else
  // becomes 0, so code1 = 7 gives 0.
  state.code1 = answer.code1 <= 4 ? static_cast<uint8_t>(answer.code1 + 1) : 0;
  state.code2 = answer.code2 == 0 ? 1 : answer.code2 == 1 ? 2 : 0;
  return state;
}

}  // namespace

Qor_Tp_Direct_State_t stateFromStateAnswer(const tp_protocol::DirectAnswer& answer) {
  return withCodes(apiFlags(answer, kStateAnswerFlags), answer.value, answer);
}

Qor_Tp_Direct_State_t stateFromSegmentAnswer(const tp_protocol::DirectAnswer& answer, uint32_t value) {
  return withCodes(apiFlags(answer, kSegmentAnswerFlags), value, answer);
}

std::optional<tp_protocol::DirectAnswer> readHead(std::span<const uint8_t> answer) {
  if (answer.size() < sizeof(tp_protocol::DirectAnswer)) return std::nullopt;
  tp_protocol::DirectAnswer head;
  std::memcpy(&head, answer.data(), sizeof head);
  return head;
}

SegmentFault readSegment(std::span<const uint8_t> answer, Segment& segment) {
  const std::optional<tp_protocol::DirectAnswer> head = readHead(answer);
  if (!head) return SegmentFault::kTooShort;
  const std::span<const uint8_t> rest = answer.subspan(tp_protocol::kSegmentDataOffset);
  if (head->segmentBytes > rest.size()) return SegmentFault::kInconsistent;
  segment = Segment{*head, rest.first(head->segmentBytes)};
  return SegmentFault::kNone;
}

}  // namespace qor::tp
