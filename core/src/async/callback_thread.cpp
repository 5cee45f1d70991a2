/*
 * Runs one callback thread per port and switches it on and off. The thread waits on its wake-up
 * event, then drains the ring that the response thread fills, calling each frame's callback with
 * the ring section released. Enable, disable and close take the switch mutex in turn and move the
 * thread through its phases. Start makes the ring and waits up to a second for the thread to
 * report that it runs. A switch off sets the stop flag, wakes the thread and waits up to five
 * seconds for it to end. The next switch that finds it ended joins it and frees the ring. Every
 * wait gives up the switch mutex, so a callback can itself switch. The thread-local marker lets a
 * switch detect that case and not wait on its own thread.
 */
#include "async/callback_thread.hpp"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "ports/port_flags.hpp"
#include "ports/port_state.hpp"
#include "qor_api.h"
#include "qor_shared/deadline.hpp"
#include "qor_shared/scoped_lock.hpp"
#include "startup/error_store.hpp"

namespace qor::client {
namespace {

using Clock = std::chrono::steady_clock;
using Phase = CallbackThreadPhase;
using SwitchLock = std::unique_lock<std::mutex>;

// How long start waits for the new thread to set its running flag before giving up.
constexpr auto kStartBound = std::chrono::milliseconds(1000);
// Bounds the wait for a stopping or starting thread and the join in reap; kStopBound is the same
// value for condition waits.
constexpr uint32_t kStopMs = 5000;
constexpr auto kStopBound = std::chrono::milliseconds(kStopMs);
// Allocation of the ring beside its slots, as reported when it fails.
constexpr size_t kRingOverhead = 10200;

// The callbacks whose ring this thread drains; set for a callback thread's whole life.
thread_local const AsyncCallbacks* drainedHere = nullptr;

void wake(AsyncCallbacks& async) { Qor_Internal_SetEvent(&async.wakeUp); }

// Under the switch mutex.
void enter(AsyncCallbacks& async, Phase phase) {
  // Every phase change notifies all waiters, because start waits on the running flag while
  // awaitPhaseChange waits for any new phase.
  async.phase = phase;
  async.phaseChanged.notify_all();
}

// Runs the callbacks of the frames in the ring until it is empty or the thread is asked to stop.
void drain(Qor_PortInfo_t& entry, AsyncCallbacks& async) {
  // The port number given to callbacks is the entry's index in the PortInfo table, found by
  // pointer difference.
  const uint32_t port = static_cast<uint32_t>(&entry - PortInfo);
  qor::SectionLock ringLock(async.ringSection);
  CallbackRing* ring = async.ring.get();  // the thread's own: only a switch replaces it, once the thread is gone
  // A set stop flag leaves the remaining records in the ring; reap frees them with the ring once
  // the thread has ended.
  while (ring != nullptr && ring->usedCount != 0 && !portFlag(entry, PortFlag::StopCallbackThread)) {
    CallbackRing::Record& record = ring->records[ring->readIndex];
    // The local pointer keeps the entry and its context alive while its callback runs, even if the
    // entry leaves the callback list meanwhile.
    CallbackEntryPtr callback = std::move(record.entry);  // a purged record has none
    const uint32_t length = record.length;
    uint8_t* data = ring->slot(ring->readIndex);
    if (callback && callback->callback) {
      ring->inFlight = callback.get();
      // Callbacks run without the ring section: they may call any function of the library.
      ringLock.unlock();
      callback->callback(port, callback->context(), data, length);
      // The record is released only after the callback returns, so the response thread cannot
      // reuse the slot whose data the callback is reading.
      ringLock.lock();
      ring->inFlight = nullptr;
    }
    // With 255 records, a read index of 254 moves to 0.
    ring->readIndex = (ring->readIndex + 1) % CallbackRing::kRecords;
    ++ring->freeCount;
    --ring->usedCount;
  }
}

void* callbackThread(void* argument) {
  Qor_PortInfo_t& entry = *static_cast<Qor_PortInfo_t*>(argument);
  AsyncCallbacks& async = asyncState(entry);
  // Set first, so that onCallbackThread is true inside any callback this thread runs.
  drainedHere = &async;
  {
    // The running flag is set and announced under the switch mutex, so start, which tests it in
    // its wait predicate, cannot miss the notify.
    std::lock_guard starting(async.switchMutex);
    setPortFlag(entry, PortFlag::CallbackThreadRunning, true);
    async.phaseChanged.notify_all();
  }
  for (;;) {
    int rc = 0;
    {
      qor::MutexLock wakeUp(async.wakeUpPair.mutex());
      while (!async.wakeUp.signalled && rc == 0) rc = pthread_cond_wait(&async.wakeUpPair.condition(), wakeUp.native());
      // Clearing the field means several sets made during one drain lead to a single further pass.
      async.wakeUp.signalled = 0;
    }
    // A wait error ends the thread after the report; the ending block still runs, so switches see
    // kEnded.
    if (rc != 0) {
      Qor_Client_ErrorHandler(&entry, QOR_ERR_API_EVENT_ERROR, "callback event error - pthread_cond_wait returned %u",
                              static_cast<unsigned>(rc));
      break;
    }
    if (portFlag(entry, PortFlag::StopCallbackThread)) break;
    drain(entry, async);
  }
  // The thread consumes its own stop request and clears its running flag under the switch mutex,
  // then enters kEnded so the next switch reaps it.
  std::lock_guard ending(async.switchMutex);
  setPortFlag(entry, PortFlag::StopCallbackThread, false);
  setPortFlag(entry, PortFlag::CallbackThreadRunning, false);
  enter(async, Phase::kEnded);
  return nullptr;
}

// Joins the thread, which has ended, and frees its ring.
void reap(AsyncCallbacks& async) {
  // pthread_timedjoin_np measures its deadline on the realtime clock. A thread that does not join
  // in time is detached, and its handle is cleared either way.
  timespec deadline = qor::realtimeDeadline(kStopMs);  // it is past its last step already
  if (pthread_timedjoin_np(async.thread, nullptr, &deadline) != 0) pthread_detach(async.thread);
  async.thread = 0;
  {
    qor::SectionLock ringLock(async.ringSection);
    // Freed under the ring section, which the response thread holds while it queues into the ring.
    async.ring.reset();
  }
  enter(async, Phase::kNone);
}

void requestStop(Qor_PortInfo_t& entry, AsyncCallbacks& async) {
  // The flag is set before the wake-up, so the thread finds it as soon as its wait returns.
  setPortFlag(entry, PortFlag::StopCallbackThread, true);
  enter(async, Phase::kStopping);
  wake(async);
}

// Waits, without the switch, until the phase is another; false at the deadline.
bool awaitPhaseChange(SwitchLock& lock, AsyncCallbacks& async, Clock::time_point deadline) {
  // Any change from the current phase ends the wait; false only when the deadline passes with the
  // phase unchanged.
  const Phase from = async.phase;
  return async.phaseChanged.wait_until(lock, deadline, [&] { return async.phase != from; });
}

uint32_t stopTimedOut(Qor_PortInfo_t& entry) {
  return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_THREAD_NOT_STOPPED, "could not stop callback thread (timeout)");
}

// Called under the switch mutex in phase kNone. Each slot holds maxParameterLength bytes; with
// 1024 that is 255 × 1024 = 261120 bytes, reported together with kRingOverhead if allocation
// fails.
uint32_t start(SwitchLock& lock, Qor_PortInfo_t& entry, Qor_AsyncCommunication_ErrorCallback_t errorCallback) {
  AsyncCallbacks& async = asyncState(entry);
  PortState& context = portState(entry);
  std::unique_ptr<CallbackRing> ring;
  try {
    ring = std::make_unique<CallbackRing>(context.maxParameterLength);
  } catch (const std::bad_alloc&) {
    return Qor_Client_ErrorHandler(
        &entry, QOR_ERR_API_NOT_ENOUGH_MEMORY, "could not allocate callback buffer (%u bytes)",
        static_cast<unsigned>(CallbackRing::kRecords * context.maxParameterLength + kRingOverhead));
  }
  {
    qor::SectionLock ringLock(async.ringSection);
    // The ring is installed before the thread starts, so its first drain finds it.
    async.ring = std::move(ring);
  }
  // A leftover stop request would otherwise end the new thread at once.
  setPortFlag(entry, PortFlag::StopCallbackThread, false);
  async.thread = Qor_Internal_Thread_Start(callbackThread, "CallbackThread", &entry);
  if (async.thread == 0) {
    // errno is read before any later call can change it; on failure the ring is freed and the
    // phase stays kNone.
    const int startError = errno;
    {
      qor::SectionLock ringLock(async.ringSection);
      async.ring.reset();
    }
    return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_THREAD_NOT_STARTED, "could not start callback thread - %s",
                                   strerror(startError));
  }
  enter(async, Phase::kStarting);
  // The switch mutex is released during the wait. The wait also ends if the phase leaves
  // kStarting, as when the thread ends after a wait error.
  async.phaseChanged.wait_until(lock, Clock::now() + kStartBound, [&] {
    return portFlag(entry, PortFlag::CallbackThreadRunning) || async.phase != Phase::kStarting;
  });
  if (async.phase == Phase::kStarting && portFlag(entry, PortFlag::CallbackThreadRunning)) {
    qor::SectionLock general(context.general);
    async.errorCallback = errorCallback;
    setPortFlag(entry, PortFlag::AsyncEnabled, true);
    enter(async, Phase::kRunning);
    return 0;
  }
  // A thread that did not run in time is asked to stop. It is reaped if it ends within five
  // seconds; otherwise it stays in kStopping with its ring for a later switch.
  if (async.phase == Phase::kStarting) {
    requestStop(entry, async);
    awaitPhaseChange(lock, async, Clock::now() + kStopBound);
  }
  if (async.phase == Phase::kEnded) reap(async);
  return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_THREAD_NOT_STARTED,
                                 "callback thread did not start within time limit");
}

