// The daemon's threads: work runs on a parked thread when one is there, a new one otherwise, and the end of the
// pool ends the parked threads.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "worker.hpp"

namespace qor::daemon {
namespace {

using namespace std::chrono_literals;

// Polls every millisecond for up to five seconds, because a thread parks only after its work has
// reported ended.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Starts work that reports its thread and ends.
std::thread::id threadOfWork(Workers& workers) {
  std::thread::id ranOn;
  // ranOn is read only after waitEnded returns, and that wait synchronises through the worker's
  // mutex.
  const auto worker = workers.start("WorkerTest", [&](Worker& self) {
    ranOn = std::this_thread::get_id();
    // Marks the work as started.
    self.setRunning(true);
  });
  EXPECT_TRUE(worker && worker->waitEnded(5000ms));
  // By now finish() has cleared the worker's thread id, and the caller is the test thread in any
  // case.
  EXPECT_FALSE(worker->isCurrentThread());
  return ranOn;
}

TEST(Workers, WorkRunsOnTheThreadThatEndedTheWorkBeforeIt) {
  Workers workers;
  const std::thread::id first = threadOfWork(workers);
  ASSERT_TRUE(eventually([&] { return workers.parked() == 1; }));
  // The second work takes the one parked thread, so it runs on the same thread id.
  EXPECT_EQ(threadOfWork(workers), first);
  ASSERT_TRUE(eventually([&] { return workers.parked() == 1; }));
  EXPECT_TRUE(workers.joinAll(5000ms));
  EXPECT_EQ(workers.parked(), 0u);
}

TEST(Workers, WorkStartedWhileTheParkedThreadsAreBusyGetsAThreadOfItsOwn) {
  Workers workers;
  // Leaves exactly one thread parked.
  ASSERT_NE(threadOfWork(workers), std::thread::id{});
  ASSERT_TRUE(eventually([&] { return workers.parked() == 1; }));
  std::atomic<bool> release{false};
  std::atomic<std::thread::id> busyOn{};
  std::thread::id secondOn;
  const auto busy = workers.start("WorkerTest", [&](Worker&) {
    busyOn = std::this_thread::get_id();
    while (!release) std::this_thread::sleep_for(1ms);
  });
  ASSERT_TRUE(busy);
  // The busy work has taken the only parked thread, so the park is empty when the second work
  // starts.
  ASSERT_TRUE(eventually([&] { return busyOn.load() != std::thread::id{}; })) << "the parked thread took the work";
  const auto second = workers.start("WorkerTest", [&](Worker&) { secondOn = std::this_thread::get_id(); });
  EXPECT_TRUE(second && second->waitEnded(5000ms)) << "the work did not wait for the busy thread";
  EXPECT_NE(busyOn.load(), secondOn);
  // Lets the busy work end, so that joinAll finds every worker ended.
  release = true;
  ASSERT_TRUE(busy->waitEnded(5000ms));
  EXPECT_TRUE(workers.joinAll(5000ms));
}

TEST(Workers, WorkStartedAfterTheEndStillRunsAndIsJoined) {
  Workers workers;
  // This sets the pool as ending, so later work gets a new thread that never parks.
  EXPECT_TRUE(workers.joinAll(5000ms));
  bool ran = false;
  const auto late = workers.start("WorkerTest", [&](Worker&) { ran = true; });
  ASSERT_TRUE(late && late->waitEnded(5000ms));
  EXPECT_TRUE(ran);
  // The late thread leaves instead of parking and is joined by the destructor.
  EXPECT_EQ(workers.parked(), 0u);
}

}  // namespace
}  // namespace qor::daemon
