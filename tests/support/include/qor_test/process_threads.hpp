// The threads of the test process, counted from /proc: a test compares the count before and after the work whose
// threads must all have ended.
#pragma once

#include <cstddef>

namespace qor::test {

size_t threadsOfThisProcess();

}  // namespace qor::test
