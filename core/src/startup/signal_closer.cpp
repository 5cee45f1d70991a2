/*
 * Runs one background thread that sleeps on an eventfd and closes the process's ports when a
 * signal handler writes to it. ensureStarted makes the eventfd and the thread under gStartLock.
 * requestFromSignal raises gCloseThrough to the highest open number asked for and writes one
 * count. stop sets gStopping, wakes the thread, joins it and closes the eventfd.
 */
#include "startup/signal_closer.hpp"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "qor_helpers.h"

namespace qor::client {
namespace {

std::atomic<int> gWakeUp{-1};
// The latest open any signal so far asks to close through.
std::atomic<uint64_t> gCloseThrough{0};
std::atomic<bool> gStopping{false};
pthread_t gThread = 0;
std::mutex gStartLock;

void* closerThread(void*) {
  const int fd = gWakeUp.load();
  for (;;) {
    uint64_t count = 0;
    // A failed or interrupted read retries. One read takes the sum of all writes, so several
    // signals before the wake give a single close through the highest number.
    if (read(fd, &count, sizeof count) != sizeof count) continue;
    if (gStopping.load()) return nullptr;
    closeAllPortsAfterSignal(gCloseThrough.load());
  }
}

}  // namespace

void SignalCloser::ensureStarted() {
  std::lock_guard lock(gStartLock);
  if (gThread != 0 || gStopping.load()) return;
  const int fd = eventfd(0, EFD_CLOEXEC);
  if (fd < 0) return;
  gWakeUp.store(fd);
  gThread = Qor_Internal_Thread_Start(closerThread, "ClientSignalCloser", nullptr);
  if (gThread == 0) {
    gWakeUp.store(-1);
    close(fd);
  }
}

void SignalCloser::requestFromSignal(uint64_t lastOpen) {
  const int fd = gWakeUp.load();
  if (fd < 0) return;  // no port was ever opened: nothing to close
  uint64_t through = gCloseThrough.load();
  // Keeps the maximum: a request for 3 after one for 5 leaves 5.
  while (through < lastOpen && !gCloseThrough.compare_exchange_weak(through, lastOpen)) {
  }
  const uint64_t one = 1;
  // Saved because the interrupted code may be about to read errno.
  const int savedErrno = errno;
  [[maybe_unused]] ssize_t written = write(fd, &one, sizeof one);
  errno = savedErrno;
}

void SignalCloser::stop() {
  std::lock_guard lock(gStartLock);
  gStopping.store(true);
  if (gThread == 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(gWakeUp.load(), &one, sizeof one);
  pthread_join(gThread, nullptr);
  gThread = 0;
  close(gWakeUp.exchange(-1));
}

}  // namespace qor::client
