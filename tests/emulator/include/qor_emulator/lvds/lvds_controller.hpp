// An LVDS controller whose whole configuration can be saved and restored: the grabber's capture state machine, the
// SerDes chip, the data channel and the settings, each a model of its own on one device.
#pragma once

#include "qor_emulator/device.hpp"
#include "qor_emulator/lvds/lvds_data_channel.hpp"
#include "qor_emulator/lvds/lvds_grabber_firmware.hpp"
#include "qor_emulator/lvds/lvds_serdes_firmware.hpp"
#include "qor_emulator/lvds/lvds_settings_firmware.hpp"

namespace qor::emulator {

struct LvdsController {
  // The settings model last: it takes its sub-functions over from the others.
  explicit LvdsController(Device& device) : grabber(device), serdes(device), data(device), settings(device) {}

  LvdsGrabberFirmware grabber;
  LvdsSerdesFirmware serdes;
  LvdsDataChannel data;
  LvdsSettingsFirmware settings;
};

}  // namespace qor::emulator
