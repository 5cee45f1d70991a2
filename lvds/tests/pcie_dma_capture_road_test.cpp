// PCIe DMA capture end to end in one process: the daemon core serving its 95xx card path, this library opening the
// grabber on a PCIe card (host type 78), and the card library over the emulated driver; the grabber's firmware writes
// frames whose every byte is known into the buffers the core pinned, and the library takes the newest complete one.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pcie_dma_fixture.hpp"
#include "qor_emulator/lvds/card_frame_ring.hpp"
#include "qor_emulator/lvds/lvds_grabber_firmware.hpp"
#include "qor_lvds.h"

namespace qor::test {
namespace {

using emulator::LvdsGrabberFirmware;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kPcieGrabber = 78;
constexpr uint32_t kPcieGrabberDeviceCode = 74;
constexpr uint8_t kLvdsFirmwareCode = 18;
constexpr uint8_t kInterfaceIndex = 2;
constexpr uint32_t kFrameSize = 3000;
constexpr uint32_t kFrameOffset = 64;
constexpr uint32_t kStampOffset = 8;
constexpr uint32_t kBufferSize = kFrameOffset + kFrameSize;
constexpr uint32_t kWithStamp = 1;

std::string lastError() { return Qor_GetLastErrorDescription(); }

Bytes word(uint32_t value) { return words({value}); }

class LvdsDmaRoad : public PcieDmaFixture {
 protected:
  LvdsDmaRoad()
      : PcieDmaFixture(
            {kPcieGrabber, emulator::Identity{kPcieGrabberDeviceCode, false, 0, {{kLvdsFirmwareCode, 1}}}, 1}) {}

  void SetUp() override {
    // The interface information: the firmware's interface code, the index (flag bit 1 tells it valid), no features.
    device_.onCommand(0xFE, [](const emulator::ReceivedFrame& frame) {
      Bytes answer(24);
      answer[0] = kLvdsFirmwareCode;
      answer[1] = kInterfaceIndex;
      answer[8] = 2;
      return emulator::Reply(frame.response(answer));
    });
    // The firmware's frame in each buffer: the image at 64, its time stamp at 8.
    grabber_.setCaptureProperty(33, word(kBufferSize));
    grabber_.setCaptureProperty(36, word(kFrameOffset));
    grabber_.setCaptureProperty(37, word(kFrameSize));
    grabber_.setCaptureProperty(38, word(kStampOffset));
    grabber_.setCaptureProperty(39, word(5));
    grabber_.setFrameSize(kFrameSize);
    PcieDmaFixture::SetUp();
  }

  void TearDown() override {
    grabber_.stopDmaEngine();
    PcieDmaFixture::TearDown();
  }

  // Configures the capture into a ring of count buffers on DMA channel 3 (the defaults with count 0).
  uint32_t configure(uint32_t count, Qor_Lvds_FrameGrabber_PcieDma_Result_t* result = nullptr) {
    Qor_Lvds_FrameGrabber_PcieDma_Config_t config{count == 0 ? QOR_LVDS_DMA_DEFAULTS : 0, kLastChannel, {}, count};
    Qor_Lvds_FrameGrabber_PcieDma_Result_t ignored{};
    std::vector<uint64_t> addresses(count);
    return Qor_Lvds_FrameGrabber_PcieDma_Config(port_, &config, result ? result : &ignored,
                                                count == 0 ? nullptr : addresses.data());
  }

  // One frame by the grabber API: its number, told by its time stamp, after checking every byte of it.
  uint32_t capture(uint32_t* number) {
    Bytes buffer(kFrameSize + 10);
    uint32_t length = static_cast<uint32_t>(buffer.size());
    uint64_t stamp = 0;
    const uint32_t code = Qor_Lvds_FrameGrabber_CaptureToBuffer2(port_, &kWithStamp, &stamp, buffer.data(), &length);
    if (code != 0) return code;
    *number = static_cast<uint32_t>(stamp - LvdsGrabberFirmware::timeStampOf(0));
    EXPECT_EQ(length, kFrameSize);
    buffer.resize(length);
    EXPECT_EQ(buffer, LvdsGrabberFirmware::frameBytes(*number, kFrameSize)) << "frame " << *number << " whole";
    return 0;
  }

