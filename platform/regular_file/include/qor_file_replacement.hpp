// Replacing a file whole: the text goes to a temporary file beside it, reaches the disk, and is renamed over the
// target, so that a reader (or a crash) sees either the old file or the new one, never a part of either. The new
// file keeps the mode and owner of the file it replaces; a file that did not exist gets the mode of the umask.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

namespace qor {

namespace file_replacement {

inline bool writeAll(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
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

inline bool keepModeAndOwner(int fd, const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return errno == ENOENT;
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

// 0, or the errno of the step that failed; the file at path is then unchanged and no temporary file is left.
inline int replaceFile(const std::string& path, std::string_view text) {
  using namespace file_replacement;
  std::string temporary;
  const int fd = createTemporary(path, temporary);
  if (fd < 0) return errno;
  bool done = writeAll(fd, text) && keepModeAndOwner(fd, path) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && rename(temporary.c_str(), path.c_str()) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    unlink(temporary.c_str());
    return error != 0 ? error : EIO;
  }
  syncDirectory(path);
  return 0;
}

}  // namespace qor
