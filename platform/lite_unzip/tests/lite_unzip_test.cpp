// The archive reader against archives that libzip writes (deflated) and archives made byte by byte with the faults
// it must catch: damaged CRCs, sizes that lie, truncated files, passwords. Only a whole, matching extraction is a
// success.
#include <gtest/gtest.h>
#include <zip.h>

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "LiteUnzip.h"
#include "qor_test/file_faults.hpp"
#include "zip_builder.hpp"

namespace {

using qor::test::ZipBytes;
using qor::test::ZipEntry;

// Bytes in 0..15 only, drawn from a seeded Mersenne Twister. The same seed always gives the same
// bytes, and the narrow range gives deflate repeats to shrink.
ZipBytes pattern(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  ZipBytes bytes(length);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random() % 16);  // compressible
  return bytes;
}

// Deleter that lets a unique_ptr close an archive when a test leaves its scope, including on an
// early ASSERT return.
struct Closer {
  void operator()(UnzipArchive* handle) const { UnzipClose(handle); }
};
using Archive = std::unique_ptr<UnzipArchive, Closer>;

// Each test gets a fresh temporary directory and one archive path inside it. writeBytes and libzip
// both write to that path, and open reads it back.
class UnzipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (std::filesystem::temp_directory_path() / "lite_unzip_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the string must be writable. A failure stops the
    // test before any path is used.
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    directory_ = name;
    path_ = (directory_ / "archive.zip").string();
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  void writeBytes(const ZipBytes& bytes) {
    // Truncating means a shorter archive written by a later case leaves no tail of the previous
    // one.
    std::ofstream file(path_, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  Archive open(const char* password = nullptr) {
    UnzipHandle handle = nullptr;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // the test goes on with whatever handle the call left.
    EXPECT_EQ(UnzipOpenFileA(&handle, path_.c_str(), password), UNZIP_OK);
    return Archive(handle);
  }

  // Extracts item index into a buffer of its size; the result, and the data on success.
  static uint32_t extract(UnzipHandle handle, int32_t index, ZipBytes* data = nullptr) {
    UnzipItem item{};
    item.index = index;
    // A nonzero result from the item lookup, such as UNZIP_ERR_INDEX past the last item, is
    // returned before any buffer is made.
    if (uint32_t result = UnzipGetItemA(handle, &item)) return result;
    ZipBytes buffer(item.uncompressedSize);
    // The buffer is exactly the directory's uncompressed size. A size that lies therefore shows up
    // as an extraction result, not as a buffer that is too small.
    const uint32_t result = UnzipItemToBuffer(handle, buffer.data(), buffer.size(), &item);
    // The buffer is copied out even on failure; callers compare it only when the result is
    // UNZIP_OK.
    if (data != nullptr) *data = buffer;
    return result;
  }

  std::filesystem::path directory_;
  std::string path_;
};

TEST_F(UnzipTest, DeflatedItemsOfLibzipComeBackWithTheirNamesAndSizes) {
  const ZipBytes first = pattern(100000, 1), second = pattern(7, 2);
  {
    int error = 0;
    zip_t* archive = zip_open(path_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // zip_source_buffer with freep 0 does not take the bytes, so first and second must outlive
    // zip_close, which is when libzip reads and deflates them.
    for (const auto& [name, data] : {std::pair{"fw/first.bin", &first}, std::pair{"info.txt", &second}}) {
      zip_source_t* source = zip_source_buffer(archive, data->data(), data->size(), 0);
      ASSERT_GE(zip_file_add(archive, name, source, 0), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
  }
  const Archive archive = open();
  UnzipItem item{};
  // Index -1 asks about the archive as a whole: the call puts the item count into index, 2 here.
  item.index = -1;
  ASSERT_EQ(UnzipGetItemA(archive.get(), &item), UNZIP_OK);
  EXPECT_EQ(item.index, 2);
  item.index = 0;
  ASSERT_EQ(UnzipGetItemA(archive.get(), &item), UNZIP_OK);
  EXPECT_STREQ(item.name, "fw/first.bin");
  EXPECT_EQ(item.uncompressedSize, first.size());
  // The 100000 bytes of only 16 distinct values deflate far below their size, so this shows the
  // item was deflated and not stored.
  EXPECT_LT(item.compressedSize, first.size());
  ZipBytes data;
  EXPECT_EQ(extract(archive.get(), 0, &data), UNZIP_OK);
  EXPECT_EQ(data, first);
  EXPECT_EQ(extract(archive.get(), 1, &data), UNZIP_OK);
  EXPECT_EQ(data, second);
  // With two items, index 2 is one past the last.
  EXPECT_EQ(extract(archive.get(), 2), UNZIP_ERR_INDEX);
}

TEST_F(UnzipTest, EachItemGivesItsResult) {
  const ZipBytes data = pattern(3000, 3);
  struct Case {
    const char* what;
    ZipEntry entry;
    const char* password;
    uint32_t result;
  };
  // Each case is a single entry written by buildZip. password is what the archive is opened with,
  // and result is what extracting item 0 must give. The lying ZIP64 size claims 1 MiB for 3000
  // bytes.
  const Case cases[] = {
      {"stored", {"a.bin", data}, nullptr, UNZIP_OK},
      {"ZIP64 sizes", {"a.bin", data, std::nullopt, true}, nullptr, UNZIP_OK},
      {"encrypted, opened with its password", {"a.bin", data, "604reflow318"}, "604reflow318", UNZIP_OK},
      {"encrypted, opened without a password", {"a.bin", data, "604reflow318"}, nullptr, UNZIP_ERR_PASSWORD},
      {"encrypted, opened with another password", {"a.bin", data, "604reflow318"}, "secret", UNZIP_ERR_PASSWORD},
      {"a damaged CRC", {"a.bin", data, std::nullopt, false, 0x12345678}, nullptr, UNZIP_ERR_CRC},
      {"a size larger than the data",
       {"a.bin", data, std::nullopt, false, std::nullopt, 3001},
       nullptr,
       UNZIP_ERR_SIZE},
      {"a size smaller than the data",
       {"a.bin", data, std::nullopt, false, std::nullopt, 2999},
       nullptr,
       UNZIP_ERR_SIZE},
      {"a ZIP64 size that lies", {"a.bin", data, std::nullopt, true, std::nullopt, 1u << 20}, nullptr, UNZIP_ERR_SIZE},
      {"a directory", {"dir/", {}}, nullptr, UNZIP_DIRECTORY},
  };
  // The same path is rewritten for every case, and SCOPED_TRACE names the case in any failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(qor::test::buildZip({c.entry}));
    const Archive archive = open(c.password);
    ZipBytes extracted;
    EXPECT_EQ(extract(archive.get(), 0, &extracted), c.result);
    // The data are compared only on success; on failure the buffer's content is left unchecked.
    if (c.result == UNZIP_OK) {
      EXPECT_EQ(extracted, data);
    }
  }
}

TEST_F(UnzipTest, DuplicateNamesAreItemsOfTheirOwn) {
  // Two items share the name info.txt. Each index must give its own one-byte payload, '1', '2' and
  // '3' in archive order, so items are told apart by position and not by name.
  writeBytes(qor::test::buildZip({{"info.txt", {'1'}}, {"dir/info.txt", {'2'}}, {"info.txt", {'3'}}}));
  const Archive archive = open();
  ZipBytes data;
  for (int32_t index = 0; index < 3; ++index) {
    ASSERT_EQ(extract(archive.get(), index, &data), UNZIP_OK);
    EXPECT_EQ(data, ZipBytes{static_cast<uint8_t>('1' + index)});
  }
}

TEST_F(UnzipTest, DamagedInflatedDataAndSmallBuffersAreNoSuccess) {
  const ZipBytes data = pattern(50000, 4);
  {
    int error = 0;
    zip_t* archive = zip_open(path_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    ASSERT_GE(zip_file_add(archive, "a.bin", zip_source_buffer(archive, data.data(), data.size(), 0), 0), 0);
    ASSERT_EQ(zip_close(archive), 0);
  }
  {
    const Archive archive = open();
    UnzipItem item{};
    // item{} leaves index at 0, so this asks for the first item's 50000 bytes to go into 49999.
    ZipBytes small(data.size() - 1);
    EXPECT_EQ(UnzipItemToBuffer(archive.get(), small.data(), small.size(), &item), UNZIP_ERR_BUFFER);
  }
  std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
  // The 30 bytes of fixed local header plus the 5 of a.bin put the write 200 bytes into the
  // deflated stream, as long as the local header carries no extra field.
  file.seekp(30 + 5 + 200);  // inside the deflated data, behind the local header and the name
  file.put('\x55');
  file.close();
  const Archive archive = open();
  const uint32_t result = extract(archive.get(), 0);
  // A changed byte may break the deflate stream, change the inflated length or change only the
  // content, so any of the three failures counts. The result is printed when none of them fits.
  EXPECT_TRUE(result == UNZIP_ERR_CRC || result == UNZIP_ERR_DATA || result == UNZIP_ERR_SIZE) << result;
}

TEST_F(UnzipTest, FilesThatAreNoWholeArchiveDoNotOpen) {
  // A non-null sentinel checks that a failed open sets the handle to null rather than leaving it
  // as it was.
  UnzipHandle handle = reinterpret_cast<UnzipHandle>(1);
  EXPECT_EQ(UnzipOpenFileA(&handle, (directory_ / "missing.zip").c_str(), nullptr), UNZIP_ERR_OPEN);
  EXPECT_EQ(handle, nullptr);
  ZipBytes whole = qor::test::buildZip({{"a.bin", pattern(100, 5)}});
  // An archive cut 10 bytes short loses the tail of its 22-byte end record, and six ASCII bytes
  // are no archive at all. Both must fail as no archive, not as a file that cannot be read.
  for (const ZipBytes& bytes : {ZipBytes(whole.begin(), whole.end() - 10), ZipBytes{'n', 'o', ' ', 'z', 'i', 'p'}}) {
    writeBytes(bytes);
    EXPECT_EQ(UnzipOpenFileA(&handle, path_.c_str(), nullptr), UNZIP_ERR_NOT_ARCHIVE);
    EXPECT_EQ(handle, nullptr);
  }
  EXPECT_EQ(UnzipOpenFileA(nullptr, path_.c_str(), nullptr), UNZIP_ERR_ARGUMENT);
  EXPECT_EQ(UnzipGetItemA(nullptr, nullptr), UNZIP_ERR_ARGUMENT);
  // Closing a null handle succeeds.
  EXPECT_EQ(UnzipClose(nullptr), UNZIP_OK);
}

// Only a regular file is an archive, known at once: a FIFO kept the open waiting for ever.
TEST_F(UnzipTest, WhatIsNoRegularFileDoesNotOpen) {
  const qor::test::UntakeableFiles untakeable;
  for (const qor::test::UntakeableFile& file : untakeable.all()) {
    UnzipHandle handle = reinterpret_cast<UnzipHandle>(1);
    EXPECT_EQ(qor::test::returnsAtAll(file.what, [&] { return UnzipOpenFileA(&handle, file.path.c_str(), nullptr); }),
              UNZIP_ERR_OPEN)
        << file.what;
    // A failed open must null the handle for every kind of file, just as for a missing one.
    EXPECT_EQ(handle, nullptr);
  }
}

// What the sink collects into: the bytes so far, the number of accepted calls and the limit of
// bytes it accepts.
struct Pieces {
  ZipBytes data;
  size_t count = 0;
  uint64_t refuseAfter = UINT64_MAX;  // bytes after which the sink refuses with UNZIP_ERR_MEMORY
};

// Sink callback. It refuses with UNZIP_ERR_MEMORY when the next piece would pass refuseAfter and
// keeps nothing of that piece. Otherwise it appends the piece and counts the call.
uint32_t collect(void* context, const void* data, uint64_t length) {
  auto& pieces = *static_cast<Pieces*>(context);
  // The check runs before appending. With refuseAfter 100000 and 65536-byte pieces, the first
  // piece is taken (65536) and the second is refused (131072 > 100000), which is the 65536 the
  // refusing case expects.
  if (pieces.data.size() + length > pieces.refuseAfter) return UNZIP_ERR_MEMORY;
  const auto* bytes = static_cast<const uint8_t*>(data);
  pieces.data.insert(pieces.data.end(), bytes, bytes + length);
  ++pieces.count;
  return UNZIP_OK;
}

// The sink takes the data as they inflate, never more than the directory's size and never ahead of them: a directory
// that claims 2 GiB for four stored bytes hands on four bytes and then the size's failure.
TEST_F(UnzipTest, ASinkTakesTheDataAsTheyArriveAndNoMoreThanTheDirectorySays) {
  const ZipBytes data = pattern(300000, 6);
  struct Case {
    const char* what;
    ZipEntry entry;
    uint64_t refuseAfter;
    uint32_t result;
    size_t taken;
  };
  // taken is the byte count the sink must hold afterwards. The cases expect pieces of 65536 bytes:
  // with a size of 70000, a second piece would end at 131072, past the directory's size, so only
  // the first reaches the sink.
  const Case cases[] = {
      {"whole", {"a.bin", data}, UINT64_MAX, UNZIP_OK, data.size()},
      {"a size that claims 2 GiB for four bytes",
       {"a.bin", {1, 2, 3, 4}, std::nullopt, false, std::nullopt, 0x7FFF0000},
       UINT64_MAX,
       UNZIP_ERR_SIZE,
       4},
      {"a size smaller than the data",
       {"a.bin", data, std::nullopt, false, std::nullopt, 70000},
       UINT64_MAX,
       UNZIP_ERR_SIZE,
       65536},
      {"a sink that refuses", {"a.bin", data}, 100000, UNZIP_ERR_MEMORY, 65536},
      {"a damaged CRC", {"a.bin", data, std::nullopt, false, 0x12345678}, UINT64_MAX, UNZIP_ERR_CRC, data.size()},
      {"a directory", {"dir/", {}}, UINT64_MAX, UNZIP_DIRECTORY, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(qor::test::buildZip({c.entry}));
    const Archive archive = open();
    UnzipItem item{};
    Pieces pieces;
    pieces.refuseAfter = c.refuseAfter;
    EXPECT_EQ(UnzipItemToSink(archive.get(), &item, collect, &pieces), c.result);
    // Whatever the result, the sink never holds more than the uncompressed size the call put into
    // the item.
    EXPECT_LE(pieces.data.size(), item.uncompressedSize);
    EXPECT_EQ(pieces.data.size(), c.taken);
    // Compares the collected prefix with the entry's data, so bytes must arrive in order and
    // unchanged even when the call fails.
    EXPECT_TRUE(std::equal(pieces.data.begin(), pieces.data.end(), c.entry.data.begin())) << "in order";
  }
  // A null handle must give an argument error, with a null context too.
  EXPECT_EQ(UnzipItemToSink(nullptr, nullptr, collect, nullptr), UNZIP_ERR_ARGUMENT);
}

TEST(UnzipMessages, EveryResultHasATextCutToTheBuffer) {
  // 77 stands for a code with no text of its own; it must still get a nonempty text.
  for (uint32_t result : {UNZIP_OK, UNZIP_ERR_ARGUMENT, UNZIP_ERR_OPEN, UNZIP_ERR_NOT_ARCHIVE, UNZIP_ERR_MEMORY,
                          UNZIP_DIRECTORY, UNZIP_ERR_INDEX, UNZIP_ERR_BUFFER, UNZIP_ERR_CRC, UNZIP_ERR_SIZE,
                          UNZIP_ERR_DATA, UNZIP_ERR_UNSUPPORTED, UNZIP_ERR_NAME, UNZIP_ERR_PASSWORD, 77u}) {
    char text[100];
    const uint32_t length = UnzipFormatMessageA(result, text, sizeof text);
    EXPECT_GT(length, 0u);
    // When the text fits, the returned length equals the strlen of what was written.
    EXPECT_EQ(std::strlen(text), length);
  }
  char small[6];
  // A 6-byte buffer takes 5 characters and the terminator. The return is still the full text's
  // length, so a caller can tell the text was cut.
  EXPECT_EQ(UnzipFormatMessageA(UNZIP_ERR_CRC, small, sizeof small),
            std::strlen("CRC error: the item's data are damaged"));
  EXPECT_STREQ(small, "CRC e");
}

}  // namespace
