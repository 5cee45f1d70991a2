// The FPGA path on the whole road: the daemon with "usb", the stand-in libhxusb and the emulator's USB face playing
// the one model whose FPGA loads its design from a file that the host names (qor_test/usb_fpga_fixture.hpp).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "grabber_design.hpp"
#include "qor_api.h"
#include "qor_error_codes.h"
#include "qor_test/files.hpp"
#include "qor_test/usb_fpga_fixture.hpp"

namespace qor::test {
namespace {

// The model's queues take messages of 4 MiB: a machine whose message-queue limit holds fewer, and whose root may not
// raise it, cannot open the model's port at all.
bool queuesFit() {
  constexpr rlim_t kNeeded = rlim_t{64} << 20;
  rlimit limit{};
  if (getrlimit(RLIMIT_MSGQUEUE, &limit) != 0) return false;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= kNeeded) return true;
  const rlimit raised{limit.rlim_cur, RLIM_INFINITY};
  return setrlimit(RLIMIT_MSGQUEUE, &raised) == 0;
}

class FpgaRoad : public UsbFpgaFixture {
 protected:
  FpgaRoad() : UsbFpgaFixture(kGrabber, kGrabber) {}

  void SetUp() override {
    if (!queuesFit()) GTEST_SKIP() << "the message-queue limit cannot hold the model's queues and cannot be raised";
    UsbFpgaFixture::SetUp();
    if (HasFatalFailure()) return;
    mkdir("/tmp/qor", 0755);
    reports.clear();
  }
};

TEST_F(FpgaRoad, TheDesignFileIsLoadedWithEachStepReported) {
  ASSERT_TRUE(writeFile(kDesign, std::string(5000, 'd')));
  ASSERT_EQ(flashGrabber(kDesign), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(usb_.reconfigurations(), std::vector<std::string>{kDesign});
  EXPECT_EQ(reports,
            (std::vector<ProgressReport>{{0, "Initializing ..."}, {50, "FPGA reconfiguration"}, {100, "Finished"}}));
}

TEST_F(FpgaRoad, AFileTheDeviceCannotLoadOrOfAnotherNameLoadsNothing) {
  EXPECT_EQ(flashGrabber(kDesign), QOR_ERR_USB_FPGA_READ);  // not there
  EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find("fpga reconfig - invalid file"), std::string::npos)
      << Qor_GetLastErrorDescription();
  EXPECT_NE(reports.back().second, "Finished");

  ASSERT_TRUE(writeFile("/tmp/qor/grabber_v3.dld", "design"));
  EXPECT_EQ(flashGrabber("/tmp/qor/grabber_v3.dld"), QOR_FLASHER_ERR_FILE);
  EXPECT_STREQ(Qor_GetLastErrorDescription(),
               "0x02110004 - Flasher - file error - invalid flash file - '*DOZ8340*.dld' file expected");
  EXPECT_TRUE(usb_.reconfigurations().empty());
}

TEST_F(FpgaRoad, EitherResetOfTheModelResetsItsFpga) {
  for (uint8_t mode : {QOR_FLASHER_RESET_START_BOOT_LOADER, QOR_FLASHER_RESET_START_FIRMWARE}) {
    usb_.setFpgaRegister(device_, kResetRegister, 0);
    EXPECT_EQ(Qor_Flasher_ResetController(port_, mode, 1), 0u) << Qor_GetLastErrorDescription();
    EXPECT_EQ(usb_.fpgaRegister(device_, kResetRegister), 1u) << "mode " << int{mode};
  }
}

}  // namespace
}  // namespace qor::test
