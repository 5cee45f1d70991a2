#include "startup/thread_park.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <vector>

#include "qor_helpers.h"

namespace qor::client {
namespace {

// Threads kept parked at most; more at once leave when their work ends.
constexpr size_t kParkedThreads = 4;
constexpr char kParkedName[] = "QorParked";

struct Job {
  void* (*routine)(void*) = nullptr;
  void* argument = nullptr;
  std::shared_ptr<ThreadWork> work;
};

// Never destroyed: parked threads wait on it while the process's static objects go at its exit.
struct Park {
  std::mutex mutex;
  std::condition_variable handed;  // a job was handed over, or the park ends
  std::deque<Job> handedOver;      // jobs for parked threads
  std::vector<pthread_t> parked;   // the threads waiting now
  bool ending = false;
  char workingName[16] = {};  // what a thread at work is named: the process's name
};

std::atomic<Park*> gPark{nullptr};

// A fork copies no parked thread: the child starts with an empty park (the parent's, its mutex taken for the fork,
// is left behind).
void lockForFork() { gPark.load()->mutex.lock(); }
void unlockAfterFork() { gPark.load()->mutex.unlock(); }
void emptyInChild() { gPark.store(new Park); }

Park& park() {
  static std::once_flag made;
  std::call_once(made, [] {
    gPark.store(new Park);
    pthread_atfork(lockForFork, unlockAfterFork, emptyInChild);
  });
  return *gPark.load();
}

void run(Job& job) {
  job.routine(job.argument);
  job.work->markEnded();
  job = Job{};
}

// A thread of the park: its first job, then those handed to it while parked, until it is no longer kept.
void* serve(void* first) {
  Job job = std::move(*static_cast<Job*>(first));
  delete static_cast<Job*>(first);
  Park& threads = park();
  bool joinedAtEnd = false;  // the park's end waits for this thread
  for (;;) {
    run(job);
    if (joinedAtEnd) return nullptr;
    std::unique_lock lock(threads.mutex);
    if (threads.ending || threads.parked.size() >= kParkedThreads) break;
    pthread_setname_np(pthread_self(), kParkedName);
    threads.parked.push_back(pthread_self());
    threads.handed.wait(lock, [&] { return threads.ending || !threads.handedOver.empty(); });
    std::erase(threads.parked, pthread_self());
    // Parked when the end began: the end joins it, after the work handed over before still is done.
    joinedAtEnd = threads.ending;
    if (threads.handedOver.empty()) return nullptr;
    job = std::move(threads.handedOver.front());
    threads.handedOver.pop_front();
    pthread_setname_np(pthread_self(), threads.workingName);
  }
  // Not kept: nobody joins it.
  pthread_detach(pthread_self());
  return nullptr;
}

}  // namespace

bool ThreadWork::waitEnded(uint32_t milliseconds) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return ended_; });
}

void ThreadWork::markEnded() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  // After the unlock, so that a woken waiter does not wait for the lock; the thread holds its share of the work.
  changed_.notify_all();
}

std::shared_ptr<ThreadWork> startOnParkedThread(void* (*routine)(void*), void* argument) {
  auto work = std::make_shared<ThreadWork>();
  Park& threads = park();
  {
    std::unique_lock lock(threads.mutex);
    if (threads.workingName[0] == '\0')
      pthread_getname_np(pthread_self(), threads.workingName, sizeof threads.workingName);
    if (!threads.ending && threads.parked.size() > threads.handedOver.size()) {
      threads.handedOver.push_back(Job{routine, argument, work});
      lock.unlock();
      // After the unlock, so that the woken thread does not wait for the lock this thread still holds.
      threads.handed.notify_one();
      return work;
    }
  }
  auto* first = new Job{routine, argument, work};
  if (Qor_Internal_Thread_Start(serve, "ClientParkedThread", first) == 0) {
    delete first;
    return nullptr;
  }
  return work;
}

void endParkedThreads() {
  Park& threads = park();
  std::vector<pthread_t> parked;
  {
    std::lock_guard lock(threads.mutex);
    threads.ending = true;
    parked = threads.parked;
  }
  threads.handed.notify_all();
  for (const pthread_t thread : parked) pthread_join(thread, nullptr);
}

}  // namespace qor::client
