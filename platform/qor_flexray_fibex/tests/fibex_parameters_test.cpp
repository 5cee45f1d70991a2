// The FIBEX reader against small files: the parameters of the selected cluster and controller, and each refusal with
// its code and text, the record untouched then.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "flexray_parameters.hpp"
#include "qor_flexray_fibex.h"
#include "qor_test/child_process.hpp"
#include "qor_test/files.hpp"

namespace qor::flexray {
namespace {

// Every parameter element with a value of its own (its index + 1); the g parameters in the cluster, the p ones in
// the controller.
std::string parameters(char prefix, size_t skip = SIZE_MAX, const std::string& extra = "") {
  // Emits one element per entry of kConfigParameters whose name starts with prefix, valued index +
  // 1, so a test can map each record field back to its index: gdBit, the entry at index 12, gives
  // "<gdBit>13</gdBit>".
  std::string text;
  for (size_t i = 0; i < kConfigParameters.size(); ++i) {
    const std::string name(kConfigParameters[i].name);
    // skip leaves one element out, so a case can report it missing or supply its own value through
    // extra without a duplicate.
    if (name[0] == prefix && i != skip) text += "<" + name + ">" + std::to_string(i + 1) + "</" + name + ">\n";
  }
  // extra follows the generated elements, so a duplicate given there is the second occurrence.
  return text + extra;
}

// A cluster "Other" with gdBit 9 comes before "Body", and an empty controller "Other" comes before
// "Gateway". A reader that took the first match would show 9 or miss the p parameters.
// clusterExtra lands among Body's g parameters, and controllerExtra inside Gateway.
std::string fibex(const std::string& clusterExtra = "", const std::string& controllerExtra = "",
                  size_t skip = SIZE_MAX) {
  return "<?xml version=\"1.0\"?>\n<fx:FIBEX VERSION=\"3.1.0\" xmlns:fx=\"urn:x\">\n"
         "<fx:CLUSTER NAME=\"Other\"><gdBit>9</gdBit></fx:CLUSTER>\n"
         "<fx:CLUSTER NAME=\"Body\">\n" +
         parameters('g', skip, clusterExtra) + "<fx:CONTROLLER NAME=\"Other\"/>\n<fx:CONTROLLER NAME=\"Gateway\">\n" +
         parameters('p', skip, controllerExtra) + "</fx:CONTROLLER>\n</fx:CLUSTER>\n</fx:FIBEX>\n";
}

// Each test gets a fresh temporary directory, removed with all its content afterwards.
class FibexReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/qor_fibex.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    path_ = directory_ + "/cluster.xml";
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // The record is filled with 0xA5 and the text with 'x' before every call, so that untouched()
  // and the text show any write. textSize_ is reset to the full room because the call writes it
  // back.
  uint32_t load(const char* path, const char* cluster = "Body", const char* controller = "Gateway") {
    memset(&data_, 0xA5, sizeof data_);
    memset(text_, 'x', sizeof text_);
    textSize_ = sizeof text_;
    return LoadFlexRayParameterFromFibex(&data_, path, cluster, controller, text_, &textSize_);
  }
  // True only when every byte of the record still holds the 0xA5 fill from load().
  bool untouched() const {
    for (size_t i = 0; i < sizeof data_; ++i) {
      if (reinterpret_cast<const uint8_t*>(&data_)[i] != 0xA5) return false;
    }
    return true;
  }

