// A thread that runs a task every period until it is stopped: the stop wakes it at once (a task that is running
// finishes first), and the thread is always joined, by stop() or by the destructor.
//
//   PeriodicWorker poller;
//   poller.start(std::chrono::milliseconds(5), [&] { pollOnce(); });
//   ...
//   poller.stop();
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qor::cyclor {

class PeriodicWorker {
 public:
  PeriodicWorker() = default;
  PeriodicWorker(const PeriodicWorker&) = delete;
  PeriodicWorker& operator=(const PeriodicWorker&) = delete;
  ~PeriodicWorker() { stop(); }

  // Runs task at once and then period after the end of each run. A worker that runs is stopped first. Throws
  // std::system_error when no thread can be made.
  void start(std::chrono::milliseconds period, std::function<void()> task);
  // Wakes the thread, waits for a running task and joins; nothing when not running.
  void stop();
  bool running() const { return thread_.joinable(); }

 private:
  void run(std::chrono::milliseconds period, const std::function<void()>& task);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qor::cyclor
