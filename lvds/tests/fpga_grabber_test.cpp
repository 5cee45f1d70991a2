// The first-generation grabber (host type 19) on its FPGA, through the grabber API, against the stand-in core: its
// 4 MB queue messages cannot be created on this machine, so no road reaches it. The emulated FPGA serves frames
// whose every byte is known, and lies in its FIFO blocks on demand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_emulator/lvds/lvds_fpga_grabber.hpp"
#include "qor_emulator/lvds/lvds_grabber_firmware.hpp"
#include "qor_lvds.h"
#include "qor_test/standin_core.hpp"

namespace qor::test {
namespace {

using emulator::LvdsFpgaGrabber;
using emulator::LvdsGrabberFirmware;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kFirstGeneration = 19;
// 4194316 is 4194304 plus 12, the head that each FIFO block carries in front of its data (see
// 783).
constexpr uint32_t kFourMegabytes = 4194316;
// Returned for refused or missing frames, failed captures and a missing reference.
constexpr uint32_t kFrameError = 0x2060007;

std::string lastError() { return Qor_GetLastErrorDescription(); }
bool saysThat(const char* text) { return lastError().find(text) != std::string::npos; }

class FpgaGrabber : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = core().open({.hostType = kFirstGeneration,
                         .interfaceHost = QOR_INTERFACE_HOST_FPGA,
                         .parameterLength = kFourMegabytes,
                         .grabber = true,
                         .fpga = &fpga_});
    ASSERT_NE(port_, QOR_NO_PORT);
  }
  void TearDown() override { core().closeAll(); }
  static StandinCore& core() { return StandinCore::instance(); }

  LvdsFpgaGrabber fpga_;
  uint32_t port_ = QOR_NO_PORT;
};

TEST_F(FpgaGrabber, FramesArriveWholeThroughEveryCaptureFunction) {
  // Every capture now yields 6000 bytes; the 7000-byte buffer's 0xEE fill shows any byte written
  // past them.
  fpga_.setFrameSize(6000);
  Bytes buffer(7000, 0xEE);
  uint32_t length = static_cast<uint32_t>(buffer.size());
  ASSERT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer(port_, buffer.data(), &length), 0u) << lastError();
  ASSERT_EQ(length, 6000u);
  // frameBytes numbers frames in capture order: the first capture is frame 1, and the loop below
  // gets frames 2 and 3.
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), LvdsGrabberFirmware::frameBytes(1, 6000));

  // The capture table's function of the first generation captures each frame on its call; a time stamp it has not.
  for (uint32_t number = 2; number <= 3; ++number) {
    length = static_cast<uint32_t>(buffer.size());
    // Time stamp argument 0 with no stamp pointer: a plain capture.
    ASSERT_EQ(Qor_Lvds_FrameGrabber1_CaptureToBuffer(port_, 0, nullptr, buffer.data(), &length), 0u) << lastError();
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), LvdsGrabberFirmware::frameBytes(number, 6000));
  }
  const size_t writes = fpga_.writes().size();
  // Asking for a stamp (1) is refused with 0x206000E before any FPGA write, as the count taken at
  // 680 shows.
  EXPECT_EQ(Qor_Lvds_FrameGrabber1_CaptureToBuffer(port_, 1, nullptr, buffer.data(), &length), 0x206000Eu);
  EXPECT_TRUE(saysThat("timestamp not available on selected device"));
  EXPECT_EQ(fpga_.writes().size(), writes) << "refused before the FPGA is touched";

  // Qor_Lvds_FrameGrabber_CaptureToBuffer2 starts the port's capture first, which this generation has none of: the
  // start's failure is returned, and no entry stays that a second call would capture through.
  const uint32_t noStamp = 0;
  for (int call = 0; call < 2; ++call) {
    length = static_cast<uint32_t>(buffer.size());
    // noStamp 0 asks for no stamp; the call still fails, at its start.
    EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer2(port_, &noStamp, nullptr, buffer.data(), &length), 0x2060009u);
    EXPECT_TRUE(saysThat("function not available")) << lastError();
    EXPECT_EQ(fpga_.writes().size(), writes) << "nothing is captured";
  }

  // A frame larger than the room: the core's FIFO read refuses it.
  length = 5999;
  // 5999 is one byte short of the 6000-byte frame.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer(port_, buffer.data(), &length),
            QOR_ERR_API_RESPONSE_BUFFER_TOO_SMALL);
}

