/*
 * Builds paths that a reader cannot treat as plain small regular files, and lowers the process's
 * file size limit for as long as a FileSizeLimit lives. UntakeableFiles lists each path with a
 * label for test messages. FileSizeLimit saves the old limit and SIGXFSZ handler in its
 * constructor and puts both back in its destructor.
 */
#include "qor_test/file_faults.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace qor::test {

UntakeableFiles::UntakeableFiles(uint64_t hugeSize) {
  const std::string fifo = directory_.file("fifo");
  // The FIFO is made before anything else, so a failure throws before any path is listed.
  if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + fifo);
  files_ = {{"a directory", directory_.path()}, {"/dev/zero", "/dev/zero"}};
  if (hugeSize != 0) {
    const std::string huge = directory_.file("huge");
    const int fd = open(huge.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    // ftruncate extends the empty file to hugeSize without writing data, so the file is sparse and
    // costs no disk space.
    const bool sized = fd >= 0 && ftruncate(fd, static_cast<off_t>(hugeSize)) == 0;
    // The descriptor is closed whether or not the resize worked, before the throw below.
    if (fd >= 0) close(fd);
    if (!sized) throw std::runtime_error("sparse file " + huge);
    files_.push_back({"a huge file", huge});
  }
  // Last: a reader that waits on it for ever ends the test, and the others have been tried.
  files_.push_back({"a FIFO", fifo});
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  getrlimit(RLIMIT_FSIZE, &previous_);
  // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of ending the
  // process.
  previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = previous_;
  // Only the soft limit is lowered; the hard limit stays as it was.
  limited.rlim_cur = static_cast<rlim_t>(bytes);
  if (setrlimit(RLIMIT_FSIZE, &limited) != 0) throw std::runtime_error("setrlimit RLIMIT_FSIZE");
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &previous_);
  std::signal(SIGXFSZ, previousHandler_);
}

}  // namespace qor::test
