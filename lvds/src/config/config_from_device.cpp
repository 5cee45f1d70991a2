// Reading a device into a configuration record, through the library's own getters.
#include "config/config_from_device.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/config_data_properties.hpp"
#include "config/config_device.hpp"
#include "lvds_library.hpp"
#include "qor_api.h"
#include "qor_lvds.h"

namespace qor::lvds::config {

namespace {

// The grabbers that configure their channels one by one have two.
constexpr uint8_t kChannelsRead = 2;

// A property's bytes as the device sent them, zero-extended.
template <class Getter>
uint32_t readValue(Getter get, uint16_t room, uint32_t* value) {
  // The buffer holds four bytes. room tells the getter how many the property may use, and length
  // comes back as the count sent, capped at 4 in the copy. A 1-byte answer 0x05 leaves the upper
  // three bytes 0.
  uint8_t bytes[4] = {};
  uint16_t length = room;
  if (uint32_t code = get(&length, bytes)) return code;
  *value = 0;
  std::memcpy(value, bytes, std::min<uint16_t>(length, sizeof bytes));
  return 0;
}

uint32_t channelProperty(uint32_t port, uint8_t channel, uint8_t id, uint32_t* value) {
  // Reads a property of the given channel, with room for one byte.
  return readValue(
      [&](uint16_t* length, uint8_t* bytes) {
        return Qor_Lvds_FrameGrabber_Property_GetById(port, channel, id, length, bytes);
      },
      1, value);
}

// Video settings are read with room for four bytes.
uint32_t videoSetting(uint32_t port, uint16_t id, uint32_t* value) {
  return readValue(
      [&](uint16_t* length, uint8_t* bytes) {
        return Qor_Lvds_FrameGrabber_VideoSettings_Property_GetById(port, id, length, bytes);
      },
      4, value);
}

uint32_t dataProperty(uint32_t port, const DataProperty& property, uint32_t* value) {
  // The pass-through property is read with one byte of room, and every other data property with
  // four.
  return readValue(
      [&](uint16_t* length, uint8_t* bytes) {
        return Qor_Lvds_Common_Data_Property_GetById(port, property.id, length, bytes);
      },
      property.id == kPassThroughProperty ? 1 : 4, value);
}

uint32_t serdes(uint32_t port, Record& record) {
  uint8_t bytes[4] = {};
  uint32_t length = sizeof bytes;
  // Only the first byte of the SerDes type property is kept as the type. The name is copied from
  // the table, cut to the field's size if it is longer.
  if (uint32_t code = Qor_Lvds_Common_Property_GetById(port, QOR_LVDS_PROPERTY_SERDES_TYPE, &length, bytes)) {
    return code;
  }
  record.serdesType = bytes[0];
  std::snprintf(record.serdesName, sizeof record.serdesName, "%s", serdesName(record.serdesType));
  return 0;
}

// Unpacks the grabber's init parameters. colourMap is laid out as blue at 0–7, green at 8–15 and
// red at 16–23, then the vertical sync, horizontal sync and data enable entries at 24, 25 and 26,
// and the five control entries C3 to C7 at 27–31.
void fromInitInfo(const Qor_Lvds_FrameGrabber_Init_Parameters_t& init, Record& record) {
  GrabberPart& part = record.grabber;
  record.width = init.width;
  record.height = init.height;
  record.horizontalSyncPolarity = init.hSyncLevel;
  record.verticalSyncPolarity = init.vSyncLevel;
  record.dataEnablePolarity = init.dataEnableLevel;
  record.pixelClockEdge = init.clockEdge;
  part.horizontalBackPorch = init.syncWidthHorizontal;
  part.verticalBackPorch = init.syncWidthVertical;
  std::memcpy(part.blue, init.colourMap, 8);
  std::memcpy(part.green, init.colourMap + 8, 8);
  std::memcpy(part.red, init.colourMap + 16, 8);
  part.verticalSyncSignal = init.colourMap[24];
  part.horizontalSyncSignal = init.colourMap[25];
  part.dataEnableSignal = init.colourMap[26];
  std::memcpy(part.control, init.colourMap + 27, sizeof part.control);
}

uint32_t captureArea(uint32_t port, GrabberPart& part) {
  uint32_t area[4] = {};
  // The capture area comes back as vertical start, horizontal start, vertical end and horizontal
  // end, each cut to 16 bits.
  if (uint32_t code = Qor_Lvds_FrameGrabber_GetCaptureArea(port, &area[0], &area[1], &area[2], &area[3])) return code;
  part.verticalStart = static_cast<uint16_t>(area[0]);
  part.horizontalStart = static_cast<uint16_t>(area[1]);
  part.verticalEnd = static_cast<uint16_t>(area[2]);
  part.horizontalEnd = static_cast<uint16_t>(area[3]);
  return 0;
}

// The sizes follow from the totals and blanks (in 16 bits, as the record holds them).
uint32_t generatorTiming(uint32_t port, Record& record) {
  Qor_Lvds_FrameGenerator_HardwareInfo2_t info{};
  if (uint32_t code = Qor_Lvds_FrameGenerator_GetHardwareInfo2(port, &info)) return code;
  const Qor_Lvds_FrameGenerator_Timing_t timing = info.timing;
  GeneratorPart& part = record.generator;
  part.pixelClockFrequency = timing.pixelClock;
  part.horizontalSyncWidth = static_cast<uint16_t>(timing.horizontalSync);
  part.horizontalFrontPorch = static_cast<uint16_t>(timing.horizontalFrontPorch);
  // The back porch is what the blank leaves after the front porch and the sync: a blank of 280
  // with a front porch of 88 and a sync of 44 gives 280 - 88 - 44 = 148.
  part.horizontalBackPorch =
      static_cast<uint16_t>(timing.horizontalBlank - timing.horizontalFrontPorch - timing.horizontalSync);
  part.verticalSyncWidth = static_cast<uint16_t>(timing.verticalSync);
  part.verticalFrontPorch = static_cast<uint16_t>(timing.verticalFrontPorch);
  part.verticalBackPorch =
      static_cast<uint16_t>(timing.verticalBlank - timing.verticalFrontPorch - timing.verticalSync);
  // The visible size is the total minus the blank: a total of 2200 with a blank of 280 gives a
  // width of 1920.
  record.width = static_cast<uint16_t>(timing.horizontalTotal - timing.horizontalBlank);
  record.height = static_cast<uint16_t>(timing.verticalTotal - timing.verticalBlank);
  return 0;
}

uint32_t generatorRouting(uint32_t port, Record& record) {
  Qor_Lvds_VideoSettings_Routing_t routing{};
  if (uint32_t code = Qor_Lvds_Common_VideoSettings_Routing_Get(port, 0, reinterpret_cast<uint8_t*>(&routing))) {
    return code;
  }
  // The video bit sources fill the generator's routing table. The polarities and the clock edge go
  // to record-level fields, so on a device that both grabs and generates they replace what
  // fromInitInfo set.
  std::memcpy(record.generator.routing, routing.videoBitSources, sizeof routing.videoBitSources);
  record.horizontalSyncPolarity = routing.horizontalSyncPolarity;
  record.verticalSyncPolarity = routing.verticalSyncPolarity;
  record.dataEnablePolarity = routing.dataEnablePolarity;
  record.pixelClockEdge = routing.pixelClockEdge;
  record.generator.lockOutputEnable = routing.enableMode;
  record.generator.lockPolarity = routing.furtherPolarity;
  return 0;
}

// The grabber's channels, read with the port's LVDS channel switched to each; it is switched back on every path.
uint32_t channels(uint32_t port, GrabberPart& part) {
  uint32_t mode = 0;
  // The mode is read from channel 0, and it decides for all channels whether their data types are
  // CSI-2, DSI or not read.
  if (uint32_t code = channelProperty(port, 0, kModeProperty, &mode)) return code;
  if (mode == kCsi2Mode) {
    part.channelFlags |= kCsi2;
    uint32_t extension = 0;
    if (uint32_t code = channelProperty(port, 0, kCsi2VcxProperty, &extension)) return code;
    if (extension != 0) part.channelFlags |= kCsi2Vcx;
  } else if (mode == kDsiMode) {
    part.channelFlags |= kDsi;
  }
  // The selected LVDS channel is saved because the pixel mode is read through whichever channel is
  // selected. It is set back after the loop whatever happened.
  const uint8_t selected = Qor_Lvds_LvdsChannel_Get(port);
  uint32_t result = 0;
  // The loop stops after the first failure. channelCount counts only channels read completely, so
  // a failure on channel 1 leaves the count at 1 and channel 1 partly filled.
  for (uint8_t id = 0; id < kChannelsRead && result == 0; ++id) {
    Channel& channel = part.channels[id];
    channel.id = id;
    uint32_t value = 0;
    result = channelProperty(port, id, kEnabledProperty, &value);
    if (result == 0 && value != 0) channel.flags |= kChannelEnabled;
    // GetPixelMode takes no channel argument, so the channel is switched to id first.
    if (result == 0) result = Qor_Lvds_LvdsChannel_Set(port, id);
    if (result == 0) result = Qor_Lvds_FrameGrabber_GetPixelMode(port, &channel.pixelMode);
    // CSI-2 takes precedence over DSI. With neither flag set, no data type is read and dataType
    // keeps its previous value.
    const uint8_t typeProperty = (part.channelFlags & kCsi2) != 0  ? kCsi2DataTypeProperty
                                 : (part.channelFlags & kDsi) != 0 ? kDsiDataTypeProperty
                                                                   : 0;
    if (result == 0 && typeProperty != 0) result = channelProperty(port, id, typeProperty, &value);
    if (result == 0 && typeProperty != 0) channel.dataType = static_cast<uint8_t>(value);
    if (result == 0) result = channelProperty(port, id, kVirtualChannelProperty, &value);
    if (result == 0) channel.virtualChannelId = static_cast<uint8_t>(value);
    if (result == 0) ++part.channelCount;
  }
  const uint32_t restored = Qor_Lvds_LvdsChannel_Set(port, selected);
  // A read failure wins over a failure to restore the channel. When every read succeeded, the
  // restore's code is returned.
  return result != 0 ? result : restored;
}

// A video setting the device does not support stays "not set"; any other failure ends the reading. The APIX mode
// comes from the SerDes chip where there is one (current interface).
uint32_t videoSettings(uint32_t port, Record& record, bool throughSerdes) {
  // kVideoSettings is walked by index so that the APIX setting can be recognised by its position.
  for (size_t index = 0; index < std::size(kVideoSettings); ++index) {
    const VideoSetting& setting = kVideoSettings[index];
    uint32_t value = 0;
    // With throughSerdes, the APIX mode is first read from the SerDes and decoded with
    // kApixSerdes. kSerdesNotThere falls back to the video-settings property, and any other
    // failure ends the reading.
    if (index == kApixSetting && throughSerdes) {
      const uint32_t code = readValue(
          [&](uint16_t* length, uint8_t* bytes) {
            return Qor_Lvds_SerDes_Property_GetById(port, kApixSerdesProperty, length, bytes);
          },
          1, &value);
      if (code == 0) {
        record.*setting.field = kApixSerdes.decode(value);
        continue;
      }
      if (code != kSerdesNotThere) return code;
    }
    const uint32_t code = videoSetting(port, setting.property, &value);
    // An unsupported setting leaves its field untouched, which is 0 because both callers clear
    // these fields beforehand.
    if (code == kNotSupported) continue;
    if (code != 0) return code;
    record.*setting.field = setting.choices.decode(value);
  }
  return 0;
}

// A device without data channel leaves every data field 0. Past the mode, a failed read gives its field's default
// (current interface) or ends the reading (deprecated).
uint32_t dataProperties(uint32_t port, Record& record, bool current) {
  // Every data field is set to 0 first, so that an early return leaves no values from before.
  for (const DataProperty& property : kDataProperties) setField(property, record, 0);
  for (const DataProperty& property : kDataProperties) {
    // The deprecated interface never reads pass-through, so that field stays 0.
    if (property.id == kPassThroughProperty && !current) continue;
    uint32_t value = 0;
    const uint32_t code = dataProperty(port, property, &value);
    // A mode read that reports no data channel ends the reading with success. The fields not yet
    // reached keep the 0 set above.
    if (property.kind == DataKind::Mode && code == kNoDataChannel) return 0;
    // A mode failure always ends the reading. Any other failure ends it only in the deprecated
    // interface; in the current one the field gets readFailureValue instead.
    if (code != 0 && (property.kind == DataKind::Mode || !current)) return code;
    setField(property, record, code == 0 ? decode(property, value) : readFailureValue(property));
  }
  return 0;
}

}  // namespace

uint32_t readDevice(uint32_t port, Record& record) {
  LastErrors& errors = currentErrors();
  // The record is reset so that every field the reads below skip holds 0, which is "not set" for
  // the video settings.
  record = Record{};
  // The port's last error is cleared so that the table afterwards holds only this read's non-fatal
  // failures.
  errors.clear(port);
  record.deviceType = kNeither;
  // Both role checks run: a port that is both becomes kGeneratorAndGrabber, and one that is
  // neither stays kNeither.
  if (Qor_Lvds_IsGrabber(port)) record.deviceType = kGrabber;
  if (Qor_Lvds_IsGenerator(port)) record.deviceType = record.deviceType == kNeither ? kGenerator : kGeneratorAndGrabber;
  if (uint32_t code = serdes(port, record)) return code;
  if (grabs(record.deviceType)) {
    GrabberPart& part = record.grabber;
    if (!modelOf(port).grabsAndGenerates()) record.flags |= kPerChannel;
    Qor_Lvds_FrameGrabber_Init_Parameters_t init{};
    // A failed init read is recorded but does not end the call; the fields it would fill keep 0.
    const uint32_t code = Qor_Lvds_FrameGrabber_GetInitInfo(port, &init);
    if (code == 0) fromInitInfo(init, record);
    errors.record(port, "Grabber Configuration", code);
    if (uint32_t area = captureArea(port, part)) return area;
    if ((record.flags & kPerChannel) == 0) {
      // Without per-channel configuration, a single channel is counted and only its pixel mode is
      // read.
      part.channelCount = 1;
      if (uint32_t mode = Qor_Lvds_FrameGrabber_GetPixelMode(port, &part.channels[0].pixelMode)) return mode;
    } else if (uint32_t failed = channels(port, part)) {
      return failed;
    }
  }
  if (generates(record.deviceType)) {
    // The generator reads are recorded, not fatal, and generatorRouting runs even after a failed
    // timing read.
    errors.record(port, "Generator Configuration", generatorTiming(port, record));
    errors.record(port, "Generator Configuration", generatorRouting(port, record));
  }
  if (uint32_t code = videoSettings(port, record, true)) return code;
  return dataProperties(port, record, true);
}

uint32_t readDeviceDeprecated(uint32_t port, Record& record) {
  // Unlike readDevice, this does not reset the record: on entry, registerCount and registers name
  // the registers to read. Only the flags are cleared.
  record.flags = 0;
  uint8_t grabber = 0;
  uint32_t length = 1;
  if (uint32_t code = Qor_Lvds_Common_Property_GetById(port, QOR_LVDS_PROPERTY_IS_GRABBER, &length, &grabber)) {
    return code;
  }
  // Any nonzero byte means a grabber; this interface never reports both roles or neither.
  record.deviceType = grabber != 0 ? kGrabber : kGenerator;
  if (uint32_t code = serdes(port, record)) return code;
  if (record.deviceType == kGrabber) {
    record.grabber = {};
    Qor_Lvds_FrameGrabber_Init_Parameters_t init{};
    // Every read in this interface is fatal, unlike the recorded reads of readDevice.
    if (uint32_t code = Qor_Lvds_FrameGrabber_GetInitInfo(port, &init)) return code;
    fromInitInfo(init, record);
    record.grabber.channelCount = 1;
    if (uint32_t code = Qor_Lvds_FrameGrabber_GetPixelMode(port, &record.grabber.channels[0].pixelMode)) return code;
    if (uint32_t code = captureArea(port, record.grabber)) return code;
  } else {
    record.generator = {};
    if (uint32_t code = generatorTiming(port, record)) return code;
    if (uint32_t code = generatorRouting(port, record)) return code;
  }
  if (record.registerCount != 0) {
    Qor_Lvds_DeserializerVector_t request{};
    request.count = record.registerCount;
    for (uint16_t index = 0; index < request.count; ++index) {
      // Each request entry carries the register's address and device, with data 0.
      request.entries[index] = {record.registers[index].address, record.registers[index].device, 0};
    }
    Qor_Lvds_DeserializerVector_t answer{};
    if (uint32_t code = Qor_Lvds_FrameGrabber_Get_DeserializerVector2(port, &request, &answer)) return code;
    // The answer's count replaces registerCount, and its entries are copied over the record's as
    // they come.
    record.registerCount = answer.count;
    std::memcpy(record.registers, answer.entries, sizeof answer.entries[0] * answer.count);
  }
  // The video settings are cleared here because the record was not reset, so an unsupported
  // setting reads as not set.
  for (const VideoSetting& setting : kVideoSettings) record.*setting.field = 0;
  if (uint32_t code = videoSettings(port, record, false)) return code;
  return dataProperties(port, record, false);
}

}  // namespace qor::lvds::config