TEST_F(FpgaGrabber, ABlockUnlikeItsHeadIsNoFrame) {
  Bytes buffer(200);
  // Before any capture the FIFO gives a block without data: no frame, said so by its length.
  uint32_t length = 200;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_ReadCapturedFrameToBuffer(port_, buffer.data(), &length), 0u) << lastError();
  EXPECT_EQ(length, 0u);

  fpga_.setFrameSize(100);
  const struct {
    const char* name;
    LvdsFpgaGrabber::BlockFault fault;
  } cases[] = {{"end marker", LvdsFpgaGrabber::BlockFault::Marker},
               {"longer than sent", LvdsFpgaGrabber::BlockFault::LongerThanSent},
               {"not from the start", LvdsFpgaGrabber::BlockFault::Offset},
               {"head without data", LvdsFpgaGrabber::BlockFault::HeadOnly}};
  // Each fault is set in turn and gives kFrameError; length keeps the caller's 200.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fpga_.setBlockFault(c.fault);
    length = 200;
    EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer(port_, buffer.data(), &length), kFrameError);
    EXPECT_EQ(length, 200u) << "no length for a refused frame";
  }
}

TEST_F(FpgaGrabber, CaptureAndMeasurementEndInTime) {
  fpga_.setSyncError(std::pair<uint16_t, uint16_t>{5, 7});
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Capture(port_), kFrameError);
  EXPECT_TRUE(saysThat("sync error in line '5' column '7'")) << lastError();
  fpga_.setSyncError(std::nullopt);

  // The capture is never reported, so the call times out after more than 0.5 s and less than 1.5
  // s.
  fpga_.setCaptureReads(0);
  auto start = Clock::now();
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Capture(port_), kFrameError);
  EXPECT_TRUE(saysThat("timeout for reception"));
  EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));

  fpga_.setRegister(10, 512);
  // Register 11's high half becomes b (3) and its low half c (4); register 12 gives e, 13 gives d,
  // 14 gives a and 15 gives extra.
  fpga_.setRegister(11, 0x00030004);
  fpga_.setRegister(12, 0x12345678);
  fpga_.setRegister(13, 5);
  fpga_.setRegister(14, 6);
  fpga_.setRegister(15, 9);
  Qor_Lvds_FrameGrabber_SyncInfo2_t info{};
  ASSERT_EQ(Qor_Lvds_FrameGrabber_GetSyncInfo2(port_, &info), 0u) << lastError();
  EXPECT_EQ(info.pixelClock, 100000u);
  EXPECT_EQ(info.a, 6);
  EXPECT_EQ(info.b, 3);
  EXPECT_EQ(info.c, 4);
  EXPECT_EQ(info.d, 5);
  EXPECT_EQ(info.e, 0x12345678u);
  EXPECT_EQ(info.extra, 9);
  EXPECT_EQ(fpga_.written(3).value_or(0) & (1u << 25), 1u << 25) << "the measurement was started";

  // A measurement that never shows reports no clock, and the other values all the same.
  fpga_.setSyncReads(0);
  uint32_t clock = 1;
  uint16_t a = 0;
  start = Clock::now();
  // Null pointers are accepted for the outputs the caller does not want.
  ASSERT_EQ(Qor_Lvds_FrameGrabber_GetSyncInfo(port_, &clock, &a, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(500));
  // The clock is reported as 0 while a is still read from register 14.
  EXPECT_EQ(clock, 0u);
  EXPECT_EQ(a, 6);
}

