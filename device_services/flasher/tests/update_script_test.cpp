// The update script's parser: the actions and their parameters, and every refusal with its code and the line and
// column it names. Numbers too large for their field are refused, never taken modulo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor_api.h"
#include "update_script.hpp"

namespace qor::flasher {
namespace {

// The result of one parse: the code parseUpdateScript returned, the last error description (empty
// when the code is 0), and the script it filled.
struct Parsed {
  uint32_t code;
  std::string description;
  UpdateScript script;
};

// The fixture's archive is built once per test. Actions point into its item vector, so items added
// after a parse could move them and leave those pointers dangling.
class UpdateScriptTest : public ::testing::Test {
 protected:
  UpdateScriptTest() {
    // Item order matters: the tests compare an action's item with the address of items()[0], [1]
    // or [2].
    archive_.items().push_back({"a.bin", {1}});
    archive_.items().push_back({"info.txt", {}});
    archive_.items().push_back({"a.bin", {2}});  // the later of two items of one name counts
  }

  // The description is read only on a non-zero code, so a successful parse always compares equal
  // to an empty string.
  Parsed parse(const std::string& text) {
    Parsed parsed;
    parsed.code = parseUpdateScript(text, archive_, parsed.script);
    parsed.description = parsed.code != 0 ? Qor_GetLastErrorDescription() : "";
    return parsed;
  }

