// Reading a device into a configuration record.
#pragma once

#include <cstdint>

#include "config/config_record.hpp"

namespace qor::lvds::config {

// The current interface: the device's roles, the grabber's channels (two on a model that configures them one by
// one, the port's LVDS channel the one it was before), no SerDes registers. A read the rest does not depend on is
// recorded in currentErrors() and read as its field's default; the others end the call with their code.
uint32_t readDevice(uint32_t port, Record& record);
// The deprecated interface: a generator or a grabber, the grabber's one pixel mode, the SerDes registers of the
// addresses and devices the record lists on entry. Every failed read ends the call with its code, but for a video
// setting the device does not support and a device without data channel.
uint32_t readDeviceDeprecated(uint32_t port, Record& record);

}  // namespace qor::lvds::config
