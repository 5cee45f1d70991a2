/*
 * Pins every thread of the floor processes, the product processes and this process to the
 * processor the constructor runs on, and the destructor gives each thread back its former
 * processor set. A thread is saved only when its set was both read and changed, so only those
 * threads are restored. Threads that start after construction are not pinned.
 */
#include <sched.h>

#include <filesystem>
#include <string>

#include "bench_support.hpp"

namespace qor::bench {
namespace {

// The threads of a process as they are now.
std::vector<pid_t> threadsOf(pid_t process) {
  std::vector<pid_t> threads;
  std::error_code error;
  // With the error code, a process that is gone yields no threads instead of an exception.
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
    threads.push_back(static_cast<pid_t>(std::stol(task.path().filename().string())));
  }
  return threads;
}

}  // namespace

struct PinnedToOneProcessor::Saved {
  pid_t thread;
  cpu_set_t processors;
};

PinnedToOneProcessor::PinnedToOneProcessor(const RoundProcesses& processes) : processor_(sched_getcpu()) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor_, &one);
  std::vector<pid_t> all = processes.floor;
  all.insert(all.end(), processes.product.begin(), processes.product.end());
  all.push_back(getpid());
  for (const pid_t process : all) {
    for (const pid_t thread : threadsOf(process)) {
      Saved saved{thread, {}};
      if (sched_getaffinity(thread, sizeof saved.processors, &saved.processors) != 0) continue;
      if (sched_setaffinity(thread, sizeof one, &one) == 0) saved_.push_back(saved);
    }
  }
}

PinnedToOneProcessor::~PinnedToOneProcessor() {
  for (const Saved& saved : saved_) sched_setaffinity(saved.thread, sizeof saved.processors, &saved.processors);
}

}  // namespace qor::bench
