/*
 * Builds and sends records of the trigger command, whose first record word is the sub-function.
 * Converts the application's type and enumeration numbers to the firmware's and back. A per-port
 * atomic bit, reset by Qor_Io_Trigger_Init, remembers whether the time-stamp sync source was last
 * set counted from 0.
 */
#include "trigger_commands.hpp"

#include <array>
#include <atomic>

#include "qor_io.h"

namespace qor::io {
namespace {

constexpr uint8_t kTriggerCommand = 0x20;
constexpr uint8_t kTriggerControlBytes = 1;

constexpr uint32_t kObsoleteOutputType = 4;
constexpr uint32_t kLastOutputType = 28;
constexpr uint32_t kObsoleteSourceType = 6;
constexpr uint32_t kLastSourceType = 30;

// Indexed by port with no bound check. The shown callers reach it only after checkIoInterface has
// accepted the port.
std::array<std::atomic<uint32_t>, QOR_MAX_PORTS> gTriggerNotes{};
constexpr uint32_t kSyncSourceFromZero = 1;

}  // namespace

kit::RecordWriter triggerRecord(TriggerSub sub, size_t capacity) {
  kit::RecordWriter record(capacity);
  // The sub-function is written as a full word, so the capacity passed must include these four
  // bytes.
  record.u32(static_cast<uint32_t>(sub));
  return record;
}

uint32_t exchangeTrigger(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer) {
  return call.exchange(kTriggerCommand, kTriggerControlBytes, record, answer);
}

uint32_t exchangeTrigger(const kit::Call& call, const kit::RecordWriter& record) {
  std::vector<uint8_t> answer;
  return exchangeTrigger(call, record, answer);
}

uint32_t outputTypeToFirmware(const kit::Call& call, uint32_t type, uint8_t* firmware) {
  if (type == kObsoleteOutputType) {
    return call.fail(kit::GeneralError::InvalidParameter, "output type value '0x%02x' is obsolete", type);
  }
  if (type == 0 || type > kLastOutputType) {
    return call.fail(kit::GeneralError::InvalidParameter, "output type value '0x%02x' is unknown", type);
  }
  *firmware = static_cast<uint8_t>(type < kObsoleteOutputType ? type - 1 : type - 2);
  return 0;
}

uint32_t sourceTypeToFirmware(const kit::Call& call, uint32_t type, uint8_t* firmware) {
  // "No source" is checked first and always becomes firmware 0.
  if (type == QOR_IO_TRIGGER_NO_SOURCE) {
    *firmware = 0;
    return 0;
  }
  if (type == kObsoleteSourceType) {
    return call.fail(kit::GeneralError::InvalidParameter, "source type value '0x%02x' is obsolete", type);
  }
  if (type == 0 || type > kLastSourceType) {
    return call.fail(kit::GeneralError::InvalidParameter, "source type value '0x%02x' is unknown", type);
  }
  // 7 to 19 close the gap of the obsolete type; 20 to 30 keep their numbers.
  *firmware = static_cast<uint8_t>(type > kObsoleteSourceType && type < 20 ? type - 1 : type);
  return 0;
}

// Reverses sourceTypeToFirmware: 1 to 5 stay, 6 to 18 become 7 to 19, and 20 to 30 stay. Firmware
// 19 and anything above 30 give 0.
uint32_t sourceTypeToApplication(uint8_t firmware) {
  if (firmware == 0) return QOR_IO_TRIGGER_NO_SOURCE;
  if (firmware < kObsoleteSourceType) return firmware;
  if (firmware < 19) return firmware + 1u;
  if (firmware >= 20 && firmware <= kLastSourceType) return firmware;
  return 0;
}

uint32_t CountedEnumeration::toFirmware(const kit::Call& call, uint32_t value, uint8_t* firmware) const {
  // For the trigger edge (count 4), values 1 to 4 become 0 to 3, and 0 or 5 fail with the
  // enumeration's text.
  if (value == 0 || value > count) return call.fail(kit::GeneralError::InvalidParameter, "%s", unknownText);
  *firmware = static_cast<uint8_t>(value - 1);
  return 0;
}

uint32_t fromOne(const kit::Call& call, uint8_t number, const char* zeroText, uint8_t* fromZero) {
  if (number == 0) return call.fail(kit::GeneralError::InvalidParameter, "%s", zeroText);
  *fromZero = static_cast<uint8_t>(number - 1);
  return 0;
}

void noteSyncSourceFromZero(uint32_t port, bool fromZero) {
  if (fromZero) {
    // fetch_or and fetch_and change only this bit and leave any other bits of the port's note.
    gTriggerNotes[port].fetch_or(kSyncSourceFromZero);
  } else {
    gTriggerNotes[port].fetch_and(~kSyncSourceFromZero);
  }
}

bool syncSourceFromZero(uint32_t port) { return (gTriggerNotes[port].load() & kSyncSourceFromZero) != 0; }

void clearTriggerNotes() {
  for (auto& note : gTriggerNotes) note.store(0);
}

}  // namespace qor::io

uint32_t Qor_Io_Trigger_Init(void) {
  qor::io::clearTriggerNotes();
  return 0;
}