  std::string directory_, path_;
  Qor_FlexRay_ConfigData_t data_;
  // 64 bytes of room: texts longer than 63 characters come back cut.
  char text_[64];
  uint32_t textSize_ = 0;
};

TEST_F(FibexReader, FillsTheWholeRecordOfTheNamedController) {
  ASSERT_TRUE(test::writeFile(path_, fibex()));
  ASSERT_EQ(load(path_.c_str()), 0u);
  for (size_t i = 0; i < kConfigParameters.size(); ++i) {
    SCOPED_TRACE(std::string(kConfigParameters[i].name));
    uint32_t value = 0;
    // value starts at 0, so a field narrower than four bytes leaves its upper bytes zero before
    // the comparison with i + 1.
    memcpy(&value, reinterpret_cast<const uint8_t*>(&data_) + kConfigParameters[i].offset, kConfigParameters[i].width);
    EXPECT_EQ(value, i + 1);
  }
  // 13 and 53 come from Body and Gateway, not from the earlier "Other" elements.
  EXPECT_EQ(data_.gdBit, 13u);
  EXPECT_EQ(data_.pdListenTimeout, 53u);
}

TEST_F(FibexReader, RefusesWithItsCodeAndText) {
  // The cases cover names that are not found, a parameter missing or given twice in the cluster or
  // controller, values outside gdBit's range or empty (parser code), and a root or version the
  // reader refuses (version code). The 4.0 case with no cluster named gets past the version check.
  struct Case {
    std::string file;
    const char* cluster;
    const char* controller;
    uint32_t code;
    std::string text;
  } const cases[] = {
      {fibex(), "Chassis", "Gateway", QOR_FIBEX_ERR_ELEMENT, "cluster 'Chassis' not found"},
      {fibex(), "Body", "Engine", QOR_FIBEX_ERR_ELEMENT, "controller 'Engine' not found"},
      {fibex(), nullptr, nullptr, QOR_FIBEX_ERR_ELEMENT, "no controller"},
      {fibex(), "Body", nullptr, QOR_FIBEX_ERR_ELEMENT, "parameter 'pAllowHaltDueToClock' is missing"},
      {"<FIBEX VERSION=\"4.0\"/>", nullptr, "Gateway", QOR_FIBEX_ERR_ELEMENT, "no cluster"},
      {fibex("", "", 12), "Body", "Gateway", QOR_FIBEX_ERR_ELEMENT, "parameter 'gdBit' is missing"},
      {fibex("<gdBit>1</gdBit>"), "Body", "Gateway", QOR_FIBEX_ERR_ELEMENT, "parameter 'gdBit' stands twice"},
      {fibex("", "<gdBit>1</gdBit>"), "Body", "Gateway", QOR_FIBEX_ERR_ELEMENT, "parameter 'gdBit' stands twice"},
      {fibex("<gdBit>65536</gdBit>", "", 12), "Body", "Gateway", QOR_FIBEX_ERR_PARSER,
       "parameter 'gdBit' value '65536' does not fit"},
      {fibex("<gdBit>-1</gdBit>", "", 12), "Body", "Gateway", QOR_FIBEX_ERR_PARSER,
       "parameter 'gdBit' value '-1' does not fit"},
      {fibex("<gdBit></gdBit>", "", 12), "Body", "Gateway", QOR_FIBEX_ERR_PARSER,
       "parameter 'gdBit' value '' does not fit"},
      {"<FIBEX VERSION=\"2.0\"/>", "Body", "Gateway", QOR_FIBEX_ERR_VERSION, "version '2.0' is not supported"},
      {"<FIBEX/>", "Body", "Gateway", QOR_FIBEX_ERR_VERSION, "version '' is not supported"},
      {"<OTHER VERSION=\"3.1\"/>", "Body", "Gateway", QOR_FIBEX_ERR_VERSION, "version '3.1' is not supported"},
  };
  // Each case rewrites the one file and reloads it with the case's names.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(test::writeFile(path_, c.file));
    EXPECT_EQ(load(path_.c_str(), c.cluster, c.controller), c.code);
    EXPECT_EQ(std::string(text_), c.text);
    // The size written back counts the terminator: "no cluster" gives 11.
    EXPECT_EQ(textSize_, c.text.size() + 1);
    // No refusal may leave any part of the record written.
    EXPECT_TRUE(untouched());
  }
}

