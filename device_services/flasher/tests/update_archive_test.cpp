// Update packages read whole: items under their base names, the built-in password for a package whose first item
// needs one, and every archive that is not whole and true refused before anything else happens.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_test/file_faults.hpp"
#include "qor_test/peak_memory.hpp"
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
      {"no script",
       {{"a.bin", data}},
       0x2110100,
       "0x02110100 - Flasher - Update File - inconsistent file - reading '" + path_ + "' failed: 'info.txt' not found"},
      {"a damaged CRC",
       {{"info.txt", kScript}, {"a.bin", data, std::nullopt, false, 0xDEADBEEF}},
       0x2110006,
       processing + path_ + "' - CRC error: the item's data are damaged"},
      {"a size larger than the data",
       {{"info.txt", kScript}, {"a.bin", data, std::nullopt, false, std::nullopt, 1001}},
       0x2110006,
       processing + path_ + "' - the item's data differ in size from the archive's directory"},
      {"a size smaller than the data",
       {{"info.txt", kScript}, {"a.bin", data, std::nullopt, false, std::nullopt, 10}},
       0x2110006,
       processing + path_ + "' - the item's data differ in size from the archive's directory"},
      {"a size beyond what a package may hold",
       {{"info.txt", kScript}, {"a.bin", data, std::nullopt, true, std::nullopt, uint64_t{3} << 30}},
       0x2110007,
       "0x02110007 - Flasher - not enough memory - could not allocate memory for an update file info item"},
      {"a later item under a password",
       {{"info.txt", kScript}, {"a.bin", data, "604reflow318"}},
       0x2110006,
       processing + path_ + "' - password required or wrong"},
      {"a first item under another password",
       {{"info.txt", kScript, "other"}},
       0x2110006,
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

// The archive's directory is the archive's word: an item's memory follows the data that arrive, and a package's items
// are bounded by kMaxPackageBytes together. Each of these packages took its claims in pages before: a package of a few
// hundred bytes whose four stored bytes claim 0x7FFF0000 bytes committed 2 GB before it was refused, and two deflated
// items of 1 GiB each, in a package of 2 MB, committed 2 GB and were taken.
TEST_F(UpdateArchiveTest, MemoryFollowsTheDataThatArriveAndAPackageIsBounded) {
  const ZipBytes four = {1, 2, 3, 4};
  const ZipEntry gibOfZeros{.name = "a.bin", .deflatedZeros = uint64_t{1} << 30};
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    uint32_t code;
  };
  const Case cases[] = {
      {"four stored bytes that claim 0x7FFF0000",
       {{"info.txt", kScript}, {"a.bin", four, std::nullopt, false, std::nullopt, 0x7FFF0000}},
       0x2110007},
      {"four stored bytes that claim 200 MiB",
       {{"info.txt", kScript}, {"a.bin", four, std::nullopt, false, std::nullopt, 200u << 20}},
       0x2110006},
      {"two deflated items of 1 GiB", {{"info.txt", kScript}, gibOfZeros, gibOfZeros}, 0x2110007},
      {"a deflated item that claims 1 KiB and inflates to 1 GiB",
       {{"info.txt", kScript}, {.name = "a.bin", .size = 1024, .deflatedZeros = gibOfZeros.deflatedZeros}},
       0x2110006},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(test::writeZip(path_, c.entries));
    UpdateArchive archive;
    const test::PeakMemory peak;
    EXPECT_EQ(readUpdateArchive(path_.c_str(), archive), c.code) << Qor_GetLastErrorDescription();
    EXPECT_LT(peak.grown(), 32u << 20) << "bytes at the peak";
  }

  // A package within the bound is read whole, its deflated item grown as it inflated.
  ASSERT_TRUE(test::writeZip(path_, {{"info.txt", kScript}, {.name = "b.bin", .deflatedZeros = 20u << 20}}));
  UpdateArchive archive;
  ASSERT_EQ(readUpdateArchive(path_.c_str(), archive), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(archive.find("b.bin")->data, ZipBytes(20u << 20));
}

// Only a regular file is a package, known at once: a FIFO kept the flasher waiting for ever.
TEST_F(UpdateArchiveTest, APackageThatIsNoRegularFileIsRefusedAtOnce) {
  const test::UntakeableFiles untakeable;
  for (const test::UntakeableFile& file : untakeable.all()) {
    UpdateArchive archive;
    EXPECT_EQ(test::returnsAtAll(file.what, [&] { return readUpdateArchive(file.path.c_str(), archive); }), 0x2110006u)
        << file.what;
    EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find("the archive cannot be opened or read"),
              std::string::npos)
        << Qor_GetLastErrorDescription();
  }
}

}  // namespace
}  // namespace qor::flasher
