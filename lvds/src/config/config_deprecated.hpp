// The deprecated configuration record in the library's own record, and back: the file of schema 1.00, the apply
// step and the device reader all work on the library's record, which holds everything the deprecated one does.
#pragma once

#include "config/config_record.hpp"
#include "lvds_library.hpp"
#include "qor_lvds_config_deprecated.h"

namespace qor::lvds::config {

using Deprecated = Qor_Lvds_Common_Config_Parameters_Deprecated_t;

// The role's part only, the first channel's pixel mode for the grabber's, at most 512 registers. The divider, the
// chip-select idle time and the UART baud rate keep their values (the deprecated interface sends them always), and
// the record has no pass-through.
Record fromDeprecated(const Deprecated& deprecated);
Deprecated toDeprecated(const Record& record);

// The record's own checks, before anything reaches the device: flags, reserved bytes, the register count.
uint32_t checkDeprecated(const kit::Call& call, const Deprecated& record);

}  // namespace qor::lvds::config
