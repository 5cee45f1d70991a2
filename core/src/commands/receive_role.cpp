#include "commands/receive_role.hpp"

#include <mqueue.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>
#include <vector>

#include "commands/command_exchange.hpp"
#include "commands/response_messages.hpp"
#include "ports/port_flags.hpp"
#include "ports/port_state.hpp"
#include "qor_api.h"
#include "qor_shared/scoped_lock.hpp"
#include "startup/error_store.hpp"

namespace qor::client {
namespace {

using Holder = ReceiveRole::Holder;

constexpr uint64_t kNsPerMs = 1000000;
constexpr uint64_t kNsPerSecond = 1000000000;
// A receive or a wait for the role lasts this long at most, so that the stop byte is seen.
constexpr uint64_t kSliceNs = 100 * kNsPerMs;
// The response thread's receive while it is not stopping has no time limit: a message or the close ends it.
constexpr uint64_t kNoLimit = UINT64_MAX;
// The response thread leaves the role to callers this long after a caller last waited or received.
constexpr uint64_t kCallerGraceNs = 5 * kNsPerMs;
// A long wait looks this often whether the daemon still serves the port: a daemon that stops says nothing.
constexpr uint64_t kLookForDaemonNs = 1000 * kNsPerMs;
// The response thread's end waits this long at most for a caller's receive in progress.
constexpr uint64_t kEndWaitNs = 3 * kSliceNs;
// Messages that come closer behind each other than a sleeping reader's wake-up takes are a stream: the response
// thread then looks for the next one, at most kStreamLookNs, before it sleeps, since waking it would cost more than
// looking and would slow the stream down. Ports with moderate traffic never spend time looking.
constexpr uint64_t kStreamGapNs = 30 * 1000;
constexpr uint64_t kStreamLookNs = 100 * 1000;

uint64_t nowOn(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<uint64_t>(now.tv_sec) * kNsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t monotonicNow() { return nowOn(CLOCK_MONOTONIC); }

timespec asTimespec(uint64_t ns) {
  return timespec{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}

// Both conditions of a port wait on the monotonic clock.
void waitUntil(pthread_cond_t& condition, MutexLock& lock, uint64_t untilNs) {
  const timespec until = asTimespec(untilNs);
  pthread_cond_timedwait(&condition, lock.native(), &until);
}

// Who must hear that the holder gave the role up. They are woken after the mutex is left.
struct Wakes {
  bool thread = false;
  bool callers = false;
};

Wakes release(ReceiveRole& role, Delivery delivery, size_t length) {
  role.holder = Holder::None;
  if (delivery == Delivery::LeftForResponseThread) role.leftLength = length;
  if (delivery == Delivery::LastMessage) role.ended = true;
  return {role.threadWantsRole || role.leftLength != 0 || role.ended, role.callersWaiting != 0};
}

void wake(Qor_PortInfo_t& entry, Wakes wakes) {
  if (wakes.thread) pthread_cond_signal(&receiveRole(entry).threadCondition.native());
  if (wakes.callers) pthread_cond_broadcast(&portState(entry).events.pair.condition());
}

// A message received without sleeping, looked for until lookNs has passed (at least once); -1 with errno ETIMEDOUT
// when none came.
ssize_t receiveWithoutSleeping(mqd_t queue, std::vector<uint8_t>& buffer, uint64_t lookNs) {
  const timespec past{0, 0};
  const uint64_t lookEnd = monotonicNow() + lookNs;
  ssize_t received = -1;
  do {
    received = mq_timedreceive(queue, reinterpret_cast<char*>(buffer.data()), buffer.size(), nullptr, &past);
  } while (received < 0 && errno == ETIMEDOUT && monotonicNow() < lookEnd);
  return received;
}

// A message received after a sleep until one comes or the close wakes the response thread; -1 with errno ETIMEDOUT
// when the wake-up came first.
ssize_t receiveWhenReadable(Qor_PortInfo_t& entry, mqd_t queue, std::vector<uint8_t>& buffer) {
  // A queue already closed fails its receive at once.
  if (queue != -1) {
    const Readiness ready = awaitReadable(queue, receiveRole(entry).closeWake, -1);
    if (ready == Readiness::Woken) {
      errno = ETIMEDOUT;
      return -1;
    }
  }
  return receiveWithoutSleeping(queue, buffer, 0);
}

// The holder's receive into the port's buffer, until untilNs at most (kNoLimit: until a message or the close), and
// the delivery of what came. inStream: look for it a while before sleeping.
Delivery receiveAndDeliver(Qor_PortInfo_t& entry, PortState& context, Receiver receiver, uint64_t untilNs,
                           size_t& length, bool inStream = false) {
  length = 0;
  std::vector<uint8_t>& buffer = context.queues.receiveBuffer;
  ssize_t received = inStream ? receiveWithoutSleeping(context.queues.response, buffer, kStreamLookNs) : -1;
  if (!inStream || (received < 0 && errno == ETIMEDOUT)) {
    if (untilNs == kNoLimit) {
      received = receiveWhenReadable(entry, context.queues.response, buffer);
    } else {
      const uint64_t now = monotonicNow();
      // The queue's wait takes the realtime clock.
      const timespec deadline = asTimespec(nowOn(CLOCK_REALTIME) + (untilNs > now ? untilNs - now : 0));
      received = mq_timedreceive(context.queues.response, reinterpret_cast<char*>(buffer.data()), buffer.size(),
                                 nullptr, &deadline);
    }
  }
  if (received < 0) return errno == ETIMEDOUT || errno == EINTR ? Delivery::Handled : Delivery::LastMessage;
  length = static_cast<size_t>(received);
  context.queues.lastReceivedLength = static_cast<uint32_t>(received);
  return deliverResponseMessage(entry, buffer.data(), length, receiver);
}

bool callerMayReceive(Qor_PortInfo_t& entry, const PortState& context) {
  const ReceiveRole& role = receiveRole(entry);
  return role.holder == Holder::None && !role.ended && role.leftLength == 0 &&
         !portFlag(entry, PortFlag::StopResponseThread) && context.queues.response != -1;
}

// The thread takes the role when it is free and no caller is near, at once for a left message or a close.
bool threadMayReceive(const ReceiveRole& role, bool stopping, uint64_t now) {
  if (role.holder != Holder::None) return false;
  return role.leftLength != 0 || stopping || (role.callersWaiting == 0 && now >= role.callerSeenNs + kCallerGraceNs);
}

}  // namespace

uint32_t waitForEvent(Qor_PortInfo_t& entry, InternalEvent& event, uint32_t milliseconds) {
  PortState& context = portState(entry);
  ReceiveRole& role = receiveRole(entry);
  const uint64_t deadline = monotonicNow() + milliseconds * kNsPerMs;
  uint64_t nextLookForDaemon = monotonicNow() + kLookForDaemonNs;
  MutexLock lock(context.events.pair.mutex());
  for (;;) {
    if (event.signalled) {
      event.signalled = 0;
      return 0;
    }
    if (context.events.error.signalled) {
      context.events.error.signalled = 0;
      return context.events.errorCode;
    }
    // The daemon's disconnect wakes every waiter: no answer comes after it.
    if (context.queues.deviceLost.load()) {
      lock.unlock();
      return Qor_Client_DeviceLostError(entry);
    }
    // Nobody receives from the port any more: another thread closes it.
    if (role.ended) {
      lock.unlock();
      return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PORT_HANDLE, "port not initialized");
    }
    const uint64_t now = monotonicNow();
    if (now >= deadline) {
      lock.unlock();
      if (Qor_Client_DaemonLeftPort(entry)) return Qor_Client_DeviceLostError(entry);
      return storeError(&entry, QOR_ERR_API_NO_RESPONSE, "");
    }
    if (now >= nextLookForDaemon) {
      lock.unlock();
      Qor_Client_DaemonLeftPort(entry);  // the loop sees what it found
      lock.lock();
      nextLookForDaemon = now + kLookForDaemonNs;
      continue;
    }
    role.callerSeenNs = now;
    if (callerMayReceive(entry, context)) {
      role.holder = Holder::Caller;
      lock.unlock();
      size_t length = 0;
      const Delivery delivery =
          receiveAndDeliver(entry, context, Receiver::Caller, std::min(deadline, now + kSliceNs), length);
      lock.lock();
      role.callerSeenNs = monotonicNow();
      const Wakes wakes = release(role, delivery, length);
      lock.unlock();
      wake(entry, wakes);
      lock.lock();
      continue;
    }
    ++role.callersWaiting;
    waitUntil(context.events.pair.condition(), lock, std::min(deadline, nextLookForDaemon));
    --role.callersWaiting;
  }
}

bool responseThreadTurn(Qor_PortInfo_t& entry, bool stopping) {
  PortState& context = portState(entry);
  ReceiveRole& role = receiveRole(entry);
  MutexLock lock(context.events.pair.mutex());
  const uint64_t sliceEnd = monotonicNow() + kSliceNs;
  for (;;) {
    if (role.ended) return false;
    const uint64_t now = monotonicNow();
    // A close that began while the thread waited (wakeForClose) is seen at once.
    stopping = stopping || portFlag(entry, PortFlag::StopResponseThread);
    if (threadMayReceive(role, stopping, now)) break;
    if (now >= sliceEnd) return true;
    // While a caller holds the role, its release tells the thread; a free role near a caller is only waited out,
    // so that a caller's commands do not wake the thread one by one.
    role.threadWantsRole = role.holder != Holder::None || role.callersWaiting != 0;
    const uint64_t graceEnd = role.callerSeenNs + kCallerGraceNs;
    waitUntil(role.threadCondition.native(), lock, role.threadWantsRole ? sliceEnd : std::min(graceEnd, sliceEnd));
    role.threadWantsRole = false;
  }
  role.holder = Holder::ResponseThread;
  size_t length = std::exchange(role.leftLength, 0);
  lock.unlock();
  const bool left = length != 0;
  const Delivery delivery =
      left ? deliverResponseMessage(entry, context.queues.receiveBuffer.data(), length, Receiver::ResponseThread)
           : receiveAndDeliver(entry, context, Receiver::ResponseThread,
                               stopping ? monotonicNow() + kSliceNs : kNoLimit, length, role.threadInStream);
  if (!left) {
    const uint64_t now = monotonicNow();
    role.threadInStream = length != 0 && now - role.threadMessageNs < kStreamGapNs;
    if (length != 0) role.threadMessageNs = now;
  }
  lock.lock();
  const Wakes wakes = release(role, delivery, length);
  const bool ended = role.ended;
  lock.unlock();
  wake(entry, wakes);
  return !ended;
}

void expectCaller(Qor_PortInfo_t& entry) {
  MutexLock lock(portState(entry).events.pair.mutex());
  receiveRole(entry).callerSeenNs = monotonicNow();
}

void wakeForClose(Qor_PortInfo_t& entry) {
  ReceiveRole& role = receiveRole(entry);
  role.closeWake.signal();
  // The stop flag is set: a thread that looks at it after this lock sees it, one that waits already is signalled,
  // after the unlock so that it does not wait for the lock.
  { MutexLock lock(portState(entry).events.pair.mutex()); }
  pthread_cond_signal(&role.threadCondition.native());
}

void endReceiving(Qor_PortInfo_t& entry) {
  PortState& context = portState(entry);
  ReceiveRole& role = receiveRole(entry);
  {
    MutexLock lock(context.events.pair.mutex());
    const uint64_t until = monotonicNow() + kEndWaitNs;
    while (role.holder == Holder::Caller && monotonicNow() < until) {
      role.threadWantsRole = true;
      waitUntil(role.threadCondition.native(), lock, until);
    }
    role.threadWantsRole = false;
    role.ended = true;
    role.holder = Holder::ResponseThread;
    pthread_cond_broadcast(&context.events.pair.condition());
  }
  qor::SectionLock queues(context.queues.section);
  close_message_queue(&context.queues.response);
}

}  // namespace qor::client
