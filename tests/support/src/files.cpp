/*
 * Small file helpers for tests: write, read and unlink a whole file, and a private directory under
 * /tmp that is removed with everything in it when its object goes. The helpers report failure as
 * false or nullopt instead of throwing; only creating the directory throws.
 */
#include "qor_test/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qor::test {

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  // Checking after close also catches data that failed to reach the file on the final flush, as
  // well as a file that never opened.
  return !out.fail();
}

std::optional<std::string> readFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  // The loop ends on 0 (end of file) or a negative result (a read error).
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  // On a read error the text read so far is discarded.
  if (n < 0) {
    return std::nullopt;
  }
  return text;
}

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }

TemporaryDirectory::TemporaryDirectory() {
  char pattern[] = "/tmp/qor_test.XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so on success pattern holds the created directory's
  // name.
  if (mkdtemp(pattern) == nullptr) {
    throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
  }
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TemporaryDirectory::entries() const {
  std::vector<std::string> names;
  // The iterator leaves out "." and "..", and the order of the names is unspecified.
  for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
  return names;
}

}  // namespace qor::test
