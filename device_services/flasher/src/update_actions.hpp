// Running an update script's actions on one controller's port.
#pragma once

#include <cstdint>

#include "update_script.hpp"

namespace qor::flasher {

// What the actions of one controller work with.
struct ActionContext {
  uint32_t port;
  uint8_t controller;
  uint32_t hostType;  // of the device
};

// Whether an action reports a progress step (the ones that do something on the controller).
bool reportsStep(ActionType type);

// Runs the action; 0 or its failure.
uint32_t runAction(const UpdateAction& action, const ActionContext& context);

// The start-firmware flag (controller property 0): cleared when set, or set.
uint32_t clearStartFirmwareFlag(uint32_t port);
uint32_t setStartFirmwareFlag(uint32_t port);

}  // namespace qor::flasher
