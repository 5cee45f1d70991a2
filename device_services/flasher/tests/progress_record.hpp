// What the progress callback of the flasher's tests was given, in order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {

using ProgressReport = std::pair<uint32_t, std::string>;
inline std::vector<ProgressReport> reports;

inline uint32_t recordProgress(uint32_t percent, const char* text) {
  reports.emplace_back(percent, text);
  return 0;
}

inline std::vector<std::string> reportTexts() {
  std::vector<std::string> texts;
  for (const ProgressReport& report : reports) texts.push_back(report.second);
  return texts;
}

}  // namespace qor::test
