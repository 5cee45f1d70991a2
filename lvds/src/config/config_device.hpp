// What the configuration steps read and make on a device besides the record's values: the grabber's channel
// properties, the SerDes property of the APIX mode, and the answers that mean a device has no such part.
#pragma once

#include <cstdint>

namespace qor::lvds::config {

// Grabber properties of a channel (Qor_Lvds_FrameGrabber_Property_SetById / _GetById).
enum GrabberProperty : uint8_t {
  kModeProperty = 0,  // the channels' interface: kCsi2Mode, kDsiMode or another
  kCsi2VcxProperty = 1,
  kVirtualChannelProperty = 2,
  kEnabledProperty = 3,
  kCsi2DataTypeProperty = 4,
  kDsiDataTypeProperty = 5,
};
inline constexpr uint8_t kCsi2Mode = 2;
inline constexpr uint8_t kDsiMode = 4;

inline constexpr uint16_t kApixSerdesProperty = 1;

// The device's answers: no data channel; no SerDes chip to ask; a setting it does not support.
inline constexpr uint32_t kNoDataChannel = 0xE0;
inline constexpr uint32_t kSerdesNotThere = 0x90B03;
inline constexpr uint32_t kNotSupported = 0x9010B;

}  // namespace qor::lvds::config