// A missing file and an unclosed element: the second text starts with the quoted path and ": ",
// then the parser's own words.
TEST_F(FibexReader, RefusesFilesThatCannotBeReadOrParsed) {
  EXPECT_EQ(load((directory_ + "/none.xml").c_str()), QOR_FIBEX_ERR_FILE);
  EXPECT_EQ(std::string(text_), "file '" + directory_ + "/none.xml' cannot be read");
  ASSERT_TRUE(test::writeFile(path_, "<FIBEX VERSION=\"3.1\"><CLUSTER>"));
  EXPECT_EQ(load(path_.c_str()), QOR_FIBEX_ERR_PARSER);
  // rfind at position 0 matches only a prefix.
  EXPECT_EQ(std::string(text_).rfind("file '" + path_ + "': ", 0), 0u) << text_;
  EXPECT_TRUE(untouched());
}

// Only a regular file of bounded size is read: a FIFO or a device would hold the caller for ever or fill its memory.
// Each case runs in a child of its own, so that a reader that waits fails the case instead of the whole test.
TEST_F(FibexReader, RefusesAtOnceWhatIsNoRegularFileOrTooLarge) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& path)> make;
    std::string text;
  };
  // Opening a FIFO with no writer blocks, and reading /dev/zero never ends. The third file is one
  // byte over QOR_FIBEX_MAX_FILE_SIZE.
  const Case cases[] = {
      {"a FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }, "' is no regular file"},
      {"a link to /dev/zero", [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; },
       "' is no regular file"},
      {"a file one byte too large",
       [](const std::string& path) { return test::writeFile(path, std::string(QOR_FIBEX_MAX_FILE_SIZE + 1, ' ')); },
       "' is larger than 67108864 bytes"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.make(path_)) << c.what;
    // Exit 0 means the expected code, text and untouched record. 1 and 2 name the first check that
    // failed.
    test::ChildProcess child([&] {
      if (load(path_.c_str()) != QOR_FIBEX_ERR_FILE) return 1;
      // The expected text is cut to 63 characters. "file '" plus the 33-character path is 39, so
      // "' is no regular file" fits at 59, while the size text would reach 70 and is cut.
      return std::string(text_) == ("file '" + path_ + c.text).substr(0, sizeof text_ - 1) && untouched() ? 0 : 2;
    });
    // A child still running after 5 s counts as a reader that waits.
    EXPECT_EQ(child.wait(std::chrono::seconds(5)), 0)
        << c.what << " (1: another code, 2: another text or a changed record, none: still waiting)";
    // mkfifo and symlink fail on an existing path, so each case starts without one.
    std::filesystem::remove(path_);
  }
}

// The text is cut to the room given, always terminated.
TEST_F(FibexReader, CutsTheTextToItsRoom) {
  // The file does not exist. "file '" plus the path is far longer than 63 characters, so the text
  // is cut and the size reported stays the full room of 64.
  const std::string longPath = directory_ + "/" + std::string(100, 'n') + "%s%n.xml";
  EXPECT_EQ(load(longPath.c_str()), QOR_FIBEX_ERR_FILE);
  EXPECT_EQ(textSize_, sizeof text_);
  EXPECT_EQ(std::string(text_), ("file '" + longPath).substr(0, sizeof text_ - 1));
}

// A null record, path, text or size pointer is each refused with the same code. Cluster and
// controller may stay null here.
TEST_F(FibexReader, RefusesMissingArguments) {
  uint32_t size = sizeof text_;
  EXPECT_EQ(LoadFlexRayParameterFromFibex(nullptr, path_.c_str(), nullptr, nullptr, text_, &size),
            QOR_FIBEX_ERR_INVALID_PARAMETER);
  EXPECT_EQ(std::string(text_), "no record or no path");
  EXPECT_EQ(LoadFlexRayParameterFromFibex(&data_, nullptr, nullptr, nullptr, text_, &size),
            QOR_FIBEX_ERR_INVALID_PARAMETER);
  EXPECT_EQ(LoadFlexRayParameterFromFibex(&data_, path_.c_str(), nullptr, nullptr, nullptr, &size),
            QOR_FIBEX_ERR_INVALID_PARAMETER);
  EXPECT_EQ(LoadFlexRayParameterFromFibex(&data_, path_.c_str(), nullptr, nullptr, text_, nullptr),
            QOR_FIBEX_ERR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace qor::flexray
