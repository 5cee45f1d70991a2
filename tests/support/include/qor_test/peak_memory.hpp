// What a piece of work costs in memory at its peak: the process's resident high-water mark is set back to what it
// holds now, and later read against it. Counts the pages the work touched, not the address space it reserved.
// Test tooling only; Linux (/proc/self/clear_refs, /proc/self/status).
#pragma once

#include <cstdint>

namespace qor::test {

class PeakMemory {
 public:
  // Starts the measurement now.
  PeakMemory();
  // The most that the resident memory grew above its start since then, in bytes.
  uint64_t grown() const;

 private:
  uint64_t start_ = 0;
};

}  // namespace qor::test
