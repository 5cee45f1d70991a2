// What the engines and control units record of the host's doing, for tests to inspect: the latest kRecentEntries of
// each kind only. A long run (a benchmark's thousands of transfers) must not grow the emulator's heap without end:
// every fresh page it touches costs the process a page fault, which would be counted against the transfers it emulates.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace qor::emulator {

inline constexpr size_t kRecentEntries = 64;

template <class T>
void recordRecent(std::vector<T>& log, T entry) {
  if (log.size() == kRecentEntries) log.erase(log.begin());
  log.push_back(std::move(entry));
}

}  // namespace qor::emulator
