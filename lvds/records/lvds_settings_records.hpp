// The records of an LVDS controller's settings, as libqor_api_lvds writes them and the emulator reads and answers
// them: the video routing (command 0x21 sub-functions 2 and 3), the parts query (0x21 {u32 4, u32 part}), the SerDes
// registers (0x61 sub-functions 6 and 7), and the property record that the video settings (0x61 sub-functions 8 and
// 9), the capture properties (0x63 sub-functions 0 and 1) and the grabber properties (0x64, the same sub-functions)
// share. The grabbers' sync scans take command 0x62. Offsets are from the first data byte, little endian, packed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::lvds_settings {

inline constexpr uint8_t kControllerCommand = 0x21;
inline constexpr uint8_t kVideoSettingsCommand = 0x61;
inline constexpr uint8_t kSyncScanCommand = 0x62;
inline constexpr uint8_t kCaptureCommand = 0x63;
inline constexpr uint8_t kGrabberPropertyCommand = 0x64;

enum ControllerSubFunction : uint8_t { kRoutingSet = 2, kRoutingGet = 3, kPartsQuery = 4 };
enum Part : uint32_t { kGeneratorPart = 0, kGrabberPart = 1, kMiiPart = 2 };

// The 32 video bits' sources and the six video signals (polarities, clock edge, lock output), in the firmware's
// values.
struct Routing {
  uint8_t sources[32];  // +0
  uint8_t signals[6];   // +32
};
static_assert(sizeof(Routing) == 38);

struct RoutingSet {
  uint8_t subFunction;  // +0 kRoutingSet
  uint8_t zero1[7];     // +1
  Routing routing;      // +8
  uint16_t zero46;      // +46
};
static_assert(sizeof(RoutingSet) == 48 && offsetof(RoutingSet, routing) == 8);

struct __attribute__((packed)) RoutingAnswer {
  uint32_t subFunction;  // +0 kRoutingGet
  Routing routing;       // +4
};
static_assert(sizeof(RoutingAnswer) == 42 && offsetof(RoutingAnswer, routing) == 4);

struct PartsQuery {
  uint32_t subFunction;  // +0 kPartsQuery
  uint32_t part;         // +4
};
static_assert(sizeof(PartsQuery) == 8);
struct PartsAnswer {
  PartsQuery query;  // +0
  uint32_t present;  // +8 1: the controller has the part
};
static_assert(sizeof(PartsAnswer) == 12 && offsetof(PartsAnswer, present) == 8);

// The head of a property set (with the value behind it) and of a property answer (the same, with the value).
struct PropertyHead {
  uint8_t subFunction;  // +0
  uint8_t channel;      // +1
  uint16_t zero2;       // +2
  uint16_t id;          // +4
  uint16_t length;      // +6
};
static_assert(sizeof(PropertyHead) == 8 && offsetof(PropertyHead, length) == 6);

// The SerDes registers: a head, then count entries. A write (sub-function 6) carries the registers' data and its
// flags in the low byte of the last word; a read (7) asks for the registers of the entries and is answered with the
// same head and the entries with their data.
enum RegisterSubFunction : uint8_t { kRegistersSet = 6, kRegistersGet = 7 };
struct RegisterVectorHead {
  uint8_t subFunction;  // +0
  uint8_t channel;      // +1
  uint16_t zero2;       // +2
  uint16_t count;       // +4
  uint16_t flags;       // +6 a write's flags, 0 for a read
};
static_assert(sizeof(RegisterVectorHead) == 8);
struct RegisterEntry {
  uint16_t address;  // +0
  uint8_t device;    // +2
  uint8_t data;      // +3
};
static_assert(sizeof(RegisterEntry) == 4);

enum PropertySubFunction : uint8_t {
  kVideoSettingSet = 8,
  kVideoSettingGet = 9,
  kCapturePropertySet = 0,  // and a grabber property's
  kCapturePropertyGet = 1,
};

}  // namespace qor::lvds_settings
