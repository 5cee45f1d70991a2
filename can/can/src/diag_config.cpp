// Configuring the firmware's diagnostic service (command 0xA0): a 12-byte head, then, in modes 1 and 3, the detail of
// the protocol, to the protocol's record length.
#include <cstddef>
#include <span>

#include "can_library.hpp"
#include "qor_can_diag.h"
#include "qor_kit/diagnostic_config.hpp"
#include "qor_kit/record_writer.hpp"
#include "qor_kit/reserved_offsets.hpp"

namespace qor::can {
namespace {

// Size of the head that head() builds: u8 channel, u16 protocol, u8 mode, u32 value, u8 flags and
// three zero bytes add up to 1+2+1+4+1+3 = 12. Tp20 mode 2 sends exactly this many bytes.
constexpr size_t kHeadBytes = 12;
// Record length passed to kit::switchDiagnosticOff by configOff.
constexpr size_t kOffRecordBytes = 4;

// Each value is written as the u16 at bytes 1 and 2 of the head. The three ISO-TP entry points
// differ only in which of these they pass.
enum class Protocol : uint16_t {
  Kwp2000Tp16 = 1,
  Kwp2000Tp20 = 2,
  Kwp2000IsoTp = 3,
  GmLan = 4,
  UdsIsoTp = 5,
  J1939 = 6,
};

// Head 12 plus a fixed ISO-TP detail of 16 gives 28; the tester-present data follows, and
// sendPadded zero-fills to 36.
constexpr size_t kIsoTpRecordBytes = 36;
// Head 12 plus a fixed J1939 detail of 20 gives 32; the tester-present data follows, and
// sendPadded zero-fills to 44.
constexpr size_t kJ1939RecordBytes = 44;
// Head 12 plus the Tp16 detail of 12 fills the record exactly, so sendPadded adds nothing in modes
// 1 and 3.
constexpr size_t kTp16RecordBytes = 24;
// Head 12 plus value1 and value2 (u16 each) is 16. In mode 0 the four detail bytes are sent as
// zeros.
constexpr size_t kTp20RecordBytes = 16;
// TesterPresentMode may be 0 to 2 and TesterPresentResponseMode 0 or 1. checkTesterPresent rejects
// anything above these.
constexpr uint8_t kHighestTesterPresentMode = 2;
constexpr uint8_t kHighestTesterPresentResponseMode = 1;

// Only modes 1 and 3 append protocol detail after the head. In modes 0 and 2 a config pointer is
// neither checked nor read, so it may be null there.
bool carriesDetail(uint8_t mode) { return mode == 1 || mode == 3; }

// The application's modes 0 to 3 are the firmware's 0, 1, 2 and 4.
uint8_t firmwareMode(uint8_t mode) { return mode == 3 ? 4 : mode; }

// Checks shared by every protocol, in this order: CAN interface, then flags against
// QOR_CAN_DIAG_FLAGS, then mode. Any nonzero code is returned as is and stops the configuration
// before a record is built.
uint32_t checkHead(const kit::Call& call, uint8_t mode, uint32_t flags) {
  if (uint32_t code = checkCanInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, QOR_CAN_DIAG_FLAGS)) return code;
  if (mode > QOR_CAN_DIAG_MAX_MODE) return call.fail(kit::GeneralError::UnknownMode, "Unknown Mode: %u", mode);
  return 0;
}

// Writes the 12-byte head into a writer of the protocol's full record length, so the caller can
// append detail. Flags have passed checkFlags but are cast to their low byte here. The mode goes
// through firmwareMode, so application mode 3 is stored as 4.
kit::RecordWriter head(Protocol protocol, uint8_t channel, uint8_t mode, uint32_t value, uint32_t flags,
                       size_t recordBytes) {
  kit::RecordWriter record(recordBytes);
  record.u8(channel).u16(static_cast<uint16_t>(protocol)).u8(firmwareMode(mode)).u32(value);
  record.u8(static_cast<uint8_t>(flags)).zeros(3);
  return record;
}

// dataLength is limited by the capacity the caller passes (sizeof of the config's
// testerPresentData), so record.bytes below never copies past that array.
uint32_t checkTesterPresent(const kit::Call& call, uint8_t mode, uint8_t responseMode, uint8_t dataLength,
                            uint8_t longestData) {
  if (mode > kHighestTesterPresentMode) {
    return call.fail(kit::GeneralError::UnknownMode, "Unknown TesterPresentMode: %u", mode);
  }
  if (responseMode > kHighestTesterPresentResponseMode) {
    return call.fail(kit::GeneralError::UnknownMode, "Unknown TesterPresentResponseMode: %u", responseMode);
  }
  if (dataLength > longestData) return call.fail(kit::GeneralError::InvalidDataLength, "%u", dataLength);
  return 0;
}

// Fills whatever room is left with zeros, so the firmware always receives the full record length
// whatever the mode sent.
uint32_t sendPadded(const kit::Call& call, kit::RecordWriter& record) {
  record.zeros(record.room());
  return call.send(kit::kDiagnosticConfigCommand, record);
}

// Shared by GmLan, KWP2000 on ISO-TP and UDS on ISO-TP; only the protocol value in the head
// differs.
uint32_t configIsoTp(const kit::Call& call, Protocol protocol, uint8_t channel, uint8_t mode, uint32_t value,
                     uint32_t flags, const Qor_Can_DiagConfigIsoTp_t* config) {
  if (uint32_t code = checkHead(call, mode, flags)) return code;
  kit::RecordWriter record = head(protocol, channel, mode, value, flags, kIsoTpRecordBytes);
  if (carriesDetail(mode)) {
    // The pointer is checked and dereferenced only in modes that carry detail.
    if (uint32_t code = call.checkPointer(config, "config")) return code;
    static constexpr size_t kReserved[] = {6, 7, 12, 13, 14};
    // checkReservedOffsets receives the config struct and the listed offsets; a nonzero code from
    // it ends the call before anything is appended.
    if (uint32_t code = kit::checkReservedOffsets(call, *config, kReserved)) return code;
    if (uint32_t code = checkTesterPresent(call, config->TesterPresentMode, config->TesterPresentResponseMode,
                                           config->testerPresentDataLength, sizeof config->testerPresentData)) {
      return code;
    }
    // The detail after the head: three u16 values and a zero u16 (8 bytes), the two mode bytes and
    // a u16 value (4), then zero u16, zero u8 and the data length (4). This puts the data at byte
    // 28.
    record.u16(config->value1).u16(config->value2).u16(config->value3).u16(0);
    record.u8(config->TesterPresentMode).u8(config->TesterPresentResponseMode).u16(config->testerPresentValue);
    record.u16(0).u8(0).u8(config->testerPresentDataLength);
    record.bytes(config->testerPresentData, config->testerPresentDataLength);
  }
  return sendPadded(call, record);
}

uint32_t configJ1939(const kit::Call& call, uint8_t channel, uint8_t mode, uint32_t value, uint32_t flags,
                     const Qor_Can_DiagConfigJ1939_t* config) {
  if (uint32_t code = checkHead(call, mode, flags)) return code;
  kit::RecordWriter record = head(Protocol::J1939, channel, mode, value, flags, kJ1939RecordBytes);
  if (carriesDetail(mode)) {
    if (uint32_t code = call.checkPointer(config, "config")) return code;
    static constexpr size_t kReserved[] = {10, 11, 15};
    if (uint32_t code = kit::checkReservedOffsets(call, *config, kReserved)) return code;
    if (uint32_t code = checkTesterPresent(call, config->TesterPresentMode, config->TesterPresentResponseMode,
                                           config->testerPresentDataLength, sizeof config->testerPresentData)) {
      return code;
    }
    // value1 and value2 are u32 here, unlike ISO-TP. Up to the data this makes 12 + 8 = 20 bytes,
    // so the data starts at byte 32.
    record.u32(config->value1).u32(config->value2).u16(config->value3).u16(0);
    record.u8(config->TesterPresentMode).u8(config->TesterPresentResponseMode).u8(config->testerPresentDataLength);
    record.u8(0).u32(config->testerPresentValue);
    record.bytes(config->testerPresentData, config->testerPresentDataLength);
  }
  return sendPadded(call, record);
}

uint32_t configTp16(const kit::Call& call, uint8_t channel, uint8_t mode, uint32_t value, uint32_t flags,
                    const Qor_Can_DiagConfigTp16_t* config) {
  if (uint32_t code = checkHead(call, mode, flags)) return code;
  kit::RecordWriter record = head(Protocol::Kwp2000Tp16, channel, mode, value, flags, kTp16RecordBytes);
  if (carriesDetail(mode)) {
    if (uint32_t code = call.checkPointer(config, "config")) return code;
    // No tester-present fields exist for Tp16, so only the reserved offsets are checked.
    static constexpr size_t kReserved[] = {7, 10, 11};
    if (uint32_t code = kit::checkReservedOffsets(call, *config, kReserved)) return code;
    record.u16(config->value1).u16(config->value2).u8(config->value3).u8(config->value4).u8(config->value5).u8(0);
    record.u16(config->value6).u16(0);
  }
  return sendPadded(call, record);
}

uint32_t configTp20(const kit::Call& call, uint8_t channel, uint8_t mode, uint32_t value, uint32_t flags,
                    uint16_t value1, uint16_t value2) {
  if (uint32_t code = checkHead(call, mode, flags)) return code;
  // Mode 2 sends the head alone.
  kit::RecordWriter record =
      head(Protocol::Kwp2000Tp20, channel, mode, value, flags, mode == 2 ? kHeadBytes : kTp20RecordBytes);
  // Modes 1 and 3 append the two values. Mode 0 leaves four bytes of room, which sendPadded zeros.
  // Mode 2 leaves none.
  if (carriesDetail(mode)) record.u16(value1).u16(value2);
  return sendPadded(call, record);
}

// Unlike the configure paths, no mode or flags are checked; only the interface is checked before
// the channel is switched off.
uint32_t configOff(const kit::Call& call, uint8_t channel) {
  if (uint32_t code = checkCanInterface(call)) return code;
  return kit::switchDiagnosticOff(call, channel, kOffRecordBytes);
}

}  // namespace
}  // namespace qor::can

