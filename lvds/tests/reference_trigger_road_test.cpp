// A firmware-command grabber's reference frame, comparison and external trigger end to end. The reference travels
// through the device's file-system controller and the trigger borrows its I/O controller: each on a port the
// library opens for the call and always closes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "grabber_road_fixture.hpp"
#include "qor_emulator/device_services/user_code_firmware.hpp"
#include "qor_emulator/io/io_controller_firmware.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;

// The firmware code passed with the grabber model to LvdsGrabberRoad for the reference fixture.
// The trigger fixture passes kIoFirmwareCode in its place.
constexpr uint8_t kFileSystemFirmwareCode = 20;
constexpr uint8_t kIoFirmwareCode = 12;
// sizeof counts the terminating NUL. Inserting the bytes from kReferencePath up to kReferencePath
// + sizeof therefore copies the path with its NUL, which is how the library is expected to send
// it.
constexpr char kReferencePath[] = "/tmp/_reference_temp_.rgb";

// Counts the handles below QOR_MAX_PORTS for which Qor_CheckPortHandle returns 0. A count taken
// before a call and again after it shows whether the call left a port open.
uint32_t openPorts() {
  uint32_t open = 0;
  for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) open += Qor_CheckPortHandle(port) == 0 ? 1 : 0;
  return open;
}

// The grabber (interface 1) beside the device's file-system controller; both take command 0x21, each for its own.
class LvdsReferenceRoad : public LvdsGrabberRoad {
 protected:
  // The file-system firmware code lets SetUp attach the device services on kNeighbourInterface.
  LvdsReferenceRoad() : LvdsGrabberRoad(kGrabberModel, kFileSystemFirmwareCode) {}

  void SetUp() override {
    LvdsGrabberRoad::SetUp();
    // /tmp is made on drive 0 so that the library has a directory to write kReferencePath into.
    services_ = emulator::attachDeviceServices(*device_, kNeighbourInterface);
    services_.files->makeDirectory(0, "/tmp");
    // One handler serves command 0x21 for both interfaces. It routes by the frame's TPort: frames
    // for kNeighbourInterface go to the file services and every other frame goes to the grabber.
    device_->onCommand(0x21, [this](const emulator::ReceivedFrame& frame) {
      return frame.header().TPort == kNeighbourInterface ? services_.files->answer(frame) : grabber_->answer(frame);
    });
    // The grabber reads its reference by path from drive 0 of the emulated files. A load therefore
    // sees exactly what the library wrote there.
    grabber_->setReferenceSource([this](const std::string& path) { return services_.files->file(0, path); });
  }

  emulator::DeviceServices services_;
};

class LvdsTriggerRoad : public LvdsGrabberRoad {
 protected:
  LvdsTriggerRoad() : LvdsGrabberRoad(kGrabberModel, kIoFirmwareCode) {}

  void SetUp() override {
    LvdsGrabberRoad::SetUp();
    // The I/O controller has 4 digital inputs and shares clock_, so input changes and the
    // controller's answers run on one device time.
    io_ = emulator::IoControllerFirmware::attachTo(*device_, kNeighbourInterface,
                                                   {.digitalInputs = 4, .answerRoom = 32756}, clock_);
  }

  emulator::DeviceClock clock_;
  std::shared_ptr<emulator::IoControllerFirmware> io_;
};

TEST_F(LvdsReferenceRoad, AReferenceIsLoadedThroughTheDevicesFilesAndRemovedAfterwards) {
  const uint32_t port = openGrabber();
  // The count is taken after the grabber's own port is open. The later comparisons check only the
  // ports the load itself opens.
  const uint32_t ports = openPorts();
  const Bytes reference = emulator::LvdsGrabberFirmware::frameBytes(3, 70000);
  ASSERT_EQ(Qor_Lvds_FrameGrabber_LoadReferenceFromBuffer(port, reference.data(), 70000), 0u) << lastError();
  EXPECT_EQ(grabber_->reference(), reference);
  // The expected parameters of request 0x63 with sub-function 7 are 7, 0, 0, 0 followed by the
  // path.
  Bytes load = {7, 0, 0, 0};
  load.insert(load.end(), kReferencePath, kReferencePath + sizeof kReferencePath);
  EXPECT_EQ(parametersSinceOpen(0x63, 7).at(0), load) << "the path with its NUL";
  EXPECT_FALSE(services_.files->file(0, kReferencePath)) << "removed after the load";
  EXPECT_EQ(openPorts(), ports) << "the file-system port is closed again";

  // A load the grabber refuses leaves the file where it is, and still closes the port.
  grabber_->refuseNext(0x63, 7, 0x31);
  // The refusal code 0x31 comes back to the caller. The 100 bytes already written stay in the
  // file.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_LoadReferenceFromBuffer(port, reference.data(), 100), 0x31u);
  EXPECT_EQ(services_.files->file(0, kReferencePath), Bytes(reference.begin(), reference.begin() + 100));
  EXPECT_EQ(openPorts(), ports);
}

