// Configuring a device from a configuration record, in a fixed order: the grabber, the generator, then the video
// settings, the data channel's properties and the SerDes registers.
#include "config/config_apply.hpp"

#include <algorithm>
#include <cstring>
#include <span>

#include "capture/capture_control.hpp"
#include "config/config_data_properties.hpp"
#include "config/config_device.hpp"
#include "lvds_library.hpp"
#include "qor_api.h"
#include "qor_lvds.h"

namespace qor::lvds::config {

namespace {

// Answers that mean the device takes the value as it is, or has nothing of the kind.
constexpr uint32_t kBusWidthTaken = 0xE9;
// Answers to the pass-through property that dataProperties neither records nor treats as an error.
constexpr uint32_t kPassThroughTaken[] = {0x53, kNotSupported, 0x1A};
// Answers of the deserializer vector configuration that the current interface does not record. The
// deprecated interface records every answer.
constexpr uint32_t kVectorTaken[] = {0, 0x206000E, 0xE9};

// The flags word for Qor_Lvds_FrameGrabber_Init2, chosen by the dialect.
constexpr uint32_t kGrabberInitFlags = 3;
constexpr uint32_t kDeprecatedGrabberInitFlags = 1;
constexpr uint32_t kDisplayFlags = 2;

// A linear search, for the short answer tables above.
bool among(uint32_t code, std::span<const uint32_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// What tells the two interfaces' apply steps apart.
struct Dialect {
  // True for applyRecord and false for applyDeprecated. It picks the validation, the init flags
  // and which answers are taken without a record.
  bool current;
  // The interface's table, which note() writes to.
  LastErrors& errors;
};

// One object per apply call. It holds references to the record and the dialect, and both outlive
// it because applyRecord and applyDeprecated run it at once.
class Apply {
 public:
  // pause_ is built from call_, so call_ must stay declared before pause_ among the members.
  Apply(uint32_t port, const Record& record, const Dialect& dialect)
      : port_(port), record_(record), dialect_(dialect), call_(kLvds, port), pause_(call_) {}

  // The deprecated interface accepts only a generator or a grabber, and the device's role must
  // match. Both interfaces refuse any type above kNeither. These refusals come before the capture
  // is touched.
  uint32_t run() {
    const uint32_t type = record_.deviceType;
    if (!dialect_.current && type != kGenerator && type != kGrabber)
      return call_.fail(kLvds.code(kWrongHostDeviceType));
    if (type > kNeither) return call_.fail(kLvds.code(kWrongHostDeviceType));
    if (!dialect_.current) {
      if (type == kGrabber && !Qor_Lvds_IsGrabber(port_)) {
        return call_.fail(kLvds.code(kInitializationFailed), "device is no LVDS frame grabber");
      }
      if (type == kGenerator && !Qor_Lvds_IsGenerator(port_)) {
        return call_.fail(kLvds.code(kInitializationFailed), "device is no LVDS frame generator");
      }
    }
    // Only a type that grabs stops the capture. resume is still called for every type, and it
    // receives the steps' result.
    if (grabs(type)) {
      if (uint32_t code = pause_.stop()) return code;
    }
    return pause_.resume(steps());
  }

 private:
  // A fatal result from the grabber, the video settings or the data properties skips the later
  // steps. The generator and the SerDes registers only record failures.
  uint32_t steps() {
    if (grabs(record_.deviceType)) {
      if (uint32_t code = grabber()) return code;
    }
    if (generates(record_.deviceType)) generator();
    if (uint32_t code = videoSettings()) return code;
    if (uint32_t code = dataProperties()) return code;
    serdesRegisters();
    return 0;
  }

  void note(const char* context, uint32_t code) { dialect_.errors.record(port_, context, code); }

  // Reports the unknown name through call_.fail and returns that code, which ends the step as a
  // fatal failure.
  uint32_t refused(const char* name) { return call_.fail(kLvds.code(kUnknownMode), "'%s' is unknown", name); }

  // A value the writer gives a device value it does not know: not sent, recorded as the refusal it would be.
  void unknownValue(const char* context, const char* name) {
    // call_.fail's code is dropped here. Only the record made by note() remains, so the step goes
    // on.
    refused(name);
    note(context, kLvds.code(kUnknownMode));
  }

  // colourMap gets 32 bytes: blue in 0 to 7, green in 8 to 15, red in 16 to 23. Bytes 24 to 31
  // hold the vertical sync, horizontal sync, data enable and five control signals. The back
  // porches fill the sync-width fields.
  uint32_t grabber() {
    const GrabberPart& part = record_.grabber;
    Qor_Lvds_FrameGrabber_Init_Parameters_t init{};
    init.width = record_.width;
    init.height = record_.height;
    init.syncWidthHorizontal = part.horizontalBackPorch;
    init.syncWidthVertical = part.verticalBackPorch;
    init.hSyncLevel = record_.horizontalSyncPolarity;
    init.vSyncLevel = record_.verticalSyncPolarity;
    init.dataEnableLevel = record_.dataEnablePolarity;
    init.clockEdge = record_.pixelClockEdge;
    std::memcpy(init.colourMap, part.blue, 8);
    std::memcpy(init.colourMap + 8, part.green, 8);
    std::memcpy(init.colourMap + 16, part.red, 8);
    const uint8_t signals[8] = {
        part.verticalSyncSignal, part.horizontalSyncSignal, part.dataEnableSignal, part.control[0],
        part.control[1],         part.control[2],           part.control[3],       part.control[4]};
    std::memcpy(init.colourMap + 24, signals, sizeof signals);
    note("Grabber Configuration",
         Qor_Lvds_FrameGrabber_Init2(port_, dialect_.current ? kGrabberInitFlags : kDeprecatedGrabberInitFlags, &init));
    // The deprecated interface sets only channel 0's pixel mode and the capture area. It does not
    // check the channel count.
    if (!dialect_.current) {
      note("SetPixelMode", Qor_Lvds_FrameGrabber_SetPixelMode(port_, part.channels[0].pixelMode));
      captureArea();
      return 0;
    }
    // The capture area is set before the channel count is checked, so a record with too many
    // channels still has its capture area applied before the fatal failure.
    captureArea();
    if (part.channelCount > kMaxChannels) {
      return call_.fail(kLvds.code(kInvalidParameter),
                        "ChannelConfig: number of channels (%u) > maximum number of channels (%u)", part.channelCount,
                        kMaxChannels);
    }
    // Without the per-channel flag, only the first entry's pixel mode is set, on the port's
    // current channel.
    if ((record_.flags & kPerChannel) == 0) {
      note("PixelMode", Qor_Lvds_FrameGrabber_SetPixelMode(port_, part.channels[0].pixelMode));
      return 0;
    }
    channels();
    return 0;
  }

  void captureArea() {
    const GrabberPart& part = record_.grabber;
    note("CaptureArea", Qor_Lvds_FrameGrabber_SetCaptureArea(port_, 0, part.verticalStart, part.horizontalStart,
                                                             part.verticalEnd, part.horizontalEnd));
  }

  // Sends one byte as the property of that channel. A failure is recorded under ChannelConfig.
  void channelProperty(uint8_t channel, uint8_t id, uint8_t value) {
    note("ChannelConfig", Qor_Lvds_FrameGrabber_Property_SetById(port_, channel, id, 1, &value));
  }

  // The pixel mode is the port's LVDS channel's: each entry's goes to its own channel, and the port's channel is
  // the one it was before.
  void channels() {
    // With CSI-2 set, the flag bits masked by kCsi2Vcx go once to channel 0. Every other property
    // goes to the entry's own channel id.
    const GrabberPart& part = record_.grabber;
    if ((part.channelFlags & kCsi2) != 0) channelProperty(0, kCsi2VcxProperty, part.channelFlags & kCsi2Vcx);
    // Read before the loop switches channels, so that the last step can restore it. For example,
    // with channel 0 selected and entries 2 and 3, the port ends on channel 0.
    const uint8_t selected = Qor_Lvds_LvdsChannel_Get(port_);
    for (uint32_t index = 0; index < part.channelCount; ++index) {
      const Channel& channel = part.channels[index];
      channelProperty(channel.id, kEnabledProperty, channel.flags & kChannelEnabled);
      uint32_t code = Qor_Lvds_LvdsChannel_Set(port_, channel.id);
      // The pixel mode is set only when the switch to the entry's channel succeeded. Otherwise it
      // would land on the wrong channel, and the switch's code is recorded instead.
      if (code == 0) code = Qor_Lvds_FrameGrabber_SetPixelMode(port_, channel.pixelMode);
      note("ChannelConfig", code);
      if ((part.channelFlags & kCsi2) != 0) channelProperty(channel.id, kCsi2DataTypeProperty, channel.dataType);
      if ((part.channelFlags & kDsi) != 0) channelProperty(channel.id, kDsiDataTypeProperty, channel.dataType);
      channelProperty(channel.id, kVirtualChannelProperty, channel.virtualChannelId);
    }
    note("ChannelConfig", Qor_Lvds_LvdsChannel_Set(port_, selected));
  }

  void generator() {
    const GeneratorPart& part = record_.generator;
    // The three horizontal parts are summed in 32 bits. For example, a front porch of 16, a sync
    // width of 96 and a back porch of 48 give 160; with a width of 640 the second total is 800.
    const uint32_t horizontalBlank =
        uint32_t{part.horizontalFrontPorch} + part.horizontalSyncWidth + part.horizontalBackPorch;
    const uint32_t verticalBlank = uint32_t{part.verticalFrontPorch} + part.verticalSyncWidth + part.verticalBackPorch;
    Qor_Lvds_FrameGenerator_DisplayProperties2_t display{};
    display.flags = kDisplayFlags;
    display.timing = {part.pixelClockFrequency,       horizontalBlank,           horizontalBlank + record_.width,
                      part.horizontalSyncWidth,       part.horizontalFrontPorch, verticalBlank,
                      verticalBlank + record_.height, part.verticalSyncWidth,    part.verticalFrontPorch};
    note("Generator Configuration", Qor_Lvds_FrameGenerator_SetDisplayProperties2(port_, &display));

    Qor_Lvds_VideoSettings_RoutingSet_t routing{};
    // The whole routing array of the record is copied into the video-bit sources.
    std::memcpy(routing.routing.videoBitSources, part.routing, sizeof part.routing);
    routing.routing.horizontalSyncPolarity = record_.horizontalSyncPolarity;
    routing.routing.verticalSyncPolarity = record_.verticalSyncPolarity;
    routing.routing.dataEnablePolarity = record_.dataEnablePolarity;
    routing.routing.pixelClockEdge = record_.pixelClockEdge;
    routing.routing.enableMode = part.lockOutputEnable;
    routing.routing.furtherPolarity = part.lockPolarity;
    note("Videosettings - Routing", Qor_Lvds_Common_VideoSettings_Routing_Set(port_, &routing));
  }

  uint32_t videoSettings() {
    // Goes through each entry of kVideoSettings in table order. In the current interface, the APIX
    // entry goes through apixMode instead of the table's own choices.
    for (size_t index = 0; index < std::size(kVideoSettings); ++index) {
      const VideoSetting& setting = kVideoSettings[index];
      const uint8_t value = record_.*setting.field;
      if (index == kApixSetting && dialect_.current) {
        if (uint32_t code = apixMode(value)) return code;
        continue;
      }
      const Encoded encoded = setting.choices.encode(value);
      if (uint32_t code = videoSetting(setting, encoded)) return code;
    }
    return 0;
  }

  uint32_t videoSetting(const VideoSetting& setting, const Encoded& encoded) {
    // Skip sends nothing. Unknown is recorded and the step goes on. Refused is fatal. Only Send
    // reaches the device, as one byte.
    switch (encoded.outcome) {
      case Encoded::Outcome::Skip:
        return 0;
      case Encoded::Outcome::Unknown:
        unknownValue("Video Settings", setting.name);
        return 0;
      case Encoded::Outcome::Refused:
        return refused(setting.name);
      case Encoded::Outcome::Send:
        break;
    }
    const uint8_t device = static_cast<uint8_t>(encoded.value);
    const uint32_t code = Qor_Lvds_Common_VideoSettings_Property_SetById(port_, setting.property, 1, &device);
    // The deprecated interface's devices answer a bus width they take as it is with 0xE9.
    if (!dialect_.current && setting.property == kVideoSettings[1].property && code == kBusWidthTaken) return 0;
    note("Video Settings", code);
    return 0;
  }

  // Through the SerDes chip, which is reset for a changed mode; through the video setting where there is no chip.
  uint32_t apixMode(uint8_t value) {
    const VideoSetting& setting = kVideoSettings[kApixSetting];
    const Encoded wanted = kApixSerdes.encode(value);
    if (wanted.outcome != Encoded::Outcome::Send) return videoSetting(setting, wanted);
    uint8_t current[8] = {};
    uint16_t length = sizeof current;
    uint32_t code = Qor_Lvds_SerDes_Property_GetById(port_, kApixSerdesProperty, &length, current);
    if (code == 0 && length != 0 && current[0] == wanted.value) return 0;
    if (code == 0) {
      current[0] = static_cast<uint8_t>(wanted.value);
      // The bytes read come back unchanged except the first. An empty read sends a single byte.
      code = Qor_Lvds_SerDes_Property_SetById(port_, kApixSerdesProperty, length != 0 ? length : 1, current);
      if (code == 0) code = Qor_Lvds_SerDes_Reset(port_);
    }
    // The kSerdesNotThere code from the read, the write or the reset falls back to the plain video
    // setting, encoded with that setting's own choices.
    if (code == kSerdesNotThere) return videoSetting(setting, setting.choices.encode(value));
    note("Video Settings", code);
    return 0;
  }

  // Goes through each entry of kDataProperties in order. The deprecated interface skips
  // pass-through, and it sends every raw field even when it holds its "not set" value.
  uint32_t dataProperties() {
    for (const DataProperty& property : kDataProperties) {
      if (property.id == kPassThroughProperty && !dialect_.current) continue;
      Encoded encoded = encode(property, record_);
      // The deprecated interface has no "not set" for the raw values.
      if (!dialect_.current && property.kind == DataKind::Raw)
        encoded = {Encoded::Outcome::Send, fieldOf(property, record_)};
      switch (encoded.outcome) {
        case Encoded::Outcome::Skip:
          continue;
        case Encoded::Outcome::Unknown:
          unknownValue("Data Properties", property.name);
          continue;
        case Encoded::Outcome::Refused:
          return refused(property.name);
        case Encoded::Outcome::Send:
          break;
      }
      uint32_t value = encoded.value;
      // The API baud rate is translated to the firmware's code first. If the translation fails,
      // the failure is recorded and only this property is skipped.
      if (property.kind == DataKind::I2cMaster || property.kind == DataKind::I2cSlave) {
        uint8_t firmware = 0;
        const auto translate = property.kind == DataKind::I2cMaster
                                   ? Qor_Lvds_Internal_Translate_I2cMasterBaudRate_Api2Fw
                                   : Qor_Lvds_Internal_Translate_I2cSlaveBaudRate_Api2Fw;
        if (uint32_t code = translate(port_, static_cast<uint8_t>(value), &firmware)) {
          note("Data Properties", code);
          continue;
        }
        value = firmware;
      }
      // property.length bytes, 1 or 4, are taken from the start of the u32.
      const uint32_t code = Qor_Lvds_Common_Data_Property_SetById(port_, property.id, property.length, &value);
      // A mode the device answers with kNoDataChannel ends the data properties without a record.
      // The remaining properties are not sent, but the SerDes registers still run.
      if (property.kind == DataKind::Mode && code == kNoDataChannel) return 0;
      if (property.id == kPassThroughProperty && among(code, kPassThroughTaken)) continue;
      note("Data Properties", code);
    }
    return 0;
  }

  void serdesRegisters() {
    // A count of 0 sends nothing. A larger count is cut to kMaxRegisters, and the entries beyond
    // that are dropped without a record.
    if (record_.registerCount == 0) return;
    Qor_Lvds_DeserializerVector_t vector{};
    vector.count = std::min<uint16_t>(record_.registerCount, kMaxRegisters);
    std::memcpy(vector.entries, record_.registers, sizeof vector.entries[0] * vector.count);
    const uint32_t code = Qor_Lvds_Common_DeserializerVector_Config(port_, &vector);
    if (dialect_.current && among(code, kVectorTaken)) return;
    note("SerDesDeviceConfig", code);
  }

  uint32_t port_;
  const Record& record_;
  const Dialect& dialect_;
  const kit::Call call_;
  CapturePause pause_;
};

}  // namespace

uint32_t applyRecord(uint32_t port, const Record& record) {
  // The current interface, whose failures go to currentErrors().
  const Dialect dialect{true, currentErrors()};
  return Apply(port, record, dialect).run();
}

uint32_t applyDeprecated(uint32_t port, const Record& record) {
  // The deprecated interface, whose failures go to deprecatedErrors().
  const Dialect dialect{false, deprecatedErrors()};
  return Apply(port, record, dialect).run();
}

}  // namespace qor::lvds::config
