// Every function of the library that reads a caller's file takes only a regular file, and knows at once: a FIFO kept
// the readers waiting for ever, /dev/zero kept the register-file readers reading for ever, a directory was opened as a
// file, and a huge text file was read whole. Nothing reaches the device from such a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "generator_road_fixture.hpp"
#include "lvds_generator_records.hpp"
#include "qor_lvds_bitmap.h"
#include "qor_lvds_grabber.h"
#include "qor_lvds_register_file.h"
#include "qor_test/file_faults.hpp"

namespace qor::test {
namespace {

// Far beyond the text files' bound of 16 MiB, well within the 4 GiB of a bitmap: a bitmap reader refuses it for its
// headers, before reading it.
constexpr uint64_t kHugeFile = uint64_t{1} << 30;

using FileReaders = LvdsGeneratorRoad;

TEST_F(FileReaders, EveryReaderRefusesAtOnceWhatIsNoRegularFileOfItsSize) {
  const uint32_t port = open(1);
  struct Reader {
    const char* name;
    std::function<uint32_t(const char* path)> read;
    uint32_t notRegular;  // the code for a FIFO, /dev/zero and a directory
    uint32_t huge;
    std::string said;  // printed for a file that is no regular file
  };
  uint32_t count = 0;
  uint8_t* image = nullptr;
  uint32_t size = 0;
  const Reader readers[] = {
      {"Check_I2C_RegsiterFile", [](const char* path) { return Check_I2C_RegsiterFile(path); }, 0, 0,
       "is no regular file"},
      {"Qor_Lvds_I2C_Write_Register_From_File",
       [&](const char* path) { return Qor_Lvds_I2C_Write_Register_From_File(port, 1, path, &count); },
       QOR_ERR_LVDS_FILE_ERROR, QOR_ERR_LVDS_FILE_ERROR, "is no regular file"},
      {"Write_I2C_Regsiters_From_File",
       [&](const char* path) { return Write_I2C_Regsiters_From_File(port, path, &count); }, QOR_ERR_API_FILE_NOT_FOUND,
       QOR_ERR_API_FILE_NOT_FOUND, "is no regular file"},
      {"Qor_Lvds_LoadBitmapDataFromFile",
       [&](const char* path) { return Qor_Lvds_LoadBitmapDataFromFile(port, path, &image, &size, nullptr, nullptr); },
       QOR_ERR_API_FILE_NOT_FOUND, QOR_ERR_LVDS_FILE_ERROR, ""},
      {"Qor_Lvds_FrameGrabber_LoadReferenceFromFile",
       [&](const char* path) { return Qor_Lvds_FrameGrabber_LoadReferenceFromFile(port, path); },
       QOR_ERR_API_FILE_NOT_FOUND, QOR_ERR_LVDS_FILE_ERROR, ""},
      {"Qor_Lvds_FrameGenerator_SaveFile",
       [&](const char* path) { return Qor_Lvds_FrameGenerator_SaveFile(port, 1, path); }, QOR_ERR_API_FILE_NOT_FOUND,
       QOR_ERR_LVDS_FILE_ERROR, ""},
  };
  const UntakeableFiles untakeable(kHugeFile);
  for (const Reader& reader : readers) {
    for (const UntakeableFile& file : untakeable.all()) {
      SCOPED_TRACE(std::string(reader.name) + " of " + file.what);
      const bool huge = file.path.ends_with("huge");
      testing::internal::CaptureStdout();
      const uint32_t code =
          returnsAtAll(std::string(reader.name) + " of " + file.what, [&] { return reader.read(file.path.c_str()); });
      const std::string printed = testing::internal::GetCapturedStdout();
      EXPECT_EQ(code, huge ? reader.huge : reader.notRegular) << lastError();
      const std::string said = huge && !reader.said.empty() ? "is larger than 16777216 bytes" : reader.said;
      EXPECT_NE(printed.find(said), std::string::npos) << printed;
      if (reader.said.empty() && !huge) {
        EXPECT_TRUE(lastErrorSays("failed to open file '" + file.path + "' - no regular file")) << lastError();
      }
    }
  }
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(data_->registerWrites().empty());
  EXPECT_EQ(requestsOf(lvds_generator::kSaveChunkCommand), 0u);
}

}  // namespace
}  // namespace qor::test