  UpdateArchive archive_;
};

// Each case pairs a script with its code and full description. Columns are 1-based and point at
// the offending token's first character. In "ExecuteFile run.sh timeout=x", "timeout=" starts at
// column 20, so its value x is column 28. In "WriteFile destination=/a", "destination" is column
// 11.
TEST_F(UpdateScriptTest, EachRefusalNamesItsLineAndColumn) {
  struct Case {
    std::string script;
    uint32_t code;
    std::string text;
  };
  const std::string unknown = "0x02110101 - Flasher - Update File - unknown update action - ";
  const std::string syntax = "0x02110102 - Flasher - Update File - syntax error - ";
  const std::string missing = "0x02110100 - Flasher - Update File - inconsistent file - ";
  // A CRLF counts as one line break, and "//", "--" and "#" lines are skipped. In the second case
  // the two leading spaces leave an empty action name at column 1. Numbers one past the field's
  // range, such as 4294967296, are refused rather than wrapped.
  const Case cases[] = {
      {"Foo-bar baz", 0x2110101, unknown + "'Foo' at line=1, column=1"},
      {"# comment\r\n\r\n  StartFirmware", 0x2110101, unknown + "'' at line=3, column=1"},
      {"// c\n-- c\n\nWriteFile destination=/a", 0x2110102, syntax + "WriteFile (line=4, column=11)"},
      {"WriteFile source=b.bin destination=/b", 0x2110100,
       missing + "WriteFile source='b.bin' not found (line=1, column=18)"},
      {"WriteFile source=a.bin destination=/a timeout=4294967296", 0x2110102,
       syntax + "couldn't read WriteFile timeout (line=1, column=47)"},
      {"ExecuteFile run.sh timeout=x", 0x2110102, syntax + "couldn't read ExecuteFile timeout (line=1, column=28)"},
      {"ExecuteFile  ", 0x2110102, syntax + "ExecuteFile (line=1, column=13)"},
      {"ReloadFpga", 0x2110102, syntax + "syntax error (line=1): no fpga number given"},
      {"ReloadFpga 300", 0x2110102, syntax + "syntax error (line=1, column=12): number is too big"},
      {"ReloadFpga 4294967296", 0x2110102, syntax + "syntax error (line=1, column=12): number is too big"},
      {"ReloadFpga 1 timeout=99999999999", 0x2110102, syntax + "couldn't read ReloadFpga timeout(line=1, column=22)"},
      {"ReloadFpga 1 speed=3", 0x2110102, syntax + "ReloadFpga - unknown parameter (line=1, column=14)"},
      {"ExecuteFile2 timeout=5", 0x2110102, syntax + "ExecuteFile2 - parameter args doesn't exist (line=1, column=23)"},
      {"ExecuteFile2 args=\"a\" args=\"b\"", 0x2110102,
       syntax + "ExecuteFile2 - parameter args already exists (line=1, column=27)"},
      {"ExecuteFile2 args \"a\"", 0x2110102, syntax + "ExecuteFile2 - no args '=' character (line=1, column=18)"},
      {"ExecuteFile2 args=a", 0x2110102, syntax + "ExecuteFile2 - no args start mark (line=1, column=19)"},
      {"ExecuteFile2 args=\"a b", 0x2110102, syntax + "ExecuteFile2 - no args end mark (line=1, column=20)"},
      {"ExecuteFile2 args=\"a\" reInitDelayTime=-5", 0x2110102,
       syntax + "couldn't read ExecuteFile2 reInitDelayTime(line=1, column=39)"},
      {"ExecuteFile2 args=\"a\" responseTimeout=2147483648", 0x2110102,
       syntax + "couldn't read ExecuteFile2 responseTimeout(line=1, column=39)"},
      {"ExecuteFile2 args=\"a\" timeout=-1", 0x2110102,
       syntax + "couldn't read ExecuteFile2 timeout(line=1, column=31)"},
      {"ExecuteFile2 args=\"a\" fileName_stdout=log.txt", 0x2110102,
       syntax + "character \" expected (line=1, column=39)"},
      {"ExecuteFile2 args=\"a\" fileName_stdout:\"log.txt\"", 0x2110102,
       syntax + "character = expected (line=1, column=38)"},
      {"ExecuteFile2 args=\"a\" fileName_stderr=\"log.txt", 0x2110102,
       syntax + "character \" not found (line=1, column=47)"},
      {"ExecuteFile2 args=\"a\" fileName_stderr=\"e\" fileName_stderr=\"f\"", 0x2110102,
       syntax + "ExecuteFile2 - parameter fileName_stderr already exists (line=1, column=58)"},
      {"ExecuteFile2 args=\"a\" verbose", 0x2110102, syntax + "ExecuteFile2 - unknown parameter (line=1, column=30)"},
      {"ExecuteFile2 args=\"a\" no-Return", 0x2110102, syntax + "ExecuteFile2 - unknown parameter (line=1, column=25)"},
      {"WriteFlash offset=1", 0x2110102, syntax + "WriteFlash - parameter 'file' doesn't exist (line=1, column=20)"},
      {"WriteFlash file=a.bin file=a.bin", 0x2110102,
       syntax + "WriteFlash - parameter 'file' already exists (line=1, column=28)"},
      {"WriteFlash file=c.bin", 0x2110100, missing + "WriteFlash file='c.bin' not found (line=1, column=17)"},
      {"WriteFlash file=a.bin offset=-1", 0x2110102, syntax + "couldn't read WriteFlash offset(line=1, column=30)"},
      {"WriteFlash file=a.bin timeout=", 0x2110102, syntax + "couldn't read WriteFlash timeout(line=1, column=31)"},
      {"WriteFlash bank=1 file=a.bin", 0x2110102, syntax + "WriteFlash - unknown parameter (line=1, column=12)"},
  };
  // EXPECT rather than ASSERT lets every case run, and SCOPED_TRACE names the script in each
  // failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Parsed parsed = parse(c.script);
    EXPECT_EQ(parsed.code, c.code);
    EXPECT_EQ(parsed.description, c.text);
  }
}

// Each Target name that begins with a known prefix stores one host type number, so "PXI9420X"
// still gives 22. Unknown names are dropped. Spaces around commas are allowed, but a space with no
// comma leaves room for only the first name.
TEST_F(UpdateScriptTest, TargetsAreStoredByPrefixUpToOnePerComma) {
  struct Case {
    const char* script;
    std::vector<uint32_t> hostTypes;
  };
  const Case cases[] = {
      {"Target=PXI9420,PXI9440", {22, 24}},
      {"Target=PXI9420X", {22}},
      {"Target=NOPE,USB9420", {23}},
      {"Target=NOPE", {}},
      {"Target=QorPCIE9510 PXI9420", {78}},  // no comma: room for one
      {"Target=ETH73400, ZENO_CAN_94_PLUS ,QorPXIE9520", {63, 31, 86}},
  };
  for (const Case& c : cases) {
    const Parsed parsed = parse(c.script);
    // ASSERT stops the test before actions[0] is indexed on a failed parse or an empty action
    // list.
    ASSERT_EQ(parsed.code, 0u) << c.script;
    ASSERT_EQ(parsed.script.actions.size(), 1u);
    EXPECT_EQ(parsed.script.actions[0].hostTypes, c.hostTypes) << c.script;
  }
}

TEST_F(UpdateScriptTest, ActionsKeepTheirParametersInScriptOrder) {
  const Parsed parsed = parse(
      "# package\r\n"
      "Target=PXI9420\r\n"
      "WriteFile source=a.bin destination=/usr/lib/a.bin\r\n"
      "ExecuteFile /bin/run.sh -x  -y timeout=500\n"
      "ExecuteFile2 args=\"install.sh -f\" warnOnErrors stdoutInWarningMsg fileName_stdout=\"log.txt\" noReturn "
      "reInitDelayTime=2000 responseTimeout=-3 timeout=90000\n"
      "StartBootLoader now\n"
      "ReloadFpga 255 timeout=100\n"
      "WriteFlash file=a.bin offset=4096 timeout=20000\n"
      "Property_StartFirmware_Reset\n"
      "Property_StartFirmware_Set\n"
      "DisableAutoActions\n"
      "StartFirmware\n");
  ASSERT_EQ(parsed.code, 0u) << parsed.description;
  const auto& actions = parsed.script.actions;
  std::vector<ActionType> types;
  for (const auto& action : actions) types.push_back(action.type);
  EXPECT_EQ(types, (std::vector<ActionType>{ActionType::Target, ActionType::WriteFile, ActionType::ExecuteFile,
                                            ActionType::ExecuteFile2, ActionType::StartBootLoader,
                                            ActionType::ReloadFpga, ActionType::WriteFlash,
                                            ActionType::ResetStartFirmwareFlag, ActionType::SetStartFirmwareFlag,
                                            ActionType::DisableAutoActions, ActionType::StartFirmware}));
  EXPECT_EQ(actions[1].line, 3u);
  // Of the two items named a.bin, the later one (index 2) is chosen.
  EXPECT_EQ(actions[1].item, &archive_.items()[2]);
  EXPECT_EQ(actions[1].destination, "/usr/lib/a.bin");
  // A WriteFile with no timeout gets 10000 ms; an ExecuteFile2 with none gets 30000 ms, as the
  // last check shows.
  EXPECT_EQ(actions[1].timeoutMs, 10000u);
  EXPECT_EQ(actions[2].program, "/bin/run.sh");
  // After the program path, ExecuteFile splits on spaces and collapses runs of them, so "-x  -y"
  // gives two arguments, each closed by a NUL. The trailing timeout=500 is read as a parameter,
  // not an argument.
  EXPECT_EQ(actions[2].arguments, (std::vector<uint8_t>{'-', 'x', 0, '-', 'y', 0}));
  EXPECT_EQ(actions[2].timeoutMs, 500u);
  const UpdateAction& install = actions[3];
  // The first word of args becomes the program and the rest become NUL-terminated arguments, as
  // with ExecuteFile.
  EXPECT_EQ(install.program, "install.sh");
  EXPECT_EQ(install.arguments, (std::vector<uint8_t>{'-', 'f', 0}));
  // Bare flag words set only their own field; flags not written stay false.
  EXPECT_TRUE(install.execute.warnOnErrors && install.execute.stdoutInWarningMessage && install.execute.noReturn);
  EXPECT_FALSE(install.execute.ignoreErrors || install.execute.stderrInWarningMessage);
  EXPECT_EQ(install.execute.stdoutFile, "log.txt");
  EXPECT_EQ(install.execute.reInitDelayMs, 2000);
  // responseTimeout is signed and takes -3, while 2147483648 is refused. reInitDelayTime and
  // timeout refuse negatives, as the error cases show.
  EXPECT_EQ(install.execute.responseTimeout, -3);
  EXPECT_EQ(install.timeoutMs, 90000u);
  // 255 is accepted, while 300 is refused as too big.
  EXPECT_EQ(actions[5].fpga, 255u);
  EXPECT_EQ(actions[6].offset, 4096u);
  EXPECT_EQ(actions[6].timeoutMs, 20000u);
  // DisableAutoActions clears automaticActions; a script without it leaves the flag true.
  EXPECT_FALSE(parsed.script.automaticActions);
  EXPECT_TRUE(parse("StartFirmware\n").script.automaticActions);
  EXPECT_EQ(parse("ExecuteFile2 args=\"x\"").script.actions[0].timeoutMs, 30000u);
}

}  // namespace
}  // namespace qor::flasher