using qor::can::kCan;
using qor::can::Protocol;
using qor::kit::Call;

// Like every entry below, any exception is turned into kCan.failedCall(port) instead of leaving
// this C entry point.
uint32_t Qor_Can_Diag_Config_GmLan(uint32_t port, uint8_t channel, uint8_t mode, uint32_t value, uint32_t flags,
                                   const Qor_Can_DiagConfigIsoTp_t* config) try {
  return qor::can::configIsoTp(Call(kCan, port), Protocol::GmLan, channel, mode, value, flags, config);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Diag_Config_Kw2000_IsoTp(uint32_t port, uint8_t channel, uint8_t mode, uint32_t value, uint32_t flags,
                                          const Qor_Can_DiagConfigIsoTp_t* config) try {
  return qor::can::configIsoTp(Call(kCan, port), Protocol::Kwp2000IsoTp, channel, mode, value, flags, config);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Diag_Config_Uds_IsoTp(uint32_t port, uint8_t channel, uint8_t mode, uint32_t value, uint32_t flags,
                                       const Qor_Can_DiagConfigIsoTp_t* config) try {
  return qor::can::configIsoTp(Call(kCan, port), Protocol::UdsIsoTp, channel, mode, value, flags, config);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Diag_Config_J1939(uint32_t port, uint8_t channel, uint8_t mode, uint32_t value, uint32_t flags,
                                   const Qor_Can_DiagConfigJ1939_t* config) try {
  return qor::can::configJ1939(Call(kCan, port), channel, mode, value, flags, config);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Diag_Config_Kw2000_Tp_1_6(uint32_t port, uint8_t channel, uint8_t mode, uint32_t value, uint32_t flags,
                                           const Qor_Can_DiagConfigTp16_t* config) try {
  return qor::can::configTp16(Call(kCan, port), channel, mode, value, flags, config);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Diag_Config_Kw2000_Tp_2_0(uint32_t port, uint8_t channel, uint8_t mode, uint32_t value, uint32_t flags,
                                           uint16_t value1, uint16_t value2) try {
  return qor::can::configTp20(Call(kCan, port), channel, mode, value, flags, value1, value2);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Diag_Config_Off(uint32_t port, uint8_t channel) try {
  return qor::can::configOff(Call(kCan, port), channel);
} catch (...) {
  return kCan.failedCall(port);
}