uint32_t switchOff(SwitchLock& lock, Qor_PortInfo_t& entry) {
  AsyncCallbacks& async = asyncState(entry);
  // One deadline covers all turns of the loop, so repeated phase changes cannot stretch the total
  // wait past five seconds.
  const Clock::time_point deadline = Clock::now() + kStopBound;
  for (;;) {
    {
      qor::SectionLock general(portState(entry).general);
      setPortFlag(entry, PortFlag::AsyncEnabled, false);  // again after a switch on that this one waited for
    }
    switch (async.phase) {
      case Phase::kNone:
        return 0;
      case Phase::kEnded:
        reap(async);
        return 0;
      case Phase::kRunning:
        requestStop(entry, async);
        [[fallthrough]];
      case Phase::kStopping:
        if (onCallbackThread(async)) return 0;  // a callback switching its own port off: the thread ends after it
        [[fallthrough]];
      // A start in progress is waited for; when it reaches kRunning, the next turn stops it.
      case Phase::kStarting:
        if (!awaitPhaseChange(lock, async, deadline)) return stopTimedOut(entry);
        break;
    }
  }
}

}  // namespace

// Only a callback thread sets drainedHere, and only to its own port's state.
bool onCallbackThread(const AsyncCallbacks& async) { return drainedHere == &async; }

