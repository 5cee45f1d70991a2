// Helpers of the configuration file tests: the schemas the files must meet (checked by xmllint, written from the
// element tables) and a numeric locale whose decimal separator is a comma; the records are config_records.hpp's.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <string>

#include "config_records.hpp"
#include "qor_test/child_process.hpp"
#include "qor_test/files.hpp"

namespace qor::test {

inline constexpr char kSchema110[] = QOR_LVDS_SCHEMA_DIR "/device_configuration_1_10.xsd";
inline constexpr char kSchema100[] = QOR_LVDS_SCHEMA_DIR "/device_configuration_1_00.xsd";

// xmllint's verdict on the file against the schema; its messages go to the test's output.
inline ::testing::AssertionResult meetsSchema(const std::string& path, const char* schema) {
  using namespace std::chrono_literals;
  ChildProcess lint("xmllint", {"--noout", "--schema", schema, path});
  const auto status = lint.wait(30s);
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " does not meet " << schema << " (xmllint status "
                                       << status.value_or(-1) << ")";
}

// Sets the process's numeric locale to one whose decimal separator is a comma for the object's life, building it
// into a private directory (Debian installs the C locales only).
class CommaLocale {
 public:
  CommaLocale() {
    using namespace std::chrono_literals;
    const std::string target = directory_.file("de_DE.UTF-8");
    ChildProcess build("localedef", {"-i", "de_DE", "-f", "UTF-8", target});
    built_ = build.wait(120s) == 0;
    setenv("LOCPATH", directory_.path().c_str(), 1);
    previous_ = std::setlocale(LC_NUMERIC, nullptr);
    active_ = built_ && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, previous_.c_str());
    unsetenv("LOCPATH");
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool active() const { return active_; }

 private:
  TemporaryDirectory directory_;
  bool built_ = false;
  bool active_ = false;
  std::string previous_;
};

}  // namespace qor::test
