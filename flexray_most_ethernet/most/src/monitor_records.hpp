// The firmware's MOST monitor settings (command 0x54): each request begins with its selector, and the answer repeats
// the first four bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "qor_kit/call.hpp"
#include "qor_shared/firmware_monitor_commands.hpp"

namespace qor::most {

// The command and its selectors.
namespace monitor = firmware::most_monitor;

// Sends a setting; its answer carries nothing.
uint32_t sendMonitorSetting(const kit::Call& call, const kit::RecordWriter& record);
// Reads a setting: the answer to {selector, 0, u16 0}.
uint32_t readMonitorSetting(const kit::Call& call, monitor::Selector selector, std::vector<uint8_t>& answer);

}  // namespace qor::most