uint32_t switchCallbacksOn(Qor_PortInfo_t& entry, Qor_AsyncCommunication_ErrorCallback_t errorCallback) {
  AsyncCallbacks& async = asyncState(entry);
  SwitchLock lock(async.switchMutex);
  const Clock::time_point deadline = Clock::now() + kStopBound;
  for (;;) {
    switch (async.phase) {
      case Phase::kRunning: {
        qor::SectionLock general(portState(entry).general);
        // A null error callback keeps the one already set.
        if (errorCallback != nullptr) async.errorCallback = errorCallback;
        return 0;
      }
      case Phase::kEnded:
        // The ended thread is joined first, so a port has at most one callback thread.
        reap(async);
        [[fallthrough]];
      case Phase::kNone:
        return start(lock, entry, errorCallback);
      case Phase::kStopping:
        // Its own callback cannot wait for the thread to end.
        if (onCallbackThread(async)) {
          return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_THREAD_NOT_STOPPED,
                                         "callback thread is stopping and still in this callback");
        }
        // After any phase change, the loop acts again on the new phase.
        if (!awaitPhaseChange(lock, async, deadline)) return stopTimedOut(entry);
        break;
      case Phase::kStarting:
        if (!awaitPhaseChange(lock, async, deadline)) {
          return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_THREAD_NOT_STARTED,
                                         "callback thread did not start within time limit");
        }
        break;
    }
  }
}

uint32_t switchCallbacksOff(Qor_PortInfo_t& entry) {
  SwitchLock lock(asyncState(entry).switchMutex);
  return switchOff(lock, entry);
}

bool switchCallbacksOffForClose(Qor_PortInfo_t& entry) {
  AsyncCallbacks& async = asyncState(entry);
  SwitchLock lock(async.switchMutex);
  switchOff(lock, entry);
  // Any phase other than kNone means a thread is left: the caller's own, or one that did not end
  // in time. It is detached so that nothing has to join it.
  if (async.phase == Phase::kNone) return true;
  pthread_detach(async.thread);
  return false;
}

}  // namespace qor::client