  LvdsGrabberFirmware grabber_{device_};
  std::unique_ptr<emulator::CardFrameRing> ring_;
};

TEST_F(LvdsDmaRoad, ACaptureTakesTheNewestCompleteFrameOfTheRing) {
  Qor_Lvds_FrameGrabber_PcieDma_Result_t result{};
  ASSERT_EQ(configure(0, &result), 0u) << lastError();
  EXPECT_EQ(result.frameOffset, kFrameOffset);
  EXPECT_EQ(result.frameSize, kFrameSize);
  EXPECT_EQ(result.timeStampOffset, kStampOffset);
  EXPECT_EQ(result.value14, 5u);
  EXPECT_EQ(result.bufferSize, kBufferSize);
  EXPECT_EQ(grabber_.captureProperty(32), (Bytes{3})) << "the DMA channel";
  EXPECT_EQ(grabber_.captureProperty(34), (Bytes{1})) << "DMA on";
  EXPECT_EQ(grabber_.captureState(), 1);
  // The firmware learns the ring: ten buffers of the firmware's size, the interface and the LVDS channel.
  const auto commands = dmaCommandsFrom(0);
  EXPECT_EQ(commands.front(), dmaCommand(0, QOR_PCIE_DMA_GEOMETRY, kLastChannel, words({0, 10, kBufferSize, 3072})));
  EXPECT_EQ(commands.back(), dmaCommand(0, QOR_PCIE_DMA_ENABLE, kLastChannel));
  ring_ = std::make_unique<emulator::CardFrameRing>(*card_, dmaFirmware_, kLastChannel);
  grabber_.attachRing(ring_.get());

  // The firmware writes its next frame a little later, on its own.
  const auto frameLater = [this] {
    return std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      grabber_.writeDmaFrames(1);
    });
  };
  // The ring is empty: the capture waits for the firmware's first frame.
  std::thread firmware = frameLater();
  uint32_t number = 0;
  ASSERT_EQ(capture(&number), 0u) << lastError();
  firmware.join();
  EXPECT_EQ(number, 1u);

  // Three frames came meanwhile: the newest is taken, the older ones skipped.
  ASSERT_EQ(grabber_.writeDmaFrames(3), 3u);
  ASSERT_EQ(capture(&number), 0u) << lastError();
  EXPECT_EQ(number, 4u);

  // The buffer being read is the firmware's limit: it fills every other one and waits there. Frames of a ring that
  // stood full may be old: the capture waits for one captured after it.
  EXPECT_EQ(grabber_.writeDmaFrames(20), 9u);
  firmware = frameLater();
  ASSERT_EQ(capture(&number), 0u) << lastError();
  firmware.join();
  EXPECT_EQ(number, 14u);

  // Nothing new since: the capture gives up after just over a second.
  const auto start = Clock::now();
  EXPECT_EQ(capture(&number), QOR_ERR_LVDS_TIMEOUT);
  EXPECT_NE(lastError().find("no frame data present"), std::string::npos);
  EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(LvdsDmaRoad, FramesStayWholeWhileTheFirmwareWritesAsFastAsItMay) {
  ASSERT_EQ(configure(4), 0u) << lastError();
  ring_ = std::make_unique<emulator::CardFrameRing>(*card_, dmaFirmware_, kLastChannel);
  grabber_.attachRing(ring_.get());
  grabber_.startDmaEngine(std::chrono::microseconds(0));
  uint32_t last = 0;
  for (int i = 0; i < 50; ++i) {
    uint32_t number = 0;
    ASSERT_EQ(capture(&number), 0u) << lastError();
    EXPECT_GT(number, last) << "never a frame read before";
    last = number;
    EXPECT_LT(ring_->writePosition(), 4u);
  }
}

TEST_F(LvdsDmaRoad, TheRingsPositionIsTheFirmwaresWordAndIsChecked) {
  ASSERT_EQ(configure(0), 0u) << lastError();
  ring_ = std::make_unique<emulator::CardFrameRing>(*card_, dmaFirmware_, kLastChannel);
  // Buffer 2 complete, the firmware at 3, nothing read yet: buffer 2 at once.
  const Bytes frame = LvdsGrabberFirmware::frameBytes(42, kFrameSize);
  ASSERT_TRUE(ring_->write(2, kFrameOffset, frame));
  ring_->setWritePosition(3);
  Bytes buffer(kFrameSize);
  uint32_t length = kFrameSize;
  const uint32_t noStamp = 0;
  uint64_t stamp = 99;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer2(port_, &noStamp, &stamp, buffer.data(), &length), 0u) << lastError();
  EXPECT_EQ(buffer, frame);
  EXPECT_EQ(stamp, 0u) << "no time stamp asked";
  EXPECT_EQ(ring_->writeLimit(), 2u) << "the buffer being read is the firmware's limit";

  ring_->setWritePosition(10);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer2(port_, &noStamp, nullptr, buffer.data(), &length),
            QOR_ERR_LVDS_FRAME_ERROR);
  EXPECT_NE(lastError().find("write position 10 beyond the ring of 10 buffers"), std::string::npos);
  ring_->setWritePosition(5);
  length = kFrameSize - 1;
  EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer2(port_, &noStamp, nullptr, buffer.data(), &length),
            QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED);
}

