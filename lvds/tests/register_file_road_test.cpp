// Playing I2C register files end to end into the emulated data channel: each line a register write with its flags,
// data and delay, the data mode switched for the playback and set back on every path, and a file that goes wrong
// part-way reported as a failure with the count of the lines written.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "generator_road_fixture.hpp"
#include "qor_test/files.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;
using Write = emulator::LvdsDataChannel::RegisterWrite;
using PropertySets = std::vector<std::pair<uint16_t, Bytes>>;
using RegisterFileRoad = LvdsGeneratorRoad;

constexpr char kFile[] = "/tmp/registers.txt";
// The data request code. The last test counts requests with it to show that nothing was sent.
constexpr uint8_t kData = 0x60;

TEST_F(RegisterFileRoad, EachLineIsWrittenWithItsFlagsAndDataThenItsDelay) {
  const uint32_t port = open(1);
  ASSERT_TRUE(writeFile(kFile,
                        "# device, register, value, flag 1, flag 0, unused, delay\n"
                        "0x50, 0x10, 0x1234, 0, 1, 0, 5\n"
                        "0x50;0x11;0x00ABCDEF;1;0;0;0  # three bytes\n"
                        "0x51,0x12,0x7,1,1,0,0\n"
                        "0x52,0x13,0x12\n"));
  // Data mode 0 differs from the mode 2 requested below, so the playback must switch the mode and
  // restore it.
  data_->setProperty(QOR_LVDS_DATA_PROPERTY_DATA_MODE, {0});
  // The 99 proves that count is overwritten with the number of lines written.
  uint32_t count = 99;
  testing::internal::CaptureStdout();
  const auto start = std::chrono::steady_clock::now();
  const uint32_t code = Qor_Lvds_I2C_Write_Register_From_File(port, 2, kFile, &count);
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(code, 0u) << lastError();
  EXPECT_EQ(count, 3u);
  EXPECT_GE(took, std::chrono::milliseconds(5));
  // Values go out low byte first, with as many bytes as their digits give: 0x1234 becomes 0x34,
  // 0x12. The 8-digit 0x00ABCDEF becomes four bytes. Flags are 4, plus 2 for flag 1, plus 1 for
  // flag 0, so the lines give 5, 6 and 7.
  EXPECT_EQ(data_->registerWrites(),
            (std::vector<Write>{
                {5, 0x50, 0x10, {0x34, 0x12}}, {6, 0x50, 0x11, {0xEF, 0xCD, 0xAB, 0x00}}, {7, 0x51, 0x12, {0x07}}}));
  EXPECT_EQ(data_->propertySets(), (PropertySets{{0, {2}}, {0, {0}}})) << "switched and set back";
  EXPECT_EQ(printed, "unable to parse line 5, wrong #arguments (3)\n");
  // The check counts the same 3 writable lines that the playback wrote.
  EXPECT_EQ(Check_I2C_RegsiterFile(kFile), 3u);

  // In the wanted mode already: nothing is switched.
  data_->setProperty(QOR_LVDS_DATA_PROPERTY_DATA_MODE, {1});
  // Mode 1 is already set, so no property is set. The two recorded sets are those from the first
  // playback.
  ASSERT_EQ(Qor_Lvds_I2C_Write_Register_From_File(port, 1, kFile, &count), 0u) << lastError();
  EXPECT_EQ(data_->propertySets().size(), 2u);
  EXPECT_EQ(count, 3u);
}

TEST_F(RegisterFileRoad, AParserErrorEndsThePlaybackAsAFailureWithTheLinesBeforeItWritten) {
  const uint32_t port = open(1);
  ASSERT_TRUE(writeFile(kFile,
                        "0x50,0x10,0x12,0,0,0,0\n"
                        "0x50,0x11,0x13,0,0,0,0\n"
                        "0x50,0x12,18,0,0,0,0\n"
                        "0x50,0x13,0x14,0,0,0,0\n"));
  data_->setProperty(QOR_LVDS_DATA_PROPERTY_DATA_MODE, {0});
  uint32_t count = 0;
  testing::internal::CaptureStdout();
  const uint32_t code = Qor_Lvds_I2C_Write_Register_From_File(port, 1, kFile, &count);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, QOR_ERR_LVDS_FILE_ERROR);
  EXPECT_TRUE(lastErrorSays(std::string("parser error in ") + kFile + " at line 3")) << lastError();
  EXPECT_EQ(printed, std::string("parser error in ") + kFile + " at line 3\n");
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(data_->registerWrites().size(), 2u);
  EXPECT_EQ(data_->propertySets(), (PropertySets{{0, {1}}, {0, {0}}})) << "set back after the failure too";

  uint32_t written = 0;
  testing::internal::CaptureStdout();
  // The other entry point stops at the same line and also reports the 2 lines written.
  EXPECT_EQ(Write_I2C_Regsiters_From_File(port, kFile, &written), QOR_ERR_LVDS_FILE_ERROR);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(written, 2u);
}

