#include "qor_test/process_threads.hpp"

#include <dirent.h>

namespace qor::test {

// Counts this process's threads as the entries of /proc/self/task; gives 0 when that directory
// cannot be opened.
size_t threadsOfThisProcess() {
  size_t count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

}  // namespace qor::test
