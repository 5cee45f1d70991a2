// The device configuration record: one LVDS device's whole configuration between the device and a configuration
// file (the writer fills it from the device and writes it, the reader fills it from a file and applies it), the
// values it holds for the device's settings, and the table of the configuration steps' non-fatal errors.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "qor_lvds_common.h"

inline bool operator==(const Qor_Lvds_DeserializerRegister_t& a, const Qor_Lvds_DeserializerRegister_t& b) {
  return a.address == b.address && a.device == b.device && a.data == b.data;
}

namespace qor::lvds::config {

inline constexpr uint32_t kMaxChannels = 16;
inline constexpr uint32_t kMaxRegisters = QOR_LVDS_DESERIALIZER_VECTOR_MAX;
inline constexpr uint32_t kRoutingBits = 32;

enum DeviceType : uint32_t { kGenerator = 0, kGrabber = 1, kGeneratorAndGrabber = 2, kNeither = 3 };
inline bool generates(uint32_t type) { return type == kGenerator || type == kGeneratorAndGrabber; }
inline bool grabs(uint32_t type) { return type == kGrabber || type == kGeneratorAndGrabber; }

// Record flag bit 0: the grabber's channels are configured one by one, else only channel 0's pixel mode is used.
inline constexpr uint32_t kPerChannel = 1;
// Channel flags: bit 0 the CSI-2 virtual channel extension, bits 1 and 2 the kind of the channels' data types.
inline constexpr uint32_t kCsi2Vcx = 1, kCsi2 = 2, kDsi = 4;
inline constexpr uint32_t kChannelEnabled = 1;
// The values that mean "not set" for the data properties that have one.
inline constexpr uint32_t kUnset32 = 0xFFFFFFFF;

struct GeneratorPart {
  uint32_t pixelClockFrequency;
  uint8_t lockOutputEnable;
  uint8_t lockPolarity;
  uint16_t horizontalFrontPorch;
  uint16_t horizontalBackPorch;
  uint16_t horizontalSyncWidth;
  uint16_t verticalFrontPorch;
  uint16_t verticalBackPorch;
  uint16_t verticalSyncWidth;
  uint8_t routing[kRoutingBits];  // the source of video output bit i

  bool operator==(const GeneratorPart&) const = default;
};

struct Channel {
  uint32_t flags;  // kChannelEnabled
  uint8_t id;
  uint8_t pixelMode;
  uint8_t dataType;
  uint8_t virtualChannelId;

  bool operator==(const Channel&) const = default;
};

struct GrabberPart {
  uint16_t verticalStart;
  uint16_t horizontalStart;
  uint16_t verticalEnd;
  uint16_t horizontalEnd;
  uint16_t horizontalBackPorch;
  uint16_t verticalBackPorch;
  uint8_t red[8];
  uint8_t green[8];
  uint8_t blue[8];
  uint8_t horizontalSyncSignal;
  uint8_t verticalSyncSignal;
  uint8_t dataEnableSignal;
  uint8_t control[5];  // C3 to C7
  uint32_t channelFlags;
  uint32_t channelCount;  // at most kMaxChannels
  Channel channels[kMaxChannels];

  bool operator==(const GrabberPart&) const = default;
};

// Qor_Lvds_Common_Config_Parameters_t. A device that both generates and grabs keeps both parts: each of them is
// read, written and applied on its own.
struct Qor_Lvds_Common_Config_Parameters_t {
  uint32_t flags;  // kPerChannel
  double schemaVersion;
  uint32_t deviceType;
  char serdesName[256];
  uint32_t serdesType;
  uint16_t width;
  uint16_t height;
  uint8_t horizontalSyncPolarity;
  uint8_t verticalSyncPolarity;
  uint8_t dataEnablePolarity;
  uint8_t pixelClockEdge;
  GeneratorPart generator;
  GrabberPart grabber;
  uint16_t registerCount;
  Qor_Lvds_DeserializerRegister_t registers[kMaxRegisters];
  // Video settings values (VideoSetting below); 0 is "not set".
  uint8_t edidLoopThrough;
  uint8_t busWidth;
  uint8_t apixMode;
  uint8_t transceiverPowerDown;
  uint8_t modeSelect;
  uint8_t frequencyMode;
  uint8_t lvdsLinkDataMapping;
  // Data properties (DataProperty below).
  uint8_t dataMode;
  uint8_t spiMasterCpha;
  uint8_t spiMasterCpol;
  uint8_t spiMasterCsMode;
  uint32_t spiMasterClockDivider;  // kUnset32: not set
  uint8_t spiSlaveCpha;
  uint32_t spiSlaveCsIdle;  // kUnset32: not set
  uint8_t i2cMasterBaudRate;
  uint8_t i2cMasterClockStretching;
  uint8_t i2cMasterStopNack;
  uint8_t i2cSlaveBaudRate;
  uint8_t uartParity;
  uint32_t uartBaudRate;  // 0: not set
  uint32_t passThrough;   // kUnset32: not set

  bool operator==(const Qor_Lvds_Common_Config_Parameters_t&) const = default;
};
using Record = Qor_Lvds_Common_Config_Parameters_t;

// ---- values of the record and of the device ----

// What a record value asks of the device.
struct Encoded {
  enum class Outcome {
    Send,     // value
    Skip,     // not set
    Unknown,  // what the writer gives a device value it does not know: nothing is sent, and that is no refusal
    Refused,  // a value with no device value
  } outcome;
  uint32_t value = 0;
};

// A record value 1..n selects the device value choices[value - 1]; 0 is "not set". A device value reads back as its
// position + 1, or as n + 1 ("unknown") when it is none of the choices.
struct Choices {
  std::span<const uint8_t> deviceValues;

  Encoded encode(uint32_t value) const;
  uint8_t decode(uint32_t device) const;
};

inline constexpr uint8_t kEdidChoices[] = {1, 0};
inline constexpr uint8_t kThreeChoices[] = {0, 1, 2};  // bus width, UART parity
inline constexpr uint8_t kTwoChoices[] = {0, 1};       // on and off settings, the clock phases and polarities
inline constexpr uint8_t kApixSerdesChoices[] = {1, 2, 3};
inline constexpr uint8_t kApixVideoChoices[] = {1, 0, 2};

// A video setting: record field, video-settings property, choices, the name in a refusal's text.
struct VideoSetting {
  uint8_t Record::*field;
  uint16_t property;
  Choices choices;
  const char* name;
};
// In record order, the APIX mode (video-settings property 2) among them.
extern const VideoSetting kVideoSettings[7];
inline constexpr size_t kApixSetting = 2;
inline constexpr Choices kApixSerdes{kApixSerdesChoices};

// The SerDes chip's name by the low byte of its code: "Unknown" for a code beyond the table.
const char* serdesName(uint32_t code);

// ---- the non-fatal errors of the configuration steps ----

// One table per interface (the current one and the deprecated one): per port, the code of the last non-fatal failure
// that a configuration step recorded, or 0. A port beyond the table (the deprecated file reader's 255) has no entry.
class LastErrors {
 public:
  void clear(uint32_t port);
  void clearAll();
  uint32_t of(uint32_t port) const;
  // Records a failure of code (nothing for 0) for the port: the context, " - " and the description of the failure
  // that the failing call has just recorded, then the code in this table.
  void record(uint32_t port, const char* context, uint32_t code);

 private:
  static constexpr uint32_t kPorts = 255;
  std::atomic<uint32_t> codes_[kPorts] = {};
};

LastErrors& currentErrors();
LastErrors& deprecatedErrors();

}  // namespace qor::lvds::config
