// The trigger command (0x20) and what its sub-functions share: the numbering of the application against the
// firmware's, and the per-port note that a time-stamp synchronisation source was given counted from 0.
#pragma once

#include <cstdint>
#include <vector>

#include "io_library.hpp"

namespace qor::io {

enum class TriggerSub : uint32_t {
  SourceSet = 0,
  SourceGet = 1,
  TimestampConfigSet = 2,
  TimestampConfigGet = 3,
  BusDirectionSet = 4,
  BusDirectionGet = 5,
  SoftwareOutWrite = 6,
  SoftwareOutRead = 7,
  SoftwareInRead = 8,
  TimestampGet = 9,
  FifoReset = 10,
  FifoInit = 11,
  FifoRead = 12,
};

// A record of the trigger command: its sub-function word first.
kit::RecordWriter triggerRecord(TriggerSub sub, size_t capacity);
uint32_t exchangeTrigger(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer);
uint32_t exchangeTrigger(const kit::Call& call, const kit::RecordWriter& record);

// The application's numbers onto the firmware's: 0 and *firmware set, or "invalid parameter" with the
// enumeration's text. Back: the firmware's numbers the application has no number for give 0.
uint32_t outputTypeToFirmware(const kit::Call& call, uint32_t type, uint8_t* firmware);
uint32_t sourceTypeToFirmware(const kit::Call& call, uint32_t type, uint8_t* firmware);
uint32_t sourceTypeToApplication(uint8_t firmware);

// Enumerations counted 1 to n by the application and 0 to n - 1 by the firmware.
struct CountedEnumeration {
  uint8_t count;
  const char* unknownText;
  uint32_t toFirmware(const kit::Call& call, uint32_t value, uint8_t* firmware) const;
  uint8_t toApplication(uint8_t firmware) const { return firmware < count ? static_cast<uint8_t>(firmware + 1) : 0; }
};
inline constexpr CountedEnumeration kTriggerEdge{4, "trigger edge value is unknown"};
inline constexpr CountedEnumeration kClockSource{2, "clock source value is unknown"};
inline constexpr CountedEnumeration kBusDirection{2, "unknown trigger bus direction"};

// A number the application counts from 1: 0 gives "invalid parameter" with the text, else the number less one.
uint32_t fromOne(const kit::Call& call, uint8_t number, const char* zeroText, uint8_t* fromZero);

// Per port (its handle proved by the interface check): the time-stamp synchronisation source was given from 0.
void noteSyncSourceFromZero(uint32_t port, bool fromZero);
bool syncSourceFromZero(uint32_t port);
void clearTriggerNotes();

}  // namespace qor::io
