// Update packages read whole: items under their base names, the built-in password for a package whose first item
// needs one, and every archive that is not whole and true refused before anything else happens.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qor_api.h"
#include "update_archive.hpp"
#include "zip_builder.hpp"

namespace qor::flasher {
namespace {

using test::ZipBytes;
using test::ZipEntry;

const ZipBytes kScript = {'S', 't', 'a', 'r', 't', 'F', 'i', 'r', 'm', 'w', 'a', 'r', 'e', '\n'};

class UpdateArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (std::filesystem::temp_directory_path() / "update_archive_XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    directory_ = name;
    path_ = (directory_ / "package.zip").string();
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::filesystem::path directory_;
  std::string path_;
};

TEST_F(UpdateArchiveTest, ItemsComeUnderTheirBaseNamesAndTheLaterOfOneNameCounts) {
  ASSERT_TRUE(test::writeZip(path_, {{"fw/a.bin", {1, 2}}, {"info.txt", kScript}, {"dir/", {}}, {"other/a.bin", {3}}}));
  UpdateArchive archive;
  ASSERT_EQ(readUpdateArchive(path_.c_str(), archive), 0u) << Qor_GetLastErrorDescription();
  ASSERT_EQ(archive.items().size(), 4u);
  EXPECT_EQ(archive.items()[0].name, "a.bin");
  EXPECT_EQ(archive.find("a.bin")->data, ZipBytes{3});
  EXPECT_EQ(archive.script()->data, kScript);
  EXPECT_EQ(archive.find("fw/a.bin"), nullptr);
}

TEST_F(UpdateArchiveTest, AFirstItemUnderTheBuiltInPasswordIsRead) {
  ASSERT_TRUE(test::writeZip(path_, {{"info.txt", kScript, "604reflow318"}, {"a.bin", {7}, "604reflow318"}}));
  UpdateArchive archive;
  ASSERT_EQ(readUpdateArchive(path_.c_str(), archive), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(archive.script()->data, kScript);
  EXPECT_EQ(archive.find("a.bin")->data, ZipBytes{7});
}

TEST_F(UpdateArchiveTest, ArchivesThatAreNotWholeAndTrueAreRefused) {
  const ZipBytes data(1000, 0x42);
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    uint32_t code;
    std::string text;  // behind "'<path>' - " or as the whole text
  };
  const std::string processing = "0x02110006 - Flasher - flasher error - failed to process file '";
  const Case cases[] = {
      {"no script", {{"a.bin", data}}, 0x2110100,
       "0x02110100 - Flasher - Update File - inconsistent file - reading '" + path_ + "' failed: 'info.txt' not found"},
      {"a damaged CRC", {{"info.txt", kScript}, {"a.bin", data, std::nullopt, false, 0xDEADBEEF}}, 0x2110006,
       processing + path_ + "' - CRC error: the item's data are damaged"},
      {"a size larger than the data", {{"info.txt", kScript}, {"a.bin", data, std::nullopt, false, std::nullopt, 1001}},
       0x2110006, processing + path_ + "' - the item's data differ in size from the archive's directory"},
      {"a size smaller than the data", {{"info.txt", kScript}, {"a.bin", data, std::nullopt, false, std::nullopt, 10}},
       0x2110006, processing + path_ + "' - the item's data differ in size from the archive's directory"},
      {"a size beyond what a package may hold",
       {{"info.txt", kScript}, {"a.bin", data, std::nullopt, true, std::nullopt, uint64_t{3} << 30}}, 0x2110007,
       "0x02110007 - Flasher - not enough memory - could not allocate memory for an update file info item"},
      {"a later item under a password", {{"info.txt", kScript}, {"a.bin", data, "604reflow318"}}, 0x2110006,
       processing + path_ + "' - password required or wrong"},
      {"a first item under another password", {{"info.txt", kScript, "other"}}, 0x2110006,
       processing + path_ + "' - password required or wrong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(test::writeZip(path_, c.entries));
    UpdateArchive archive;
    EXPECT_EQ(readUpdateArchive(path_.c_str(), archive), c.code);
    EXPECT_EQ(std::string(Qor_GetLastErrorDescription()), c.text);
  }
  std::filesystem::remove(path_);
  UpdateArchive archive;
  EXPECT_EQ(readUpdateArchive(path_.c_str(), archive), 0x2110006u);
  EXPECT_EQ(std::string(Qor_GetLastErrorDescription()),
            processing + path_ + "' - the archive cannot be opened or read");
}

}  // namespace
}  // namespace qor::flasher
