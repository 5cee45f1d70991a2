/*
 * Runs the worker's thread under one mutex and condition variable. start() resets the flags,
 * launches run() and waits for begun_. run() alternates task() with a period-long wait that
 * stopping_ cuts short, then sets ended_. Both stops raise stopping_; the timed one joins only
 * after ended_, so a false return leaves the thread joinable.
 */
#include "signals/periodic_worker.hpp"

#include <pthread.h>

#include <utility>

namespace qor::cyclor {

bool PeriodicWorker::start(std::chrono::milliseconds period, std::chrono::milliseconds startTimeout,
                           std::function<void()> task) {
  // Joins any previous thread first, because assigning to a joinable std::thread would call
  // std::terminate.
  stop();
  {
    std::lock_guard lock(mutex_);
    stopping_ = begun_ = ended_ = false;
  }
  thread_ = std::thread([this, period, task = std::move(task)] { run(period, task); });
  std::unique_lock lock(mutex_);
  if (wake_.wait_for(lock, startTimeout, [this] { return begun_; })) return true;
  stopping_ = true;  // seen before the first run: the task never runs
  lock.unlock();
  stop();
  return false;
}

bool PeriodicWorker::stop(std::chrono::milliseconds timeout) {
  if (!thread_.joinable()) return true;
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  if (!wake_.wait_for(lock, timeout, [this] { return ended_; })) return false;
  lock.unlock();
  thread_.join();
  return true;
}

void PeriodicWorker::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PeriodicWorker::run(std::chrono::milliseconds period, const std::function<void()>& task) {
  pthread_setname_np(pthread_self(), "qor_cyclor_poll");
  std::unique_lock lock(mutex_);
  begun_ = true;
  wake_.notify_all();
  while (!stopping_) {
    lock.unlock();
    task();
    lock.lock();
    // The predicate makes a stop raised while the task ran end this wait at once.
    wake_.wait_for(lock, period, [this] { return stopping_; });
  }
  ended_ = true;
  wake_.notify_all();
}

}  // namespace qor::cyclor
