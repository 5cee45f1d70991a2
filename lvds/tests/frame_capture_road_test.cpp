// Frames end to end from an emulated grabber that serves frames whose every byte a test can predict: read out in
// chunks and pushed by the firmware, each compared byte for byte, and the lies of a device refused, never delivered
// as a frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "grabber_road_fixture.hpp"
#include "qor_test/file_faults.hpp"

namespace qor::test {
namespace {

using emulator::LvdsGrabberFirmware;
using Bytes = std::vector<uint8_t>;
using ChunkFault = LvdsGrabberFirmware::ChunkFault;

class LvdsFrameCaptureRoad : public LvdsGrabberRoad {
 protected:
  // The grabber's port with the automatic read-out switched off: frames come in chunks.
  uint32_t openChunked() {
    const uint32_t port = openGrabber();
    // ASSERT_* cannot be used in a function that returns a value, so a failed mode switch is only
    // recorded. The port is returned either way and the caller's captures show the outcome.
    EXPECT_EQ(Qor_InterfaceConfig_Lvds_FrameGrabber2_SetMode(port, 0), 0u) << lastError();
    return port;
  }
};

// The cuts cover several shapes: a one-byte frame, exactly three full chunks, and 100,000 bytes
// over 32,740-byte chunks (98,220 in three full chunks, then a last chunk of 1,780). The last case
// is 5,000 over 999 (five full chunks and a last of 5).
TEST_F(LvdsFrameCaptureRoad, ChunkedFramesArriveWholeWhateverTheirCut) {
  const uint32_t port = openChunked();
  const struct {
    const char* name;
    uint32_t frame, chunk;
  } cases[] = {
      {"one byte", 1, 32740},
      {"whole chunks", 3 * 32740, 32740},
      {"a short last chunk", 100000, 32740},
      {"small chunks", 5000, 999},
  };
  // The emulated grabber numbers its frames from 1 in capture order, so the expected bytes of each
  // case depend on how many cases ran before it.
  uint32_t number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    grabber_->setFrameSize(c.frame);
    grabber_->setChunkSize(c.chunk);
    // The buffer has 16 bytes of room beyond the frame, filled with 0xEE. A capture that reported
    // or wrote past the frame's length would fail the checks on length and content below.
    Bytes buffer(c.frame + 16, 0xEE);
    uint32_t length = static_cast<uint32_t>(buffer.size());
    ASSERT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer(port, buffer.data(), &length), 0u) << lastError();
    ASSERT_EQ(length, c.frame);
    buffer.resize(length);
    EXPECT_EQ(buffer, LvdsGrabberFirmware::frameBytes(++number, c.frame));
  }
}

TEST_F(LvdsFrameCaptureRoad, ATornOrOversizedFrameIsRefusedAndNoFrameIsLengthZero) {
  const uint32_t port = openChunked();
  // The frame is three chunks: 20,000, 20,000 and a last one of 10,000.
  grabber_->setFrameSize(50000);
  grabber_->setChunkSize(20000);
  const struct {
    const char* name;
    ChunkFault fault;
    uint32_t room;
    uint32_t code;
  } cases[] = {
      {"a chunk declared longer than it came", ChunkFault::LongerThanSent, 60000, QOR_ERR_LVDS_FRAME_ERROR},
      {"the frame's length changing", ChunkFault::TotalChanges, 60000, QOR_ERR_LVDS_FRAME_ERROR},
      {"the frame ending early", ChunkFault::EndsEarly, 60000, QOR_ERR_LVDS_FRAME_ERROR},
      {"a chunk out of its place", ChunkFault::OutOfPlace, 60000, QOR_ERR_LVDS_FRAME_ERROR},
      {"a frame larger than the room", ChunkFault::None, 49999, QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    grabber_->setChunkFault(c.fault);
    Bytes buffer(c.room);
    uint32_t length = c.room;
    EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer(port, buffer.data(), &length), c.code) << lastError();
    // The length is reset after each refusal because a refused capture must leave the caller's
    // length as it was.
    EXPECT_EQ(length, c.room) << "a refused frame reports no length";
    length = c.room;
    // A read-out that succeeds with length 0 shows that the refused frame's chunks were dropped,
    // not kept for the next call.
    EXPECT_EQ(Qor_Lvds_FrameGrabber_ReadCapturedFrameToBuffer(port, buffer.data(), &length), 0u) << lastError();
    EXPECT_EQ(length, 0u) << "nothing of the refused frame is left for the next read-out";
  }
  // With the fault cleared and an empty frame, the capture succeeds with length 0. This differs
  // from the refusals above, which left the length at the room.
  grabber_->setChunkFault(ChunkFault::None);
  grabber_->setFrameSize(0);
  Bytes buffer(10);
  uint32_t length = 10;
  EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer(port, buffer.data(), &length), 0u) << lastError();
  EXPECT_EQ(length, 0u);
}

