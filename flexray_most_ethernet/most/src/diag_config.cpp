// Configuring a diagnostic channel (command 0xA0, the kit's head): KW2000 over TP 2.0 with two words, UDS with
// keyword recognition with the kit's 36-byte record, or off.
#include <cstddef>

#include "most_library.hpp"
#include "qor_kit/diagnostic_config.hpp"
#include "qor_kit/reserved_offsets.hpp"
#include "qor_most_diag.h"

namespace qor::most {
namespace {

enum Protocol : uint8_t { kKw2000Tp20 = 1, kUdsKeywordRec = 2 };

// Length of the record when only the head is sent, which happens whenever mode is
// QOR_MOST_DIAG_MODE_HEAD_ONLY.
constexpr size_t kHeadBytes = 12;
// The 12-byte head plus the two u16 words that configKw2000 appends: 12 + 2 + 2 = 16.
constexpr size_t kKw2000RecordBytes = 16;
// Record size handed to kit::switchDiagnosticOff when the channel is switched off.
constexpr size_t kOffRecordBytes = 4;

// Returns 0 when the flags are at most QOR_MOST_DIAG_COMMAND_FLAGS, otherwise the code from
// call.fail. The comparison is numeric, so every value up to that constant passes.
uint32_t checkCommandFlags(const kit::Call& call, uint32_t commandFlags) {
  if (commandFlags <= QOR_MOST_DIAG_COMMAND_FLAGS) return 0;
  return call.fail(kit::GeneralError::UnknownFlag, "Unknown CommandFlags: %u", commandFlags);
}

uint32_t configKw2000(const kit::Call& call, uint8_t channel, uint8_t mode, uint32_t value, uint32_t commandFlags,
                      uint16_t firstWord, uint16_t secondWord) {
  // The order of the checks decides which error a caller sees when several arguments are bad:
  // interface first, then flags, then mode.
  if (uint32_t code = checkMostInterface(call)) return code;
  if (uint32_t code = checkCommandFlags(call, commandFlags)) return code;
  if (mode > QOR_MOST_DIAG_MAX_MODE) return call.fail(kit::GeneralError::UnknownMode, "%u", mode);
  const kit::DiagnosticHead head{channel, kKw2000Tp20, mode, value, commandFlags};
  // In head-only mode the two words are ignored and only the 12-byte head is sent.
  if (mode == QOR_MOST_DIAG_MODE_HEAD_ONLY) {
    return call.send(kit::kDiagnosticConfigCommand, kit::diagnosticRecord(head, kHeadBytes));
  }
  // The writer is sized for kKw2000RecordBytes, and the two words fill the four bytes after the
  // head.
  kit::RecordWriter record = kit::diagnosticRecord(head, kKw2000RecordBytes);
  record.u16(firstWord).u16(secondWord);
  return call.send(kit::kDiagnosticConfigCommand, record);
}

// Returns the first failing check in the order flags, request mode, byte count, or 0 when all
// pass. It is called only when more than the head is sent.
uint32_t checkKeywordRecord(const kit::Call& call, const Qor_Most_Diag_KeywordRec_t& record) {
  if (record.keywordRecFlags > QOR_MOST_DIAG_MAX_KEYWORD_REC_FLAGS) {
    return call.fail(kit::GeneralError::UnknownFlag, "Unknown KeywordRecFlags: %u", record.keywordRecFlags);
  }
  // Any classification of the request mode other than Accepted is refused as UnknownMode.
  if (kit::classifyTesterPresentMode(record.requestMode) != kit::TesterPresentMode::Accepted) {
    return call.fail(kit::GeneralError::UnknownMode, "Unknown RequestMode: %u", record.requestMode);
  }
  if (record.byteCount > QOR_MOST_DIAG_MAX_BYTE_COUNT) {
    return call.fail(kit::GeneralError::InvalidDataLength, "%u", record.byteCount);
  }
  return 0;
}

uint32_t configUdsKeywordRec(const kit::Call& call, uint8_t channel, uint8_t mode, uint32_t value,
                             uint32_t commandFlags, const Qor_Most_Diag_KeywordRec_t* record) {
  if (uint32_t code = checkMostInterface(call)) return code;
  // The record must be non-null even in head-only mode, because its reserved bytes are checked
  // before the mode is looked at.
  if (uint32_t code = call.checkPointer(record, "record")) return code;
  // The offsets of the reserved field's first two bytes, which checkReservedOffsets inspects in
  // *record.
  static constexpr size_t kReserved[] = {offsetof(Qor_Most_Diag_KeywordRec_t, reserved),
                                         offsetof(Qor_Most_Diag_KeywordRec_t, reserved) + 1};
  if (uint32_t code = kit::checkReservedOffsets(call, *record, kReserved)) return code;
  if (uint32_t code = checkCommandFlags(call, commandFlags)) return code;
  if (mode > QOR_MOST_DIAG_MAX_MODE) return call.fail(kit::GeneralError::UnknownMode, "Unknown Mode: %u", mode);
  const kit::DiagnosticHead head{channel, kUdsKeywordRec, mode, value, commandFlags};
  // Head-only mode sends none of the record, and only its reserved bytes have been checked.
  if (mode == QOR_MOST_DIAG_MODE_HEAD_ONLY) {
    return call.send(kit::kDiagnosticConfigCommand, kit::diagnosticRecord(head, kHeadBytes));
  }
  // The keyword record's values are validated only here, so out-of-range values do not matter in
  // head-only mode.
  if (uint32_t code = checkKeywordRecord(call, *record)) return code;
  // The record's fields are copied in order into the kit's settings: the flags, the three words,
  // the single word, the request mode, the byte count and the bytes.
  const kit::UdsSettings settings{record->keywordRecFlags,
                                  {record->words[0], record->words[1], record->words[2]},
                                  record->word,
                                  record->requestMode,
                                  record->byteCount,
                                  record->bytes};
  return call.send(kit::kDiagnosticConfigCommand, kit::udsRecord(head, settings));
}

// Switching off takes no mode or flags, so the interface is the only check.
uint32_t configOff(const kit::Call& call, uint8_t channel) {
  if (uint32_t code = checkMostInterface(call)) return code;
  return kit::switchDiagnosticOff(call, channel, kOffRecordBytes);
}

}  // namespace
}  // namespace qor::most

using qor::kit::Call;
using qor::most::kMost;

// Each exported function builds a Call for the MOST library and the port. It turns any exception
// into kMost.failedCall(port), so no exception crosses the C interface.
uint32_t Qor_Most_Diag_Config_Kw2000_Tp_2_0(uint32_t port, uint8_t channel, uint8_t mode, uint32_t value,
                                            uint32_t commandFlags, uint16_t firstWord, uint16_t secondWord) try {
  return qor::most::configKw2000(Call(kMost, port), channel, mode, value, commandFlags, firstWord, secondWord);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Diag_Config_Uds_KeywordRec(uint32_t port, uint8_t channel, uint8_t mode, uint32_t value,
                                             uint32_t commandFlags, const Qor_Most_Diag_KeywordRec_t* record) try {
  return qor::most::configUdsKeywordRec(Call(kMost, port), channel, mode, value, commandFlags, record);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Diag_Config_Off(uint32_t port, uint8_t channel) try {
  return qor::most::configOff(Call(kMost, port), channel);
} catch (...) {
  return kMost.failedCall(port);
}