TEST_F(FpgaGrabber, AReferenceGoesInOneOrTwoBlocksAndComesBack) {
  const struct {
    uint32_t size;
    size_t blocks;
  } cases[] = {{0, 1}, {3145715, 1}, {3145716, 2}, {4194304, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const Bytes reference = LvdsGrabberFirmware::frameBytes(c.size, c.size);
    const size_t before = fpga_.fifoWrites().size();
    ASSERT_EQ(Qor_Lvds_FrameGrabber_LoadReferenceFromBuffer(port_, reference.data(), c.size), 0u) << lastError();
    const auto writes = fpga_.fifoWrites();
    ASSERT_EQ(writes.size() - before, c.blocks);
    if (c.blocks == 2) {
      const Bytes& second = writes.back();
      uint32_t offset = 0;
      // The second block's start offset sits in bytes 6..9 of its head.
      std::memcpy(&offset, second.data() + 6, sizeof offset);
      EXPECT_EQ(offset, 3145715u);
      // Worked for 4194304: 4194304 - 3145715 = 1048589 data bytes plus the 12-byte head gives
      // 1048601.
      EXPECT_EQ(second.size(), 12 + c.size - 3145715);
    }
    EXPECT_EQ(fpga_.reference(), reference);
  }
  const Bytes tooLarge(4194305);
  // One byte over the 4194304 maximum is refused with 0x2060005.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_LoadReferenceFromBuffer(port_, tooLarge.data(), 4194305), 0x2060005u);
  EXPECT_TRUE(saysThat("maximum data length = 4194304 bytes"));

  const Bytes reference = LvdsGrabberFirmware::frameBytes(7, 3000);
  ASSERT_EQ(Qor_Lvds_FrameGrabber_LoadReferenceFromBuffer(port_, reference.data(), 3000), 0u);
  Bytes buffer(4000);
  uint32_t length = 4000;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_ReadReferenceToBuffer(port_, buffer.data(), &length), 0u) << lastError();
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), reference);
}

TEST_F(FpgaGrabber, WithoutAReferenceNothingIsReadBack) {
  Bytes buffer(10);
  uint32_t length = 10;
  // Without a reference the read fails and sets length to 0.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_ReadReferenceToBuffer(port_, buffer.data(), &length), kFrameError);
  EXPECT_TRUE(saysThat("no reference frame available"));
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_ReadReferenceToFile(port_, 2, 2, "/tmp/reference.bmp"), kFrameError);
  // The failed write to a file leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists("/tmp/reference.bmp"));
}

TEST_F(FpgaGrabber, FramesAndReferencesBecomeBitmapsOnlyFromBytesThatArrived) {
  // 4 x 3 pixels of 32 bits: 48 bytes.
  fpga_.setFrameSize(48);
  // 4 x 3 pixels of 4 bytes each: rows of 16 bytes. Bottom-up puts the last row first in the file.
  ASSERT_EQ(Qor_Lvds_FrameGrabber_CaptureToFile2(port_, QOR_LVDS_BITMAP_BOTTOM_UP, 4, 3, "/tmp/frame.bmp"), 0u)
      << lastError();
  uint8_t* image = nullptr;
  uint32_t size = 0, offset = 0, pixels = 0;
  ASSERT_EQ(Qor_Lvds_LoadBitmapDataFromFile(port_, "/tmp/frame.bmp", &image, &size, &offset, &pixels), 0u);
  const Bytes frame = LvdsGrabberFirmware::frameBytes(1, 48);
  Bytes rows;
  // Expected pixel data: rows 2, 1, 0 of the frame, 16 bytes each.
  for (int row = 2; row >= 0; --row) rows.insert(rows.end(), frame.begin() + row * 16, frame.begin() + row * 16 + 16);
  EXPECT_EQ(Bytes(image + offset, image + offset + pixels), rows);
  std::free(image);

  // A frame of fewer bytes than the file's pixels would fill the file with bytes that never arrived.
  fpga_.setFrameSize(47);
  // 47 bytes are one short of the 48 the bitmap needs, so the capture fails and writes no file.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureToFile(port_, 4, 3, "/tmp/short.bmp"), kFrameError);
  EXPECT_FALSE(std::filesystem::exists("/tmp/short.bmp"));
  // Mode 2 returns 0x206000B, not kFrameError, though the frame is still short.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureToFile2(port_, 2, 4, 3, "/tmp/mode.bmp"), 0x206000Bu);

  // 16 bytes fill the 2 x 2 bitmap of 4-byte pixels read at 830.
  fpga_.setReference(LvdsGrabberFirmware::frameBytes(9, 16));
  ASSERT_EQ(Qor_Lvds_FrameGrabber_ReadReferenceToFile(port_, 2, 2, "/tmp/reference.bmp"), 0u) << lastError();
  ASSERT_EQ(Qor_Lvds_LoadBitmapDataFromFile(port_, "/tmp/reference.bmp", &image, &size, &offset, &pixels), 0u);
  EXPECT_EQ(Bytes(image + offset, image + offset + pixels), LvdsGrabberFirmware::frameBytes(9, 16));
  std::free(image);
}

