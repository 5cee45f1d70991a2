// Records of an LVDS controller's SerDes side as the firmware takes and answers them: the MI connector's pins (0x22),
// the SerDes chip's GPIO pins (0x23), the trigger inputs (0x24) and outputs (0x25) and the SerDes chip's properties
// (0x29). Offsets are from the first data byte. The library writes the requests and reads the answers, the emulator's
// LVDS firmware reads the requests and writes the answers. Channels are 0-based here (the API counts from 1).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::lvds_firmware {

inline constexpr uint8_t kMiPinCommand = 0x22;           // two control bytes: sub-function and pin group
inline constexpr uint8_t kSerdesGpioCommand = 0x23;      // one control byte
inline constexpr uint8_t kTriggerInCommand = 0x24;       // one control byte
inline constexpr uint8_t kTriggerOutCommand = 0x25;      // one control byte
inline constexpr uint8_t kSerdesPropertyCommand = 0x29;  // one control byte

enum PinSub : uint8_t { kPinGet = 0, kPinSet = 1 };
enum TriggerInSub : uint8_t { kSourceGet = 0, kSourceSet = 1, kTargetGet = 2, kTargetSet = 3 };
enum TriggerOutSub : uint8_t { kOutputGet = 0, kOutputSet = 1 };
enum SerdesSub : uint8_t { kPropertyGet = 0, kPropertySet = 1 };

// ---- 0x22: MI connector pins ----
struct MiPinGet {
  uint8_t sub;           // +0: kPinGet
  uint8_t group;         // +1
  uint16_t reserved2;    // +2
  uint8_t pin;           // +4
  uint8_t reserved5[3];  // +5
};
static_assert(sizeof(MiPinGet) == 8 && offsetof(MiPinGet, pin) == 4, "MI pin query: 8 bytes, pin at 4");

struct MiPinSet {
  uint8_t sub;         // +0: kPinSet
  uint8_t group;       // +1
  uint16_t reserved2;  // +2
  uint16_t flags;      // +4: bit 0
  uint16_t reserved6;  // +6
  uint8_t pin;         // +8
  uint8_t outputType;  // +9
  uint8_t setting;     // +10: the further setting
  uint8_t reserved11;  // +11
};
static_assert(sizeof(MiPinSet) == 12 && offsetof(MiPinSet, pin) == 8, "MI pin setting: 12 bytes, pin at 8");

// The answer to MiPinGet; the GPIO answer has the same bytes from 4.
struct PinAnswer {
  uint8_t sub;           // +0
  uint8_t group;         // +1: the pin group (GPIO: 0)
  uint8_t reserved2[2];  // +2
  uint8_t outputType;    // +4
  uint8_t setting;       // +5: the further setting
  uint8_t extra;         // +6
  uint8_t reserved7;     // +7
};
static_assert(sizeof(PinAnswer) == 8 && offsetof(PinAnswer, outputType) == 4, "pin answer: 8 bytes, type at 4");

// ---- 0x23: SerDes GPIO pins (answers at most 8 bytes) ----
struct GpioPinGet {
  uint32_t sub;        // +0: kPinGet
  uint8_t pin;         // +4
  uint8_t reserved5;   // +5
  uint16_t reserved6;  // +6
};
static_assert(sizeof(GpioPinGet) == 8 && offsetof(GpioPinGet, pin) == 4, "GPIO query: 8 bytes, pin at 4");

struct GpioPinSet {
  uint32_t sub;        // +0: kPinSet
  uint32_t flags;      // +4: bit 0
  uint8_t pin;         // +8
  uint8_t outputType;  // +9
  uint8_t setting;     // +10
  uint8_t reserved11;  // +11
};
static_assert(sizeof(GpioPinSet) == 12 && offsetof(GpioPinSet, pin) == 8, "GPIO setting: 12 bytes, pin at 8");

inline constexpr uint32_t kGpioAnswerCapacity = 8;

// ---- 0x24 and 0x25: triggers ----
// The queries of a trigger input's source, an input's target and an output (sub-functions 0 and 2).
struct TriggerQuery {
  uint8_t sub;           // +0
  uint8_t reserved1[7];  // +1
  uint8_t first;         // +8: the channel, or the target index (sub-function 2)
  uint8_t second;        // +9: 0, or the target (sub-function 2)
  uint16_t reserved10;   // +10
};
static_assert(sizeof(TriggerQuery) == 12 && offsetof(TriggerQuery, first) == 8, "trigger query: 12 bytes");

struct TriggerSourceSet {
  uint8_t sub;           // +0: kSourceSet
  uint8_t reserved1[3];  // +1
  uint32_t flags;        // +4: bit 0 enabled, bit 1 polarity given
  uint8_t channel;       // +8
  uint8_t polarity;      // +9: the firmware's value
  uint16_t reserved10;   // +10
};
static_assert(sizeof(TriggerSourceSet) == 12 && offsetof(TriggerSourceSet, channel) == 8, "source: 12 bytes");

struct TriggerTargetSet {
  uint8_t sub;           // +0: kTargetSet
  uint8_t reserved1[3];  // +1
  uint32_t flags;        // +4: bit 0
  uint8_t index;         // +8: the target index
  uint8_t target;        // +9
  uint8_t channel;       // +10
  uint8_t reserved11;    // +11
};
static_assert(sizeof(TriggerTargetSet) == 12 && offsetof(TriggerTargetSet, channel) == 10, "target: 12 bytes");

// The answers to a source or target query (12 bytes) and to an output query (16 bytes).
struct TriggerAnswer {
  uint8_t sub;           // +0
  uint8_t reserved1[3];  // +1
  uint32_t flags;        // +4: bit 0 counts
  uint8_t bytes[4];      // +8: source {channel, polarity}, target {index, target, channel},
                         //     output {channel, source, target, polarity}
  uint32_t value;        // +12: outputs only
};
static_assert(sizeof(TriggerAnswer) == 16 && offsetof(TriggerAnswer, value) == 12, "trigger answer");
inline constexpr size_t kTriggerInAnswerSize = 12;
inline constexpr size_t kTriggerOutAnswerSize = 16;

struct TriggerOutputSet {
  uint8_t sub;           // +0: kOutputSet
  uint8_t reserved1[3];  // +1
  uint32_t flags;        // +4: bits 0 to 4
  uint8_t channel;       // +8
  uint8_t source;        // +9
  uint8_t target;        // +10
  uint8_t polarity;      // +11: the firmware's value
  uint32_t value;        // +12
};
static_assert(sizeof(TriggerOutputSet) == 16 && offsetof(TriggerOutputSet, value) == 12, "output: 16 bytes");

// ---- 0x29: SerDes properties ----
// The query (sub-function 0, length 0) and the head of a setting (sub-function 1, the value's bytes behind it) and of
// the query's answer (the value's bytes behind it).
struct SerdesPropertyHead {
  uint32_t sub;     // +0
  uint16_t id;      // +4
  uint16_t length;  // +6
};
static_assert(sizeof(SerdesPropertyHead) == 8 && offsetof(SerdesPropertyHead, length) == 6, "SerDes property head");

}  // namespace qor::lvds_firmware
