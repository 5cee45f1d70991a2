// Update packages on the whole road (flasher_road_support.hpp): the actions on the controller run inside the automatic
// frame of resets, which the Ethernet-attached models go without; a package that is not whole and true ends the call
// before the controller is touched.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "flasher_road_support.hpp"

namespace qor::test {
namespace {

// 3000 bytes, the length the control log reports for every flash write of this image.
const ZipBytes kFlashImage(3000, 0x5C);
ZipBytes text(const std::string& script) { return bytesOf(script); }

using ControllerPackage = PackageRoad<80>;  // a model with the automatic resets
using EthernetPackage = PackageRoad<58>;    // an Ethernet-attached model: without them

// The comment line and a Target naming this model pass; the script's own StartBootLoader comes on
// top of the automatic one.
TEST_F(ControllerPackage, TheActionsRunInsideTheAutomaticResetsWithEachStepReported) {
  const std::string script =
      "# update of the controller\n"
      "Target=QorCRX9510\n"
      "StartBootLoader\n"
      "ReloadFpga 3\n"
      "WriteFlash file=fw.bin offset=4096 timeout=20000\n"
      "Property_StartFirmware_Reset\n";
  ASSERT_EQ(update({{"info.txt", text(script)}, {"images/fw.bin", kFlashImage}}), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(loader_->stateCommands(),
            (std::vector<std::pair<uint8_t, uint8_t>>{{1, kStartBootLoader},  // automatic: into the boot loader
                                                      {1, kStartBootLoader},  // StartBootLoader
                                                      {1, kReset},            // automatic: firmware, boot loader,
                                                      {1, kStartFirmware},    // flag set, firmware
                                                      {1, kStartBootLoader},
                                                      {1, kReset},
                                                      {1, kStartFirmware}}));
  // The automatic frame writes flag=0 at the start and flag=1 at the end; the script's
  // Property_StartFirmware_Reset adds no entry of its own.
  EXPECT_EQ(loader_->controlLog(), (std::vector<std::string>{"c1 flag=0", "c1 fpga=3",
                                                             "c1 flash bank=0 offset=4096 length=3000", "c1 flag=1"}));
  // The image lands at offset 4096, so the expected flash is 4096 zero bytes followed by the
  // image.
  ZipBytes flash(4096, 0);
  flash.insert(flash.end(), kFlashImage.begin(), kFlashImage.end());
  EXPECT_EQ(loader_->flash(1), flash);

  EXPECT_EQ(reportTexts(),
            (std::vector<std::string>{"Initializing ...", "Reading File Data ...", "Preparing Controller 1 ...",
                                      "Scanning Target ...", "Starting Boot Loader on Controller 1 ...",
                                      "Reloading FPGA 3 ...", "Transferring Data to Flash ...",
                                      "Reset 'Start Firmware Flag' ...", "Resetting Controller 1 ...", "Finished"}));
  // No warnings in this script, so every report moves the percentage strictly on.
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].first, reports[i - 1].first) << i;
  EXPECT_EQ(reports.back().first, 100u);
}

TEST_F(ControllerPackage, APackageUnderTheBuiltInPasswordRunsAndATargetOfAnotherModelStopsIt) {
  ASSERT_EQ(update({{"info.txt", text("ReloadFpga 1\n"), "604reflow318"}}), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(loader_->controlLog(), (std::vector<std::string>{"c1 flag=0", "c1 fpga=1", "c1 flag=1"}));

  // Neither model named matches, so the update stops at the Target line, after the automatic
  // start.
  EXPECT_EQ(update({{"info.txt", text("Target=PXI9420,USB9420\nReloadFpga 2\n")}}),
            QOR_FLASHER_ERR_UPDATE_ACTION_TARGET);
  EXPECT_STREQ(Qor_GetLastErrorDescription(),
               "0x02110200 - Flasher - Update Action - target - hardware target not supported");
  // The automatic end never comes: the last entry is still the flag cleared at the start.
  EXPECT_EQ(loader_->controlLog().back(), "c1 flag=0");  // the controller stays as the failed action left it
  EXPECT_EQ(reports.back(), (ProgressReport{100, "Finished"}));
}

TEST_F(ControllerPackage, PackagesThatAreNotWholeAndTrueEndTheCallBeforeTheControllerIsTouched) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    uint32_t code;
  };
  // 4294967299 is 2^32 + 3, which would wrap to 3 in 32 bits; it is refused as a syntax error
  // instead.
  const Case cases[] = {
      {"no script", {{"fw.bin", kFlashImage}}, QOR_FLASHER_ERR_UPDATE_FILE_INCONSISTENT},
      {"a damaged item",
       {{"info.txt", text("StartFirmware\n")}, {"fw.bin", kFlashImage, std::nullopt, false, 1}},
       QOR_FLASHER_ERR_FLASHER},
      {"a size that lies",
       {{"info.txt", text("StartFirmware\n"), std::nullopt, false, std::nullopt, 100}},
       QOR_FLASHER_ERR_FLASHER},
      {"a line of no keyword",
       {{"info.txt", text("StartFirmware\nFlashEverything\n")}},
       QOR_FLASHER_ERR_UPDATE_FILE_UNKNOWN_ACTION},
      {"an FPGA number too big",
       {{"info.txt", text("StartFirmware\nReloadFpga 4294967299\n")}},
       QOR_FLASHER_ERR_UPDATE_FILE_SYNTAX},
      {"an item the script names but the package lacks",
       {{"info.txt", text("WriteFlash file=fw.bin\n")}},
       QOR_FLASHER_ERR_UPDATE_FILE_INCONSISTENT},
      {"a program line without its program",
       {{"info.txt", text("WriteFile source=fw.bin destination=/fw\n"
                          "ExecuteFile2 timeout=5\n")},
        {"fw.bin", kFlashImage}},
       QOR_FLASHER_ERR_UPDATE_FILE_SYNTAX},
  };
  // The script is checked whole before any action: in the last case the valid WriteFile line ahead
  // of the bad line does not run, which the missing /fw shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports.clear();
    EXPECT_EQ(update(c.entries), c.code) << Qor_GetLastErrorDescription();
    EXPECT_TRUE(loader_->stateCommands().empty());
    EXPECT_TRUE(loader_->controlLog().empty());
    EXPECT_FALSE(files().file(0, "/fw"));
    EXPECT_EQ(reports.back(), (ProgressReport{100, "Finished"}));
  }
}

// An Ethernet-attached model: the state commands come only from the script's StartBootLoader and
// StartFirmware, and no flag is written.
TEST_F(EthernetPackage, RunsItsActionsWithoutTheAutomaticResets) {
  ASSERT_EQ(update({{"info.txt", text("Target=ETH7310\nStartBootLoader\nWriteFlash file=fw.bin\nStartFirmware\n")},
                    {"fw.bin", kFlashImage}}),
            0u)
      << Qor_GetLastErrorDescription();
  EXPECT_EQ(loader_->stateCommands(),
            (std::vector<std::pair<uint8_t, uint8_t>>{{1, kStartBootLoader}, {1, kReset}, {1, kStartFirmware}}));
  // WriteFlash without an offset writes at offset 0.
  EXPECT_EQ(loader_->controlLog(), (std::vector<std::string>{"c1 flash bank=0 offset=0 length=3000"}));
}

}  // namespace
}  // namespace qor::test
