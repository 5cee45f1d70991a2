// Threads of the library that ended their work wait here, without a time-out, for the next: a port's open hands
// its response thread's work to a parked thread when there is one, since waking a thread costs a fraction of making
// one, which a loaded machine schedules last. Only a few threads are kept; a parked thread is named "QorParked", a
// working one carries the process's name as before. The library's unload ends the parked threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qor::client {

// One piece of work handed to a library thread: its end is what the starter waits for, since the thread itself
// goes on to other work.
class ThreadWork {
 public:
  // Waits until the work has returned, at most milliseconds; false when it has not.
  bool waitEnded(uint32_t milliseconds);
  // The thread's last touch of the work: what the work used may be freed once a waiter has seen it.
  void markEnded();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
};

// Runs routine(argument) on a parked thread or a new one; nullptr (errno set) when no thread could be made.
std::shared_ptr<ThreadWork> startOnParkedThread(void* (*routine)(void*), void* argument);

// Ends the parked threads and waits for them; threads still at work end theirs first and then leave. The library's
// unload.
void endParkedThreads();

}  // namespace qor::client
