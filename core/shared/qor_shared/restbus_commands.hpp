// The commands of the rest-bus firmware, one control byte each: the core writes the signal values and routes the
// update frames, libqor_api_cyclor sends the configuration and run-time commands, the emulator's rest-bus firmware
// answers them all.
#pragma once

#include <cstdint>

namespace qor::restbus {

inline constexpr uint8_t kConfigByIdCommand = 0x20;  // {u32 0, u8 module, u8 id, u16 length, the record}
inline constexpr uint8_t kComRunTimeCommand = 0x21;
inline constexpr uint8_t kWriteSignalCommand = 0x22;  // sent without an acknowledge
inline constexpr uint8_t kUpdateCommand = 0x23;       // the firmware's signal updates, sent of itself
inline constexpr uint8_t kComManagerCommand = 0x24;
inline constexpr uint8_t kNmCommand = 0x25;
inline constexpr uint8_t kSoAdCommand = 0x29;
inline constexpr uint8_t kSecOcStatisticsCommand = 0x2A;
inline constexpr uint8_t kFreshnessCommand = 0x2B;
inline constexpr uint8_t kEthIfCommand = 0x2C;
inline constexpr uint8_t kTimeSyncCommand = 0x2E;

}  // namespace qor::restbus
