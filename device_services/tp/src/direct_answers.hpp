// Reading the firmware's state and segment answers of a direct connection into the API's state record. A segment
// is taken only when its announced length lies within the bytes that arrived.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "qor_tp.h"
#include "tp_protocol.hpp"

namespace qor::tp {

// The record of a state answer (kState).
Qor_Tp_Direct_State_t stateFromStateAnswer(const tp_protocol::DirectAnswer& answer);
// The record of a response whose last segment answer this is, with the value kept over its segments.
Qor_Tp_Direct_State_t stateFromSegmentAnswer(const tp_protocol::DirectAnswer& answer, uint32_t value);

// The head of an answer; empty when it is shorter than the head.
std::optional<tp_protocol::DirectAnswer> readHead(std::span<const uint8_t> answer);

struct Segment {
  tp_protocol::DirectAnswer head;
  std::span<const uint8_t> data;
  bool more() const { return head.more != 0; }
};

enum class SegmentFault { kNone, kTooShort, kInconsistent };

// The segment of a kNextSegment answer, or why there is none: kTooShort without a whole head, kInconsistent when the
// length runs past the bytes that arrived.
SegmentFault readSegment(std::span<const uint8_t> answer, Segment& segment);

}  // namespace qor::tp
