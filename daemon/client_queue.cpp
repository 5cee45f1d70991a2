/*
 * ReplyQueue owns one POSIX queue descriptor, guarded by a mutex that every send holds. In Wait
 * mode a send blocks for a bounded time, and after one timeout congested_ turns later waits into
 * immediate attempts. In HoldBack mode, a message the queue cannot take is copied into heldBack_,
 * and the delivering thread is woken with an empty message on its request queue. That thread then
 * calls deliverHeldBack and waitForRequestOrRoom. receiveWithin and awaitClient serve the daemon's
 * reading side of a client's request queue.
 */
#include "client_queue.hpp"

#include <poll.h>

#include <cerrno>

#include "qor_shared/deadline.hpp"

namespace qor::daemon {

ReplyQueue::ReplyQueue(WhenFull whenFull) : whenFull_(whenFull) {}

ReplyQueue::~ReplyQueue() { close(); }

// Attributes are read before locking. A rejected descriptor is closed here, so an adopted queue
// always has a positive messageSize_. Messages held back earlier stay queued for the new
// descriptor.
bool ReplyQueue::adopt(mqd_t descriptor) {
  mq_attr attributes{};
  if (mq_getattr(descriptor, &attributes) != 0 || attributes.mq_msgsize <= 0) {
    mq_close(descriptor);
    return false;
  }
  std::lock_guard lock(mutex_);
  if (descriptor_ != -1) mq_close(descriptor_);
  descriptor_ = descriptor;
  messageSize_ = static_cast<size_t>(attributes.mq_msgsize);
  congested_ = false;
  return true;
}

void ReplyQueue::close() {
  std::lock_guard lock(mutex_);
  if (descriptor_ != -1) mq_close(descriptor_);
  descriptor_ = -1;
  heldBack_.clear();
  holding_ = false;
  heldBackBytes_ = 0;
  spare_.clear();
  spareBytes_ = 0;
}

bool ReplyQueue::isOpen() const {
  std::lock_guard lock(mutex_);
  return descriptor_ != -1;
}

size_t ReplyQueue::messageSize() const {
  std::lock_guard lock(mutex_);
  return messageSize_;
}

int ReplyQueue::number() const {
  std::lock_guard lock(mutex_);
  return descriptor_;
}

ReplyQueue::Sent ReplyQueue::send(Bytes message, std::chrono::milliseconds timeout) {
  std::lock_guard lock(mutex_);
  if (descriptor_ == -1) {
    errno = EBADF;
    return Sent::Failed;
  }
  if (message.size() > messageSize_) return Sent::TooLarge;
  if (whenFull_ == WhenFull::Wait) {
    // While congested the deadline is now, so a full queue fails at once instead of costing
    // another 500 ms by default.
    const timespec deadline = realtimeDeadline(congested_ ? 0 : static_cast<uint64_t>(timeout.count()));
    if (!sendNow(message, deadline)) {
      if (errno == ETIMEDOUT) congested_ = true;
      return Sent::Failed;
    }
    congested_ = false;
    return Sent::Yes;
  }
  // Held-back messages go first, so that the order stays.
  if (deliverHeldBackLocked()) {
    // Only once every held-back message has gone may this one bypass the backlog. A full queue
    // (ETIMEDOUT) falls through to holding it back, while any other error fails.
    if (sendNow(message, realtimeDeadline(0))) {
      dropsInARow_ = 0;
      congested_ = false;
      return Sent::Yes;
    }
    if (errno != ETIMEDOUT) return Sent::Failed;
  }
  // With 1,048,000 bytes held and a 1,000-byte message, 1,049,000 exceeds 1,048,576, so the oldest
  // messages must drain within timeout.
  if (heldBackBytes_ + message.size() > kHeldBackBytes && !makeRoom(message.size(), timeout)) {
    ++dropsInARow_;
    errno = ENOBUFS;
    return Sent::Dropped;
  }
  // Only the change from empty to non-empty wakes the reader; later additions ride on that
  // wake-up.
  const bool first = heldBack_.empty();
  heldBack_.push_back(holdCopy(message));
  heldBackBytes_ += message.size();
  // Marked before the wake-up: the woken thread looks at the mark without the mutex.
  holding_ = true;
  if (first) wakeRequestReaderLocked();
  return Sent::Yes;
}

bool ReplyQueue::deliverHeldBack() {
  // Reads the atomic without the lock, as the header promises; a stale false is covered by the
  // wake-up.
  if (!holding_) return true;
  std::lock_guard lock(mutex_);
  return descriptor_ == -1 || deliverHeldBackLocked();
}

uint64_t ReplyQueue::dropsInARow() const {
  std::lock_guard lock(mutex_);
  return dropsInARow_;
}

bool ReplyQueue::sendNow(Bytes message, const timespec& deadline) {
  int result;
  do {
    // A retry after EINTR reuses the same absolute deadline, so signals never lengthen the wait.
    result = mq_timedsend(descriptor_, reinterpret_cast<const char*>(message.data()), message.size(), 0, &deadline);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool ReplyQueue::deliverHeldBackLocked() {
  // Every held-back message is tried without waiting; delivery stops at the first one the full
  // queue refuses.
  const timespec now = realtimeDeadline(0);
  while (!heldBack_.empty()) {
    if (!deliverOldest(now)) return false;
  }
  return true;
}

bool ReplyQueue::deliverOldest(const timespec& deadline) {
  const std::vector<uint8_t>& next = heldBack_.front();
  const bool sent = sendNow(next, deadline);
  if (!sent && errno == ETIMEDOUT) return false;
  // A queue that fails for another reason than being full does not take it later either.
  dropsInARow_ = sent ? 0 : dropsInARow_ + 1;
  if (sent) congested_ = false;
  // The byte count drops whether the message was sent or discarded.
  heldBackBytes_ -= next.size();
  // Buffers beyond the spare limit are freed by pop_front instead of kept.
  if (spareBytes_ + next.capacity() <= kHeldBackBytes) {
    spareBytes_ += next.capacity();
    spare_.push_back(std::move(heldBack_.front()));
  }
  heldBack_.pop_front();
  holding_ = !heldBack_.empty();
  return true;
}

std::vector<uint8_t> ReplyQueue::holdCopy(Bytes message) {
  std::vector<uint8_t> copy;
  if (!spare_.empty()) {
    copy = std::move(spare_.back());
    spare_.pop_back();
    spareBytes_ -= copy.capacity();
  }
  // assign reuses the spare buffer's capacity when it is large enough.
  copy.assign(message.begin(), message.end());
  return copy;
}

bool ReplyQueue::makeRoom(size_t bytes, std::chrono::milliseconds timeout) {
  if (congested_) return false;
  // One deadline covers the whole loop, so all deliveries together wait at most timeout.
  const timespec deadline = realtimeDeadline(static_cast<uint64_t>(timeout.count()));
  while (!heldBack_.empty() && heldBackBytes_ + bytes > kHeldBackBytes) {
    if (!deliverOldest(deadline)) {
      congested_ = true;
      return false;
    }
  }
  // A message larger than kHeldBackBytes never fits, even with nothing held back.
  return heldBackBytes_ + bytes <= kHeldBackBytes;
}

void ReplyQueue::setDeliveryWake(mqd_t requestWriter) {
  std::lock_guard lock(mutex_);
  deliveryWake_ = requestWriter;
}

void ReplyQueue::wakeRequestReader() {
  std::lock_guard lock(mutex_);
  wakeRequestReaderLocked();
}

void ReplyQueue::wakeRequestReaderLocked() {
  // A full request queue wakes its reader anyway.
  const char empty = 0;
  // The zero-length message only wakes the reader; its result is ignored.
  if (deliveryWake_ != -1) mq_send(deliveryWake_, &empty, 0, 0);
}

void ReplyQueue::waitForRequestOrRoom(mqd_t request, std::chrono::milliseconds timeout) const {
  // Queue descriptors are file descriptors here: room shows as writable.
  pollfd polled[2] = {{request, POLLIN, 0}, {number(), POLLOUT, 0}};
  poll(polled, 2, static_cast<int>(timeout.count()));
}

ssize_t receiveWithin(mqd_t queue, Buffer buffer, std::chrono::milliseconds timeout) {
  // A timeout of 0 makes the deadline now, so an empty queue returns at once.
  const timespec deadline = realtimeDeadline(static_cast<uint64_t>(timeout.count()));
  const ssize_t received =
      mq_timedreceive(queue, reinterpret_cast<char*>(buffer.data()), buffer.size(), nullptr, &deadline);
  if (received >= 0) return received;
  return errno == ETIMEDOUT || errno == EINTR ? 0 : -1;
}

ClientWait awaitClient(mqd_t queue, const ClientProcess& client, const WakeEvent& stop) {
  pollfd items[] = {{queue, POLLIN, 0}, {client.endNotice(), POLLIN, 0}, {stop.fd(), POLLIN, 0}};
  int ready = 0;
  do {
    ready = poll(items, 3, -1);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return ClientWait::Failed;
  // Stop wins over everything; a pending message wins over the client's end.
  if (items[2].revents & POLLIN) return ClientWait::Stop;
  // Messages the client sent before it ended are still served.
  if (items[0].revents & POLLIN) return ClientWait::Message;
  if (items[1].revents & POLLIN) return ClientWait::ClientEnded;
  return ClientWait::Failed;
}

}  // namespace qor::daemon
