// Files that no reader of a caller's file may take, and a disk that fills: the fixtures of the tests that every
// file-taking function refuses at once what would keep it waiting or reading for ever, and that a write that fails
// part-way leaves the old file as it was. Test tooling only.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "qor_test/files.hpp"

namespace qor::test {

struct UntakeableFile {
  const char* what;
  std::string path;
};

// A FIFO that nobody writes (an open for reading waits for a writer, a read for data), /dev/zero (data without end),
// a directory, and, with hugeSize, a sparse regular file of that size. They live as long as the object.
class UntakeableFiles {
 public:
  explicit UntakeableFiles(uint64_t hugeSize = 0);
  const std::vector<UntakeableFile>& all() const { return files_; }

 private:
  TemporaryDirectory directory_;
  std::vector<UntakeableFile> files_;
};

// The call's result once it returned. A call that has not returned after a minute waits for ever: the test process
// ends with a failure naming it, as it cannot be brought back.
template <class Call>
auto returnsAtAll(const std::string& what, Call call) {
  std::packaged_task<decltype(call())()> task(std::move(call));
  auto result = task.get_future();
  std::thread(std::move(task)).detach();
  if (result.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
    std::fprintf(stderr, "FAILED: %s did not return: it waits for ever\n", what.c_str());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
  return result.get();
}

// While it lives, this process's writes stop bytes bytes into any file, as on a disk that is full (EFBIG instead of
// ENOSPC; SIGXFSZ is ignored meanwhile). Files that already are larger can only shrink.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

}  // namespace qor::test
