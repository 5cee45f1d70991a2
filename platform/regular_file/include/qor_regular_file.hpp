// Reading a file that a caller names: only a regular file of bounded size. A FIFO or a device would keep the reader
// waiting or reading for ever, a directory has no data; the file is opened without waiting, links are followed, and
// the descriptor that was opened is what is checked. Every reader of the system's files takes this one rule, whether
// it reads the file whole (readRegularFile) or in pieces (RegularFile).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace qor {

enum class RegularFileOutcome {
  Read,        // the file is open (RegularFile) or was read whole (readRegularFile)
  CannotOpen,  // error: the open's errno
  NotRegular,  // a FIFO, a device, a socket or a directory
  TooLarge,    // larger than the reader's bound
  CannotRead,  // error: the read's errno
};

// Reads until count bytes are in or the file ends; the bytes read, or -1 with errno.
inline ssize_t readFully(int fd, void* buffer, size_t count, off_t offset) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, static_cast<char*>(buffer) + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// A caller's file opened for reading, for readers that take it in pieces. Its size is what the file had when it was
// opened; a reader never relies on the file keeping it.
class RegularFile {
 public:
  RegularFile(const char* path, uint64_t maxSize) {
    fd_ = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    struct stat status {};
    if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
      outcome_ = RegularFileOutcome::NotRegular;
    } else if (static_cast<uint64_t>(status.st_size) > maxSize) {
      outcome_ = RegularFileOutcome::TooLarge;
    } else {
      outcome_ = RegularFileOutcome::Read;
      size_ = static_cast<uint64_t>(status.st_size);
      return;
    }
    close(std::exchange(fd_, -1));
  }
  ~RegularFile() {
    if (fd_ >= 0) close(fd_);
  }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  RegularFileOutcome outcome() const { return outcome_; }
  bool isOpen() const { return outcome_ == RegularFileOutcome::Read; }
  int error() const { return error_; }  // errno of CannotOpen
  int fd() const { return fd_; }
  uint64_t size() const { return size_; }
  // The descriptor, which the caller closes from now on.
  int release() { return std::exchange(fd_, -1); }

 private:
  RegularFileOutcome outcome_ = RegularFileOutcome::CannotOpen;
  int error_ = 0;
  int fd_ = -1;
  uint64_t size_ = 0;
};

struct RegularFileText {
  using Outcome = RegularFileOutcome;
  Outcome outcome = Outcome::CannotOpen;
  int error = 0;  // errno of CannotOpen and CannotRead
  std::string text;
};

inline RegularFileText readRegularFile(const char* path, size_t maxSize) {
  RegularFileText result;
  const RegularFile file(path, maxSize);
  result.outcome = file.outcome();
  result.error = file.error();
  if (!file.isOpen()) return result;
  result.text.resize(static_cast<size_t>(file.size()));
  const ssize_t read = readFully(file.fd(), result.text.data(), result.text.size(), 0);
  if (read < 0) {
    result.outcome = RegularFileOutcome::CannotRead;
    result.error = errno;
    result.text.clear();
    return result;
  }
  result.text.resize(static_cast<size_t>(read));  // shrunk meanwhile
  return result;
}

}  // namespace qor
