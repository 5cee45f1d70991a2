// The parameter-file import: name and value elements found by two patterns, line by line. The file is read whole
// first, as every file reader of the system reads: a regular file only, opened without waiting, of bounded size, so
// a FIFO or a device never holds the caller. Lines are taken whole, whatever their length, so a long name line never
// hands its remainder on as the value line. All state is the call's own.
#include <regex.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "flexray_parameters.hpp"
#include "qor_flexray_config_files.h"
#include "qor_regular_file.hpp"

namespace qor::flexray {
namespace {

constexpr const char* kNamePattern = "<Name>([[:alpha:]]+)</Name>";
constexpr const char* kValuePattern = "<Val>([[:digit:]]+)</Val>";

class Pattern {
 public:
  Pattern() = default;
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  ~Pattern() {
    if (compiled_) regfree(&regex_);
  }

  bool compile(const char* pattern) {
    compiled_ = regcomp(&regex_, pattern, REG_EXTENDED) == 0;
    return compiled_;
  }

  // Group 1 of the first match in line.
  std::optional<std::string_view> group(const std::string& line) const {
    regmatch_t match[2];
    if (regexec(&regex_, line.c_str(), 2, match, 0) != 0 || match[1].rm_so < 0) return std::nullopt;
    return std::string_view(line).substr(match[1].rm_so, match[1].rm_eo - match[1].rm_so);
  }

 private:
  regex_t regex_{};
  bool compiled_ = false;
};

class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  // The next line with its newline, or nothing at the end of the text.
  const std::string* next() {
    if (rest_.empty()) return nullptr;
    const size_t end = std::min(rest_.find('\n'), rest_.size() - 1) + 1;
    line_.assign(rest_.substr(0, end));
    rest_.remove_prefix(end);
    return &line_;
  }

 private:
  std::string_view rest_;
  std::string line_;
};

// Digits as a signed long; beyond it the largest long.
uint64_t decimalValue(std::string_view digits) {
  const std::string text(digits);
  errno = 0;
  const long value = strtol(text.c_str(), nullptr, 10);
  return static_cast<uint64_t>(errno == ERANGE ? LONG_MAX : value);
}

uint32_t load(Qor_FlexRay_ConfigData_t& data, const char* path) {
  if (strlen(path) > QOR_FLEXRAY_XML_MAX_PATH) return QOR_FLEXRAY_XML_REFUSED;
  const RegularFileText file = readRegularFile(path, QOR_FLEXRAY_XML_MAX_FILE_SIZE);
  switch (file.outcome) {
    case RegularFileText::Outcome::Read:
      break;
    case RegularFileText::Outcome::CannotOpen:
    case RegularFileText::Outcome::NotRegular:
      return QOR_FLEXRAY_XML_NOT_OPENED;
    case RegularFileText::Outcome::TooLarge:
    case RegularFileText::Outcome::CannotRead:
      return QOR_FLEXRAY_XML_READ_ERROR;
  }
  Pattern name, value;
  if (!name.compile(kNamePattern) || !value.compile(kValuePattern)) return QOR_FLEXRAY_XML_NO_PATTERN;

  LineReader lines(file.text);
  while (const std::string* line = lines.next()) {
    const std::optional<std::string_view> parameterName = name.group(*line);
    if (!parameterName) continue;
    const ConfigParameter* parameter = findConfigParameter(*parameterName);
    if (!parameter) continue;
    // The next line is the value line, whatever it holds.
    const std::string* valueLine = lines.next();
    const std::optional<std::string_view> digits = valueLine ? value.group(*valueLine) : std::nullopt;
    storeConfigParameter(data, *parameter, digits ? decimalValue(*digits) : 0);
  }
  return QOR_FLEXRAY_XML_LOADED;
}

}  // namespace
}  // namespace qor::flexray

uint32_t LoadFlexRayParameter(Qor_FlexRay_ConfigData_t* data, const char* path) try {
  if (!data) return QOR_FLEXRAY_XML_REFUSED;
  if (!path) return QOR_FLEXRAY_XML_NOT_OPENED;
  return qor::flexray::load(*data, path);
} catch (...) {
  return QOR_FLEXRAY_XML_REFUSED;
}
