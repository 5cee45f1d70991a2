// Small file helpers for tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qor::test {

// Creates or truncates the file and writes text; false on any error.
bool writeFile(const std::string& path, const std::string& text);

// The whole content, or nothing when the file cannot be read.
std::optional<std::string> readFile(const std::string& path);

// True when the file was removed now.
bool removeFile(const std::string& path);

// A private directory under /tmp, removed with everything in it.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The names of what it holds.
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

}  // namespace qor::test
