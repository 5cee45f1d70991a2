// Running an update script's actions on one controller's port.
#pragma once

#include <cstdint>

#include "controller_run.hpp"
#include "update_script.hpp"

namespace qor::flasher {

// Whether an action reports a progress step (the ones that do something on the controller).
bool reportsStep(ActionType type);

// Runs the action on the run's port (a program that does not return leaves a new one); 0 or its failure.
uint32_t runAction(const UpdateAction& action, ControllerRun& run);

// The start-firmware flag (controller property 0): cleared when set, or set.
uint32_t clearStartFirmwareFlag(uint32_t port);
uint32_t setStartFirmwareFlag(uint32_t port);

}  // namespace qor::flasher
