// The flasher's rules that need no device: the progress arithmetic and texts, the model table, the file-name checks
// and the Intel HEX blocks as they go to a controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "flash_model.hpp"
#include "hex_download.hpp"
#include "progress.hpp"
#include "progress_record.hpp"
#include "qor_api.h"
#include "qor_flasher.h"

namespace qor::flasher {
namespace {

using test::ProgressReport;
using test::recordProgress;
using test::reports;

// reports is the shared list that recordProgress appends to, so it is cleared before each test to
// make every count start from zero.
class Progress : public ::testing::Test {
 protected:
  void SetUp() override { reports.clear(); }
};

// Two controllers at four steps each plus two more make ten steps, so each of the nine updates
// adds exactly 10 percent.
TEST_F(Progress, TwoControllersOfAFirmwareDownloadReportTenPercentAStepThenFinished) {
  {
    // The block ends the session before any report is checked.
    const ProgressSession session(recordProgress);
    Qor_Flasher_Progress_SetNumberOfSteps(2 * 4 + 2);
    for (int step = 1; step <= 9; ++step) Qor_Flasher_Progress_UpdateStep("step %d", step);
    Qor_Flasher_Progress_Finish();
  }
  // Eleven reports: the "Initializing ..." one, the nine steps, then "Finished".
  ASSERT_EQ(reports.size(), 11u);
  EXPECT_EQ(reports.front(), (ProgressReport{0, "Initializing ..."}));
  for (uint32_t step = 1; step <= 9; ++step) {
    EXPECT_EQ(reports[step], (ProgressReport{step * 10, "step " + std::to_string(step)}));
  }
  EXPECT_EQ(reports.back(), (ProgressReport{100, "Finished"}));
}

TEST_F(Progress, TheArithmeticTakesAnEqualShareOfWhatIsLeftAndStopsAtTheLastStep) {
  struct Case {
    uint8_t steps;
    std::vector<uint8_t> percents;  // after each advance
  };
  // The expected values follow percent += (100 - percent) / steps left, with integer division. For
  // 6 steps: 100/6 = 16, then 84/5 = 16 gives 32, then 68/4 = 17 gives 49, and so on up to 100.
  // Any advance past the last step keeps 100, and a count of 0 stays at 0.
  const Case cases[] = {
      {3, {33, 66, 100, 100}},
      {4, {25, 50, 75, 100}},
      {6, {16, 32, 49, 66, 83, 100, 100}},
      {0, {0, 0}},
  };
  for (const Case& c : cases) {
    // Only the step count is set; the counter's other two fields start at zero.
    StepCounter counter{c.steps, 0, 0};
    for (uint8_t expected : c.percents) {
      counter.advance();
      EXPECT_EQ(counter.percent, expected) << "steps " << int{c.steps};
    }
  }
}

// Set 1 plus Add 3 makes 4 steps, so the one update reports 25. The warnings after it keep that
// percent and return their code unchanged.
TEST_F(Progress, StepsAddUpAndTextsAreCutToTheirFields) {
  {
    const ProgressSession session(recordProgress);
    Qor_Flasher_Progress_SetNumberOfSteps(1);
    Qor_Flasher_Progress_AddNumberOfSteps(3);
    Qor_Flasher_Progress_UpdateStep("%s", std::string(400, 'x').c_str());
    EXPECT_EQ(Qor_Flasher_WarningHandler(0x02110201, "%s", std::string(2000, 'w').c_str()), 0x02110201u);
    EXPECT_EQ(Qor_Flasher_WarningHandler(7, "exit status 0x%X", 0x100), 7u);
  }
  ASSERT_EQ(reports.size(), 4u);
  // The step text is cut to 255 characters, while a warning is cut to 1028 characters counting its
  // 9-character "WARNING: " prefix.
  EXPECT_EQ(reports[1], (ProgressReport{25, std::string(255, 'x')}));
  EXPECT_EQ(reports[2].first, 25u);
  EXPECT_EQ(reports[2].second, "WARNING: " + std::string(1028 - 9, 'w'));
  EXPECT_EQ(reports[3], (ProgressReport{25, "WARNING: exit status 0x100"}));
}

// 10 + 255 = 265 is more than the step count can hold, so the count stays at 255 and the first
// step's 100/255 rounds down to 0.
TEST_F(Progress, AStepCountBeyondItsFieldStaysAtItsLargest) {
  {
    const ProgressSession session(recordProgress);
    Qor_Flasher_Progress_SetNumberOfSteps(10);
    Qor_Flasher_Progress_AddNumberOfSteps(255);  // a long script on four controllers
    Qor_Flasher_Progress_UpdateStep("first");
  }
  // Of 255 steps the first is below one percent; a count wrapped to 9 would have reported 11.
  EXPECT_EQ(reports.back(), (ProgressReport{0, "first"}));
}

// With no session open, none of the calls reports anything, and the warning handler still returns
// the code it is given. A session with a null callback reports nothing either.
TEST_F(Progress, OutsideAnOperationTheFunctionsDoNothing) {
  Qor_Flasher_Progress_SetNumberOfSteps(4);
  Qor_Flasher_Progress_UpdateStep("nobody listens");
  Qor_Flasher_Progress_Finish();
  EXPECT_EQ(Qor_Flasher_WarningHandler(5, "nobody"), 5u);
  const ProgressSession session(nullptr);  // an operation without a callback
  Qor_Flasher_Progress_UpdateStep("no callback");
  EXPECT_TRUE(reports.empty());
}

TEST(ModelTable, EachHostTypeGoesToItsProcedureOrIsRefused) {
  struct Route {
    std::vector<uint32_t> types;
    uint32_t kind;
    const char* word;
    const char* extension;
    uint32_t loader;
  };
  // Transcribed from the model list, independently of the table in the code.
  const Route routes[] = {
      {{0, 1}, 0, "PXI7120", ".hex", 1},     {{2, 3}, 0, "PXI7130", ".hex", 1},
      {{4, 5, 12}, 0, "PXI7140", ".hex", 3}, {{6, 7}, 0, "PXI7150", ".hex", 1},
      {{8, 9}, 0, "PXI7160", ".hex", 2},     {{10, 11}, 0, "USB7130", ".hex", 1},
      {{13, 14}, 0, "USB7150", ".hex", 1},   {{15, 16, 28}, 0, "USB7160", ".hex", 2},
      {{17}, 0, "KaloCRX", ".hex", 3},       {{20, 21}, 0, "PXI7170", ".hex", 3},
      {{35}, 0, "PXI7155", ".hex", 3},       {{39}, 0, "RIZ8330", ".hex", 3},
      {{52}, 0, "Quadlink", ".hex", 3},      {{19}, 1, "DOZ8340", ".dld", 0},
      {{56}, 1, "PXI8310", ".bin", 0},       {{57}, 1, "PXI8320", ".bin", 0},
      {{64}, 1, "PXI7320", ".bin", 0},       {{65}, 1, "PXI7330", ".bin", 0},
      {{66}, 1, "PXI7350", ".bin", 0},       {{67}, 1, "PXI7360", ".bin", 0},
      {{68}, 1, "PXI73400", ".bin", 0},
  };
  const std::vector<uint32_t> notSupported = {33, 36, 37, 42, 43, 53, 54, 69, 70, 71, 73};
  // The rules are tested in order: types 18 and above 86 are unknown, the listed types are known
  // but unsupported, the types in routes have their own procedure, and every other type takes kind
  // 2.
  for (uint32_t type = 0; type <= 100; ++type) {
    SCOPED_TRACE("host type " + std::to_string(type));
    const auto model = flashModelOf(type);
    if (type == 18 || type > 86) {
      ASSERT_TRUE(std::holds_alternative<Refusal>(model));
      EXPECT_EQ(std::get<Refusal>(model).code, 0x2000001u);
      EXPECT_STREQ(std::get<Refusal>(model).text, "");
      continue;
    }
    if (std::ranges::find(notSupported, type) != notSupported.end()) {
      ASSERT_TRUE(std::holds_alternative<Refusal>(model));
      EXPECT_EQ(std::get<Refusal>(model).code, 0x200000Bu);
      EXPECT_STREQ(std::get<Refusal>(model).text, "device type not supported");
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<FlasherFacts>(model));
    const FlasherFacts& flash = std::get<FlasherFacts>(model);
    const auto route =
        std::ranges::find_if(routes, [&](const Route& r) { return std::ranges::find(r.types, type) != r.types.end(); });
    // A supported type missing from routes is expected to be kind 2 with no model word and loader
    // variant 0. Type 58, used below, is one of these.
    if (route == std::end(routes)) {
      EXPECT_EQ(flashKind(flash), 2u);
      EXPECT_EQ(flash.modelWord, nullptr);
      EXPECT_EQ(flash.loaderVariant, 0u);
      continue;
    }
    EXPECT_EQ(flashKind(flash), route->kind);
    EXPECT_STREQ(flash.modelWord, route->word);
    EXPECT_STREQ(flash.extension, route->extension);
    EXPECT_EQ(flash.loaderVariant, route->loader);
  }
}

// The model word may stand anywhere in the path, and the extension need not end it, as
// "PXI7160.hex.old" shows. When the word is present but the extension is wrong, the message names
// only '*.hex'.
TEST(FileNames, TheModelWordAndThenTheExtensionMustStandInThePath) {
  const FlasherFacts pxi7160 = std::get<FlasherFacts>(flashModelOf(8));
  struct Case {
    const char* path;
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"fw_PXI7160_v2.hex", 0, ""},
      {"/opt/fw/PXI7160.hex.old", 0, ""},
      {"fw_v2.hex", 0x2110004,
       "0x02110004 - Flasher - file error - invalid flash file - '*PXI7160*.hex' file expected"},
      {"fw_PXI7160.bin", 0x2110004, "0x02110004 - Flasher - file error - invalid flash file - '*.hex' file expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(checkFlashFileName(pxi7160, c.path), c.code);
    if (c.code != 0) {
      EXPECT_STREQ(Qor_GetLastErrorDescription(), c.text);
    }
  }
  // Type 58 is kind 2 with no model word, so the check accepts any name.
  EXPECT_EQ(checkFlashFileName(std::get<FlasherFacts>(flashModelOf(58)), "anything.zip"), 0u);
}

TEST(HexBlocks, ImagesArePaddedWithErasedBytesAndCarryTheirHeader) {
  // One record of five data bytes at offset 0, then the end record.
  const std::string fiveBytes = ":050000000102030405EC\n:00000001FF\n";
  struct Case {
    uint8_t width;
    bool header;
    std::vector<uint8_t> bytes;
  };
  // Widths 32 and 64 pad the five bytes to 8 and width 8 pads them to 6, always with 0xFF. With
  // the header, the second little-endian word is 0xA1000008, the block address plus 8, while
  // block.address itself stays 0xA1000000.
  const Case cases[] = {
      {32, false, {1, 2, 3, 4, 5, 0xFF, 0xFF, 0xFF}},
      {64, false, {1, 2, 3, 4, 5, 0xFF, 0xFF, 0xFF}},
      {8, false, {1, 2, 3, 4, 5, 0xFF}},
      {32, true, {8, 0, 0, 0, 0x08, 0, 0, 0xA1, 1, 2, 3, 4, 5, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    MemoryBlock block;
    ASSERT_EQ(buildHexBlock(fiveBytes, "image.hex", 0xA1000000, c.width, c.header, block), 0u);
    EXPECT_EQ(block.bytes, c.bytes) << "width " << int{c.width};
    EXPECT_EQ(block.address, 0xA1000000u);
  }
}

TEST(HexBlocks, ATextThatIsNoWholeImageIsRefusedBeforeAnythingIsSent) {
  MemoryBlock block;
  for (const std::string text :
       {":050000000102030405EC\n", ":050000000102030405ED\n:00000001FF\n", ":00000001FF\n", ""}) {
    EXPECT_EQ(buildHexBlock(text, "image.hex", 0, 32, true, block), 0x2110004u) << text;
    EXPECT_STREQ(Qor_GetLastErrorDescription(), "0x02110004 - Flasher - file error - invalid flash file - 'image.hex'");
  }
  // The text here is whole, but a width of 16 is refused as a flasher error instead of a file
  // error.
  EXPECT_EQ(buildHexBlock(":050000000102030405EC\n:00000001FF\n", "image.hex", 0, 16, false, block), 0x2110006u);
  EXPECT_STREQ(Qor_GetLastErrorDescription(), "0x02110006 - Flasher - flasher error - invalid access width");
}

TEST(Procedures, RefuseWhatTheyCannotServeBeforeOpeningAnything) {
  Qor_InterfaceInfo_t grabber{};
  // Type 56 is a kind 1 type with a ".bin" word in the model table, but this call still refuses it
  // as not an FPGA device.
  grabber.hostInterfaceType = 56;  // routed to the FPGA path by its file name, but not loaded from a file
  EXPECT_EQ(Qor_Flasher_Fpga_Flash(&grabber, "PXI8310.bin"), QOR_FLASHER_ERR_INVALID_DEVICE_TYPE);
  EXPECT_STREQ(Qor_GetLastErrorDescription(), "0x02110002 - Flasher - invalid device type - fpga device expected");

  Qor_InterfaceInfo_t device{};
  Qor_Flasher_Flash_t flash{};
  flash.count = 1;
  flash.controllers[0] = 1;
  // Variants 0 and 4 fall on either side of the variants 1 to 3 that the model table hands out.
  for (uint32_t variant : {0u, 4u}) {
    flash.loaderVariant = variant;
    EXPECT_EQ(Qor_Flasher_Firmware_Flash(&device, "fw.hex", &flash), QOR_FLASHER_ERR_FLASHER);
    EXPECT_STREQ(Qor_GetLastErrorDescription(), "0x02110006 - Flasher - flasher error - unknown flasher type");
  }
  flash.loaderVariant = 1;
  flash.count = 5;
  EXPECT_EQ(Qor_Flasher_Firmware_Flash(&device, "fw.hex", &flash), QOR_FLASHER_ERR_INVALID_CONTROLLER);
  // With a count of 5 as well, a null device still returns 0x2000206, so the device is checked
  // before the controller count.
  EXPECT_EQ(Qor_Flasher_Firmware_Flash(nullptr, "fw.hex", &flash), 0x2000206u);
}

}  // namespace
}  // namespace qor::flasher
