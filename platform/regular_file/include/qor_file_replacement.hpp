// Writing a file that a caller names. A file is replaced whole: the new text goes to a temporary file beside it,
// reaches the disk, and is renamed over the target, so that a reader (or a crash) sees either the old file or the new
// one, never a part of either; a writer that fails or gives up leaves the old file as it was. Only a file that the
// writer may write is replaced, and the new file keeps its mode and owner; a file that did not exist gets the mode of
// the umask. A link is followed: the file it names is replaced, the link stays. A target that exists and is no
// regular file (a device, a pipe) holds no file to keep: it is written straight, opened without waiting (a pipe
// without a reader is refused at once). Only a log that grows while its readers watch it is written in place,
// truncated as it is opened.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qor {

namespace file_replacement {

inline int writeAll(int fd, const void* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, static_cast<const char*>(data) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// The file a link names; the path itself when nothing stands there yet.
inline std::string resolved(const std::string& path) {
  const std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  return real ? std::string(real.get()) : path;
}

// Beside the target, so that the rename stays within one file system.
inline int createTemporary(const std::string& path, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = path + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

inline bool keepModeAndOwner(int fd, const struct stat& status) {
  if (fchmod(fd, status.st_mode & 07777) != 0) return false;
  // Only a privileged writer may keep another owner; anyone else's file then becomes the writer's.
  if (fchown(fd, status.st_uid, status.st_gid) != 0 && errno != EPERM) return false;
  return true;
}

inline std::string directoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename survives a crash only once the directory is on disk; the file is replaced either way.
inline void syncDirectory(const std::string& path) {
  const int directory = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return;
  fsync(directory);
  close(directory);
}

}  // namespace file_replacement

// One replacement, written in pieces: open, write as often as needed, finish. Every step returns 0 or the errno of
// what failed; after a failure nothing more is written and the target stays as it was (in place: as far as it got).
class FileReplacement {
 public:
  enum class Placement { Whole, InPlace };

  explicit FileReplacement(const std::string& path, Placement placement = Placement::Whole)
      : target_(file_replacement::resolved(path)), straight_(placement == Placement::InPlace) {
    struct stat status {};
    if (stat(target_.c_str(), &status) == 0) {
      existing_ = status;
      straight_ = straight_ || (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode));
    } else if (errno != ENOENT) {
      error_ = errno;
      return;
    }
    if (straight_) {
      fd_ = open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
      // Opened: from now on a pipe's reader sets the pace, as for any writer.
      if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    } else if (existing_ && S_ISDIR(existing_->st_mode)) {
      errno = EISDIR;
    } else if (existing_ && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
      // The rename would not ask: a file its writer may not write stays.
    } else {
      fd_ = file_replacement::createTemporary(target_, temporary_);
    }
    if (fd_ < 0) error_ = errno;
  }
  ~FileReplacement() { abandon(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // 0 once the way to the file is open.
  int error() const { return error_; }

  int write(const void* data, size_t size) {
    if (error_ == 0) error_ = file_replacement::writeAll(fd_, data, size);
    if (error_ != 0) abandon();
    return error_;
  }
  int write(std::string_view text) { return write(text.data(), text.size()); }

  // 0 when the file at the path is the new one.
  int finish() {
    using namespace file_replacement;
    if (error_ != 0) return error_;
    if (!straight_ && existing_ && !keepModeAndOwner(fd_, *existing_)) error_ = errno;
    if (error_ == 0 && !straight_ && fsync(fd_) != 0) error_ = errno;
    // A close can report a failure of the writes before it.
    if (close(std::exchange(fd_, -1)) != 0 && error_ == 0) error_ = errno;
    if (error_ == 0 && !straight_ && rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
    if (error_ != 0) {
      abandon();
      return error_;
    }
    temporary_.clear();
    if (!straight_) syncDirectory(target_);
    return 0;
  }

 private:
  void abandon() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    if (!temporary_.empty()) unlink(std::exchange(temporary_, {}).c_str());
  }

  std::string target_;
  std::string temporary_;
  std::optional<struct stat> existing_;
  bool straight_ = false;
  int fd_ = -1;
  int error_ = 0;
};

// 0, or the errno of the step that failed; the file at path is then unchanged and no temporary file is left.
inline int replaceFile(const std::string& path, std::string_view text) {
  FileReplacement replacement(path);
  if (int error = replacement.write(text)) return error;
  return replacement.finish();
}

}  // namespace qor
