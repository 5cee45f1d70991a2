// The deprecated configuration record, field by field in the library's record and back.
#include <algorithm>
#include <cstring>

#include "config/config_deprecated.hpp"

namespace qor::lvds::config {

namespace {

// The fields both records hold alike, copied in one direction or the other.
template <class From, class To>
void copyCommon(const From& from, To& to) {
  // Instantiated in both directions, so every member named here must exist in both record types
  // under the same name.
  to.width = from.width;
  to.height = from.height;
  to.horizontalSyncPolarity = from.horizontalSyncPolarity;
  to.verticalSyncPolarity = from.verticalSyncPolarity;
  to.dataEnablePolarity = from.dataEnablePolarity;
  to.pixelClockEdge = from.pixelClockEdge;
  to.edidLoopThrough = from.edidLoopThrough;
  to.busWidth = from.busWidth;
  to.apixMode = from.apixMode;
  to.transceiverPowerDown = from.transceiverPowerDown;
  to.modeSelect = from.modeSelect;
  to.frequencyMode = from.frequencyMode;
  to.lvdsLinkDataMapping = from.lvdsLinkDataMapping;
  to.dataMode = from.dataMode;
  to.spiMasterCpha = from.spiMasterCpha;
  to.spiMasterCpol = from.spiMasterCpol;
  to.spiMasterCsMode = from.spiMasterCsMode;
  to.spiSlaveCpha = from.spiSlaveCpha;
  to.i2cMasterBaudRate = from.i2cMasterBaudRate;
  to.i2cMasterClockStretching = from.i2cMasterClockStretching;
  to.i2cMasterStopNack = from.i2cMasterStopNack;
  to.i2cSlaveBaudRate = from.i2cSlaveBaudRate;
  to.uartParity = from.uartParity;
  to.uartBaudRate = from.uartBaudRate;
  to.registerCount = from.registerCount;
  // The count is copied as given, but at most kMaxRegisters entries are copied. For example, a
  // count of 3 copies 3 entries, and an oversized count cannot run past either array.
  std::memcpy(to.registers, from.registers,
              sizeof to.registers[0] * std::min<uint32_t>(from.registerCount, kMaxRegisters));
}

// Copies only the grabber fields whose names match in both records. The colour and control arrays
// have different names in the two types, so the callers copy them.
template <class From, class To>
void copyGrabber(const From& from, To& to) {
  to.verticalStart = from.verticalStart;
  to.horizontalStart = from.horizontalStart;
  to.verticalEnd = from.verticalEnd;
  to.horizontalEnd = from.horizontalEnd;
  to.horizontalBackPorch = from.horizontalBackPorch;
  to.verticalBackPorch = from.verticalBackPorch;
  to.horizontalSyncSignal = from.horizontalSyncSignal;
  to.verticalSyncSignal = from.verticalSyncSignal;
  to.dataEnableSignal = from.dataEnableSignal;
}

// The routing copy takes its size from the destination array.
template <class From, class To>
void copyGenerator(const From& from, To& to) {
  to.pixelClockFrequency = from.pixelClockFrequency;
  to.lockOutputEnable = from.lockOutputEnable;
  to.lockPolarity = from.lockPolarity;
  to.horizontalFrontPorch = from.horizontalFrontPorch;
  to.horizontalBackPorch = from.horizontalBackPorch;
  to.horizontalSyncWidth = from.horizontalSyncWidth;
  to.verticalFrontPorch = from.verticalFrontPorch;
  to.verticalBackPorch = from.verticalBackPorch;
  to.verticalSyncWidth = from.verticalSyncWidth;
  std::memcpy(to.routing, from.routing, sizeof to.routing);
}

}  // namespace

Record fromDeprecated(const Deprecated& deprecated) {
  // Value-initialised, so every field not set below stays zero, including the part for the other
  // device type.
  Record record{};
  record.flags = deprecated.flags;
  record.deviceType = deprecated.deviceType;
  // The name is copied up to its first NUL within the deprecated array. The rest of the record's
  // name stays zero from the initialisation.
  std::memcpy(record.serdesName, deprecated.serdesName, strnlen(deprecated.serdesName, sizeof deprecated.serdesName));
  record.serdesType = deprecated.serdesType;
  copyCommon(deprecated, record);
  record.spiMasterClockDivider = deprecated.spiMasterClockDivider;
  record.spiSlaveCsIdle = deprecated.spiSlaveCsIdle;
  // The deprecated record has no pass-through, so the field is marked not set rather than left at
  // 0.
  record.passThrough = kUnset32;
  // Only the grabber or the generator part is copied. Any other device type carries just the
  // common fields.
  if (deprecated.deviceType == kGrabber) {
    const auto& from = deprecated.device.grabber;
    auto& to = record.grabber;
    copyGrabber(from, to);
    std::memcpy(to.red, from.redBits, sizeof to.red);
    std::memcpy(to.green, from.greenBits, sizeof to.green);
    std::memcpy(to.blue, from.blueBits, sizeof to.blue);
    std::memcpy(to.control, from.controlSignals, sizeof to.control);
    // The deprecated grabber has one pixel mode, which becomes the single channel 0.
    to.channelCount = 1;
    to.channels[0].pixelMode = from.pixelMode;
  } else if (deprecated.deviceType == kGenerator) {
    copyGenerator(deprecated.device.generator, record.generator);
  }
  return record;
}

Deprecated toDeprecated(const Record& record) {
  // Zeroed first, so the reserved bytes leave as 0. Copying at most one byte less than the name
  // array keeps its last byte as the terminating NUL.
  Deprecated deprecated{};
  deprecated.flags = record.flags;
  // These casts keep only the low byte of the record's wider fields.
  deprecated.deviceType = static_cast<uint8_t>(record.deviceType);
  std::memcpy(deprecated.serdesName, record.serdesName, strnlen(record.serdesName, sizeof deprecated.serdesName - 1));
  deprecated.serdesType = static_cast<uint8_t>(record.serdesType);
  copyCommon(record, deprecated);
  deprecated.spiMasterClockDivider = static_cast<uint8_t>(record.spiMasterClockDivider);
  deprecated.spiSlaveCsIdle = static_cast<uint8_t>(record.spiSlaveCsIdle);
  if (record.deviceType == kGrabber) {
    const auto& from = record.grabber;
    auto& to = deprecated.device.grabber;
    copyGrabber(from, to);
    std::memcpy(to.redBits, from.red, sizeof to.redBits);
    std::memcpy(to.greenBits, from.green, sizeof to.greenBits);
    std::memcpy(to.blueBits, from.blue, sizeof to.blueBits);
    std::memcpy(to.controlSignals, from.control, sizeof to.controlSignals);
    // Only channel 0's pixel mode goes back. Any other channels and the channel flags are dropped.
    to.pixelMode = from.channels[0].pixelMode;
  } else if (record.deviceType == kGenerator) {
    copyGenerator(record.generator, deprecated.device.generator);
  }
  return deprecated;
}

uint32_t checkDeprecated(const kit::Call& call, const Deprecated& record) {
  // The checks run in a fixed order: flags, then reserved bytes, then the register count. The
  // first failure is the one reported.
  if (record.flags != 0) return call.fail(kLvds.code(kUnknownFlag), "unknown configuration flag");
  const bool grabber = record.deviceType == kGrabber;
  // The union's reserved bytes are checked only for the part the device type selects. For a type
  // that is neither grabber nor generator, only the record's own reserved fields are checked.
  const bool reservedClear =
      std::ranges::all_of(record.reserved5, [](uint8_t byte) { return byte == 0; }) && record.reserved326 == 0 &&
      record.reserved2383 == 0 &&
      (grabber ? std::ranges::all_of(record.device.grabber.reserved, [](uint8_t b) { return b == 0; })
               : record.deviceType != kGenerator || record.device.generator.reserved == 0);
  if (!reservedClear) return call.fail(kLvds.code(kInvalidParameter), "%s", kit::Call::kReservedText);
  if (record.registerCount > kMaxRegisters) {
    return call.fail(kLvds.code(kInvalidParameter), "SerDesDeviceConfig: maximum number of registers = %u",
                     kMaxRegisters);
  }
  return 0;
}

}  // namespace qor::lvds::config
