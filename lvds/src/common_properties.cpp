// The common properties of an LVDS port with firmware: what the device reports of itself (hardware, firmware
// version, SerDes chip, extension board) and what the core knows of the port (role, LVDS channel, PCIe DMA).
#include <cstddef>
#include <cstring>
#include <vector>

#include "lvds_generator_records.hpp"
#include "lvds_library.hpp"
#include "lvds_settings_records.hpp"
#include "qor_api.h"
#include "qor_lvds_common.h"
#include "qor_pcie_dma.h"
#include "qor_shared/firmware_records.hpp"

namespace {

using namespace qor;
using namespace qor::lvds;

using lvds_generator::DeviceInfoAnswer;

// The first byte of the video-settings record that asks for the extension board. The property is 1
// only when the answer's byte at kExtensionBoardOffset is exactly 1; any other byte gives 0.
constexpr uint8_t kExtensionBoardState = 5;
constexpr size_t kExtensionBoardOffset = 4;
// Both Get and Set refuse any id above this. readProperty serves this id in its default branch, so
// every id up to it that is not listed there is read as the PCIe DMA availability.
constexpr uint16_t kLastPropertyId = QOR_LVDS_PROPERTY_PCIE_DMA_AVAILABLE;
// What serdesTypeOfFirmware returns for a firmware code that has no API number.
constexpr uint8_t kUnknownSerdes = 255;

// The property's length in bytes. It is 4 for the hardware info and the firmware version, and 1
// for every other id. Get uses it as the smallest room it accepts and as the number of bytes it
// writes.
uint32_t wordProperty(uint16_t id) {
  return id == QOR_LVDS_PROPERTY_HARDWARE_INFO || id == QOR_LVDS_PROPERTY_FIRMWARE_VERSION ? 4 : 1;
}

// The device's answer to a command without parameters (device information, firmware identity).
uint32_t askDevice(const kit::Call& call, uint8_t command, std::vector<uint8_t>& answer) {
  return call.exchange(command, 0, kit::RecordWriter(0), answer);
}

// The firmware's SerDes chip codes in the API's numbering; two chips with an MII are told apart from those without.
uint8_t serdesTypeOfFirmware(uint32_t port, uint8_t firmware) {
  // Codes up to here keep their number, apart from 4 and 6. Those two are matched first, because
  // they fall inside this range. Examples: firmware 4 gives 31 when the port reports an MII and 4
  // when it does not; 12 gives 12; 31 gives 30; 35 gives kUnknownSerdes.
  constexpr uint8_t kLastUnchanged = 29;
  constexpr uint8_t kMiiVariants[][2] = {{4, 31}, {6, 32}};
  constexpr uint8_t kRenumbered[][2] = {{30, 33}, {31, 30}, {32, 34}, {33, 35}, {34, 36}};
  for (const auto& [code, withMii] : kMiiVariants) {
    // Asks the device a second question, through Qor_Lvds_Common_SupportsMII. If that query fails,
    // the chip counts as one without an MII.
    if (firmware == code) return Qor_Lvds_Common_SupportsMII(port) ? withMii : firmware;
  }
  if (firmware <= kLastUnchanged) return firmware;
  for (const auto& [code, api] : kRenumbered) {
    if (firmware == code) return api;
  }
  return kUnknownSerdes;
}

// The property's value, as a u32 whatever its length.
uint32_t readProperty(const kit::Call& call, uint16_t id, uint32_t* value) {
  // Each branch writes *value before it checks that the answer was long enough. On a short answer,
  // the branch returns the error code and Get discards the value.
  const uint32_t port = call.port();
  std::vector<uint8_t> answer;
  switch (id) {
    case QOR_LVDS_PROPERTY_HARDWARE_INFO:
    case QOR_LVDS_PROPERTY_SERDES_TYPE: {
      if (uint32_t code = askDevice(call, lvds_generator::kDeviceInfoCommand, answer)) return code;
      const kit::AnswerReader reader(answer);
      if (id == QOR_LVDS_PROPERTY_HARDWARE_INFO) {
        *value = reader.u16(offsetof(DeviceInfoAnswer, value36));
      } else {
        *value = serdesTypeOfFirmware(port, reader.u8(offsetof(DeviceInfoAnswer, displayCode)));
      }
      return reader.complete() ? 0 : call.shortAnswer(reader);
    }
    case QOR_LVDS_PROPERTY_FIRMWARE_VERSION: {
      if (uint32_t code = askDevice(call, firmware::kIdentityCommand, answer)) return code;
      const kit::AnswerReader reader(answer);
      *value = reader.u8(firmware::kFirmwareMajorInIdentity) * 100u + reader.u8(firmware::kFirmwareMinorInIdentity);
      return reader.complete() ? 0 : call.shortAnswer(reader);
    }
    case QOR_LVDS_PROPERTY_EXTENSION_BOARD: {
      // Four bytes: the query byte, the port's LVDS channel and a zero u16. They are sent as one
      // record of the video-settings command.
      kit::RecordWriter record(4);
      record.u8(kExtensionBoardState).u8(channelOf(port)).u16(0);
      if (uint32_t code = call.exchange(lvds_settings::kVideoSettingsCommand, 1, record, answer)) return code;
      const kit::AnswerReader reader(answer);
      *value = reader.u8(kExtensionBoardOffset) == 1 ? 1 : 0;
      return reader.complete() ? 0 : call.shortAnswer(reader);
    }
    case QOR_LVDS_PROPERTY_IS_GRABBER:
      *value = Qor_Lvds_IsGrabber(port) ? 1 : 0;
      return 0;
    case QOR_LVDS_PROPERTY_IS_GENERATOR:
      *value = Qor_Lvds_IsGenerator(port) ? 1 : 0;
      return 0;
    case QOR_LVDS_PROPERTY_LVDS_CHANNEL:
      *value = channelOf(port);
      return 0;
    // Reached by QOR_LVDS_PROPERTY_PCIE_DMA_AVAILABLE and by any other id up to kLastPropertyId
    // that no case above names.
    default:
      *value = Qor_PcieDma_IsAvailable(port) ? 1 : 0;
      return 0;
  }
}

}  // namespace