TEST_F(LvdsFrameCaptureRoad, PushedFramesCarryTheirTimeStampAndTheFirstCaptureStartsTheGrabber) {
  const uint32_t port = openGrabber();
  grabber_->setFrameSize(70000);
  // The flag is passed by pointer. Value 1 asks for the time stamp; 0 asks for none; 2 is refused
  // at the end of the test.
  const uint32_t withStamp = 1;
  for (uint32_t number = 1; number <= 2; ++number) {
    SCOPED_TRACE(number);
    Bytes buffer(80000, 0xEE);
    uint32_t length = static_cast<uint32_t>(buffer.size());
    uint64_t stamp = 0;
    ASSERT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer2(port, &withStamp, &stamp, buffer.data(), &length), 0u)
        << lastError();
    ASSERT_EQ(length, 70000u);
    buffer.resize(length);
    EXPECT_EQ(buffer, LvdsGrabberFirmware::frameBytes(number, 70000));
    EXPECT_EQ(stamp, LvdsGrabberFirmware::timeStampOf(number));
  }
  // Both captures together sent the start request only once.
  const auto requests = sinceOpen();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), kStart), 1) << "started by the first capture only";

  // The room is one byte short of the 70,000-byte frame, so frame 3 is refused. The next capture
  // expects frame 4, which shows that frame 3 was released rather than handed out late.
  Bytes small(69999);
  uint32_t length = static_cast<uint32_t>(small.size());
  const uint32_t noStamp = 0;
  EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer2(port, &noStamp, nullptr, small.data(), &length),
            QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED);
  Bytes buffer(70000);
  length = 70000;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer2(port, &noStamp, nullptr, buffer.data(), &length), 0u)
      << "the refused frame was released: " << lastError();
  EXPECT_EQ(buffer, LvdsGrabberFirmware::frameBytes(4, 70000));
  const uint32_t unknown = 2;
  EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer2(port, &unknown, nullptr, buffer.data(), &length),
            QOR_ERR_LVDS_UNKNOWN_FLAG);
}

TEST_F(LvdsFrameCaptureRoad, APortOpenedAgainStartsItsCaptureAfresh) {
  grabber_->setFrameSize(100);
  const uint32_t noStamp = 0;
  Bytes buffer(100);
  // A handle that cannot be a port, replaced by the first round's handle before it is compared.
  uint32_t first = QOR_NO_PORT;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const uint32_t port = openGrabber();
    if (round == 0) first = port;
    EXPECT_EQ(port, first) << "the handle is given again";
    uint32_t length = 100;
    ASSERT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer2(port, &noStamp, nullptr, buffer.data(), &length), 0u)
        << lastError();
    const auto requests = sinceOpen();
    // The requests are counted since this round's open, so each reopened port must send its own
    // start request.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), kStart), 1);
    EXPECT_EQ(Qor_CloseInterface(port), 0u);
  }
}

