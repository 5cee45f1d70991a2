/*
 * Thread and time helpers with C linkage: starting a named thread with default attributes, a
 * millisecond tick on the monotonic clock, splitting a signed nanosecond count into a timespec,
 * and writing a 64-bit integer as decimal text.
 */
#include <syslog.h>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "qor_helpers.h"

extern "C" {

pthread_t Qor_Internal_Thread_Start(void* (*routine)(void*), const char* name, void* argument) {
  pthread_attr_t attributes;
  int rc = pthread_attr_init(&attributes);
  if (rc != 0) {
    if (rc == EINVAL) syslog(LOG_ERR, "%s : The value specified by attr is invalid.\r\n", name);
    // 0 stands for no thread; only EINVAL is written to the log, and other failure codes return 0
    // without an entry.
    return 0;
  }
  pthread_t thread = 0;
  rc = pthread_create(&thread, &attributes, routine, argument);
  if (rc != 0) {
    if (rc == EINVAL) syslog(LOG_ERR, "%s : The value specified by attr is invalid.\r\n", name);
    thread = 0;
  }
  int destroyed = pthread_attr_destroy(&attributes);
  if (destroyed != 0) syslog(LOG_ERR, "%s : error %d at pthread_attr_destroy\r\n", name, destroyed);
  return thread;
}

double GetTickCount(void) {
  struct timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0.0;
  // The tick is in milliseconds with a fraction, e.g. 3 s and 500000 ns give 3000.5; 0.0 when the
  // clock cannot be read.
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct timespec ns_to_timespec(int64_t nanoseconds) {
  constexpr int64_t kPerSecond = 1000000000;
  struct timespec result;
  int64_t seconds = nanoseconds / kPerSecond;
  int64_t rest = nanoseconds % kPerSecond;
  // C++ division truncates toward zero, so a negative remainder is folded into the previous
  // second, e.g. -1500000000 ns gives -1 s and -500000000, then -2 s and 500000000 ns.
  if (rest < 0) {
    seconds -= 1;
    rest += kPerSecond;
  }
  result.tv_sec = static_cast<time_t>(seconds);
  result.tv_nsec = static_cast<long>(rest);
  return result;
}

char* itoa(int64_t value, char* text) {
  // 21 bytes is the longest text, INT64_MIN with its sign and 19 digits plus the NUL, so text must
  // hold at least 21 bytes.
  snprintf(text, 21, "%" PRId64, value);
  return text;
}

}  // extern "C"
