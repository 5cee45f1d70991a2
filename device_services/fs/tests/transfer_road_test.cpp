// Files between the host and the device on the whole road, byte for byte, at every boundary of the write records
// (m - 8 data bytes each) and of the parameter length m itself, on models of each parameter length, and a file of
// many megabytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "fs_road_support.hpp"
#include "qor_test/files.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;

Bytes randomBytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
  return bytes;
}

class FileTransfer : public FileSystemFixture, public ::testing::WithParamInterface<uint32_t> {
 protected:
  FileTransfer() : FileSystemFixture(GetParam()) {}

  uint32_t parameterLength() {
    uint32_t length = 0;
    EXPECT_EQ(Qor_GetParamSize(port_, &length), 0u);
    return length;
  }

  // Written from memory and read back into memory; the device holds exactly the bytes.
  void roundTrip(size_t size, uint32_t seed) {
    SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
    const Bytes data = randomBytes(size, seed);
    const std::string path = "/data/file" + std::to_string(size);
    ASSERT_EQ(
        Qor_FS_InternalCmds_WriteData(port_, 0, 1, path.c_str(), kTimeout, static_cast<uint32_t>(size), data.data()),
        0u)
        << lastError();
    EXPECT_EQ(files().file(1, path), data);
    Bytes back(size + 16, 0xEE);
    uint32_t length = static_cast<uint32_t>(size);
    ASSERT_EQ(Qor_FS_InternalCmds_File_ReadData(port_, 0, 1, path.c_str(), &length, back.data(), kTimeout), 0u)
        << lastError();
    EXPECT_EQ(length, size);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + static_cast<long>(size)), data);
    EXPECT_EQ(Bytes(back.begin() + static_cast<long>(size), back.end()), Bytes(16, 0xEE)) << "written past the file";
  }
};

TEST_P(FileTransfer, EveryByteComesBackAtEveryRecordBoundary) {
  files().makeDirectory(1, "/data");
  const uint32_t m = parameterLength();
  const uint32_t piece = m - 8;
  const uint32_t timeout = Qor_GetResponseTimeout(port_);
  for (size_t size : {size_t{0}, size_t{1}, size_t{piece - 1}, size_t{piece}, size_t{piece + 1}, size_t{m - 1},
                      size_t{m}, size_t{m + 1}, size_t{2 * piece + 1}}) {
    roundTrip(size, static_cast<uint32_t>(size));
  }
  EXPECT_EQ(Qor_GetResponseTimeout(port_), timeout) << "the port's time-out is set back";
  EXPECT_EQ(files().openOperations(), 0u) << "every operation is stopped";
}

TEST_P(FileTransfer, AFileOfManyMegabytesComesBackWhole) {
  files().makeDirectory(1, "/data");
  roundTrip(GetParam() == kModelOf1012 ? 3u << 20 : 8u << 20, 7);
}

// Host file to device file and back to another host file.
TEST_P(FileTransfer, HostFilesRoundTripThroughTheDevice) {
  const Bytes data = randomBytes(3 * parameterLength() + 5, 3);
  const std::string source = "/tmp/fs_source.bin";
  const std::string back = "/tmp/fs_back.bin";
  ASSERT_TRUE(writeFile(source, std::string(data.begin(), data.end())));
  ASSERT_EQ(Qor_FS_File_Save(port_, 0, 1, source.c_str(), "/copy.bin", kTimeout), 0u) << lastError();
  EXPECT_EQ(files().file(2, "/copy.bin"), data) << "API root type 1 is the firmware's root 2";
  ASSERT_EQ(Qor_FS_File_Read(port_, 0, 1, "/copy.bin", back.c_str(), kTimeout), 0u) << lastError();
  EXPECT_EQ(readFile(back), std::string(data.begin(), data.end()));

  ASSERT_TRUE(writeFile(source, ""));
  ASSERT_EQ(Qor_FS_FileOperation_WriteFile(port_, source.c_str(), "empty", kTimeout), 0u) << lastError();
  EXPECT_EQ(files().file(0, "empty"), Bytes()) << "an empty host file makes an empty device file";
  ASSERT_EQ(Qor_FS_FileOperation_ReadFile(port_, "empty", back.c_str(), kTimeout), 0u) << lastError();
  EXPECT_EQ(readFile(back), "");
}

INSTANTIATE_TEST_SUITE_P(Models, FileTransfer, ::testing::Values(kModelOf1012, kModelOf4084, kModelOf32756),
                         [](const auto& model) { return "Model" + std::to_string(model.param); });

}  // namespace
}  // namespace qor::test
