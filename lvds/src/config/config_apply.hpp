// Configuring a device from a configuration record. A fatal failure (a value that has no device value, too many
// channels, a capture that cannot be stopped) ends the step at once and is returned; a device call that fails is
// recorded with what it concerned, in the table of the interface, and the step goes on. A running capture is
// stopped for the step and started again at its end, also after a fatal failure; the result is then the start's
// when the step itself succeeded.
#pragma once

#include <cstdint>

#include "config/config_record.hpp"

namespace qor::lvds::config {

// The current interface: a device of both roles, the grabber's channels one by one, the APIX mode through the
// SerDes chip. Non-fatal failures go to currentErrors().
uint32_t applyRecord(uint32_t port, const Record& record);
// The deprecated interface: a generator or a grabber that the device must be, the grabber with one pixel mode, the
// APIX mode as a video setting, the divider, the chip-select idle time and the UART baud rate sent always.
// Non-fatal failures go to deprecatedErrors().
uint32_t applyDeprecated(uint32_t port, const Record& record);

}  // namespace qor::lvds::config