TEST_F(LvdsReferenceRoad, ABottomUpBitmapReachesTheGrabberTopDownWithItsRowsWhole) {
  const uint32_t port = openGrabber();
  // 3 pixels of 24 bits: 9 bytes a row, 12 in the file.
  Bytes pixels = emulator::LvdsGrabberFirmware::frameBytes(5, 27);
  const Bytes rows = pixels;
  // The 27 pattern bytes are kept in rows before the buffer is padded with zeros to 36, the size
  // passed to the save call.
  pixels.resize(36);
  ASSERT_EQ(Qor_Lvds_SaveBitmapToFile(port, QOR_LVDS_BITMAP_BOTTOM_UP, 3, 3, 24, 36, pixels.data(), "/tmp/ref.bmp"),
            0u);
  ASSERT_EQ(Qor_Lvds_FrameGrabber_LoadReferenceFromFile(port, "/tmp/ref.bmp"), 0u) << lastError();
  // The expected reference is top-down, in the same row order as the input. Each 9-byte row is
  // followed by 3 zero bytes, so row 1 is bytes 9 to 17 of rows, then 0, 0, 0, giving 36 bytes in
  // all.
  Bytes expected;
  for (size_t row = 0; row < 3; ++row) {
    expected.insert(expected.end(), rows.begin() + long(row * 9), rows.begin() + long(row * 9 + 9));
    expected.insert(expected.end(), 3, 0);
  }
  EXPECT_EQ(grabber_->reference(), expected);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_LoadReferenceFromFile(port, "/tmp/none.bmp"), QOR_ERR_API_FILE_NOT_FOUND);
}

TEST_F(LvdsGrabberRoad, TheComparisonWaitsForItsResultInTime) {
  const uint32_t port = openGrabber();
  grabber_->setBusyPolls(1, 3);
  // The outcome 0xC0FFEE shows that a successful compare copies the grabber's result into the
  // caller's variable.
  grabber_->setCompareOutcome(0xC0FFEE, false);
  uint32_t result = 0;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_Compare(port, &result), 0u) << lastError();
  EXPECT_EQ(result, 0xC0FFEEu);

  ASSERT_EQ(Qor_Lvds_FrameGrabber_SetBitMask(port, 0x00ABCDEF), 0u);
  ASSERT_EQ(Qor_Lvds_FrameGrabber_SetColourTolerance(port, 1, 2, 3), 0u);
  // Both settings go out as request 0x63 with sub-function 8. The mask record starts with 1 and
  // sends 0x00ABCDEF's three low bytes most significant first. The tolerance record starts with 2,
  // then sends 1, 2, 3.
  EXPECT_EQ(parametersSinceOpen(0x63, 8),
            (std::vector<Bytes>{{8, 0, 0, 0, 1, 0xAB, 0xCD, 0xEF}, {8, 0, 0, 0, 2, 1, 2, 3}}));
  const Qor_Lvds_FrameGrabber_SetCompareArea_Cmd_t area{10, 20, 30, 40};
  ASSERT_EQ(Qor_Lvds_FrameGrabber_SetCompareArea(port, &area), 0u);
  // The area's first field, 10, becomes capture property 17 and its last field, 40, becomes
  // property 20. Each is sent as two bytes, low byte first.
  EXPECT_EQ(grabber_->captureProperty(17), (Bytes{10, 0}));
  EXPECT_EQ(grabber_->captureProperty(20), (Bytes{40, 0}));

  // With these polls the compare never ends. Compare gives up after more than a second with
  // QOR_ERR_LVDS_COMPARE_ERROR and a timeout message.
  grabber_->setBusyPolls(1, 0);
  const auto start = Clock::now();
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Compare(port, &result), QOR_ERR_LVDS_COMPARE_ERROR);
  EXPECT_NE(lastError().find("timeout for compare operation"), std::string::npos);
  EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(result, 0xC0FFEEu) << "no result from a compare that did not end";
}

TEST_F(LvdsTriggerRoad, TheExternalTriggerRoutesTheIoControllersLinesAndReportsEveryBit) {
  const uint32_t port = openGrabber();
  const uint32_t ports = openPorts();
  ASSERT_EQ(Qor_Lvds_FrameGrabber_ExternalTriggerMode_Start(port, 1), 0u) << lastError();
  // Output types 5 and 6 (the firmware's 3 and 4), each from the grabber's source 1 and 2.
  EXPECT_EQ(io_->triggerSource(3, 0), (std::pair<uint8_t, uint8_t>{2, 0}));
  EXPECT_EQ(io_->triggerSource(4, 0), (std::pair<uint8_t, uint8_t>{2, 1}));
  // Starting the trigger mode sets capture property 1 to 1; Stop sets it back to 0.
  EXPECT_EQ(grabber_->captureProperty(1), (Bytes{1}));
  EXPECT_EQ(openPorts(), ports) << "the I/O port is closed again";

  uint32_t state = 0;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_ExternalTriggerMode_GetState(port, &state), 0u) << lastError();
  EXPECT_EQ(state, 1u);
  grabber_->setTriggerArmed(7);
  grabber_->setCompareOutcome(0, true);
  io_->setDigitalInput(1, true);
  ASSERT_EQ(Qor_Lvds_FrameGrabber_ExternalTriggerMode_GetState(port, &state), 0u) << lastError();
  // 0x17 is bits 0, 1, 2 and 4, set by trigger mode on, setTriggerArmed, the compare outcome and
  // digital input 1 going high.
  EXPECT_EQ(state, 0x17u) << "on, armed, triggered and the input high; never bit 3";
  EXPECT_EQ(openPorts(), ports);

  ASSERT_EQ(Qor_Lvds_FrameGrabber_ExternalTriggerMode_Stop(port), 0u);
  EXPECT_EQ(grabber_->captureProperty(1), (Bytes{0}));
  // GetState reads through request 0x63 with sub-function 10. Refusing it returns 0x42 and leaves
  // the caller's 0x55 untouched.
  grabber_->refuseNext(0x63, 10, 0x42);
  state = 0x55;
  EXPECT_EQ(Qor_Lvds_FrameGrabber_ExternalTriggerMode_GetState(port, &state), 0x42u);
  EXPECT_EQ(state, 0x55u) << "a state is reported only whole";
}

}  // namespace
}  // namespace qor::test
