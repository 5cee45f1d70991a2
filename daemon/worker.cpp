#include "worker.hpp"

#include <pthread.h>
#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <system_error>

namespace qor::daemon {
namespace {

// The longest a destroyed server waits for a thread it failed to stop; beyond it something is stuck for good.
constexpr Milliseconds kFinalJoinBound{30000};
// Threads kept parked at most; more at once leave when their work ends. An open takes three threads and an open
// port keeps one, so this serves a few dozen clients opening and closing ports together without making threads.
constexpr size_t kParkedThreads = 64;

}  // namespace

void Worker::setRunning(bool running) {
  {
    std::lock_guard lock(mutex_);
    running_ = running;
    started_ = started_ || running;
  }
  changed_.notify_all();
}

bool Worker::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool Worker::waitStarted(Milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return started_ || ended_; }) && started_;
}

bool Worker::waitRunning(bool wanted, Milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return running_ == wanted || ended_; }) && running_ == wanted;
}

bool Worker::waitEnded(Milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return ended_; });
}

void Worker::begin() { id_ = std::this_thread::get_id(); }

void Worker::finish() {
  id_ = std::thread::id{};
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    ended_ = true;
  }
  changed_.notify_all();
}

Workers::Workers() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  programName_ = name;
}

Workers::~Workers() {
  if (!joinAll(kFinalJoinBound)) {
    syslog(LOG_CRIT, "%s : threads did not end, aborting\n", "qorapid");
    std::abort();
  }
}

std::shared_ptr<Worker> Workers::start(const char* name, std::function<void(Worker&)> body) {
  auto worker = std::make_shared<Worker>();
  std::unique_lock lock(mutex_);
  Job job{worker, name, std::move(body)};
  if (!ending_ && !parked_.empty()) {
    // The thread parked last: the one most likely still warm on a processor near this one.
    const std::shared_ptr<Parked> taker = std::move(parked_.back());
    parked_.pop_back();
    taker->job = std::move(job);
    workers_.push_back(worker);
    lock.unlock();
    // After the unlock, so that the woken thread does not wait for the lock this thread still holds.
    taker->handed.notify_one();
    return worker;
  }
  try {
    threads_.emplace_back([this, job = std::move(job)]() mutable { serve(std::move(job)); });
  } catch (const std::system_error& failure) {
    errno = failure.code().value();
    return nullptr;
  }
  workers_.push_back(worker);
  return worker;
}

void Workers::serve(Job job) {
  const auto self = std::make_shared<Parked>();
  for (;;) {
    run(job);
    // Parked threads carry the program's name, so that a thread's name says what it serves; named before the lock,
    // which every start and park takes.
    pthread_setname_np(pthread_self(), programName_.c_str());
    std::unique_lock lock(mutex_);
    if (!ending_ && parked_.size() < kParkedThreads) {
      parked_.push_back(self);
      self->handed.wait(lock, [&] { return ending_ || self->job; });
    }
    // Work handed over before the pool began to end is still done.
    if (!self->job) {
      std::erase(parked_, self);
      left_.push_back(std::this_thread::get_id());
      return;
    }
    job = std::move(*self->job);
    self->job.reset();
  }
}

void Workers::run(Job& job) {
  Worker& worker = *job.worker;
  if (job.name != nullptr) pthread_setname_np(pthread_self(), job.name);
  worker.begin();
  try {
    job.body(worker);
  } catch (const std::exception& failure) {
    syslog(LOG_ERR, "%s : %s\n", job.name != nullptr ? job.name : "thread", failure.what());
  }
  // What the body holds goes before the end is reported, so a join never waits for it.
  job.body = nullptr;
  worker.finish();
  job.worker.reset();
}

std::vector<std::thread> Workers::takeLeftLocked() {
  std::vector<std::thread> left;
  for (const std::thread::id id : left_) {
    const auto thread =
        std::find_if(threads_.begin(), threads_.end(), [&](const std::thread& t) { return t.get_id() == id; });
    if (thread == threads_.end()) continue;
    left.push_back(std::move(*thread));
    threads_.erase(thread);
  }
  left_.clear();
  return left;
}

size_t Workers::parked() const {
  std::lock_guard lock(mutex_);
  return parked_.size();
}

void Workers::reap() {
  std::vector<std::thread> left;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(workers_, [](const std::shared_ptr<Worker>& worker) { return worker->ended(); });
    left = takeLeftLocked();
  }
  // Outside the lock: a thread that left may take a moment yet to end.
  for (std::thread& thread : left) thread.join();
}

bool Workers::joinAll(Milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::vector<std::shared_ptr<Worker>> pending;
  {
    std::lock_guard lock(mutex_);
    pending = workers_;
  }
  bool allEnded = true;
  for (const auto& worker : pending) {
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
    allEnded = worker->waitEnded(std::max(left, Milliseconds{0})) && allEnded;
  }
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    for (const auto& thread : parked_) thread->handed.notify_one();
    std::erase_if(workers_, [](const std::shared_ptr<Worker>& worker) { return worker->ended(); });
    threads = takeLeftLocked();
    // With every work ended, each thread is parked or about to be, and leaves now.
    if (workers_.empty()) {
      threads.insert(threads.end(), std::make_move_iterator(threads_.begin()), std::make_move_iterator(threads_.end()));
      threads_.clear();
    }
  }
  std::vector<std::thread::id> joined;
  for (std::thread& thread : threads) {
    joined.push_back(thread.get_id());
    thread.join();
  }
  std::lock_guard lock(mutex_);
  std::erase_if(left_, [&](std::thread::id id) { return std::find(joined.begin(), joined.end(), id) != joined.end(); });
  return allEnded;
}

}  // namespace qor::daemon
