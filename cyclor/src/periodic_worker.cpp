#include "periodic_worker.hpp"

#include <pthread.h>

#include <utility>

namespace qor::cyclor {

void PeriodicWorker::start(std::chrono::milliseconds period, std::function<void()> task) {
  stop();
  stopping_ = false;
  thread_ = std::thread([this, period, task = std::move(task)] { run(period, task); });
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
  // Each run's next start is fixed ahead of time, so the period does not grow by the task's own duration.
  auto next = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    task();
    lock.lock();
    next += period;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;  // a late run starts the count again rather than catching up in a burst
    wake_.wait_until(lock, next, [this] { return stopping_; });
  }
}

}  // namespace qor::cyclor
