// Update packages that write files to the device and run programs there, on the whole road (flasher_road_support.hpp):
// files replace what stood at their destination, programs get their arguments and are judged by their exit status
// and output, a program that restarts the device is followed through the restart, and every failure ends the update
// with its code, the controller left where the failing step stopped it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "flasher_road_support.hpp"
#include "qor_api.h"

namespace qor::test {
namespace {

using emulator::Bytes;
using std::chrono::milliseconds;

using FilesPackage = PackageRoad<80>;

// Shared payload of the tests here: 20000 bytes of 0xA5, so a destination that holds exactly these
// bytes shows it was replaced whole by the package item.
const ZipBytes kApplication(20000, 0xA5);

// Only the wait status is set; the statuses used below (0x100, 0x200, 0x300) reappear as hex in
// the expected warning and error texts.
emulator::ProgramScript exitingWith(uint32_t waitStatus) {
  emulator::ProgramScript program;
  program.waitStatus = waitStatus;
  return program;
}

// An empty part always matches, which is how the failure cases with an empty text assert nothing
// about the description.
bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(FilesPackage, FilesAreWrittenAndProgramsRunWithTheirStatusAndOutput) {
  services_.userCode->refuseStopAll(0xE8);  // the firmware's "nothing to stop" lets the update go on
  // The old /opt/app.bin holds 3 bytes, so finding the 20000-byte payload there afterwards shows
  // replacement, not appending; prepare.sh and check.sh are put beforehand because the script only
  // runs them and never writes them.
  files().putFile(0, "/opt/app.bin", {1, 2, 3});
  files().putFile(0, "/opt/prepare.sh", bytesOf("#!prepare"));
  files().putFile(0, "/opt/check.sh", bytesOf("#!check"));
  // install.sh exits with 0x100 under warnOnErrors and becomes a warning; check.sh exits with
  // 0x200 under ignoreErrors and leaves no report of its own.
  files().setProgram("/opt/install.sh", exitingWith(0x100));
  files().setProgram("/opt/check.sh", exitingWith(0x200));
  // The output file starts with two newlines, yet the expected warning has "installed 2 files"
  // right after the status line, so leading newlines are dropped from output put into a message.
  programs_->setEffects("/opt/install.sh", {{{"/log.txt", bytesOf("\n\ninstalled 2 files\n")}}, std::nullopt});
  // A log longer than a message holds is cut, never a failure of the program that wrote it.
  programs_->setEffects("/opt/check.sh", {{{"/check.log", Bytes(60000, 'c')}}, std::nullopt});
  // "-a  b" has two spaces: the expected program input is '-','a',0,'b',0, so arguments split on
  // runs of whitespace, each ends in a NUL, and the program's own path is not part of the input.
  const std::string script =
      "Target=QorCRX9510\n"
      "WriteFile source=app.bin destination=/opt/app.bin\n"
      "WriteFile source=install.sh destination=/opt/install.sh timeout=5000\n"
      "ExecuteFile /opt/prepare.sh -a  b\n"
      "ExecuteFile2 args=\"/opt/install.sh -f\" warnOnErrors stdoutInWarningMsg fileName_stdout=\"log.txt\"\n"
      "ExecuteFile2 args=\"/opt/check.sh\" ignoreErrors stdoutInErrorMsg fileName_stdout=\"check.log\"\n";
  ASSERT_EQ(update({{"info.txt", bytesOf(script)}, {"app.bin", kApplication}, {"install.sh", bytesOf("#!install")}}),
            0u)
      << Qor_GetLastErrorDescription();

  // The package item under its base name "app.bin" reaches the destination the WriteFile line
  // names.
  EXPECT_EQ(files().file(0, "/opt/app.bin"), kApplication);
  EXPECT_EQ(files().file(0, "/opt/install.sh"), bytesOf("#!install"));
  EXPECT_EQ(programs_->started(), (std::vector<std::string>{"/opt/prepare.sh", "/opt/install.sh", "/opt/check.sh"}));
  EXPECT_EQ(files().lastInput("/opt/prepare.sh"), (Bytes{'-', 'a', 0, 'b', 0}));
  EXPECT_EQ(files().lastInput("/opt/install.sh"), (Bytes{'-', 'f', 0}));
  // The controller ends out of the boot loader, with firmware started twice over the update.
  EXPECT_FALSE(loader_->bootLoaderRunning(1));
  EXPECT_EQ(loader_->firmwareStarts(1), 2u);

  const std::string warning = "WARNING: /opt/install.sh: exit status is not zero: 0x100\ninstalled 2 files\n";
  // Two WriteFile lines give two transfer steps and three program lines give three execute steps;
  // the warning follows install.sh's step, and check.sh's ignored failure adds nothing.
  EXPECT_EQ(reportTexts(),
            (std::vector<std::string>{"Initializing ...", "Reading File Data ...", "Preparing Controller 1 ...",
                                      "Scanning Target ...", "Transferring Data to Controller 1 ...",
                                      "Transferring Data to Controller 1 ...", "Executing Data on Controller 1 ...",
                                      "Executing Data on Controller 1 ...", warning,
                                      "Executing Data on Controller 1 ...", "Resetting Controller 1 ...", "Finished"}));
  // Starting at the second report, each is compared with the one before it.
  for (size_t i = 1; i < reports.size(); ++i) {
    // A warning comes at the percentage of the step it belongs to; every step moves it on.
    if (reports[i].second == warning) {
      EXPECT_EQ(reports[i].first, reports[i - 1].first);
    } else {
      EXPECT_GT(reports[i].first, reports[i - 1].first) << reports[i].second;
    }
  }
  // However many steps there were, the last report is at 100.
  EXPECT_EQ(reports.back().first, 100u);
}

// The two items differ only in directory; both come under the base name app.bin, and the later one
// in the package wins.
TEST_F(FilesPackage, OfTwoItemsOfOneNameTheLaterInThePackageIsWritten) {
  const ZipBytes older(500, 0x01), later(700, 0x02);
  // No earlier file creates /opt here, so it is made before the update writes into it.
  files().makeDirectory(0, "/opt");
  ASSERT_EQ(update({{"info.txt", bytesOf("WriteFile source=app.bin destination=/opt/app.bin\n")},
                    {"release/app.bin", older},
                    {"fixes/app.bin", later}}),
            0u)
      << Qor_GetLastErrorDescription();
  EXPECT_EQ(files().file(0, "/opt/app.bin"), later);
}

// The cases run in one fixture, one after another, so files written by an earlier case stay on the
// device for the later ones.
TEST_F(FilesPackage, EachFailureEndsTheUpdateWithItsCodeWhereItStoppedTheController) {
  struct Case {
    const char* what;
    std::string script;
    std::function<void()> arrange;
    uint32_t code;
    std::string text;       // in the last error's description
    bool leftInBootLoader;  // the automatic start came, the end did not
  };
  // Common prefix of the description when a program line fails; the case adds the program's own
  // text behind it.
  const std::string executeFailure = "0x02110201 - Flasher - Update Action - execute file - ";
  const Case cases[] = {
      {"user programs that cannot be stopped", "WriteFile source=app.bin destination=/opt/app.bin",
       [&] { services_.userCode->refuseStopAll(emulator::kUserCodeRefusal); }, emulator::kUserCodeRefusal, "", false},
      {"a destination that is locked", "WriteFile source=app.bin destination=/opt/app.bin",
       [&] {
         // The destination exists and is locked, so the write fails with the file system's locked
         // code, whose number the description carries.
         files().putFile(0, "/opt/app.bin", {1});
         files().lock(0, "/opt/app.bin");
       },
       emulator::kFileLockedCode, "0x00040006", true},
      {"a file system without room", "WriteFile source=app.bin destination=/opt/app.bin",
       [&] { files().setCapacity(1000); }, emulator::kNoSpaceCode, "0x00040007", true},
      {"a program that is not there", "ExecuteFile /opt/missing.sh", [] {}, emulator::kFileNotFoundCode, "0x00040005",
       true},
      {"a program that fails, with its output",
       "ExecuteFile2 args=\"/opt/fail.sh\" stdoutInErrorMsg stderrInErrorMsg stderrInWarningMsg "
       "fileName_stdout=\"out.log\" fileName_stderr=\"err.log\"",
       [&] {
         // The expected text shows stdout with its leading newline dropped, then a blank line,
         // then stderr: "step 2\n\nfull".
         files().putFile(0, "/opt/fail.sh", {});
         files().setProgram("/opt/fail.sh", exitingWith(0x300));
         programs_->setEffects("/opt/fail.sh",
                               {{{"/out.log", bytesOf("\nstep 2\n")}, {"/err.log", bytesOf("full")}}, std::nullopt});
       },
       QOR_FLASHER_ERR_UPDATE_ACTION_EXECUTE,
       executeFailure + "/opt/fail.sh: exit status is not zero: 0x300\nstep 2\n\nfull", true},
      {"an output file that is not there", "ExecuteFile2 args=\"/opt/ok.sh\" fileName_stderr=\"none.log\"",
       [&] { files().putFile(0, "/opt/ok.sh", {}); }, emulator::kFileNotFoundCode, "", true},
      {"a program that does not return, not on the device", "ExecuteFile2 args=\"/opt/gone.sh\" noReturn", [] {},
       emulator::kFileNotFoundCode, "0x00040005", true},
      {"a program that does not return, on a device that stays",
       "ExecuteFile2 args=\"/opt/ok.sh\" noReturn timeout=300", [&] { files().putFile(0, "/opt/ok.sh", {}); },
       QOR_FLASHER_ERR_UPDATE_ACTION_EXECUTE, executeFailure + "/opt/ok.sh: timeout", true},
  };
  // Each arrange adds to the device state; the resets at the loop's end undo the refusal, the lock
  // and the capacity limit before the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    reports.clear();
    // Counted before the update so the first case, which never touches the controller, can show
    // that no state command was added.
    const size_t stateCommands = loader_->stateCommands().size();
    EXPECT_EQ(update({{"info.txt", bytesOf(c.script)}, {"app.bin", kApplication}}), c.code);
    EXPECT_TRUE(mentions(Qor_GetLastErrorDescription(), c.text)) << Qor_GetLastErrorDescription();
    EXPECT_EQ(loader_->bootLoaderRunning(1), c.leftInBootLoader);
    if (!c.leftInBootLoader) {
      EXPECT_EQ(loader_->stateCommands().size(), stateCommands) << "the controller untouched";
    }
    // Even a failed update ends its progress with "Finished" at 100.
    EXPECT_EQ(reports.back(), (ProgressReport{100, "Finished"}));
    services_.userCode->refuseStopAll(0);
    files().lock(0, "/opt/app.bin", false);
    files().setCapacity(UINT64_MAX);
  }
}

TEST_F(FilesPackage, AProgramThatDoesNotReturnIsFollowedThroughTheRestartOfTheDevice) {
  uint32_t before = 0, previous = 0;
  // A connection time-out of 4000 ms is shorter than the 11000 ms in the program's effects; the
  // update still succeeds, and the check at the end shows the time-out set back to this value.
  ASSERT_EQ(Qor_SetConnectionTimeout(4000, &before), 0u);
  files().makeDirectory(0, "/opt");
  programs_->setEffects("/opt/update.sh", {{}, milliseconds(11000)});
  const std::string script =
      "WriteFile source=update.sh destination=/opt/update.sh\n"
      "ExecuteFile2 args=\"/opt/update.sh\" noReturn reInitDelayTime=2000 timeout=60000\n"
      "Property_StartFirmware_Set\n";
  // Counted before the update so a new connection after the restart can be told apart from the
  // first one.
  const size_t connections = network_->acceptedConnections();
  ASSERT_EQ(update({{"info.txt", bytesOf(script)}, {"update.sh", bytesOf("#!update")}}), 0u)
      << Qor_GetLastErrorDescription();

  EXPECT_EQ(restart_->restarts(), 1u);
  EXPECT_GT(network_->acceptedConnections(), connections);
  EXPECT_EQ(openPorts(), 0u) << "the ports of the update, the one opened after the restart among them, are closed";
  // Into the boot loader before the program; after the restart, on the port opened anew, the rest of the script and
  // the automatic end.
  EXPECT_EQ(loader_->stateCommands(), (std::vector<std::pair<uint8_t, uint8_t>>{{1, kStartBootLoader},
                                                                                {1, kReset},
                                                                                {1, kStartFirmware},
                                                                                {1, kStartBootLoader},
                                                                                {1, kReset},
                                                                                {1, kStartFirmware}}));
  // The automatic start clears the flag, the script's Property_StartFirmware_Set sets it, and the
  // automatic end sets it again, on the port opened after the restart.
  EXPECT_EQ(loader_->controlLog(), (std::vector<std::string>{"c1 flag=0", "c1 flag=1", "c1 flag=1"}));
  EXPECT_EQ(reportTexts(),
            (std::vector<std::string>{"Initializing ...", "Reading File Data ...", "Preparing Controller 1 ...",
                                      "Transferring Data to Controller 1 ...", "Executing Data on Controller 1 ...",
                                      "Set 'Start Firmware Flag' ...", "Resetting Controller 1 ...", "Finished"}));
  // Restores the value saved at the start; previous tells what the update left behind.
  ASSERT_EQ(Qor_SetConnectionTimeout(before, &previous), 0u);
  EXPECT_EQ(previous, 4000u) << "the connection time-out the program's wait raised is set back";
}

TEST_F(FilesPackage, ADeviceBackBeforeTheDaemonStopsReconnectingIsFollowedToo) {
  // The program is already on the device, so the script holds only the program line and the
  // property line.
  files().putFile(0, "/opt/update.sh", bytesOf("#!update"));
  programs_->setEffects("/opt/update.sh", {{}, milliseconds(4000)});
  const std::string script =
      "ExecuteFile2 args=\"/opt/update.sh\" noReturn timeout=30000\n"
      "Property_StartFirmware_Set\n";
  ASSERT_EQ(update({{"info.txt", bytesOf(script)}}), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(restart_->restarts(), 1u);
  // The same control log as in the longer restart test shows the rest of the script and the
  // automatic end ran after this restart too.
  EXPECT_EQ(loader_->controlLog(), (std::vector<std::string>{"c1 flag=0", "c1 flag=1", "c1 flag=1"}));
  EXPECT_EQ(reports.back(), (ProgressReport{100, "Finished"}));
}

}  // namespace
}  // namespace qor::test
