/*
 * Shared port checks and host-model lookups used by every function of the library. checkLvds
 * underlies checkLvdsFirmware and onLvds, while checkFlags tests a value against an allowed bit
 * mask. The model of a port comes from its host type's table entry.
 */
#include "lvds_library.hpp"

#include "qor_api.h"
#include "qor_lvds_internal.h"

namespace qor::lvds {

uint32_t checkLvds(const kit::Call& call) { return call.checkInterface(QOR_INTERFACE_LVDS, "LVDS Interface expected"); }

uint32_t checkLvdsFirmware(const kit::Call& call) {
  if (uint32_t code = checkLvds(call)) return code;
  if (Qor_GetInterfaceHost(call.port()) != QOR_INTERFACE_HOST_FIRMWARE)
    return call.fail(kLvds.code(kWrongHostDeviceType));
  return 0;
}

uint32_t checkFlags(const kit::Call& call, uint32_t flags, uint32_t allowed) {
  return (flags & ~allowed) != 0 ? call.fail(kLvds.code(kUnknownFlag)) : 0;
}

uint8_t channelOf(uint32_t port) { return Qor_Lvds_LvdsChannel_Get(port); }

// A host type missing from the table yields a static empty LvdsFacts, so the returned reference
// always stays valid.
const LvdsFacts& modelOfType(uint32_t hostType) {
  static constexpr LvdsFacts kNoLvds{};
  const HostType* host = findHostType(hostType);
  return host != nullptr ? host->lvds : kNoLvds;
}

const LvdsFacts& modelOf(uint32_t port) { return modelOfType(Qor_GetHostInterfaceType(port)); }

}  // namespace qor::lvds

using namespace qor::lvds;

// A port whose host type is not in the table reports the channel count of the empty LvdsFacts.
extern "C" uint32_t Qor_Lvds_Internal_GetNumberOfChannels(uint32_t port) { return modelOf(port).channels; }
