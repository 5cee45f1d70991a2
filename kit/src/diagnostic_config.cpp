/*
 * Builds the diagnostic configuration records. Each starts with a 12-byte head (channel, protocol,
 * mode, a zero byte, u32 value, u32 command flags); the UDS form adds its settings and zero-pads
 * to kUdsRecordBytes. Tester-present settings are checked separately; switching off sends a record
 * that holds only the channel.
 */
#include "qor_kit/diagnostic_config.hpp"

namespace qor::kit {

RecordWriter diagnosticRecord(const DiagnosticHead& head, size_t recordBytes) {
  RecordWriter record(recordBytes);
  record.u8(head.channel).u8(head.protocol).u8(head.mode).u8(0).u32(head.value).u32(head.commandFlags);
  return record;
}

RecordWriter udsRecord(const DiagnosticHead& head, const UdsSettings& settings) {
  RecordWriter record = diagnosticRecord(head, kUdsRecordBytes);
  // The reserved u16 after the three values stays 0.
  record.u32(settings.flags).u16(settings.values[0]).u16(settings.values[1]).u16(settings.values[2]).u16(0);
  record.u16(settings.testerPresentValue).u8(settings.requestMode).u8(settings.length);
  // A message longer than the remaining room overflows the record, and the zeros then add nothing,
  // so sending refuses it with "invalid data length".
  record.bytes(settings.message, settings.length).zeros(record.room());
  return record;
}

TesterPresentMode classifyTesterPresentMode(uint8_t mode) {
  // Only these eight modes are known; 0x40, 0x41, 0xC0 and 0xC1 are recognised but refused for
  // this configuration.
  switch (mode) {
    case 0x00:
    case 0x01:
    case 0x80:
    case 0x81:
      return TesterPresentMode::Accepted;
    case 0x40:
    case 0x41:
    case 0xC0:
    case 0xC1:
      return TesterPresentMode::InvalidForConfiguration;
    default:
      return TesterPresentMode::Unknown;
  }
}

uint32_t checkTesterPresent(const Call& call, uint8_t mode, uint8_t length) {
  // The mode is checked before the length, so a bad mode is reported even when the length is also
  // bad.
  switch (classifyTesterPresentMode(mode)) {
    case TesterPresentMode::Accepted:
      break;
    case TesterPresentMode::InvalidForConfiguration:
      // The misspelling is kept: callers compare the text.
      return call.fail(GeneralError::InvalidParameter, "TesterPresent request mode is invalid for this configutation");
    case TesterPresentMode::Unknown:
      return call.fail(GeneralError::UnknownMode, "TesterPresent request mode %u is unknown", mode);
  }
  if (length > kTesterPresentMessageBytes) return call.fail(GeneralError::InvalidParameter, "TesterPresent length > 8");
  return 0;
}

uint32_t switchDiagnosticOff(const Call& call, uint8_t channel, size_t recordBytes) {
  RecordWriter record(recordBytes);
  // Everything after the channel byte is zero up to recordBytes.
  record.u8(channel).zeros(record.room());
  return call.send(kDiagnosticConfigCommand, record);
}

}  // namespace qor::kit
