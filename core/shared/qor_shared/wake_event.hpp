// A wake-up that a thread waits on together with the descriptor it reads from (a queue, a socket): a thread with
// nothing to do sleeps without a time-out, and its stop, or whatever else it must see, wakes it. Queue descriptors
// are file descriptors here, so one poll waits on both.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace qor {

class WakeEvent {
 public:
  WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~WakeEvent() {
    if (fd_ >= 0) close(fd_);
  }
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  // False when the system refused the descriptor: nothing may wait on the wake-up then.
  bool created() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Readable from now on until consumed; safe in a signal handler.
  void signal() const {
    const int saved = errno;
    eventfd_write(fd_, 1);
    errno = saved;
  }
  void consume() const {
    eventfd_t count = 0;
    eventfd_read(fd_, &count);
  }

 private:
  int fd_;
};

enum class Readiness { Readable, Woken, TimedOut, Failed };

// Waits until fd has something to read or wake was signalled, at most timeoutMs (-1: as long as it takes). Woken
// comes first and leaves the wake-up signalled: the one who signalled decides when it is consumed.
inline Readiness awaitReadable(int fd, const WakeEvent& wake, int timeoutMs) {
  pollfd items[] = {{fd, POLLIN, 0}, {wake.fd(), POLLIN, 0}};
  int ready = 0;
  do {
    ready = poll(items, 2, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return Readiness::Failed;
  if (items[1].revents & POLLIN) return Readiness::Woken;
  if (ready == 0) return Readiness::TimedOut;
  return Readiness::Readable;
}

}  // namespace qor
