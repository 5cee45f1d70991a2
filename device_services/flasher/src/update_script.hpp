// The update script ("info.txt" of a package): parsed whole into a list of actions before any controller is touched.
//
// One action per line, the line's keyword first (compared over its whole length, a trailing blank included):
//   Target=<name>,<name>...                   the models the package is for (update_targets.hpp)
//   WriteFile source=<item> destination=<device path> [timeout=<ms>]
//   ExecuteFile <program> <arguments...> [timeout=<ms>]
//   ExecuteFile2 args="<program> <arguments...>" [timeout=<ms>] [reInitDelayTime=<ms>] [responseTimeout=<n>]
//                [fileName_stderr="<file>"] [fileName_stdout="<file>"] [ignoreErrors] [warnOnErrors] [noReturn]
//                [stderrInErrorMsg] [stdoutInErrorMsg] [stderrInWarningMsg] [stdoutInWarningMsg]
//   StartFirmware, StartBootLoader, DisableAutoActions, Property_StartFirmware_Reset, Property_StartFirmware_Set
//   ReloadFpga <number 0-255> [timeout=<ms>]
//   WriteFlash file=<item> [offset=<n>] [timeout=<ms>]
// Empty lines and lines beginning with "//", "#" or "--" are skipped. Numbers are decimal and must fit their field:
// a number too large is a read error, never a smaller number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update_archive.hpp"

namespace qor::flasher {

enum class ActionType : uint8_t {
  Target = 2,
  WriteFile = 3,
  ExecuteFile = 4,
  ExecuteFile2 = 5,
  StartFirmware = 6,
  StartBootLoader = 7,
  ReloadFpga = 8,
  DisableAutoActions = 9,
  WriteFlash = 10,
  ResetStartFirmwareFlag = 11,
  SetStartFirmwareFlag = 12,
};

// How a program's run is judged and reported (ExecuteFile2; ExecuteFile has them all off).
struct ExecuteOptions {
  std::string stderrFile;
  std::string stdoutFile;
  int32_t reInitDelayMs = 0;
  int32_t responseTimeout = 0;  // read and kept; no step uses it
  bool ignoreErrors = false;
  bool warnOnErrors = false;
  bool noReturn = false;
  bool stderrInErrorMessage = false;
  bool stdoutInErrorMessage = false;
  bool stderrInWarningMessage = false;
  bool stdoutInWarningMessage = false;
};

struct UpdateAction {
  ActionType type;
  uint32_t line;
  std::vector<uint32_t> hostTypes;    // Target
  const ArchiveItem* item = nullptr;  // WriteFile's source, WriteFlash's file
  std::string destination;            // WriteFile
  std::string program;                // ExecuteFile, ExecuteFile2
  std::vector<uint8_t> arguments;     // each argument with its NUL, back to back
  ExecuteOptions execute;
  uint32_t timeoutMs = 0;
  uint8_t fpga = 0;     // ReloadFpga
  uint32_t offset = 0;  // WriteFlash; the bank is always 0
};

struct UpdateScript {
  std::vector<UpdateAction> actions;  // in script order
  bool automaticActions = true;       // DisableAutoActions switches them off
};

// Parses the whole script; items are looked up in archive, which must outlive the script. 0, or the first error
// (recorded for port 255): 0x2110101 for a line of no keyword, 0x2110102 for a syntax error, 0x2110100 for an item
// the archive lacks, each naming line and column.
uint32_t parseUpdateScript(std::string_view text, const UpdateArchive& archive, UpdateScript& script);

}  // namespace qor::flasher
