// The closing of a process's ports on SIGTERM or SIGABRT. A signal handler may interrupt a thread that holds the
// port table or the heap, so the handler only wakes a thread that does the work. The thread starts with the first
// open, so a process that never opened a port runs no thread of ours.
#pragma once

#include <cstdint>

namespace qor::client {

class SignalCloser {
 public:
  static void ensureStarted();
  // Async-signal-safe. Asks for the close of the ports taken by opens up to lastOpen (lastOpenNumber()).
  static void requestFromSignal(uint64_t lastOpen);
  // At unload: ends and joins the thread.
  static void stop();
};

// The closer's work: close the ports taken by opens up to lastOpen and free the configuration texts.
void closeAllPortsAfterSignal(uint64_t lastOpen);

}  // namespace qor::client
