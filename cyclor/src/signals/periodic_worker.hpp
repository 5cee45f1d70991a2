// A thread that runs a task, then waits a period, until it is stopped: the stop wakes it at once (a task that is
// running finishes first), and the thread is always joined, by stop() or by the destructor.
//
//   PeriodicWorker poller;
//   if (!poller.start(std::chrono::milliseconds(5), std::chrono::seconds(2), [&] { pollOnce(); })) ...;
//   ...
//   if (!poller.stop(std::chrono::seconds(2))) ...;   // the task still runs; stop again later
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

  // Runs task at once and then again period after the end of each run. True once the thread runs; false when it
  // has not begun within startTimeout, and then it never runs the task and is joined. A worker that runs is stopped
  // first. Throws std::system_error when no thread can be made.
  bool start(std::chrono::milliseconds period, std::chrono::milliseconds startTimeout, std::function<void()> task);
  // Wakes the thread and waits for a running task to finish and the thread to end, then joins it. False when it has
  // not ended within timeout: it goes on to its end and the next stop joins it.
  bool stop(std::chrono::milliseconds timeout);
  // The same, however long the running task takes.
  void stop();
  bool running() const { return thread_.joinable(); }

 private:
  void run(std::chrono::milliseconds period, const std::function<void()>& task);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool begun_ = false;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace qor::cyclor