extern "C" {

// A failed exchange and any exception both give false, so a device that cannot answer counts as
// having no MII.
bool Qor_Lvds_Common_SupportsMII(uint32_t port) try {
  const kit::Call call(kLvds, port);
  kit::RecordWriter record(sizeof(lvds_settings::PartsQuery));
  record.record(lvds_settings::PartsQuery{lvds_settings::kPartsQuery, lvds_settings::kMiiPart});
  std::vector<uint8_t> answer;
  if (call.exchange(lvds_settings::kControllerCommand, 1, record, answer) != 0) return false;
  return kit::AnswerReader(answer).u8(offsetof(lvds_settings::PartsAnswer, present)) != 0;
} catch (...) {
  return false;
}

// The checks run in this order: firmware, id range, both pointers, then *length against the
// property's size. On success *length becomes the number of bytes written. For example, the
// firmware version with *length 8 writes 4 bytes and sets *length to 4.
uint32_t Qor_Lvds_Common_Property_GetById(uint32_t port, uint16_t id, uint32_t* length, uint8_t* value) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (id > kLastPropertyId) return call.fail(kLvds.code(kInvalidParameter), "'propertyId' value is unknown");
  if (uint32_t code = call.checkPointer(length, "length")) return code;
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  const uint32_t needed = wordProperty(id);
  if (*length < needed) {
    return call.fail(kLvds.code(kInvalidParameter), "minimum length for selected property id value is %u bytes",
                     needed);
  }
  uint32_t property = 0;
  if (uint32_t code = readProperty(call, id, &property)) return code;
  // A four-byte property is copied in host byte order. A one-byte property keeps only the low byte
  // of the u32.
  if (needed == 4) {
    std::memcpy(value, &property, sizeof property);
  } else {
    *value = static_cast<uint8_t>(property);
  }
  *length = needed;
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

// Only the LVDS channel can be written. length is checked to be at least 1, but only value[0] is
// used, and the channel setter's code is returned as it is.
uint32_t Qor_Lvds_Common_Property_SetById(uint32_t port, uint16_t id, uint16_t length, const uint8_t* value) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (id > kLastPropertyId) return call.fail(kLvds.code(kInvalidParameter), "'propertyId' value is unknown");
  if (id != QOR_LVDS_PROPERTY_LVDS_CHANNEL)
    return call.fail(kLvds.code(kInvalidParameter), "this property is read-only");
  if (length < 1) {
    return call.fail(kLvds.code(kInvalidParameter), "minimum length for selected property id value is %u bytes", 1u);
  }
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  return Qor_Lvds_LvdsChannel_Set(port, value[0]);
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
