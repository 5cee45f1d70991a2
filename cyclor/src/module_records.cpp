/*
 * Holds the byte layouts of the module configuration records as constant field tables, each with
 * an optional extra check, and maps each ModuleRecord to its rule. Each table lists its fields by
 * byte offset, one after another, so widening one field shifts every later offset in that table. A
 * ModuleRule bundles the module id, the record's name, its table and, for some records, a function
 * that checks bytes the table only copies. moduleRule() indexes kRules by the enum value, so the
 * order of kRules must follow ModuleRecord exactly.
 */
#include "module_records.hpp"

#include <cstring>
#include <iterator>

#include "qor_cyclor_types.h"

namespace qor::cyclor {
namespace {

// Error code given with most refusals in this file, both by the enumeration fields and by the
// check functions.
constexpr uint16_t kInvalid = 0x05;
// Error code used instead of kInvalid in exactly three places: the routing error's mode byte, the
// CAN controller's FD mode and the container Rx acception mode.
constexpr uint16_t kMode = 0x07;
// Used only for kRoutingPath's reserved bytes; the other reserved() calls pass no text, except
// kFvmCustom1, which passes its own.
constexpr const char *kMustBeZero = "reserved bytes must be zero";

// ---- PDU router (module 1) and multiplexers (modules 3 and 10) ----
constexpr Field source(uint16_t offset) { return enumeration(offset, 16, kInvalid, "source value is unknown"); }
// enumeration's second argument is the largest value accepted, so a target may be 0 to 15, one
// less than a source's 0 to 16.
constexpr Field target(uint16_t offset) { return enumeration(offset, 15, kInvalid, "target value is unknown"); }
// Header type and header byte order each accept 0 or 1, and both sit at offsets 8 and 9 in the
// container Tx and Rx tables.
constexpr Field headerType(uint16_t offset) { return enumeration(offset, 1, kInvalid, "'HeaderType' is unknown"); }
constexpr Field headerByteOrder(uint16_t offset) {
  return enumeration(offset, 1, kInvalid, "'HeaderByteOrder' is unknown");
}

// The 8 bytes behind the caller's 16 go out as zero.
constexpr Field kRoutingPath[] = {flags(0x7), source(4),     target(5), reserved(6, 2, kMustBeZero),
                                  copy(8, 8), notUsed(16, 8)};
// The mode byte at 4 accepts 0 to 2 and is the only enumeration here that is given an empty text.
constexpr Field kRoutingError[] = {flags(0x7), enumeration(4, 2, kMode, ""), reserved(5, 1), source(6), target(7),
                                   copy(8, 16)};
// Byte order sits at 13 between two copied runs; the fields cover 24 bytes in all, with 18 and 19
// reserved.
constexpr Field kMuxedTxPdu[] = {flags(), copy(4, 9), endianness(13), copy(14, 4), reserved(18, 2), copy(20, 4)};
// The byte at 12 is also read by checkSegments as the number of 8-byte segments that follow this
// 16-byte fixed part.
constexpr Field kDemuxedTxPdu[] = {flags(0x7), copy(4, 8), count(12, 1, 255), copy(13, 1), reserved(14, 2)};
constexpr Field kMuxedRxPdu[] = {flags(), copy(4, 5), endianness(9), copy(10, 2)};
constexpr Field kDemuxedRxPdu[] = {flags(0x1), copy(4, 9), reserved(13, 3)};
// ContainerTxTriggerMode at 11 accepts only 0 or 1.
constexpr Field kContainerTxPdu[] = {flags(0x7),    copy(4, 4),
                                     headerType(8), headerByteOrder(9),
                                     copy(10, 1),   enumeration(11, 1, kInvalid, "'ContainerTxTriggerMode' is unknown"),
                                     copy(12, 16)};
constexpr Field kContainedTxPdu[] = {flags(0x3),
                                     copy(4, 12),
                                     enumeration(16, 1, kInvalid, "'CollectionSemantics' is unknown"),
                                     enumeration(17, 1, kInvalid, "'Trigger' is unknown"),
                                     reserved(18, 2),
                                     copy(20, 4)};
// The acception mode at 10 accepts 0 or 1 and is refused with kMode rather than kInvalid.
constexpr Field kContainerRxPdu[] = {flags(),
                                     copy(4, 4),
                                     headerType(8),
                                     headerByteOrder(9),
                                     enumeration(10, 1, kMode, "'ContainerRxAcceptionMode' is unknown"),
                                     reserved(11, 1),
                                     copy(12, 4)};
// Flags followed by 4 copied bytes; five rules share this table.
constexpr Field kFlagsAndId[] = {flags(), copy(4, 4)};
constexpr Field kFlag0And16[] = {flags(0x1), copy(4, 16)};

// Each segment of a demultiplexed Tx PDU: u16, u16, its byte order, 3 reserved
// bytes.
bool checkSegments(Packed &packed) {
  // Segments start right after the 16-byte fixed part of kDemuxedTxPdu, 8 bytes each: with a count
  // of 3 they occupy bytes 16 to 39.
  constexpr size_t kFirst = 16;
  constexpr size_t kSegment = 8;
  // Nothing here checks the size of packed.bytes, so it must already hold 16 + 8 × count bytes
  // before this runs.
  const uint32_t segments = packed.bytes[12];
  for (uint32_t i = 0; i < segments; ++i) {
    const uint8_t *segment = packed.bytes.data() + kFirst + kSegment * i;
    // Bytes 5 to 7 are the reserved tail; the first segment with a non-zero one refuses the
    // record, named by its index counted from 0.
    if (segment[5] != 0 || segment[6] != 0 || segment[7] != 0) {
      return packed.refuse(kInvalid, "reserved bytes of segment %u have to be zero", i);
    }
    // Byte 4 is the segment's byte order; 0, 1 and 2 pass.
    if (segment[4] > 2) return packed.refuse(kInvalid, "Endianness '0x%02x' is unknown", segment[4]);
  }
  return true;
}

// ---- CAN, FlexRay and broadcast transport interfaces (modules 2, 7, 16) ----
constexpr Field channel(uint16_t offset) { return enumeration(offset, 2, kInvalid, "channel value '%u' is unknown"); }

// FD modes 0 and 1 only: a larger value is refused rather than sent as another
// mode.
constexpr Field kCanIfController[] = {flags(0x3), copy(4, 1), enumeration(5, 1, kMode, "FD mode is unknown"),
                                      copy(6, 1), reserved(7, 1)};
constexpr Field kCanIfBaudRateFd[] = {flags(0x3), copy(4, 15), reserved(19, 1), copy(20, 4)};
// There is no flags word here: copying starts at 0, and only the channel at 33 is checked,
// accepting 0 to 2.
constexpr Field kFlexRayCluster[] = {copy(0, 33), channel(33), copy(34, 1), reserved(35, 1)};
// A flags byte, not a word.
constexpr Field kFlexRayController[] = {{FieldKind::Flags, 0, 1, 0x3, 0x06, ""}, copy(1, 43)};
constexpr Field kFlexRayPdu[] = {flags(), copy(4, 6), reserved(10, 2)};
constexpr Field kFlexRayLPdu[] = {flags(0x3), copy(4, 8)};
constexpr Field kFlexRayPduInLPdu[] = {flags(0x1), copy(4, 12)};
// The frame trigger's channel at 14 uses the same 0 to 2 range as the cluster's.
constexpr Field kFlexRayFrameTrigger[] = {flags(0x1F), copy(4, 10), channel(14), reserved(15, 1)};
constexpr Field kFlexRayTxPdu[] = {flags(0x7), copy(4, 10), reserved(14, 2)};
constexpr Field kFlexRayRxPdu[] = {flags(0x1), copy(4, 10), reserved(14, 2)};
// The last 4 of 28 bytes are notUsed, like the tails of kRoutingPath and kCanNmEcu.
constexpr Field kBroadcastTxAdaptor[] = {flags(0x1), copy(4, 20), notUsed(24, 4)};
constexpr Field kBroadcastRxAdaptor[] = {flags(), copy(4, 16)};

// ---- network management (modules 5, 8, 12) ----
// A byte position of an NM PDU field: 0 to last, or 255 where the PDU does not
// carry the field.
bool checkPosition(Packed &packed, size_t offset, uint8_t last, const char *text) {
  // Example with last 1: positions 0 and 1 pass, 2 to 254 are refused with the value printed in
  // the text, and 255 passes.
  const uint8_t position = packed.bytes[offset];
  if (position <= last || position == 255) return true;
  return packed.refuse(kInvalid, text, position);
}

// Checks the three position bytes at 40 to 42, which lie inside the 36 bytes kCanNmEcu copies from
// 16; the && chain stops at the first refusal, so only one bad position is reported.
bool checkCanNmPositions(Packed &packed) {
  return checkPosition(packed, 40, 1, "pdu nid position 0x%x is unknown") &&
         checkPosition(packed, 41, 1, "pdu cbv position 0x%x is unknown") &&
         checkPosition(packed, 42, 2, "pdu state position 0x%x is unknown");
}

// Same checks at 48 to 50, inside kFlexRayNmEcu's copied run from 32; here the first position may
// only be 0 or 255.
bool checkFlexRayNmPositions(Packed &packed) {
  return checkPosition(packed, 48, 0, "pdu cbv position 0x%x is unknown") &&
         checkPosition(packed, 49, 1, "pdu sni position 0x%x is unknown") &&
         checkPosition(packed, 50, 2, "pdu nms position 0x%x is unknown");
}

// The 8 bytes behind the caller's 52 go out as zero.
constexpr Field kCanNmEcu[] = {flags(0x1F),     copy(4, 3),   reserved(7, 1), copy(8, 6),
                               reserved(14, 2), copy(16, 36), notUsed(52, 8)};
constexpr Field kFlexRayNmEcu[] = {flags(0xFFFFF), copy(4, 26), reserved(30, 2), copy(32, 44)};
constexpr Field kFlexRayNmPdu[] = {flags(0xF), copy(4, 2), reserved(6, 2), copy(8, 4)};
// The three UdpNm positions at 32 to 34 are checked by enumeration fields in the table rather than
// by a check function; each accepts 0 up to its given value.
constexpr Field kUdpNmEcu[] = {flags(0x7FF),
                               copy(4, 28),
                               enumeration(32, 1, kInvalid, "pdu Nid position 0x%x is unknown"),
                               enumeration(33, 1, kInvalid, "PduCbv position 0x%x is unknown"),
                               enumeration(34, 2, kInvalid, "PduNms position 0x%x is unknown"),
                               copy(35, 1)};
// UdpNm PDUs begin with copied bytes and have no flags word; byte 3 is reserved.
constexpr Field kUdpNmPdu[] = {copy(0, 3), reserved(3, 1), copy(4, 4)};

// ---- SecOC, crypto jobs and freshness values (modules 13, 14, 15) ----
// The processing records' fields end 4 bytes before what is sent; those go out
// as zero.
constexpr Field kSecOcRxPduProcessing[] = {flags(0x3), copy(4, 32), notUsed(36, 4)};
constexpr Field kSecOcCollection[] = {flags(0x1), copy(4, 20)};
// Tx processing copies 28 bytes where Rx copies 32, so its notUsed tail starts at 32 instead of
// 36.
constexpr Field kSecOcTxPduProcessing[] = {flags(0x3), copy(4, 28), notUsed(32, 4)};
constexpr Field kFlagsAnd8[] = {flags(), copy(4, 8)};
// The error mode at 8 accepts 0 or 1; the 3 bytes after it are reserved.
constexpr Field kSecOcTxError[] = {flags(), copy(4, 4), enumeration(8, 1, kInvalid, "unknown error mode"),
                                   reserved(9, 3), copy(12, 4)};
// PrimitiveType at 12 accepts 0 to 2 and covers one byte, since the reserved run begins at 13.
constexpr Field kCsmJob[] = {flags(), copy(4, 8), enumeration(12, 2, kInvalid, "'PrimitiveType' value is unknown"),
                             reserved(13, 3)};
constexpr Field kCsmKey[] = {flags(), copy(4, 20)};
// Its reserved byte at 31 passes its own text and code, unlike the other reserved() calls.
constexpr Field kFvmCustom1[] = {flags(0x1), copy(4, 27), reserved(31, 1, "reserved bytes have to be zero", 0x06),
                                 copy(32, 8)};
// The kFlagsAndN tables hold flags followed by N copied bytes and are shared by records of the
// same size.
constexpr Field kFlagsAnd12[] = {flags(), copy(4, 12)};
constexpr Field kFlagsAnd16[] = {flags(), copy(4, 16)};
constexpr Field kFlagsAnd24[] = {flags(), copy(4, 24)};
constexpr Field kFlagsAnd32[] = {flags(), copy(4, 32)};
constexpr Field kFvmTimeServerEcu[] = {flags(), copy(4, 13), reserved(17, 3), copy(20, 4)};
constexpr Field kFvmCustom3Slave[] = {flags(), copy(4, 10), reserved(14, 2), copy(16, 4)};
constexpr Field kFvmCustom4Master[] = {flags(), copy(4, 19), reserved(23, 1), copy(24, 4)};
constexpr Field kFvmCustom4Slave[] = {flags(0x3), copy(4, 11), reserved(15, 1), copy(16, 12)};
// Same offsets as kFvmTimeServerEcu up to 20, but it copies 8 bytes at the end where that table
// copies 4.
constexpr Field kFvmCustom5TimeServerEcu[] = {flags(), copy(4, 13), reserved(17, 3), copy(20, 8)};
constexpr Field kFvmCustom5PartEcuChallenge[] = {flags(0x1), copy(4, 17), reserved(21, 3), copy(24, 4)};
constexpr Field kFvmCustom5TimeServerEcuResponse[] = {flags(0x1), copy(4, 25), reserved(29, 3)};
constexpr Field kFvmCustom5AuthBroadcast[] = {flags(0x7), copy(4, 13), reserved(17, 3)};

// ---- time synchronisation (modules 18, 19) ----
constexpr Field timeBaseId(uint16_t offset) {
  // The fifth argument 2 makes this a two-byte field, which is why kTimeBase and kTimeCorrection
  // resume at 8 after the id at 6; values 0 to 127 pass.
  return enumeration(offset, 127, kInvalid, "TimeBaseId has to be between 0..127", 2);
}

constexpr Field kCanTimeSyncMaster[] = {flags(0x7), copy(4, 2),      reserved(6, 2),
                                        copy(8, 5), reserved(13, 1), copy(14, 50)};
constexpr Field kCanTimeSyncSlave[] = {flags(0x1),      copy(4, 2),  reserved(6, 2),  copy(8, 5),
                                       reserved(13, 1), copy(14, 8), reserved(22, 2), copy(24, 32)};
// copy(8, 8) covers the two 32-bit intervals that checkTimeBaseIntervals reads at 8 and 12.
constexpr Field kTimeBase[] = {flags(),    copy(4, 1),   reserved(5, 1), timeBaseId(6),
                               copy(8, 8), copy(16, 22), reserved(38, 2)};
constexpr Field kTimeCorrection[] = {flags(),    copy(4, 1),      reserved(5, 1), timeBaseId(6),
                                     copy(8, 6), reserved(14, 2), copy(16, 16)};

// A time base that never loses sync or never updates its time tuple is refused:
// both wait forever otherwise.
bool checkTimeBaseIntervals(Packed &packed) {
  uint32_t syncLossTimeout = 0;
  uint32_t tupleInterval = 0;
  // memcpy reads each value in host byte order with no alignment demand; the table only copies
  // these bytes, so a zero is caught here alone.
  memcpy(&syncLossTimeout, packed.bytes.data() + 8, sizeof syncLossTimeout);
  memcpy(&tupleInterval, packed.bytes.data() + 12, sizeof tupleInterval);
  // SyncLossTimeout is checked first, so a record with both values zero reports only that one.
  if (syncLossTimeout == 0) return packed.refuse(kInvalid, "SyncLossTimeout has to be greater than 0");
  if (tupleInterval == 0) return packed.refuse(kInvalid, "OptionalTimeTupleUpdateInterval has to be greater than 0");
  return true;
}

// Each entry gives the module, the record's name, a number, the field table and, for four records,
// a check function in the last slot; entries must stay in ModuleRecord order.
constexpr ModuleRule kRules[] = {
    {Cyclor_Module_PduRouter, {"PduRouter_RoutingPath_Config", 2, kRoutingPath}},
    {Cyclor_Module_PduRouter, {"PduRouter_RoutingError", 3, kRoutingError}},
    {Cyclor_Module_PduMux, {"PduMux_MuxedTxPdu_Config", 1, kMuxedTxPdu}},
    {Cyclor_Module_PduMux, {"PduMux_DemuxedTxPdu_Config", 3, kDemuxedTxPdu, {8}, 0, {}, 0, "", checkSegments}},
    {Cyclor_Module_PduMux, {"PduMux_MuxedRxPdu_Config", 5, kMuxedRxPdu}},
    {Cyclor_Module_PduMux, {"PduMux_DemuxedRxPdu_Config", 7, kDemuxedRxPdu}},
    {Cyclor_Module_PduMux2, {"PduMux2_ContainerTxPdu_Config", 0, kContainerTxPdu}},
    {Cyclor_Module_PduMux2, {"PduMux2_ContainedTxPdu_Config", 1, kContainedTxPdu}},
    {Cyclor_Module_PduMux2, {"PduMux2_ContainedRxPduPool_Config", 2, kFlagsAndId}},
    {Cyclor_Module_PduMux2, {"PduMux2_ContainerRxPdu_Config", 3, kContainerRxPdu}},
    {Cyclor_Module_PduMux2, {"PduMux2_ContainedRxPdu_Config", 4, kFlag0And16}},
    {Cyclor_Module_CanIf, {"CanIf_Controller_Config", 5, kCanIfController}},
    {Cyclor_Module_CanIf, {"CanIf_BaudRateFd_Config", 6, kCanIfBaudRateFd}},
    {Cyclor_Module_FlexRayIf, {"FlexRayIf_Cluster_Config", 0, kFlexRayCluster}},
    {Cyclor_Module_FlexRayIf, {"FlexRayIf_Controller_Config", 1, kFlexRayController}},
    {Cyclor_Module_FlexRayIf, {"FlexRayIf_Pdu_Config", 4, kFlexRayPdu}},
    {Cyclor_Module_FlexRayIf, {"FlexRayIf_LPdu_Config", 5, kFlexRayLPdu}},
    {Cyclor_Module_FlexRayIf, {"FlexRayIf_PduInLPdu_Config", 8, kFlexRayPduInLPdu}},
    {Cyclor_Module_FlexRayIf, {"FlexRayIf_FrameTrigger_Config", 9, kFlexRayFrameTrigger}},
    {Cyclor_Module_FlexRayIf, {"FlexRayIf_TxPdu_Config", 14, kFlexRayTxPdu}},
    {Cyclor_Module_FlexRayIf, {"FlexRayIf_RxPdu_Config", 15, kFlexRayRxPdu}},
    {Cyclor_Module_BroadcastTpC1, {"BroadcastTpC1_TxAdaptor", 0, kBroadcastTxAdaptor}},
    {Cyclor_Module_BroadcastTpC1, {"BroadcastTpC1_RxAdaptor", 1, kBroadcastRxAdaptor}},
    {Cyclor_Module_SoAd, {"SoAd_RoutingGroup_Config", 4, kFlagsAndId}},
    {Cyclor_Module_CanNm, {"CanNm_Autosar_Config", 0, kCanNmEcu, {}, 0, {}, 0, "", checkCanNmPositions}},
    {Cyclor_Module_FlexRayNm, {"FlexRayNm_Autosar_Ecu", 0, kFlexRayNmEcu, {}, 0, {}, 0, "", checkFlexRayNmPositions}},
    {Cyclor_Module_FlexRayNm, {"FlexRayNm_Autosar_RxPdu", 1, kFlexRayNmPdu}},
    {Cyclor_Module_FlexRayNm, {"FlexRayNm_Autosar_TxPdu", 2, kFlexRayNmPdu}},
    {Cyclor_Module_UdpNm, {"UdpNm_Autosar_Ecu_Config", 0, kUdpNmEcu}},
    {Cyclor_Module_UdpNm, {"UdpNm_Autosar_RxPdu", 1, kUdpNmPdu}},
    {Cyclor_Module_UdpNm, {"UdpNm_Autosar_TxPdu", 2, kUdpNmPdu}},
    {Cyclor_Module_SecOC, {"SecOc_RxPduProcessing", 0, kSecOcRxPduProcessing}},
    {Cyclor_Module_SecOC, {"SecOc_RxSecuredPdu", 1, kFlagsAndId}},
    {Cyclor_Module_SecOC, {"SecOc_RxSecuredPduCollection", 2, kSecOcCollection}},
    {Cyclor_Module_SecOC, {"SecOc_RxAuthenticPdu", 3, kFlagsAndId}},
    {Cyclor_Module_SecOC, {"SecOc_TxPduProcessing", 4, kSecOcTxPduProcessing}},
    {Cyclor_Module_SecOC, {"SecOc_TxAuthenticPdu", 5, kFlagsAndId}},
    {Cyclor_Module_SecOC, {"SecOc_TxSecuredPdu", 6, kFlagsAnd8}},
    {Cyclor_Module_SecOC, {"SecOc_TxSecuredPduCollection", 7, kSecOcCollection}},
    {Cyclor_Module_SecOC, {"SecOc_TxPduProcessing_Error", 8, kSecOcTxError}},
    {Cyclor_Module_Csm, {"Csm_Job", 0, kCsmJob}},
    {Cyclor_Module_Csm, {"Csm_Key_128Bit", 1, kCsmKey}},
    {Cyclor_Module_Fvm, {"Fvm_FreshnessValue_Custom1", 0, kFvmCustom1}},
    {Cyclor_Module_Fvm, {"Fvm_Custom2_TimeServerEcu", 1, kFvmTimeServerEcu}},
    {Cyclor_Module_Fvm, {"Fvm_Custom2_PartEcu", 2, kFlagsAnd24}},
    {Cyclor_Module_Fvm, {"Fvm_FreshnessValue_Custom3_Master", 3, kFlagsAnd24}},
    {Cyclor_Module_Fvm, {"Fvm_FreshnessValue_Custom3_Slave", 4, kFvmCustom3Slave}},
    {Cyclor_Module_Fvm, {"Fvm_FreshnessValue_Custom4_Master", 5, kFvmCustom4Master}},
    {Cyclor_Module_Fvm, {"Fvm_FreshnessValue_Custom4_Slave", 6, kFvmCustom4Slave}},
    {Cyclor_Module_Fvm, {"Fvm_Custom2_PartEcuChallenge", 7, kFlagsAnd16}},
    {Cyclor_Module_Fvm, {"Fvm_Custom2_TimeServerEcuResponse", 8, kFlagsAnd16}},
    {Cyclor_Module_Fvm, {"Fvm_Custom2_AuthBroadcast", 9, kFlagsAnd12}},
    {Cyclor_Module_Fvm, {"Fvm_Custom5_TimeServerEcu", 10, kFvmCustom5TimeServerEcu}},
    {Cyclor_Module_Fvm, {"Fvm_Custom5_PartEcu", 11, kFlagsAnd32}},
    {Cyclor_Module_Fvm, {"Fvm_Custom5_PartEcuChallenge", 12, kFvmCustom5PartEcuChallenge}},
    {Cyclor_Module_Fvm, {"Fvm_Custom5_TimeServerEcuResponse", 13, kFvmCustom5TimeServerEcuResponse}},
    {Cyclor_Module_Fvm, {"Fvm_Custom5_AuthBroadcast", 14, kFvmCustom5AuthBroadcast}},
    {Cyclor_Module_CanTimeSync, {"CanTimeSync_Config_Master", 0, kCanTimeSyncMaster}},
    {Cyclor_Module_CanTimeSync, {"CanTimeSync_Config_Slave", 1, kCanTimeSyncSlave}},
    {Cyclor_Module_TimeSyncMgr,
     {"TimeSyncMgr_TimeBase_Config", 0, kTimeBase, {}, 0, {}, 0, "", checkTimeBaseIntervals}},
    {Cyclor_Module_TimeSyncMgr, {"TimeSyncMgr_TimeCorrection_Config", 1, kTimeCorrection}},
};
// Catches a missing or extra entry but not two entries swapped; ModuleRecord::TimeCorrection has
// to stay the last enumerator.
static_assert(std::size(kRules) == static_cast<size_t>(ModuleRecord::TimeCorrection) + 1);

}  // namespace

// There is no range check, so record must be a valid ModuleRecord enumerator.
const ModuleRule &moduleRule(ModuleRecord record) { return kRules[static_cast<size_t>(record)]; }

// Spans the whole table in ModuleRecord order, for callers that walk every rule.
std::span<const ModuleRule> moduleRules() { return kRules; }

}  // namespace qor::cyclor