TEST_F(LvdsDmaRoad, ARefusedOrFailedConfigurationLeavesNoCaptureAndTheFirmwareOffDma) {
  Qor_Lvds_FrameGrabber_PcieDma_Result_t result{};
  uint64_t addresses[10] = {};
  const size_t sentAtOpen = grabber_.requests().size();
  const struct {
    const char* name;
    Qor_Lvds_FrameGrabber_PcieDma_Config_t config;
    uint64_t* addresses;
    uint32_t code;
  } refusals[] = {
      {"defaults with addresses", {QOR_LVDS_DMA_DEFAULTS, 3, {}, 0}, addresses, QOR_ERR_LVDS_INVALID_PARAMETER},
      {"one buffer", {0, 3, {}, 1}, addresses, QOR_ERR_LVDS_INVALID_PARAMETER},
      {"no buffer", {0, 3, {}, 0}, nullptr, QOR_ERR_LVDS_INVALID_PARAMETER},
      {"flags", {2, 3, {}, 4}, addresses, QOR_ERR_LVDS_UNKNOWN_FLAG},
      {"reserved", {0, 3, {0, 1, 0}, 4}, addresses, QOR_ERR_LVDS_INVALID_PARAMETER},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(Qor_Lvds_FrameGrabber_PcieDma_Config(port_, &r.config, &result, r.addresses), r.code) << r.name;
  }
  EXPECT_EQ(dmaCommandCount(), 0u);
  EXPECT_EQ(grabber_.requests().size(), sentAtOpen) << "nothing sent to the grabber";

  // A frame beyond the firmware's own buffers is not read from them.
  grabber_.setCaptureProperty(37, word(kBufferSize));
  EXPECT_EQ(configure(0), QOR_ERR_LVDS_INITIALIZATION_FAILED);
  EXPECT_EQ(grabber_.captureProperty(34), (Bytes{0})) << "the firmware's DMA off again";
  EXPECT_EQ(dmaCommandCount(), 0u);
  Bytes buffer(kBufferSize);
  uint32_t length = kBufferSize;
  EXPECT_EQ(Qor_Lvds_FrameGrabber_PcieDma_CaptureToBuffer(port_, 0, nullptr, buffer.data(), &length),
            QOR_ERR_LVDS_NOT_INITIALIZED);

  // The channel fails after it was configured: it is reset.
  grabber_.setCaptureProperty(37, word(kFrameSize));
  dmaFirmware_.fail(0, QOR_PCIE_DMA_ENABLE, kFirmwareRefusal);
  EXPECT_EQ(configure(0), kFirmwareRefusal);
  EXPECT_FALSE(card_->pinned(kLastChannel));
  EXPECT_EQ(grabber_.captureProperty(34), (Bytes{0}));
}

TEST_F(LvdsDmaRoad, AResetOrACloseGivesTheFramesBackToTheFirmwareReadOut) {
  EXPECT_EQ(Qor_Lvds_FrameGrabber_PcieDma_Reset(port_), 0u) << "no capture to reset: " << lastError();
  ASSERT_EQ(configure(0), 0u) << lastError();
  ASSERT_EQ(Qor_Lvds_FrameGrabber_PcieDma_Reset(port_), 0u) << lastError();
  EXPECT_FALSE(card_->pinned(kLastChannel));
  EXPECT_EQ(grabber_.captureProperty(34), (Bytes{0}));
  EXPECT_EQ(grabber_.captureState(), 0);

  // Frames come by the firmware read-out again, which the first capture starts.
  ASSERT_EQ(Qor_InterfaceConfig_Lvds_FrameGrabber2_SetMode(port_, 0), 0u);
  grabber_.setFrameSize(100);
  Bytes buffer(100);
  uint32_t length = 100;
  const uint32_t noStamp = 0;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_CaptureToBuffer2(port_, &noStamp, nullptr, buffer.data(), &length), 0u)
      << lastError();
  EXPECT_EQ(buffer, LvdsGrabberFirmware::frameBytes(grabber_.framesCaptured(), 100));

  // A port closed with its DMA capture and opened again under the handle starts without one.
  ASSERT_EQ(configure(0), 0u) << lastError();
  const uint32_t closed = port_;
  ASSERT_EQ(Qor_CloseInterface(port_), 0u) << lastError();
  Qor_InterfaceInfo_t descriptor{};
  descriptor.hostInterfaceType = kPcieGrabber;
  descriptor.controllerNumber = 1;
  descriptor.interfaceNumber = 1;
  descriptor.deviceNumber = 1;
  ASSERT_EQ(Qor_OpenInterface(&descriptor, &port_), 0u) << lastError();
  ASSERT_EQ(port_, closed);
  length = 100;
  EXPECT_EQ(Qor_Lvds_FrameGrabber_PcieDma_CaptureToBuffer(port_, 0, nullptr, buffer.data(), &length),
            QOR_ERR_LVDS_NOT_INITIALIZED);
}

}  // namespace
}  // namespace qor::test
