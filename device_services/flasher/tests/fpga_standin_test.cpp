// The FPGA path over the stand-in core: the one model whose FPGA loads its design from a file the host names (host
// type 19), whose 4 MB queue messages this machine cannot create, so that no road reaches it here. Its FPGA is the
// emulator's model of that grabber; the flasher opens and closes its own ports on the device plugged in.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grabber_design.hpp"
#include "qor_api.h"
#include "qor_emulator/lvds/lvds_fpga_grabber.hpp"
#include "qor_error_codes.h"
#include "qor_test/files.hpp"
#include "qor_test/standin_core.hpp"

namespace qor::test {
namespace {

constexpr uint32_t kFourMegabytes = 4194316;

class FpgaOverStandin : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir("/tmp/qor", 0755);
    reports.clear();
    core().plugIn(device());
  }
  void TearDown() override { core().closeAll(); }

  static StandinCore& core() { return StandinCore::instance(); }
  StandinPort device() {
    return {.hostType = kGrabber,
            .interfaceHost = QOR_INTERFACE_HOST_FPGA,
            .parameterLength = kFourMegabytes,
            .fpga = &fpga_};
  }

  // Every port the flasher opened is closed again.
  static void expectNoPortLeftOpen() {
    for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) {
      EXPECT_EQ(Qor_GetHostInterfaceType(port), 0u) << "port " << port << " left open";
    }
    EXPECT_FALSE(core().closedPorts().empty());
  }

  emulator::LvdsFpgaGrabber fpga_;
};

TEST_F(FpgaOverStandin, TheDesignFileIsLoadedWithEachStepReported) {
  ASSERT_TRUE(writeFile(kDesign, std::string(5000, 'd')));
  ASSERT_EQ(flashGrabber(kDesign), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(fpga_.reconfigurations(), std::vector<std::string>{kDesign});
  EXPECT_EQ(reports,
            (std::vector<ProgressReport>{{0, "Initializing ..."}, {50, "FPGA reconfiguration"}, {100, "Finished"}}));
  expectNoPortLeftOpen();
}

TEST_F(FpgaOverStandin, AFileTheFpgaRefusesLoadsNothingAndIsReportedAsTheCoreGaveIt) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no file there
  };
  for (const Case& c : {Case{"missing", std::nullopt}, Case{"empty", ""}}) {
    SCOPED_TRACE(c.name);
    unlink(kDesign);
    if (c.content) {
      ASSERT_TRUE(writeFile(kDesign, *c.content));
    }
    reports.clear();
    EXPECT_EQ(flashGrabber(kDesign), QOR_ERR_USB_FPGA_READ);
    EXPECT_EQ(std::string(Qor_GetLastErrorDescription()),
              "0x01100013 - design file '" + std::string(kDesign) + "' refused");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (ProgressReport{50, "FPGA reconfiguration"})) << "no step after the failing one";
    EXPECT_TRUE(fpga_.reconfigurations().empty());
    expectNoPortLeftOpen();
  }
}

TEST_F(FpgaOverStandin, AFileOfAnotherNameIsRefusedBeforeTheFpgaIsTouched) {
  ASSERT_TRUE(writeFile("/tmp/qor/grabber_v3.dld", "design"));
  EXPECT_EQ(flashGrabber("/tmp/qor/grabber_v3.dld"), QOR_FLASHER_ERR_FILE);
  // The stand-in's description is the code and the recorded text, without the core's group names.
  EXPECT_STREQ(Qor_GetLastErrorDescription(), "0x02110004 - invalid flash file - '*DOZ8340*.dld' file expected");
  EXPECT_TRUE(fpga_.reconfigurations().empty());
  EXPECT_TRUE(fpga_.writes().empty());
}

TEST_F(FpgaOverStandin, EitherResetOfTheModelResetsItsFpgaAndNothingElse) {
  const uint32_t port = core().open(device());
  ASSERT_NE(port, QOR_NO_PORT);
  for (uint8_t mode : {QOR_FLASHER_RESET_START_BOOT_LOADER, QOR_FLASHER_RESET_START_FIRMWARE}) {
    fpga_.setRegister(kResetRegister, 0);
    EXPECT_EQ(Qor_Flasher_ResetController(port, mode, 1), 0u) << Qor_GetLastErrorDescription();
  }
  const std::vector<std::pair<uint8_t, uint32_t>> resets{{kResetRegister, 1}, {kResetRegister, 1}};
  EXPECT_EQ(fpga_.writes(), resets);
}

}  // namespace
}  // namespace qor::test