TEST_F(LvdsFrameCaptureRoad, ACaptureEndsInTimeAndAFirmwareTimeOutIsNoFrame) {
  const uint32_t port = openChunked();
  const struct {
    const char* name;
    void (*behave)(LvdsGrabberFirmware&);
    uint32_t code;
    const char* text;
  } cases[] = {
      {"still busy with the capture before", [](auto& g) { g.refuseAlways(0x63, 12, 28); },
       QOR_ERR_LVDS_CAPTURE_RUNNING, ""},
      {"a capture that never ends", [](auto& g) { g.setBusyPolls(0, 1); }, QOR_ERR_LVDS_FRAME_ERROR,
       "capture operation failed (timeout)"},
      {"a capture the firmware gave up", [](auto& g) { g.setCaptureTimedOut(true); }, QOR_ERR_LVDS_FRAME_ERROR,
       "timeout for capture operation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes the emulated grabber only for its own capture. The three calls after the
    // checks undo all three behaviours, so the next case and the final capture start from a
    // working grabber.
    c.behave(*grabber_);
    const auto start = Clock::now();
    EXPECT_EQ(Qor_Lvds_FrameGrabber_Capture(port), c.code);
    EXPECT_NE(lastError().find(c.text), std::string::npos) << lastError();
    // The 3,000 ms bound shows that the capture gives up on its own rather than waiting forever.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3000));
    grabber_->refuseAlways(0x63, 12, 0);
    grabber_->setBusyPolls(1, 1);
    grabber_->setCaptureTimedOut(false);
  }
  // A plain capture after all the cases shows that none of them left the port unusable.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Capture(port), 0u) << lastError();
}

TEST_F(LvdsFrameCaptureRoad, ACapturedFrameBecomesABitmapThatPilReadsBack) {
  const uint32_t port = openChunked();
  // 5 pixels of 24 bits: 15 bytes a row, 16 in the file. PIL reads only the common 14-byte file header, so the helper
  // converts the library's 16-byte one (bitmap_pil.py).
  grabber_->setFrameSize(45);
  // 45 bytes are exactly 5 × 3 pixels of 3 bytes, so frame 1 fills the bitmap with nothing over.
  ASSERT_EQ(Qor_Lvds_FrameGrabber_CaptureToFile2(port, QOR_LVDS_BITMAP_BOTTOM_UP, 5, 3, "/tmp/capture.bmp"), 0u)
      << lastError();
  // The helper prints the width and height it read as one line, then the raw pixel bytes are read
  // back from the .raw file beside the bitmap.
  FILE* pil = popen(QOR_LVDS_BITMAP_PIL " read /tmp/capture.bmp", "r");
  ASSERT_NE(pil, nullptr);
  char size[32] = {};
  ASSERT_NE(fgets(size, sizeof size, pil), nullptr);
  EXPECT_EQ(pclose(pil), 0);
  EXPECT_STREQ(size, "5 3\n");
  std::ifstream raw("/tmp/capture.bmp.raw", std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(raw), {}), LvdsGrabberFirmware::frameBytes(1, 45));

  // Fewer bytes than the file's pixels: no file of bytes that never came.
  grabber_->setFrameSize(44);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureToFile(port, 5, 3, "/tmp/short.bmp"), QOR_ERR_LVDS_FRAME_ERROR);
  EXPECT_FALSE(std::filesystem::exists("/tmp/short.bmp"));

  // A capture that the disk cannot take whole (it fills after 16 KiB) leaves the old file byte for byte.
  const TemporaryDirectory directory;
  const std::string old = directory.file("old.bmp");
  ASSERT_TRUE(writeFile(old, "the old capture"));
  // 60,000 bytes of pixels, well beyond the 16,384 bytes the limited disk takes.
  grabber_->setFrameSize(200 * 100 * 3);
  {
    // The limit holds only inside this block, so the checks after it read the file without it.
    const FileSizeLimit fullDisk(16 * 1024);
    EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureToFile(port, 200, 100, old.c_str()), QOR_ERR_LVDS_FILE_ERROR);
  }
  EXPECT_EQ(readFile(old), "the old capture");
  // The directory holds only old.bmp, so no partly written file is left beside it.
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"old.bmp"});

  // Only frames of pixel mode 0 are bitmaps: another mode is refused before anything is captured.
  grabber_->setCaptureProperty(24, {1});
  // The count is taken before the call, so an unchanged count afterwards shows no frame was taken.
  const uint32_t captured = grabber_->framesCaptured();
  EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureToFile(port, 5, 3, "/tmp/mode.bmp"), QOR_ERR_LVDS_FILE_TYPE_NOT_SUPPORTED);
  EXPECT_EQ(grabber_->framesCaptured(), captured);
}

}  // namespace
}  // namespace qor::test
