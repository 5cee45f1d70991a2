// Fetching a response segment by segment (kNextSegment). A response reaches the caller whole or not at all: one that
// does not fit, or that breaks off, is read to its end so that the next call starts with the next response, and every
// loop ends within the port's response time-out, however the firmware answers.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "direct_answers.hpp"
#include "qor_api.h"
#include "qor_kit/poll.hpp"
#include "qor_tp.h"
#include "tp_library.hpp"

namespace qor::tp {
namespace {

using Clock = std::chrono::steady_clock;

class SegmentFetch {
 public:
  SegmentFetch(const kit::Call& call, uint8_t channel)
      : call_(call),
        channel_(channel),
        deadline_(Clock::now() + std::chrono::milliseconds(Qor_GetResponseTimeout(call.port()))) {}

  bool timeLeft() const { return Clock::now() <= deadline_; }

  // The next segment; a failure is recorded and returned.
  uint32_t next(Segment& segment) {
    if (uint32_t code = exchangeDirect(call_, directRecord(tp_protocol::kNextSegment, channel_), answer_)) return code;
    switch (readSegment(answer_, segment)) {
      case SegmentFault::kNone:
        return 0;
      case SegmentFault::kTooShort:
        return fail(kResponseTooSmallText);
      case SegmentFault::kInconsistent:
        break;
    }
    // A length that runs past the answer: what follows of this response is dropped with it.
    if (const std::optional<tp_protocol::DirectAnswer> head = readHead(answer_); head && head->more != 0) {
      drainRest();
    }
    return fail(kInconsistentText);
  }

  // Reads and drops the rest of a response whose last segment answer said that more follow.
  void drainRest() {
    Segment segment;
    for (;;) {
      if (!timeLeft()) return;
      if (exchangeDirect(call_, directRecord(tp_protocol::kNextSegment, channel_), answer_) != 0) return;
      const std::optional<tp_protocol::DirectAnswer> head = readHead(answer_);
      if (!head || head->more == 0) return;
      if (head->segmentBytes == 0) std::this_thread::sleep_for(kit::kRepollPause);
    }
  }

  uint32_t fail(const char* text) const { return call_.fail(kTp.code(kInvalidResponse), "%s", text); }

 private:
  const kit::Call& call_;
  uint8_t channel_;
  Clock::time_point deadline_;
  std::vector<uint8_t> answer_;
};

}  // namespace
}  // namespace qor::tp

using namespace qor;
using namespace qor::tp;

uint32_t Qor_Tp_Direct_GetResponse(uint32_t port, uint8_t channel, Qor_Tp_Direct_State_t* state, uint32_t* size,
                                   uint8_t* buffer) try {
  const kit::Call call(kTp, port);
  if (uint32_t code = checkTp(call)) return code;
  if (uint32_t code = checkPointer(call, state, "state")) return code;
  if (uint32_t code = checkPointer(call, size, "size")) return code;
  if (*size != 0) {
    if (uint32_t code = checkPointer(call, buffer, "buffer")) return code;
  }
  state->flags = 0;
  state->value = 0;
  SegmentFetch fetch(call, channel);
  uint32_t received = 0;
  uint32_t value = 0;
  for (;;) {
    Segment segment;
    if (uint32_t code = fetch.next(segment)) return code;
    if (segment.data.empty() && segment.more()) {
      if (received != 0) {
        // An empty segment inside a response: the response is broken; its rest is dropped.
        *size = received;
        fetch.drainRest();
        return fetch.fail(kInconsistentText);
      }
      // Empty segments ahead of the data: asked again after a pause, within the time-out.
      if (!fetch.timeLeft()) return fetch.fail("only empty segments within the response time-out");
      std::this_thread::sleep_for(kit::kRepollPause);
      continue;
    }
    if (segment.data.empty() && received != 0) {
      *size = received;
      return fetch.fail(kInconsistentText);
    }
    if (uint64_t{received} + segment.data.size() > *size) {
      if (segment.more()) fetch.drainRest();
      return call.fail(kTp.code(kResponseBufferTooSmall));
    }
    if (!segment.data.empty()) std::memcpy(buffer + received, segment.data.data(), segment.data.size());
    received += static_cast<uint32_t>(segment.data.size());
    if (segment.head.value != 0) value = segment.head.value;
    if (!segment.more()) {
      *size = received;
      *state = stateFromSegmentAnswer(segment.head, value);
      return 0;
    }
  }
} catch (...) {
  return kTp.failedCall(port);
}
