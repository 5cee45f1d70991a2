#include "lvds_library.hpp"

#include <algorithm>
#include <array>

#include "qor_api.h"
#include "qor_lvds_internal.h"

namespace qor::lvds {

uint32_t checkLvds(const kit::Call& call) { return call.checkInterface(QOR_INTERFACE_LVDS, "LVDS Interface expected"); }

uint32_t checkLvdsFirmware(const kit::Call& call) {
  if (uint32_t code = checkLvds(call)) return code;
  if (Qor_GetInterfaceHost(call.port()) != QOR_INTERFACE_HOST_FIRMWARE) return call.fail(kLvds.code(kWrongHostDeviceType));
  return 0;
}

uint32_t checkFlags(const kit::Call& call, uint32_t flags, uint32_t allowed) {
  return (flags & ~allowed) != 0 ? call.fail(kLvds.code(kUnknownFlag)) : 0;
}

uint8_t channelOf(uint32_t port) { return Qor_Lvds_LvdsChannel_Get(port); }

}  // namespace qor::lvds

using namespace qor::lvds;

extern "C" uint32_t Qor_Lvds_Internal_GetNumberOfChannels(uint32_t port) {
  static constexpr std::array<uint32_t, 9> kOneChannel = {
      kFirstGenerationGrabber, kFrameGenerator, kApixTransmitter, kApixReceiver, kSecondGenerationCombo,
      kPcieGrabber,            kCrxGrabber,     kPxieGrabber,     kCrxOneChannel};
  static constexpr std::array<uint32_t, 4> kFourChannels = {kUsbMultiplexer, kUsbSplitter, kPxiMultiplexer,
                                                            kPxiSplitter};
  const uint32_t model = Qor_GetHostInterfaceType(port);
  if (std::ranges::find(kOneChannel, model) != kOneChannel.end()) return 1;
  if (std::ranges::find(kFourChannels, model) != kFourChannels.end()) return 4;
  return 0;
}