TEST_F(FpgaGrabber, SetUpReadsBackAsWritten) {
  Qor_Lvds_FrameGrabber_Init_Parameters_t parameters{};
  parameters.width = 1280;
  parameters.height = 720;
  parameters.syncWidthHorizontal = 40;
  parameters.syncWidthVertical = 5;
  parameters.hSyncLevel = 1;
  parameters.clockEdge = 1;
  // Every fifth colour map entry is 255, and each other entry holds its index.
  for (uint8_t i = 0; i < 32; ++i) parameters.colourMap[i] = i % 5 == 4 ? 255 : i;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_Init(port_, &parameters), 0u) << lastError();
  Qor_Lvds_FrameGrabber_Init_Parameters_t read{};
  ASSERT_EQ(Qor_Lvds_FrameGrabber_GetInitInfo(port_, &read), 0u) << lastError();
  // The whole struct is compared, padding included; both copies are value-initialised.
  EXPECT_EQ(std::memcmp(&read, &parameters, sizeof read), 0);

  parameters.vSyncLevel = 2;
  // VSync level 2 is refused; the valid levels are not shown here.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Init(port_, &parameters), 0x2060005u);
  EXPECT_TRUE(saysThat("unknown VSync signal level '0x2'"));

  const struct {
    uint32_t code;  // register 3 bits 8 to 11
    uint8_t reported;
  } deserializers[] = {{0, 1}, {3, 4}, {4, 7}, {6, 6}, {7, 0}, {8, 5}, {9, 9}, {10, 0}, {15, 0}};
  fpga_.setRegister(0, 0xABCD0000);
  fpga_.setRegister(1, 0x0C000000);
  for (const auto& d : deserializers) {
    // The low bit set in register 3 is reported as state 1.
    fpga_.setRegister(3, d.code << 8 | 1);
    uint32_t hardware = 0, version = 0;
    uint8_t deserializer = 0xFF, state = 0;
    ASSERT_EQ(Qor_Lvds_FrameGrabber_GetHardwareInfo(port_, &hardware, &version, &deserializer, &state), 0u);
    EXPECT_EQ(deserializer, d.reported) << d.code;
    // The hardware value is register 0's high half, 0xABCD.
    EXPECT_EQ(hardware, 0xABCDu);
    EXPECT_EQ(version, 120u);
    EXPECT_EQ(state, 1);
  }
  ASSERT_EQ(Qor_Lvds_FrameGrabber_Config_DeserializerVector(port_, 1, 2, 3, 4), 0u);
  // The four arguments are packed first-lowest into register 80: 1,2,3,4 become 0x04030201.
  EXPECT_EQ(fpga_.written(80), 0x04030201u);
  const std::pair<uint8_t, uint32_t> clocks[] = {{1, 19}, {0, 32}};
  // Clock mode 1 writes 19 and mode 0 writes 32 to register 73; mode 2 is refused.
  for (const auto& [mode, value] : clocks) {
    ASSERT_EQ(Qor_Lvds_FrameGrabber_SetClockSource(port_, mode), 0u);
    EXPECT_EQ(fpga_.written(73), value);
  }
  EXPECT_EQ(Qor_Lvds_FrameGrabber_SetClockSource(port_, 2), 0x2060005u);
  EXPECT_TRUE(saysThat("unknown mode '0x2'"));
}

