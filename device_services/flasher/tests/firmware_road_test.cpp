// The firmware download on the whole road: the daemon, an emulated device of a four-controller model whose
// controllers run a boot loader (qor_emulator/device_services/boot_loader.hpp), and images that srec_cat writes. Every
// controller ends with the image in its flash and its firmware started; every fault of the files ends the call
// before the first controller is touched.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "interface_config_fixture.hpp"
#include "progress_record.hpp"
#include "qor_emulator/device_services/boot_loader.hpp"
#include "qor_emulator/frame.hpp"
#include "qor_flasher.h"
#include "qor_test/files.hpp"
#include "qor_test/interface_fixture.hpp"
#include "srec_cat_fixture.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;

constexpr uint32_t kModel = 11;  // four controllers, loader "Flasher32.hex", parameter length 1012
constexpr uint32_t kLoaderAddress = 0xC0000000, kImageAddress = 0xA1000000;
constexpr char kInstallDir[] = "/tmp/qor";
constexpr char kLoaderPath[] = "/tmp/qor/bin/Flasher32.hex";
constexpr char kImagePath[] = "/tmp/qor/fw_USB7130_v2.hex";
constexpr uint8_t kStartBootLoader = 0x08, kReset = 0x10, kStartFirmware = 0x03, kExecute = 0x09;
constexpr uint8_t kMemoryCommand = 0x0A;

Bytes pattern(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(length);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

class FirmwareRoad : public InterfaceFixture {
 protected:
  FirmwareRoad() : InterfaceFixture({kModel, {{kCanFirmwareCode, 1}}}) {}

  void SetUp() override {
    InterfaceFixture::SetUp();
    if (HasFatalFailure()) return;
    loader_ = emulator::BootLoader::attachTo(*device_, {kLoaderAddress, kImageAddress, 1 << 20});
    mkdir(kInstallDir, 0755);
    mkdir("/tmp/qor/bin", 0755);
    configure(kInstallDir, nullptr);
    ASSERT_TRUE(writeIntelHex(kLoaderPath, {{kLoaderAddress, pattern(3000, 1)}}));
    ASSERT_TRUE(writeIntelHex(kImagePath, {{kImageAddress + 8, image_}}));
    reports.clear();
  }

  static Qor_InterfaceInfo_t descriptor(uint8_t controller = 1) {
    Qor_InterfaceInfo_t info = ethernetDescriptor(kDeviceAddress, kDevicePort, 1, kModel);
    info.controllerNumber = controller;
    return info;
  }

  // The image as programmed: padded with erased bytes to the access width.
  Bytes programmed() const {
    Bytes bytes = image_;
    bytes.resize((bytes.size() + 3) / 4 * 4, 0xFF);
    return bytes;
  }

  bool anyMemoryCommand() const {
    for (const auto& frame : device_->recorder().frames()) {
      if (frame.command() == 0x0A || frame.command() == kExecute) return true;
    }
    return false;
  }

  const Bytes image_ = pattern(100001, 2);  // not a multiple of 4: the last bytes are padding
  std::shared_ptr<emulator::BootLoader> loader_;
};

TEST_F(FirmwareRoad, EveryControllerGetsTheImageAndRunsItsFirmwareWithEachStepReported) {
  const Qor_InterfaceInfo_t info = descriptor();
  ASSERT_EQ(Qor_Flasher_FlashDevice(QOR_FLASHER_FLAG_ALL_CONTROLLERS, &info, kImagePath, recordProgress), 0u)
      << Qor_GetLastErrorDescription();
  for (uint8_t controller = 1; controller <= 4; ++controller) {
    SCOPED_TRACE("controller " + std::to_string(controller));
    EXPECT_EQ(loader_->flash(controller), programmed());
    EXPECT_FALSE(loader_->bootLoaderRunning(controller));
    EXPECT_EQ(loader_->firmwareStarts(controller), 1u);
  }
  std::vector<std::pair<uint8_t, uint8_t>> expected;
  for (uint8_t controller = 1; controller <= 4; ++controller) {
    for (uint8_t command : {kStartBootLoader, kExecute, kReset, kStartFirmware}) {
      expected.emplace_back(controller, command);
    }
  }
  EXPECT_EQ(loader_->stateCommands(), expected);

  // 4 controllers: 18 steps announced, 17 reported, then Finished.
  ASSERT_EQ(reports.size(), 19u);
  EXPECT_EQ(reports.front(), (ProgressReport{0, "Initializing ..."}));
  EXPECT_EQ(reports[1].second, "Reading File Data ...");
  EXPECT_EQ(reports[2].second, "Preparing Controller 1 ...");
  EXPECT_EQ(reports[3].second, "Transferring Data to Controller 1 ...");
  EXPECT_EQ(reports[4].second, "Executing Flasher on Controller 1 ...");
  EXPECT_EQ(reports[5].second, "Resetting Controller 1 ...");
  EXPECT_EQ(reports[17].second, "Resetting Controller 4 ...");
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].first, reports[i - 1].first) << i;
  EXPECT_EQ(reports.back(), (ProgressReport{100, "Finished"}));
}

