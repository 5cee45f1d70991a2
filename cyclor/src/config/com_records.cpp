/*
 * Describes each COM configuration record as a list of Field descriptors, each giving a byte
 * offset and size plus a check, and binds those lists into kRules, one RecordRule per ComRecord
 * value under module Cyclor_Module_Com. configure takes a rule and a caller's record, checks the
 * rest-bus interface and the pointer, packs the record by the rule, and sends the packed bytes
 * either by id or as a run-time record led by the rule id. Two rules pick further fields by the
 * mode byte at offset 12, and one adds a range check after packing. Compile-time asserts tie
 * kRules to the enum's length and to the record sizes.
 */
#include "config/com_records.hpp"

#include <array>
#include <cstring>

#include "cyclor_library.hpp"
#include "qor_cyclor_com.h"

namespace qor::cyclor {
namespace {

// Shared enumerations of the records.
constexpr Field pduType(uint16_t offset) {
  // Each helper fixes the limit and the message for one shared field kind, so every record holding
  // that kind reports it alike; only the offset changes.
  return enumeration(offset, 1, kInvalidParameter, "PduType '0x%02x' is unknown");
}
constexpr Field signalType(uint16_t offset) {
  return enumeration(offset, 12, kInvalidParameter, "signal type '0x%02x' is unknown");
}
constexpr Field signalLengthType(uint16_t offset) {
  return enumeration(offset, 2, kInvalidParameter, "signal length type '0x%02x' is unknown");
}
constexpr Field transferProperty(uint16_t offset) {
  return enumeration(offset, 4, kInvalidParameter, "transfer property '0x%02x' is unknown");
}
// Unlike the other shared kinds, a bad TxMode is reported as kUnknownMode rather than
// kInvalidParameter.
constexpr Field txMode(uint16_t offset) { return enumeration(offset, 3, kUnknownMode, "TxMode '0x%02x' is unknown"); }

constexpr const char* kMustBeZero = "reserved bytes must be zero";

// Offsets run without a gap from 4 up to byte 24; a new field must keep this order and stay inside
// the Api struct, which allFitRecords enforces at compile time.
constexpr Field kTxPduConfig[] = {
    flags(),         copy(4, 4),  copy(8, 4),
    pduType(12),     copy(13, 1), enumeration(14, 2, kUnknownMode, "clear update bit value is unknown"),
    reserved(15, 1), copy(16, 4), copy(20, 4)};
constexpr Field kRxPduConfig[] = {flags(),         copy(4, 4),  copy(8, 4),    pduType(12),
                                  reserved(13, 3), copy(16, 4), notUsed(20, 4)};
// Three counts with the limit 0xFFFFFFFF come before an array of 4-byte entries bounded by
// QOR_CYCLOR_COM_PDUGROUP_MAX_IDS.
constexpr Field kPduGroupConfig[] = {flags(),
                                     copy(4, 4),
                                     count(8, 4, 0xFFFFFFFF),
                                     count(12, 4, 0xFFFFFFFF),
                                     count(16, 4, 0xFFFFFFFF),
                                     array(20, 4, QOR_CYCLOR_COM_PDUGROUP_MAX_IDS)};
// Shared by both TxMode rules, ids 6 and 7.
constexpr Field kTxMode[] = {flags(),         copy(4, 4),  txMode(8),   copy(9, 1),
                             reserved(10, 2), copy(12, 4), copy(16, 4), copy(20, 4)};
constexpr Field kPduCounter[] = {flags(), copy(4, 4), copy(8, 4), notUsed(12, 8)};
// The last field carries onlyWith(0x2), a bit inside this list's flags(0x3) mask; kRxPduSignal
// follows the same pattern at offset 44.
constexpr Field kTxPduSignal[] = {
    flags(0x3),      copy(4, 4),  copy(8, 4),      copy(12, 2),    copy(14, 2),
    copy(16, 8),     copy(24, 8), endianness(32),  signalType(33), transferProperty(34),
    reserved(35, 1), copy(36, 2), reserved(38, 2), copy(40, 4),    copy(44, 4).onlyWith(0x2)};
constexpr Field kSignalConfig[] = {flags(),         copy(4, 4), signalType(8), signalLengthType(9),
                                   reserved(10, 2), copy(12, 4)};
// Shared by the Tx and Rx signal mapping rules, ids 12 and 17.
constexpr Field kSignalMapping[] = {flags(0x3), copy(4, 16), notUsed(20, 16)};
constexpr Field kRxPduSignal[] = {flags(0x3),  copy(4, 4),   copy(8, 4),     copy(12, 2),
                                  copy(14, 2), copy(16, 16), endianness(32), signalType(33),
                                  copy(34, 2), copy(36, 4),  copy(40, 4),    copy(44, 4).onlyWith(0x2)};
constexpr Field kPduGatewayMapping[] = {flags(), copy(4, 4), copy(8, 4), transferProperty(12), reserved(13, 3)};
constexpr Field kSignalGatewayMapping[] = {flags(0x3), copy(4, 16), notUsed(20, 4), copy(24, 16)};
constexpr Field kPduCounterIncrement[] = {flags(), copy(4, 4), copy(8, 4), copy(12, 4), copy(16, 4), copy(20, 4)};
constexpr Field kChecksumError[] = {
    flags(),         copy(4, 4),
    copy(8, 4),      enumeration(12, 1, kUnknownMode, "checksum error mode '0x%02x' is unknown"),
    reserved(13, 3), copy(16, 4)};
constexpr Field kTransmitError[] = {
    flags(0x1),     copy(4, 4),  enumeration(8, 1, kUnknownMode, "error mode '0x%02x' is unknown"),
    reserved(9, 3), copy(12, 4), copy(16, 4)};
constexpr Field kChecksumIncludedBytes[] = {flags(), copy(4, 4), copy(8, 4),
                                            count(12, 4, 255, kInvalidParameter, "reserved bytes have to be zero"),
                                            array(16, 1, 255)};
// The only list with flags(0xFF); its fields reach byte 64.
constexpr Field kRampConfig[] = {flags(0xFF),
                                 copy(4, 4),
                                 copy(8, 4),
                                 enumeration(12, 1, kInvalidParameter, "ramp type is unknown"),
                                 enumeration(13, 1, kInvalidParameter, "ramp direction is unknown"),
                                 copy(14, 1),
                                 copy(15, 1),
                                 copy(16, 32),
                                 copy(48, 4),
                                 copy(52, 4),
                                 copy(56, 4),
                                 reserved(60, 4)};
constexpr Field kSignalGroupTxPduConfig[] = {flags(0x1),  copy(4, 4),           copy(8, 4),
                                             copy(12, 2), transferProperty(14), reserved(15, 1, kMustBeZero)};
constexpr Field kSignalGroupTxPduMapping[] = {flags(0x1), copy(4, 16)};
constexpr Field kSignalGroupRxPduConfig[] = {flags(0x3), copy(4, 4), copy(8, 4), copy(12, 2),
                                             reserved(14, 2, kMustBeZero)};
constexpr Field kSignalGroupRxPduMapping[] = {flags(0x7), copy(4, 16)};

// Checksums: a 16-byte head whose mode byte selects the rest.
constexpr Field kChecksumHead[] = {flags(0x3), copy(4, 4), copy(8, 4), copy(12, 1), copy(13, 1), reserved(14, 2)};
// Holds only the mode byte that the head already copies, so modes 0, 1, 2 and 8 and wrapper types
// 0 and 1 add nothing past byte 16.
constexpr Field kChecksumNone[] = {copy(12, 1)};
constexpr Field kChecksumMode16[] = {count(16, 1, 255), reserved(17, 3), array(20, 1, 255)};
// Two counts of at most 255 each come before an array bounded by 510, which is their sum.
constexpr Field kChecksumMode17[] = {copy(16, 1),       reserved(17, 3), copy(20, 12),     count(32, 1, 255),
                                     count(33, 1, 255), reserved(34, 2), array(36, 1, 510)};
constexpr Field kChecksumMode18[] = {copy(16, 1),  count(17, 1, 255), reserved(18, 2),
                                     copy(20, 12), reserved(32, 4),   array(36, 1, 255)};
constexpr Field kChecksumMode21[] = {copy(16, 2), endianness(18),  reserved(19, 1), copy(20, 12),
                                     copy(32, 1), reserved(33, 3), copy(36, 16),    copy(52, 4)};
constexpr Field kChecksumMode22[] = {copy(16, 4), copy(20, 2), reserved(22, 2)};
constexpr Field kChecksumMode23[] = {copy(16, 4), copy(20, 7), reserved(27, 1)};
// Matched against the byte at offset 12; a value not listed, such as 3, is refused with
// kUnknownMode and the message given in kRules.
constexpr Variant kChecksumModes[] = {
    {0, kChecksumNone},    {1, kChecksumNone},    {2, kChecksumNone},    {8, kChecksumNone},    {16, kChecksumMode16},
    {17, kChecksumMode17}, {18, kChecksumMode18}, {21, kChecksumMode21}, {22, kChecksumMode22}, {23, kChecksumMode23},
};

// Checksum wrappers: types 0 and 1 are the 16-byte head, type 2 goes on with its own parameters.
constexpr Field kWrapperHead[] = {flags(), copy(4, 4), copy(8, 4), copy(12, 1), reserved(13, 3)};
// The parameters of type 2 start at byte 16 with their own flags field and message.
constexpr Field kWrapperCustom1[] = {flags(0, 16, "unknown flag in parameters for 'Custom1'"), count(20, 1, 255),
                                     copy(21, 1), reserved(22, 2, "reserved bytes within 'Custom1' have to be zero"),
                                     array(24, 4, 255)};
constexpr Variant kWrapperTypes[] = {{0, kChecksumNone}, {1, kChecksumNone}, {2, kWrapperCustom1}};

// The algorithm byte at 12 takes the limit 7; when it is 7, the offset and period at 48 and 52 are
// then range-checked by checkFilterPeriod.
constexpr Field kSignalFilter[] = {
    flags(),         copy(4, 4),   copy(8, 4),  enumeration(12, 7, kUnknownMode, "Algorithm '0x%02x' is unknown"),
    reserved(13, 3), copy(16, 32), copy(48, 4), copy(52, 4)};

// Algorithm 7 takes every period-th value from offset on: a period of 2 or more, an offset below it.
bool checkFilterPeriod(Packed& packed) {
  // Reads the packed bytes rather than the caller's record, so it checks what will be sent; memcpy
  // reads the u32 values whatever their alignment in the buffer.
  uint32_t offset = 0;
  uint32_t period = 0;
  memcpy(&offset, packed.bytes.data() + 48, sizeof offset);
  memcpy(&period, packed.bytes.data() + 52, sizeof period);
  // Any algorithm other than 7 skips both range checks.
  if (packed.bytes[12] != 7) return true;
  // Period 5 with offset 3 passes; period 1, period 0xFFFFFFFF, or period 5 with offset 5 are
  // refused.
  if (period < 2 || period == 0xFFFFFFFFu)
    return packed.refuse(kInvalidParameter, "Period '%u' is out of Range", period);
  if (offset >= period) return packed.refuse(kInvalidParameter, "Offset '%u' is out of Range", offset);
  return true;
}

// Fixes the module to COM; the Api type supplies the record whose size allFitRecords checks the
// fields against.
template <class Api>
constexpr RecordRule com(const char* name, uint8_t id, std::span<const Field> fields) {
  return configRule<Api>(name, Cyclor_Module_Com, id, fields);
}

// comRule indexes this array by ComRecord value, so entries must follow the enum order and not the
// id order: RxPduSignalMapping (id 17) sits after ChecksumConfig (id 16), not beside id 12.
constexpr RecordRule kRules[] = {
    com<Qor_Cyclor_Com_TxPdu_Config_t>("TxPdu_Config", 2, kTxPduConfig),
    com<Qor_Cyclor_Com_RxPdu_Config_t>("RxPdu_Config", 3, kRxPduConfig),
    com<Qor_Cyclor_Com_PduGroup_Config_t>("PduGroup_Config", 5, kPduGroupConfig),
    com<Qor_Cyclor_Com_TxPdu_TxMode_t>("TxPdu_TxMode_True", 6, kTxMode),
    com<Qor_Cyclor_Com_TxPdu_TxMode_t>("TxPdu_TxMode_False", 7, kTxMode),
    com<Qor_Cyclor_Com_TxPdu_PduCounter_t>("TxPdu_PduCounter", 8, kPduCounter),
    com<Qor_Cyclor_Com_TxPdu_Signal_t>("TxPdu_Signal", 9, kTxPduSignal),
    com<Qor_Cyclor_Com_Signal_Config_t>("Signal_Config", 11, kSignalConfig),
    com<Qor_Cyclor_Com_Signal_PduSignal_Mapping_t>("Signal_TxPduSignal_Mapping", 12, kSignalMapping),
    com<Qor_Cyclor_Com_RxPdu_Signal_t>("RxPdu_Signal", 13, kRxPduSignal),
    com<Qor_Cyclor_Com_PduGateway_Mapping_Config_t>("PduGateway_Mapping_Config", 14, kPduGatewayMapping),
    com<Qor_Cyclor_Com_SignalGateway_Mapping_Config_t>("SignalGateway_Mapping_Config", 15, kSignalGatewayMapping),
    com<Qor_Cyclor_Com_TxPdu_Checksum_Config_t>("TxPdu_Checksum_Config", 16, kChecksumHead)
        .selectedBy(12, kChecksumModes, kUnknownMode, "checksum '0x%02x'mode is unknown"),
    com<Qor_Cyclor_Com_Signal_PduSignal_Mapping_t>("Signal_RxPduSignal_Mapping", 17, kSignalMapping),
    com<Qor_Cyclor_Com_TxPdu_PduCounter_Increment_t>("TxPdu_PduCounter_Increment", 21, kPduCounterIncrement),
    com<Qor_Cyclor_Com_TxPdu_Checksum_Error_t>("TxPdu_Checksum_Error", 22, kChecksumError),
    com<Qor_Cyclor_Com_TxPdu_Transmit_Error_t>("TxPdu_Transmit_Error", 23, kTransmitError),
    com<Qor_Cyclor_Com_TxPdu_Checksum_IncludedBytes_t>("TxPdu_Checksum_IncludedBytes", 24, kChecksumIncludedBytes),
    com<Qor_Cyclor_Com_TxPdu_Ramp_Config_t>("TxPdu_Ramp_Config", 25, kRampConfig),
    com<Qor_Cyclor_SignalGroup_TxPdu_Config_t>("SignalGroup_TxPdu_Config", 26, kSignalGroupTxPduConfig),
    com<Qor_Cyclor_SignalGroup_Mapping_t>("SignalGroup_TxPdu_Mapping", 27, kSignalGroupTxPduMapping),
    com<Qor_Cyclor_SignalGroup_RxPdu_Config_t>("SignalGroup_RxPdu_Config", 28, kSignalGroupRxPduConfig),
    com<Qor_Cyclor_SignalGroup_Mapping_t>("SignalGroup_RxPdu_Mapping", 29, kSignalGroupRxPduMapping),
    com<Qor_Cyclor_Com_TxPdu_Checksum_Wrapper_t>("TxPdu_Checksum_Wrapper", 30, kWrapperHead)
        .selectedBy(12, kWrapperTypes, kUnknownMode, ""),
    com<Qor_Cyclor_Com_TxPdu_Signal_Filter_Config_t>("TxPdu_Signal_Filter_Config", 31, kSignalFilter)
        .checkedBy(checkFilterPeriod),
};
// Catches an added or dropped entry, but not two entries swapped.
static_assert(std::size(kRules) == static_cast<size_t>(ComRecord::SignalFilterConfig) + 1);
static_assert(allFitRecords(kRules), "a COM rule reads beyond its record");

}  // namespace

const RecordRule& comRule(ComRecord record) { return kRules[static_cast<size_t>(record)]; }

std::span<const RecordRule> comRules() { return kRules; }

// The interface is checked before the pointer, and nothing is packed or sent until both checks
// pass.
uint32_t configure(uint32_t port, const RecordRule& rule, const void* record) {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(record, "record")) return code;
  const Packed packed = pack(rule, static_cast<const uint8_t*>(record));
  // The pack error text is passed as a %s argument, so any percent sign in it is not read as a
  // format directive.
  if (packed.code != 0) return call.fail(packed.code, "%s", packed.text.c_str());
  if (rule.command == restbus::kConfigByIdCommand) return configById(call, rule.module, rule.id, packed.bytes);
  // Other commands send the rule id as a u32 ahead of the packed bytes; the filter rule, for
  // example, sends 31 and then its packed record.
  kit::RecordWriter sent = runTimeRecord();
  sent.u32(rule.id).bytes(packed.bytes);
  return runTime(call, rule.command, sent);
}

// Same interface check as configure, then a 4-byte record holding only number.
uint32_t configureNumber(uint32_t port, uint8_t module, uint8_t id, uint32_t number) {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  kit::RecordWriter record(4);
  record.u32(number);
  return configById(call, module, id, record.view());
}

}  // namespace qor::cyclor