TEST_F(FpgaGrabber, TriggerAndCompare) {
  const std::pair<uint32_t, uint32_t> levels[] = {{1, 3}, {0, 1}};
  // Trigger level 1 writes 3 and level 0 writes 1 to register 9; Stop writes 0.
  for (const auto& [level, value] : levels) {
    ASSERT_EQ(Qor_Lvds_FrameGrabber_ExternalTriggerMode_Start(port_, level), 0u);
    EXPECT_EQ(fpga_.written(9), value);
  }
  EXPECT_EQ(Qor_Lvds_FrameGrabber_ExternalTriggerMode_Start(port_, 2), 0x2060005u);
  EXPECT_TRUE(saysThat("unknown triggerLevel '0x2'"));
  ASSERT_EQ(Qor_Lvds_FrameGrabber_ExternalTriggerMode_Stop(port_), 0u);
  EXPECT_EQ(fpga_.written(9), 0u);
  // Register 9 with bits 16, 27 and 5 set is reported as state 9.
  fpga_.setRegister(9, 1u << 16 | 1u << 27 | 1u << 5);
  uint32_t state = 0;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_ExternalTriggerMode_GetState(port_, &state), 0u);
  EXPECT_EQ(state, 9u);

  ASSERT_EQ(Qor_Lvds_FrameGrabber_SetBitMask(port_, 0x00FF00FF), 0u);
  EXPECT_EQ(fpga_.written(8), 0x00FF00FFu);
  fpga_.setRegister(7, 1234);
  uint32_t result = 0;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_Compare(port_, &result), 0u) << lastError();
  EXPECT_EQ(result, 1234u);
  // A compare writes 16 to register 6 and returns register 7's value.
  EXPECT_EQ(fpga_.written(6), 16u);
  // The comparator never reports ready, so the compare fails with 0x2060008 after more than a
  // second.
  fpga_.setCompareReads(0, 2);
  const auto start = Clock::now();
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Compare(port_, &result), 0x2060008u);
  EXPECT_TRUE(saysThat("comparator not ready"));
  EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(FpgaGrabber, WhatTheFirstGenerationLacksIsNotAvailableAndOtherPortsAreRefused) {
  uint32_t area = 0;
  const struct {
    const char* name;
    uint32_t code;
  } cases[] = {
      {"start", Qor_Lvds_FrameGrabber_StartCapturing(port_)},
      {"pixel mode", Qor_Lvds_FrameGrabber_SetPixelMode(port_, 0)},
      {"capture area", Qor_Lvds_FrameGrabber_GetCaptureArea(port_, &area, &area, &area, &area)},
      {"colour tolerance", Qor_Lvds_FrameGrabber_SetColourTolerance(port_, 1, 2, 3)},
      {"permanent scan", Qor_Lvds_FrameGrabber_SyncInfo_PermanentScan_Start(port_, 0)},
  };
  // 0x2060009 is the "function not available" code seen at 691.
  for (const auto& c : cases) EXPECT_EQ(c.code, 0x2060009u) << c.name;
  // Flags 1 give 0x2060004 rather than 0x2060009: the flags are checked before the generation.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_SetCaptureArea(port_, 1, 0, 0, 0, 0), 0x2060004u) << "flags first";
  EXPECT_EQ(Qor_Lvds_FrameGrabber_InitCapturing(port_), 0u);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_DeInitCapturing(port_), 0u);

  // A port of interface type 2 on the same core; both capture functions refuse it with 0x2060001.
  const uint32_t can = core().open({.hostType = kFirstGeneration, .interfaceType = 2});
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Capture(can), 0x2060001u);
  EXPECT_EQ(Qor_Lvds_FrameGrabber1_Capture(can), 0x2060001u);
  // Handle 200 was never opened and is refused as an invalid port.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Capture(200), QOR_ERR_API_INVALID_PORT_HANDLE);
  // None of these calls wrote to the FPGA.
  EXPECT_TRUE(fpga_.writes().empty());
}

}  // namespace
}  // namespace qor::test
