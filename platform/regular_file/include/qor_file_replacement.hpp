// Writing a file that a caller names, as a careful writer does. A writer of data from a device opens it only once the
// data is all in, so a failed read never touches the file.
//
// Where a rename leaves the same as a write in place would, the file is replaced whole: the target is missing, or a
// regular file of the writer's own that the writer may write, with one link, no special mode bits and no extended
// attributes (no ACL to lose); the path is no symbolic link, and its directory may be written. The new text then goes
// to a temporary file beside the target, created 0600 so that nobody reads it half-written, gets the target's mode
// (or a new file's, 0666 less the umask) and is renamed over the target: a reader sees the old file or the new one,
// and a writer that fails or gives up leaves the old file as it was. Nothing is flushed to the disk, as a write in
// place flushes nothing: a flush would cost every read from a device the disk's time.
//
// Everywhere else the path is written in place, as any program writes it: opened by the kernel, which follows links
// and applies its protections, truncated and written. A failure then leaves what was written. A target that is no
// regular file (a device, a pipe) is opened without waiting: a pipe without a reader is refused at once. A log that
// grows while its readers watch it is always written in place.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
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

inline std::string directoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The mode an open with O_CREAT and 0666 gives a new file: 0666 less the umask, read without changing it (umask()
// would change it for every thread meanwhile).
inline mode_t newFileMode() {
  mode_t mask = 022;
  if (FILE* status = fopen("/proc/self/status", "re")) {
    char line[128];
    unsigned value = 0;
    while (fgets(line, sizeof line, status) != nullptr) {
      if (sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    fclose(status);
  }
  return 0666 & ~mask;
}

// What stands at the path, when a rename over it leaves the same as a write in place: nothing (an empty optional in
// a true answer), or the writer's own plain file. False where only a write in place keeps what the user sees.
inline bool replaceableByRename(const std::string& path, std::optional<struct stat>& existing) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) return false;
    existing.reset();
  } else {
    if (!S_ISREG(status.st_mode) || status.st_uid != geteuid() || status.st_nlink != 1 || (status.st_mode & 07000)) {
      return false;
    }
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    const ssize_t attributes = llistxattr(path.c_str(), nullptr, 0);
    if (attributes != 0 && !(attributes < 0 && errno == ENOTSUP)) return false;
    existing = status;
  }
  return faccessat(AT_FDCWD, directoryOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Beside the target, so that the rename stays within one file system; readable by the writer alone.
inline int createTemporary(const std::string& path, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = path + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The temporary file takes the group of the file it replaces (its owner may give it any group of its own); false
// when it cannot, and a write in place keeps the group instead.
inline bool takeGroup(int fd, const struct stat& existing) {
  struct stat temporary {};
  if (fstat(fd, &temporary) != 0) return false;
  return temporary.st_gid == existing.st_gid || fchown(fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
}

// Opens the path itself for a write in place.
inline int openInPlace(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  // Opened: from now on a pipe's reader sets the pace, as for any writer.
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace file_replacement

// One write of a file, in pieces: open, write as often as needed, finish. Every step returns 0 or the errno of what
// failed; after a failure nothing more is written (a replacement leaves the old file, a write in place what it wrote).
class FileReplacement {
 public:
  enum class Placement { Whole, InPlace };

  explicit FileReplacement(const std::string& path, Placement placement = Placement::Whole) : target_(path) {
    using namespace file_replacement;
    if (placement == Placement::Whole && replaceableByRename(target_, existing_)) {
      fd_ = createTemporary(target_, temporary_);
      if (fd_ < 0) {
        error_ = errno;
        temporary_.clear();  // none was created
        return;
      }
      if (!existing_ || takeGroup(fd_, *existing_)) return;
      abandon();  // only a write in place keeps the file's group
    }
    fd_ = openInPlace(target_);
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

  // 0 when the file at the path holds the new text.
  int finish() {
    using namespace file_replacement;
    if (error_ != 0) return error_;
    const bool replacing = !temporary_.empty();
    if (replacing && fchmod(fd_, existing_ ? existing_->st_mode & 0777 : newFileMode()) != 0) error_ = errno;
    // A close can report a failure of the writes before it.
    if (close(std::exchange(fd_, -1)) != 0 && error_ == 0) error_ = errno;
    if (replacing && error_ == 0 && rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
    if (error_ != 0) {
      abandon();
      return error_;
    }
    temporary_.clear();
    return 0;
  }

 private:
  void abandon() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    if (!temporary_.empty()) unlink(std::exchange(temporary_, {}).c_str());
  }

  std::string target_;
  std::string temporary_;  // while the file is replaced whole
  std::optional<struct stat> existing_;
  int fd_ = -1;
  int error_ = 0;
};

// 0, or the errno of the step that failed. A file replaced whole is then unchanged and no temporary file is left.
inline int replaceFile(const std::string& path, std::string_view text) {
  FileReplacement replacement(path);
  if (int error = replacement.write(text)) return error;
  return replacement.finish();
}

}  // namespace qor