TEST_F(FirmwareRoad, WithoutTheAllFlagOnlyTheDescriptorsControllerIsFlashed) {
  const Qor_InterfaceInfo_t third = descriptor(3);
  ASSERT_EQ(Qor_Flasher_FlashDevice(0, &third, kImagePath, nullptr), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(loader_->flash(3), programmed());
  for (uint8_t other : {1, 2, 4}) EXPECT_TRUE(loader_->flash(other).empty());

  // A controller the model does not have: the first open fails, with the core's code.
  const Qor_InterfaceInfo_t fifth = descriptor(5);
  EXPECT_EQ(Qor_Flasher_FlashDevice(0, &fifth, kImagePath, nullptr), 0x2000005u);
  EXPECT_EQ(loader_->stateCommands().size(), 4u);
}

TEST_F(FirmwareRoad, FilesThatAreNotWhollyValidEndTheCallBeforeAnyControllerIsTouched) {
  const std::string good = readFile(kImagePath).value();
  const std::string endRecord = ":00000001FF";
  std::string damaged = good;
  damaged[damaged.find(':', 100) + 12] ^= 1;  // a data digit of a record: its checksum no longer matches
  struct Case {
    const char* what;
    std::string imageText;
    const char* path;
    bool loaderThere;
    uint32_t code;
  };
  const Case cases[] = {
      {"a damaged record", damaged, kImagePath, true, QOR_FLASHER_ERR_FILE},
      {"a file cut before its end record", good.substr(0, good.find(endRecord)), kImagePath, true,
       QOR_FLASHER_ERR_FILE},
      {"no data", endRecord + "\n", kImagePath, true, QOR_FLASHER_ERR_FILE},
      {"a name without the model word", good, "/tmp/qor/fw_v2.hex", true, QOR_FLASHER_ERR_FILE},
      {"no flasher program", good, kImagePath, false, 0x2000108},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(writeFile(c.path, c.imageText));
    if (!c.loaderThere) removeFile(kLoaderPath);
    const Qor_InterfaceInfo_t info = descriptor();
    EXPECT_EQ(Qor_Flasher_FlashDevice(QOR_FLASHER_FLAG_ALL_CONTROLLERS, &info, c.path, nullptr), c.code);
    EXPECT_TRUE(loader_->stateCommands().empty());
    EXPECT_FALSE(anyMemoryCommand());
  }
}

TEST_F(FirmwareRoad, ADifferentReadBackStopsBeforeTheFlasherRunsAndLeavesTheBootLoaderRunning) {
  loader_->corruptReadBack(true);
  const Qor_InterfaceInfo_t info = descriptor();
  EXPECT_EQ(Qor_Flasher_FlashDevice(0, &info, kImagePath, nullptr), QOR_FLASHER_ERR_FLASHER);
  EXPECT_STREQ(Qor_GetLastErrorDescription(), "0x02110006 - Flasher - flasher error - could not read back data");
  EXPECT_TRUE(loader_->flash(1).empty());
  EXPECT_TRUE(loader_->bootLoaderRunning(1));
  EXPECT_EQ(loader_->stateCommands(), (std::vector<std::pair<uint8_t, uint8_t>>{{1, kStartBootLoader}}));
}

TEST_F(FirmwareRoad, AControllerThatStaysInItsBootLoaderAfterTheResetFailsTheCheck) {
  loader_->ignoreReset(true);
  const Qor_InterfaceInfo_t info = descriptor();
  EXPECT_EQ(Qor_Flasher_FlashDevice(0, &info, kImagePath, nullptr), QOR_FLASHER_ERR_FLASHER);
  EXPECT_STREQ(Qor_GetLastErrorDescription(), "0x02110006 - Flasher - flasher error - software reset not successfull");
  EXPECT_EQ(loader_->firmwareStarts(1), 0u);
}

TEST_F(FirmwareRoad, ResetsChangeTheStateTheIdentityReportsUnderARaisedTimeoutThatIsSetBack) {
  const uint32_t port = open();
  const uint32_t own = Qor_GetResponseTimeout(port);
  ASSERT_LT(own, 5000u);
  std::vector<uint32_t> timeouts;
  device_->onCommand(kStartBootLoader, [&](const emulator::ReceivedFrame& frame) {
    timeouts.push_back(Qor_GetResponseTimeout(port));
    return emulator::Reply(frame.acknowledge());
  });
  EXPECT_EQ(Qor_Flasher_ResetController(port, QOR_FLASHER_RESET_START_BOOT_LOADER, 0), 0u);
  EXPECT_EQ(timeouts, std::vector<uint32_t>{5000});
  EXPECT_EQ(Qor_GetResponseTimeout(port), own);
  // The handler above answered in the boot loader's place: the controller never left its firmware.
  EXPECT_EQ(Qor_Flasher_ResetController(port, QOR_FLASHER_RESET_START_BOOT_LOADER, 1), QOR_FLASHER_ERR_FLASHER);
  EXPECT_STREQ(Qor_GetLastErrorDescription(), "0x02110006 - Flasher - flasher error - boot loader not started");

  EXPECT_EQ(Qor_Flasher_ResetController(port, 2, 0), QOR_FLASHER_ERR_FLASHER);
  EXPECT_STREQ(Qor_GetLastErrorDescription(), "0x02110006 - Flasher - flasher error - internal - invalid reset mode");
  EXPECT_EQ(Qor_Flasher_ResetController(port, QOR_FLASHER_RESET_START_FIRMWARE, 1), 0u);
  EXPECT_EQ(loader_->stateCommands(), (std::vector<std::pair<uint8_t, uint8_t>>{{1, kReset}, {1, kStartFirmware}}));
  EXPECT_EQ(Qor_GetResponseTimeout(port), own);
}

TEST_F(FirmwareRoad, TheTransfersLongTimeOutIsSetBackBeforeTheResetRaisesItsOwn) {
  // The response time-outs of the process's open ports as the controller takes the image and as it resets.
  const auto openPortTimeouts = [] {
    std::vector<uint32_t> timeouts;
    for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) {
      if (const uint32_t timeout = Qor_GetResponseTimeout(port)) timeouts.push_back(timeout);
    }
    return timeouts;
  };
  std::vector<uint32_t> transferring, resetting;
  for (auto [command, seen] : {std::pair{uint8_t{0x0A}, &transferring}, std::pair{kReset, &resetting}}) {
    const emulator::Handler own = device_->handlerOf(command);
    device_->onCommand(command, [own, seen, openPortTimeouts](const emulator::ReceivedFrame& frame) {
      if (seen->empty()) *seen = openPortTimeouts();
      return own(frame);
    });
  }
  const Qor_InterfaceInfo_t info = descriptor();
  ASSERT_EQ(Qor_Flasher_FlashDevice(0, &info, kImagePath, nullptr), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(transferring, std::vector<uint32_t>{60000});
  EXPECT_EQ(resetting, std::vector<uint32_t>{5000});
}

// The daemon loses the device while the image goes to a controller under the transfer's long time-out (the answer
// breaks off inside its body): the download ends at once with 0x100000A.
TEST_F(FirmwareRoad, ADeviceLostDuringTheTransferEndsTheDownloadAtOnce) {
  const emulator::Handler own = device_->handlerOf(kMemoryCommand);
  device_->onCommand(kMemoryCommand, [own](const emulator::ReceivedFrame& frame) {
    const emulator::Bytes brokenOff = emulator::firstBytes(own(frame).steps().front().bytes, 13);
    return emulator::Reply().wait(std::chrono::milliseconds(200)).send(brokenOff).cut();
  });
  const Qor_InterfaceInfo_t info = descriptor();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Qor_Flasher_FlashDevice(0, &info, kImagePath, nullptr), QOR_ERR_SERVER_DEVICE_NOT_CONNECTED)
      << Qor_GetLastErrorDescription();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(FirmwareRoad, UnknownFlagsAreRefusedBeforeAnythingIsOpened) {
  const Qor_InterfaceInfo_t info = descriptor();
  device_->recorder().clear();
  EXPECT_EQ(Qor_Flasher_FlashDevice(4, &info, kImagePath, recordProgress), QOR_FLASHER_ERR_UNKNOWN_FLAG);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(device_->recorder().count(), 0u);
}

// The model whose first reset command may go unanswered while its controller restarts gets a second one; another
// model's unanswered reset is a failure at once.
template <uint32_t kResetModel>
class UnansweredReset : public InterfaceFixture {
 protected:
  UnansweredReset() : InterfaceFixture({kResetModel, {{kCanFirmwareCode, 1}}}) {}

  // The first start of the boot loader goes unanswered; returns the call's result and the commands sent.
  std::pair<uint32_t, size_t> resetOnce() {
    size_t sent = 0;
    device_->onCommand(kStartBootLoader, [&sent](const emulator::ReceivedFrame& frame) {
      return ++sent == 1 ? emulator::Reply() : emulator::Reply(frame.acknowledge());
    });
    const uint32_t result = Qor_Flasher_ResetController(open(), QOR_FLASHER_RESET_START_BOOT_LOADER, 0);
    return {result, sent};
  }
};

using SlowResetModel = UnansweredReset<39>;
using OtherModel = UnansweredReset<kModel>;

TEST_F(SlowResetModel, GetsASecondResetAfterATimeOut) { EXPECT_EQ(resetOnce(), (std::pair<uint32_t, size_t>{0, 2})); }

TEST_F(OtherModel, FailsWithTheTimeOut) { EXPECT_EQ(resetOnce(), (std::pair<uint32_t, size_t>{0x2000205, 1})); }

}  // namespace
}  // namespace qor::test
