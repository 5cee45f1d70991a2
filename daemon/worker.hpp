// The daemon's threads: each is asked to stop through a flag, says when it runs, and is waited for by the server
// once it has ended, so nothing it uses is freed under it and no thread is left behind unjoined.
//
// A thread that has ended its work is kept, parked without a time-out, for the next work that is started: an open
// starts three (the control thread, the request thread and the hardware thread), and waking a parked thread costs
// a fraction of making one, which a loaded machine schedules last. Only so many are kept; the stop ends and joins them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qor::daemon {

using Milliseconds = std::chrono::milliseconds;

// One piece of work started on a thread: the body that start() ran.
class Worker {
 public:
  void requestStop() { stop_ = true; }
  bool stopRequested() const { return stop_; }

  // The thread reports whether it is doing its work (a suspended hardware thread is not).
  void setRunning(bool running);
  bool ended() const;

  // Waits until the thread has reported running once; false when it ended first or bound passed.
  bool waitStarted(Milliseconds bound) const;
  // Waits until running() equals wanted or the thread has ended; false when bound passed first.
  bool waitRunning(bool wanted, Milliseconds bound) const;
  // Waits until the thread has ended; false when bound passed first.
  bool waitEnded(Milliseconds bound) const;

  // Whether the caller is the thread that does this work (not after it has ended).
  bool isCurrentThread() const { return std::this_thread::get_id() == id_; }

 private:
  friend class Workers;
  void begin();
  void finish();

  std::atomic<std::thread::id> id_{};
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool running_ = false;
  bool started_ = false;
  bool ended_ = false;
};

class Workers {
 public:
  Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  // Every worker must have ended by now (the server stops them first).
  ~Workers();

  // Runs body on a parked thread, or a new one, named name (nullptr: the program's name); nullptr with errno set
  // when no thread could be made.
  std::shared_ptr<Worker> start(const char* name, std::function<void(Worker&)> body);

  // Forgets the workers that have ended and joins the threads that left the park.
  void reap();

  // Waits until every worker has ended, within bound, then ends the parked threads and joins every thread; false if
  // some work is still running (its thread is left to end and is joined by the destructor).
  bool joinAll(Milliseconds bound);

  // The threads parked now, waiting for work.
  size_t parked() const;

 private:
  struct Job {
    std::shared_ptr<Worker> worker;
    const char* name;
    std::function<void(Worker&)> body;
  };
  // A thread of the pool: runs its first job, then the jobs it is handed while parked, until it is no longer kept.
  void serve(Job job);
  void run(Job& job);
  // Takes the threads in threads_ whose ids are in left_ out, to be joined without mutex_; needs mutex_.
  std::vector<std::thread> takeLeftLocked();

  // A thread parked for work, woken alone when work is handed to it (or the pool ends).
  struct Parked {
    std::condition_variable handed;
    std::optional<Job> job;  // under mutex_
  };

  std::string programName_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Parked>> parked_;  // the threads waiting for work, the one parked last at the back
  bool ending_ = false;                          // no thread parks any more
  std::vector<std::shared_ptr<Worker>> workers_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> left_;  // threads that left the park, to be joined
};

}  // namespace qor::daemon
