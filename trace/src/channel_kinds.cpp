/*
 * A constant table gives, for each of the CAN, LIN, FlexRay and Ethernet buses, the monitor
 * command, the configure record, the start, stop and poll sub-commands and the handling flags.
 * channelKindFor finds a row by scanning for its interface type.
 */
#include "channel_kinds.hpp"

#include "qor_shared/firmware_monitor_commands.hpp"
#include "qor_trace_entry.h"
#include "qor_types.h"

namespace qor::trace {
namespace {

namespace can = firmware::can_monitor;
namespace lin = firmware::lin_monitor;
namespace flexray = firmware::flexray_monitor;
namespace ethernet = firmware::ethernet_monitor;

// Configure bytes that are not listed are zero, and only the first configureLength bytes go out.
// CAN sends 12 bytes whose nonzero ones are bytes 0, 4 and 5, and LIN's 16 include the 0x01 at
// byte 12. Byte 1 is 0 in every row.
constexpr ChannelKind kKinds[] = {
    {.interfaceType = QOR_INTERFACE_CAN,
     .busType = QOR_TRACE_BUS_CAN,
     .itemCap = 9'000'000,
     .command = can::kCommand,
     .configure = {can::kConfigure64, 0, 0, 0, 0x0F, 0x0E},
     .configureLength = 12,
     .startSub = can::kStart,
     .stopSub = can::kStop,
     .pollSub = can::kReadLargeItems,
     .pollControlBytes = 2,
     .instanced = true,
     .stopsWhenNotRunning = false,
     .configureTextFromDevice = false},
    {.interfaceType = QOR_INTERFACE_LIN,
     .busType = QOR_TRACE_BUS_LIN,
     .itemCap = 9'000'000,
     .command = lin::kCommand,
     .configure = {lin::kConfigure64, 0, 0, 0, 0x07, 0x06, 0, 0, 0, 0, 0, 0, 0x01},
     .configureLength = 16,
     .startSub = lin::kStart,
     .stopSub = lin::kStop,
     .pollSub = lin::kReadItems,
     .pollControlBytes = 0,
     .instanced = false,
     .stopsWhenNotRunning = false,
     .configureTextFromDevice = false},
    {.interfaceType = QOR_INTERFACE_FLEXRAY,
     .busType = QOR_TRACE_BUS_FLEXRAY,
     .itemCap = 3'000'000,
     .command = flexray::kCommand,
     .configure = {flexray::kConfigure, 0, 0, 0, 0x3E, 0x1F},
     .configureLength = 8,
     .startSub = flexray::kStart,
     .stopSub = flexray::kStop,
     .pollSub = flexray::kRead,
     .pollControlBytes = 2,
     .instanced = true,
     .stopsWhenNotRunning = true,
     .configureTextFromDevice = false},
    {.interfaceType = QOR_INTERFACE_ETHERNET,
     .busType = QOR_TRACE_BUS_ETHERNET,
     .itemCap = 500'000,
     .command = ethernet::kCommand,
     .configure = {ethernet::kConfigure, 0, 0, 0, 0x07},
     .configureLength = 8,
     .startSub = ethernet::kStart,
     .stopSub = ethernet::kStop,
     .pollSub = ethernet::kRead,
     .pollControlBytes = 2,
     .instanced = true,
     .stopsWhenNotRunning = false,
     .configureTextFromDevice = true},
};

}  // namespace

// Returns the first row whose interface type matches, as a pointer into static storage that stays
// valid for the whole program; interface types that no row lists give null.
const ChannelKind* channelKindFor(uint32_t interfaceType) {
  for (const ChannelKind& kind : kKinds) {
    if (kind.interfaceType == interfaceType) return &kind;
  }
  return nullptr;
}

}  // namespace qor::trace