TEST_F(RegisterFileRoad, AWriteTheDeviceRefusesEndsThePlaybackWithItsCodeAndTheModeSetBack) {
  const uint32_t port = open(1);
  ASSERT_TRUE(writeFile(kFile, "0x50,0x10,0x12,0,0,0,0\n0x50,0x11,0x13,0,0,0,0\n0x50,0x12,0x14,0,0,0,0\n"));
  data_->setProperty(QOR_LVDS_DATA_PROPERTY_DATA_MODE, {0});
  data_->refuseNext(4, 0x33, 1);
  uint32_t count = 0;
  // The second write is refused. Its code, 0x33, is returned, count stays at 1, and the mode is
  // still restored to 0.
  EXPECT_EQ(Qor_Lvds_I2C_Write_Register_From_File(port, 2, kFile, &count), 0x33u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(data_->registerWrites().size(), 1u);
  EXPECT_EQ(data_->propertySets(), (PropertySets{{0, {2}}, {0, {0}}}));

  // A mode that cannot be set back fails a playback that went well.
  data_->refuseNext(2, 0x34, 1);
  // All 3 lines are written, but the refused restore of the mode turns the result into 0x34.
  EXPECT_EQ(Qor_Lvds_I2C_Write_Register_From_File(port, 2, kFile, &count), 0x34u);
  EXPECT_EQ(count, 3u);
}

TEST_F(RegisterFileRoad, AFileWithoutALineToWriteOrAWrongModeIsRefusedBeforeAnythingIsSent) {
  const uint32_t port = open(1);
  uint32_t count = 7;
  testing::internal::CaptureStdout();
  // An unreadable file zeroes count and fails with QOR_ERR_LVDS_FILE_ERROR, while the other entry
  // point returns QOR_ERR_API_FILE_NOT_FOUND. Each of the three calls prints its own open error.
  EXPECT_EQ(Qor_Lvds_I2C_Write_Register_From_File(port, 0, "/tmp/no such file", &count), QOR_ERR_LVDS_FILE_ERROR);
  EXPECT_EQ(count, 0u);
  uint32_t written = 7;
  EXPECT_EQ(Write_I2C_Regsiters_From_File(port, "/tmp/no such file", &written), QOR_ERR_API_FILE_NOT_FOUND);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(Check_I2C_RegsiterFile("/tmp/no such file"), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: can not open /tmp/no such file\n"
            "Error: can not open /tmp/no such file\n"
            "Error: can not open /tmp/no such file\n");

  ASSERT_TRUE(writeFile(kFile, "# nothing but\n0x50,0x10\n0x50,0x10,12,0,0,0,0\n"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Qor_Lvds_I2C_Write_Register_From_File(port, 0, kFile, &count), QOR_ERR_LVDS_FILE_ERROR);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "unable to parse line 2, wrong #arguments (2)\n");

  ASSERT_TRUE(writeFile(kFile, "0x50,0x10,0x12,0,0,0,0\n"));
  // Mode 3 is refused as a wrong value and mode 14 as an unknown mode, each with its own message.
  EXPECT_EQ(Qor_Lvds_I2C_Write_Register_From_File(port, 3, kFile, &count), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorSays("'DataMode' is wrong")) << lastError();
  EXPECT_EQ(Qor_Lvds_I2C_Write_Register_From_File(port, 14, kFile, &count), QOR_ERR_LVDS_UNKNOWN_MODE);
  EXPECT_TRUE(lastErrorSays("'DataMode' is unknown")) << lastError();
  EXPECT_EQ(Qor_Lvds_I2C_Write_Register_From_File(port, 0, nullptr, &count), QOR_ERR_LVDS_INVALID_PARAMETER);
  const uint32_t can = open(2);
  EXPECT_EQ(Qor_Lvds_I2C_Write_Register_From_File(can, 0, kFile, &count), QOR_ERR_LVDS_WRONG_INTERFACE_TYPE);
  EXPECT_EQ(Qor_Lvds_I2C_Write_Register_From_File(kClosedPort, 0, kFile, &count), QOR_ERR_API_INVALID_PORT_HANDLE);
  // None of the refusals above reached the device with a data request.
  EXPECT_EQ(requestsOf(kData), 0u);
}

}  // namespace
}  // namespace qor::test
