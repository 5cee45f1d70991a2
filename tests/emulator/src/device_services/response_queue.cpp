/*
 * Keeps responses in arrival order and hands out the front one a segment at a time, shaped by its
 * ResponseShape; a DeliveryClock runs timed jobs on its own thread. An entry whose readyAt is
 * kAwaited is a placeholder for a response not yet heard. arrive fills the first placeholder, and
 * nextReady reports nothing while one sits at the front, so every entry behind it waits.
 */
#include "qor_emulator/device_services/response_queue.hpp"

#include <algorithm>

namespace qor::emulator {

// Removes every placeholder, so a later response cannot land in a slot kept for an earlier
// request.
void ResponseQueue::dropAwaited() {
  std::erase_if(responses_, [](const PendingResponse& r) { return r.readyAt == kAwaited; });
}

void ResponseQueue::arrive(Bytes data) {
  // The first placeholder in order takes the data; if there is none, the response is appended as
  // ready now.
  const auto awaited = std::ranges::find_if(responses_, [](const PendingResponse& r) { return r.readyAt == kAwaited; });
  if (awaited == responses_.end()) {
    responses_.push_back(PendingResponse{std::move(data), EngineClock::now(), {}});
    return;
  }
  awaited->data = std::move(data);
  awaited->readyAt = EngineClock::now();
}

std::optional<EngineClock::time_point> ResponseQueue::nextReady() const {
  if (responses_.empty() || responses_.front().readyAt == kAwaited) return std::nullopt;
  return responses_.front().readyAt;
}

// Uses front() unchecked, so the queue must not be empty; segmentAnswer calls this only after
// ready reports a response.
SegmentOut ResponseQueue::nextSegment(size_t segmentBytes) {
  PendingResponse& front = responses_.front();
  ResponseShape& shape = front.shape;
  if (shape.emptyAhead != 0) {
    // kEndless is never counted down, so its empty segments never stop and the data never starts.
    if (shape.emptyAhead != ResponseShape::kEndless) --shape.emptyAhead;
    return SegmentOut{{}, 0, true, shape.value};
  }
  if (shape.emptyInside != 0 && front.given != 0) {
    if (shape.emptyInside != ResponseShape::kEndless) --shape.emptyInside;
    return SegmentOut{{}, 0, true, shape.value};
  }
  // Once all data is out, one empty segment with more false ends the response and removes it.
  if (shape.emptyLast && front.given == front.data.size()) {
    const uint32_t value = shape.value;
    responses_.pop_front();
    return SegmentOut{{}, 0, false, value};
  }
  // Gives at least one byte and at most what is left. With 10 bytes of which 8 are given and
  // segmentBytes 4, piece is 2; segmentBytes 0 gives 1. Empty data gives 0, which yields one empty
  // segment with more false.
  const size_t piece = std::min(std::max<size_t>(segmentBytes, 1), front.data.size() - front.given);
  SegmentOut out;
  out.value = shape.value;
  out.shortAnswer = shape.shortAnswer && front.given == 0;
  out.data.assign(front.data.begin() + static_cast<std::ptrdiff_t>(front.given),
                  front.data.begin() + static_cast<std::ptrdiff_t>(front.given + piece));
  // The first segment of a lyingLength shape announces 100 bytes more than it carries, so a 4-byte
  // piece is announced as 104.
  out.announced = static_cast<uint16_t>(piece + (shape.lyingLength && front.given == 0 ? 100 : 0));
  front.given += piece;
  // With emptyLast the entry stays after its last byte, so the closing empty segment above can be
  // sent.
  out.more = front.given < front.data.size() || shape.emptyLast;
  if (!out.more) responses_.pop_front();
  return out;
}

DeliveryClock::DeliveryClock() : thread_([this] { run(); }) {}

// A job that is already running finishes before join returns; jobs that are not yet due are never
// run.
DeliveryClock::~DeliveryClock() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void DeliveryClock::at(EngineClock::time_point when, std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.emplace(when, std::move(job));
  }
  // Wakes the worker so it rechecks the earliest time, which matters when the new job is due
  // before the one it waits for.
  wake_.notify_all();
}

void DeliveryClock::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (jobs_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const auto when = jobs_.begin()->first;
    if (EngineClock::now() < when) {
      // The loop rechecks the earliest job after waking, since at may have added an earlier job or
      // the wait may end early.
      wake_.wait_until(lock, when);
      continue;
    }
    std::function<void()> job = std::move(jobs_.begin()->second);
    jobs_.erase(jobs_.begin());
    // The job runs without the lock, so it and other threads can call at without blocking.
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace qor::emulator
