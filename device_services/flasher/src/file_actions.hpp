// The update actions that reach the device's file system, each through a port of the device's file-system
// controller that it opens for its length.
#pragma once

#include <cstdint>

#include "controller_run.hpp"
#include "update_script.hpp"

namespace qor::flasher {

// WriteFile: the archive item replaces the destination file in the first root. A failure of the file system is the
// controller port's too, with its text.
uint32_t writeFile(const UpdateAction& action, ControllerRun& run);

// ExecuteFile and ExecuteFile2: runs the program with the action's arguments and judges its exit status as the
// options say; its output files are read into the messages. A program that does not return restarts the device:
// the run waits for the controller to go, then reopens it (the daemon's connection time-out set to the action's
// for that while) and goes on with the new port.
uint32_t executeFile(const UpdateAction& action, ControllerRun& run);

}  // namespace qor::flasher
