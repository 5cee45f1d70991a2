// The control unit's answers as an engine of the firmware holds them: each ready at its time, handed out in segments,
// and what a test asks of the next one (empty segments ahead of its data, a segment that announces more bytes than it
// carries, an answer cut inside its head, empty segments inside it, an empty last segment after it, a value in its
// answers). A clock thread delivers them on their own where the application turned notification on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "qor_emulator/frame.hpp"

namespace qor::emulator {

using EngineClock = std::chrono::steady_clock;

// Faults and values of one response, as a test orders them for the next.
struct ResponseShape {
  // Empty segments with "more follow" ahead of the data; kEndless for a stream that never ends.
  static constexpr unsigned kEndless = ~0u;
  unsigned emptyAhead = 0;
  bool lyingLength = false;  // the first segment announces 100 bytes more than it carries
  bool shortAnswer = false;  // the first segment's answer ends halfway through its head
  unsigned emptyInside = 0;  // empty segments with "more follow" after the first (kEndless: never more data)
  bool emptyLast = false;    // the last data segment says "more follow"; an empty segment without it ends the response
  uint32_t value = 0;        // the value of its answers (transport protocol)
  // Diagnostics: answers that say the request is still being sent (response flag 3) before anything else, and an
  // intermediate answer (response flag 0, e.g. "response pending") as soon as the request is there, ahead of the
  // data.
  unsigned sendingPolls = 0;
  Bytes intermediate{};
};

struct PendingResponse {
  Bytes data;
  EngineClock::time_point readyAt;
  ResponseShape shape;
  size_t given = 0;
  bool intermediateGiven = false;
};

// One segment as the engine hands it out.
struct SegmentOut {
  Bytes data;
  uint16_t announced = 0;  // the length the answer states
  bool more = false;
  uint32_t value = 0;
  bool shortAnswer = false;  // the answer carrying it is to end halfway through its head
};

class ResponseQueue {
 public:
  void push(PendingResponse response) { responses_.push_back(std::move(response)); }
  // A response the control unit has yet to send, of this shape; a unit that never answers leaves it until the next
  // request drops it.
  void await(ResponseShape shape) { responses_.push_back(PendingResponse{{}, kAwaited, std::move(shape)}); }
  void dropAwaited();
  // The control unit's answer: it fills the first awaited response, ready now, or, with none awaited, waits behind
  // the others.
  void arrive(Bytes data);
  // Whether the front response is awaited from the control unit.
  bool awaiting() const { return !responses_.empty() && responses_.front().readyAt == kAwaited; }
  void clear() { responses_.clear(); }
  bool empty() const { return responses_.empty(); }
  bool ready(EngineClock::time_point now) const { return !responses_.empty() && responses_.front().readyAt <= now; }
  std::optional<EngineClock::time_point> nextReady() const;
  // The front response, ready or not; empty() must be false.
  PendingResponse& front() { return responses_.front(); }
  size_t size() const { return responses_.size(); }

  // The next segment of the ready front response, of at most segmentBytes; the response leaves the queue with its
  // last segment.
  SegmentOut nextSegment(size_t segmentBytes);

 private:
  static constexpr EngineClock::time_point kAwaited = EngineClock::time_point::max();
  std::deque<PendingResponse> responses_;
};

// Runs jobs at their times on a thread of its own; jobs not yet run when it is destroyed are dropped.
class DeliveryClock {
 public:
  DeliveryClock();
  ~DeliveryClock();
  DeliveryClock(const DeliveryClock&) = delete;
  DeliveryClock& operator=(const DeliveryClock&) = delete;

  void at(EngineClock::time_point when, std::function<void()> job);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<EngineClock::time_point, std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qor::emulator
