/*
 * Checks bus set-up values and packs them into firmware records and LVDS register writes, without
 * touching a port. Every check returns a Refusal built by refuse, whose non-zero code carries a
 * formatted text for the caller to record. The pack functions write their record only after all
 * checks pass, so a refused record is left as it was. linNodeConfig turns the file's LIN settings
 * into a node configuration that packLinNode checks and packs. lvdsSettingNames fixes the order of
 * the 44 LVDS values that grabber1FromSettings indexes by position.
 */
#include "open/bus_records.hpp"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "qor_error_codes.h"

namespace qor::client {
namespace {

constexpr uint64_t kNanosecondsPerSecond = 1000000000u;
// Indexed by the controller type, which packFlexRayInit first checks against
// QOR_FLEXRAY_CONTROLLER_TYPE_MAX.
constexpr uint16_t kFlexRayControllerCodes[] = {0x3535, 0x8566};
// Colour group g (0 to 7) goes to register 64 + g, so the colour registers are 64 to 71.
constexpr uint8_t kColourRegisters = 64;
// ORed into each used colour entry's byte; an unused entry's byte stays 0. For example, bit 5
// gives 5 | 32 = 37 (0x25).
constexpr uint32_t kColourBitSelected = 32;
// grabber1FromSettings fills this entry from "C0"; when it is used, grabber1Registers sets
// 0x200000 in the control register.
constexpr size_t kDataEnableSource = 26;  // colour group 6, third entry

// vsnprintf cuts the text to 255 characters. The format attribute lets the compiler check the
// arguments against the format.
__attribute__((format(printf, 2, 3))) Refusal refuse(uint32_t code, const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return {code, text};
}

Refusal mostModeAbove(uint32_t value, uint32_t maximum, const char* text) {
  // An accepted value gives an empty Refusal with code 0, which the loop in packMostNode passes
  // over.
  return value > maximum ? refuse(QOR_ERR_MOST_UNKNOWN_MODE, "%s: %u", text, value) : Refusal{};
}

// Four bytes into a register value, the first in the low byte.
uint32_t bytesToRegister(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return uint32_t{a} | uint32_t{b} << 8 | uint32_t{c} << 16 | uint32_t{d} << 24;
}

uint8_t colourByte(uint8_t entry) { return entry == QOR_LVDS_COLOUR_UNUSED ? 0 : entry | kColourBitSelected; }

bool isColourEntry(uint32_t entry) { return entry <= QOR_LVDS_COLOUR_BIT_MAX || entry == QOR_LVDS_COLOUR_UNUSED; }

// A bit count at a baud rate in ns, when it fits.
bool bitTimeNs(uint32_t bits, uint32_t baudRate, uint32_t& ns) {
  // baudRate must not be 0; linNodeConfig refuses that first. The per-bit time is truncated before
  // the multiply: 19200 baud gives 52083 ns, and 13 bits give 677079 ns. Both factors are below
  // 2^32, so the 64-bit product cannot overflow and only the u32 fit needs checking.
  const uint64_t time = uint64_t{bits} * (kNanosecondsPerSecond / baudRate);
  if (time > std::numeric_limits<uint32_t>::max()) return false;
  ns = static_cast<uint32_t>(time);
  return true;
}

}  // namespace

Refusal packCanInit(uint32_t mode, uint32_t flags, Qor_Can_InitInterface_Param_t& record) {
  if (mode > QOR_CAN_MODE_MAX) return refuse(QOR_ERR_CAN_UNKNOWN_MODE, "%u", mode);
  if (flags > QOR_CAN_INIT_FLAGS_VALID) return refuse(QOR_ERR_CAN_UNKNOWN_FLAG, "%u", flags);
  // The CAN FD mode flags are the valid bits from bit 3 up, and fdMode is the index of the one set
  // plus 1. For example, flags 0x10 give fdModes 2 and fdMode 2; no FD flag gives 0.
  const uint32_t fdModes = (flags & QOR_CAN_INIT_FLAGS_VALID) >> 3;
  if (std::popcount(fdModes) > 1) return refuse(QOR_ERR_CAN_INVALID_PARAMETER, "only 1 CAN FD MODE flag may be set");
  record = {};
  record.mode = static_cast<uint8_t>(mode);
  record.noAcknowledge = (flags & QOR_CAN_INIT_NO_ACKNOWLEDGE) ? 1 : 0;
  record.blinking = (flags & QOR_CAN_INIT_BLINKING) ? 1 : 0;
  // Inverted: the field is 1 when FLAG_2 is absent.
  record.flag2Clear = (flags & QOR_CAN_INIT_FLAG_2) ? 0 : 1;
  record.fdMode = fdModes == 0 ? 0 : static_cast<uint8_t>(std::countr_zero(fdModes) + 1);
  return {};
}

Qor_Can_SetBaudRate_Param_t canBaudRateRecord(uint32_t baudRate) {
  Qor_Can_SetBaudRate_Param_t record{};
  record.subFunction = QOR_CAN_BAUD_RATE_SET;
  record.baudRate = baudRate;
  return record;
}

Refusal packLinInit(uint32_t flags, Qor_Lin_InitInterface_Param_t& record) {
  if (flags > QOR_LIN_INIT_FLAGS_VALID) return refuse(QOR_ERR_LIN_UNKNOWN_FLAG, "unknown init interface flag");
  record = {0, static_cast<uint8_t>(flags & 1), static_cast<uint8_t>((flags >> 1) & 1),
            static_cast<uint8_t>((flags >> 2) & 1)};
  return {};
}

Refusal packLinNode(const Qor_Lin_NodeConfig_t& config, Qor_Lin_NodeConfig_Param_t& record) {
  if (config.flags > QOR_LIN_NODE_FLAGS_VALID) return refuse(QOR_ERR_LIN_UNKNOWN_FLAG, "Node_Config2 unknown flag");
  const bool master = config.flags & QOR_LIN_NODE_MASTER_TASK;
  const bool slave = config.flags & QOR_LIN_NODE_SLAVE_TASK;
  const bool detection = config.flags & QOR_LIN_NODE_BAUD_RATE_DETECTION;
  // Baud rate detection goes only with the slave task. A slave without detection needs a non-zero
  // slave baud rate; with detection, that rate may be 0.
  if (master && detection) {
    return refuse(QOR_ERR_LIN_INVALID_PARAMETER, "no baudrate detection allowed while master task is enabled");
  }
  if (slave && !detection && config.slaveBaudRate == 0) {
    return refuse(QOR_ERR_LIN_INVALID_PARAMETER, "baudRate is zero");
  }
  record = {};
  if (master) {
    record.masterTask = 1;
    record.baudRate = config.masterBaudRate;
    for (size_t i = 0; i < std::size(record.masterTicks); ++i) {
      record.masterTicks[i] = config.masterTimesNs[i] / QOR_LIN_TICK_NS;
    }
  }
  if (slave) {
    record.slaveTask = 1;
    // With both tasks set, the slave's rate overwrites the master's in the shared baudRate field;
    // linNodeConfig gives both the same value.
    record.baudRate = config.slaveBaudRate;
    record.baudRateDetection = detection ? 1 : 0;
    record.slaveBaudRate = config.slaveBaudRate;
    // Times are truncated to whole ticks of QOR_LIN_TICK_NS.
    for (size_t i = 0; i < std::size(record.slaveTicks); ++i) {
      record.slaveTicks[i] = config.slaveTimesNs[i] / QOR_LIN_TICK_NS;
    }
  }
  return {};
}

Refusal linNodeConfig(const LinSettings& settings, Qor_Lin_NodeConfig_t& config) {
  // config is cleared first; after a refusal it may already hold the break time.
  config = {};
  // Only the master task needs the baud rate here, to turn bit counts into ns. A slave's zero baud
  // rate is left for packLinNode to judge.
  if (settings.masterTask != 0) {
    if (settings.baudRate == 0) return refuse(QOR_ERR_LIN_INVALID_PARAMETER, "baudRate is zero");
    const struct {
      const char* name;
      uint32_t bits;
    } times[] = {{"BreakTime", settings.breakBits}, {"BreakDelimiterTime", settings.breakDelimiterBits}};
    for (size_t i = 0; i < std::size(times); ++i) {
      if (!bitTimeNs(times[i].bits, settings.baudRate, config.masterTimesNs[i])) {
        return refuse(QOR_ERR_LIN_INVALID_PARAMETER, "%s of %u bit times at %u baud is longer than %u ns",
                      times[i].name, times[i].bits, settings.baudRate, std::numeric_limits<uint32_t>::max());
      }
    }
    config.flags |= QOR_LIN_NODE_MASTER_TASK;
    config.masterBaudRate = settings.baudRate;
  }
  if (settings.slaveTask != 0) {
    config.flags |= QOR_LIN_NODE_SLAVE_TASK;
    if (settings.baudRateDetection != 0) config.flags |= QOR_LIN_NODE_BAUD_RATE_DETECTION;
    config.slaveBaudRate = settings.baudRate;
  }
  return {};
}

Refusal packFlexRayInit(uint32_t flags, uint32_t controllerType, uint32_t transceiverType,
                        Qor_FlexRay_Init_Param_t& record) {
  if (controllerType > QOR_FLEXRAY_CONTROLLER_TYPE_MAX) {
    return refuse(QOR_ERR_FLEXRAY_INVALID_PARAMETER, "controller type '0x%02x' is unknown", controllerType);
  }
  if (transceiverType != 0) {
    return refuse(QOR_ERR_FLEXRAY_INVALID_PARAMETER, "transceiver type '0x%02x' is unknown", transceiverType);
  }
  record = {0, flags, kFlexRayControllerCodes[controllerType], 1};
  return {};
}

Refusal packMostNode(uint32_t clockMode, uint32_t deviceMode, uint32_t networkMasterMode,
                     uint32_t logicalNodeAddressMode, uint16_t word1, uint16_t word2,
                     Qor_Most_NodeProperties_Param_t& record) {
  // All four refusals are built, texts included, before the first non-zero one is returned, in the
  // order clock, device, network master, logical node address.
  for (const Refusal& refusal :
       {mostModeAbove(clockMode, 1, "Unknown clockMode"), mostModeAbove(deviceMode, 2, "Unknown deviceMode"),
        mostModeAbove(networkMasterMode, 1, "Unknown networkMasterMode"),
        mostModeAbove(logicalNodeAddressMode, 1, "Unknown logicalNodeAddressMode")}) {
    if (refusal) return refusal;
  }
  record = {0,
            static_cast<uint8_t>(clockMode),
            static_cast<uint8_t>(deviceMode),
            static_cast<uint8_t>(networkMasterMode),
            static_cast<uint8_t>(logicalNodeAddressMode),
            word1,
            word2};
  return {};
}

Qor_Lvds_FrameGrabber2_Mode_Param_t grabber2ModeRecord(uint8_t channel, uint8_t mode) {
  return {0, channel, 0, QOR_LVDS_AUTOMATIC_READ_OUT, 1, mode};
}

// Entries are checked in order, and the first bad index is reported. For example, entry 3 holding
// 40 gives "colour map entry 3 is 40".
Refusal checkGrabber1(const Qor_Lvds_FrameGrabber_Init_Parameters_t& grabber) {
  for (size_t i = 0; i < std::size(grabber.colourMap); ++i) {
    if (!isColourEntry(grabber.colourMap[i])) {
      return refuse(QOR_ERR_LVDS_INVALID_PARAMETER, "colour map entry %zu is %u: a bit from 0 to 31 or 255 expected", i,
                    grabber.colourMap[i]);
    }
  }
  return {};
}

std::vector<RegisterWrite> grabber1Registers(const Qor_Lvds_FrameGrabber_Init_Parameters_t& grabber) {
  // Writes go out in list order. Register 2 gets 1, and 16 gets the frame size with height in the
  // high half (1280 by 720 gives 0x02D00500). 18 gets the sync widths the same way, 64 to 71 the
  // colour groups, 73 gets 32, and control register 3 comes last.
  std::vector<RegisterWrite> writes = {
      {2, 1},
      {16, uint32_t{grabber.height} << 16 | grabber.width},
      {18, uint32_t{grabber.syncWidthVertical} << 16 | grabber.syncWidthHorizontal},
  };
  for (uint8_t group = 0; group < 8; ++group) {
    const uint8_t* entries = grabber.colourMap + 4 * group;
    writes.push_back({static_cast<uint8_t>(kColourRegisters + group),
                      bytesToRegister(colourByte(entries[0]), colourByte(entries[1]), colourByte(entries[2]),
                                      colourByte(entries[3]))});
  }
  writes.push_back({73, 32});
  uint32_t control = 0x1000000;
  if (grabber.colourMap[kDataEnableSource] != QOR_LVDS_COLOUR_UNUSED) control |= 0x200000;
  // Each level or edge flag sets its bit only when it is exactly 1; any other value leaves the bit
  // clear.
  if (grabber.clockEdge == 1) control |= 0x10000;
  if (grabber.vSyncLevel == 1) control |= 0x20000;
  if (grabber.hSyncLevel == 1) control |= 0x40000;
  if (grabber.dataEnableLevel == 1) control |= 0x80000;
  writes.push_back({3, control});
  return writes;
}

RegisterWrite deserializerVector(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return {80, bytesToRegister(a, b, c, d)};
}

const std::array<std::string, kLvdsSettingCount>& lvdsSettingNames() {
  // Built once on first call. Indices 0 to 7 are sizes and levels, then four names per k, so
  // "Red0" is 8, "C0" is 11 and "Red1" is 12. The deserializer names are 40 to 43, 44 in all.
  static const std::array<std::string, kLvdsSettingCount> names = [] {
    std::array<std::string, kLvdsSettingCount> list = {"Width",
                                                       "Height",
                                                       "SyncWidthHorizontal",
                                                       "SyncWidthVertical",
                                                       "SignalLevelDataEnable",
                                                       "SignalLevelHSync",
                                                       "SignalLevelVSync",
                                                       "ClockEdge"};
    size_t next = 8;
    for (int k = 0; k < 8; ++k) {
      for (const char* colour : {"Red", "Green", "Blue", "C"}) list[next++] = colour + std::to_string(k);
    }
    for (int k = 0; k < 4; ++k) list[next++] = "DeserializerConfig" + std::to_string(k);
    return list;
  }();
  return names;
}

Refusal grabber1FromSettings(std::span<const uint32_t, kLvdsSettingCount> values, Grabber1Settings& settings) {
  constexpr size_t kColours = 8;
  constexpr size_t kDeserializer = 40;
  const auto& names = lvdsSettingNames();
  // All 44 values are checked before any field is written: indices 0 to 3 up to 0xFFFF, 4 to 7 and
  // 40 to 43 up to 0xFF, and 8 to 39 as colour entries.
  for (size_t i = 0; i < kLvdsSettingCount; ++i) {
    const bool colour = i >= kColours && i < kDeserializer;
    const uint32_t maximum = i < 4 ? 0xFFFF : 0xFF;
    if (colour ? !isColourEntry(values[i]) : values[i] > maximum) {
      return refuse(QOR_ERR_LVDS_INVALID_PARAMETER, "'%s' is out of range: %u", names[i].c_str(), values[i]);
    }
  }
  Qor_Lvds_FrameGrabber_Init_Parameters_t& grabber = settings.grabber;
  grabber = {};
  grabber.width = static_cast<uint16_t>(values[0]);
  grabber.height = static_cast<uint16_t>(values[1]);
  grabber.syncWidthHorizontal = static_cast<uint16_t>(values[2]);
  grabber.syncWidthVertical = static_cast<uint16_t>(values[3]);
  grabber.dataEnableLevel = static_cast<uint8_t>(values[4]);
  grabber.hSyncLevel = static_cast<uint8_t>(values[5]);
  grabber.vSyncLevel = static_cast<uint8_t>(values[6]);
  grabber.clockEdge = static_cast<uint8_t>(values[7]);
  // Unit k of the file is Red<k>, Green<k>, Blue<k>, C<k>.
  const auto entry = [&](size_t colour, size_t k) { return static_cast<uint8_t>(values[kColours + 4 * k + colour]); };
  enum { kRed, kGreen, kBlue, kControl };
  // The map is ordered blue, green, red by unit. For example, Blue3 (value 22) lands at
  // colourMap[3] and Red3 (value 20) at colourMap[19].
  for (size_t k = 0; k < 8; ++k) {
    grabber.colourMap[k] = entry(kBlue, k);
    grabber.colourMap[8 + k] = entry(kGreen, k);
    grabber.colourMap[16 + k] = entry(kRed, k);
  }
  // The control entries take C2, C1, C0, then C3 to C7, so C0 lands at colourMap[26].
  const size_t controlOrder[] = {2, 1, 0, 3, 4, 5, 6, 7};
  for (size_t i = 0; i < std::size(controlOrder); ++i) grabber.colourMap[24 + i] = entry(kControl, controlOrder[i]);
  for (size_t i = 0; i < settings.deserializer.size(); ++i) {
    settings.deserializer[i] = static_cast<uint8_t>(values[kDeserializer + i]);
  }
  return {};
}

}  // namespace qor::client
