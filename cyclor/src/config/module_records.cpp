/*
 * Describes, as constant tables, how each module configuration or run-time record a caller hands
 * in is checked and laid out before it goes out. Each record type gets an array of Field
 * descriptors that copy, validate, zero or move byte ranges. kRules binds each array to its record
 * struct, to a module or restbus command, and to an index. A few records need checks across
 * several bytes, which the check functions here attach through checkedBy. moduleRule fetches one
 * rule by its ModuleRecord value and moduleRules lists them all, so the order of kRules must
 * follow ModuleRecord.
 */
#include "config/module_records.hpp"

#include <cstring>
#include <iterator>

#include "cyclor_library.hpp"
#include "qor_cyclor_modules.h"

namespace qor::cyclor {
namespace {

// Refusal code for most out-of-range values; kMode goes with the mode, protocol and FD-mode
// selectors instead.
constexpr uint16_t kInvalid = 0x05;
constexpr uint16_t kMode = 0x07;
// Shared message for the reserved ranges that name one; other reserved fields pass none or their
// own text.
constexpr const char *kMustBeZero = "reserved bytes must be zero";

// ---- PDU router (module 1) and multiplexers (modules 3 and 10) ----
constexpr Field source(uint16_t offset) { return enumeration(offset, 16, kInvalid, "source value is unknown"); }
// Each helper checks one byte at the given offset and takes the second argument as the largest
// value it accepts, so a source of 17 or a target of 16 is refused with kInvalid, while 0..16 and
// 0..15 pass.
constexpr Field target(uint16_t offset) { return enumeration(offset, 15, kInvalid, "target value is unknown"); }
// Header type and header byte order both accept only 0 and 1.
constexpr Field headerType(uint16_t offset) { return enumeration(offset, 1, kInvalid, "'HeaderType' is unknown"); }
constexpr Field headerByteOrder(uint16_t offset) {
  return enumeration(offset, 1, kInvalid, "'HeaderByteOrder' is unknown");
}

// The 8 bytes behind the caller's 16 go out as zero.
constexpr Field kRoutingPath[] = {flags(0x7), source(4),     target(5), reserved(6, 2, kMustBeZero),
                                  copy(8, 8), notUsed(16, 8)};
// Byte 4 accepts 0..2 and is refused with kMode rather than kInvalid; byte 5 is reserved, and
// source and target sit at 6 and 7, behind it.
constexpr Field kRoutingError[] = {flags(0x7), enumeration(4, 2, kMode, ""), reserved(5, 1), source(6), target(7),
                                   copy(8, 16)};
// flags() is given no mask here; the byte-order field at 13 sits between the two copied ranges
// 4..12 and 14..17.
constexpr Field kMuxedTxPdu[] = {flags(), copy(4, 9), endianness(13), copy(14, 4), reserved(18, 2), copy(20, 4)};
// Each segment of a demultiplexed Tx PDU: u16, u16, its byte order, 3 reserved bytes; the refusal counts segments from
// 0.
constexpr Field kSegment[] = {endianness(4), reserved(5, 3, "reserved bytes of segment %u have to be zero")};
// The count at byte 12 and the array from byte 16 share the limit of 255 segments of 8 bytes each,
// and kSegment's offsets count from the start of each segment. Byte 13 lies between count and
// array and is copied unchecked.
constexpr Field kDemuxedTxPdu[] = {flags(0x7),  copy(4, 8),      count(12, 1, 255),
                                   copy(13, 1), reserved(14, 2), array(16, 8, 255, kSegment)};
// The Rx form has no reserved tail: 12 bytes in all, with the byte order at 9.
constexpr Field kMuxedRxPdu[] = {flags(), copy(4, 5), endianness(9), copy(10, 2)};
// Only bit 0 of the flags word is accepted; bytes 13..15 must be reserved.
constexpr Field kDemuxedRxPdu[] = {flags(0x1), copy(4, 9), reserved(13, 3)};
// Header type, header byte order and trigger mode at 8, 9 and 11 each accept 0..1; byte 10 and the
// 16 bytes from 12 are copied as given.
constexpr Field kContainerTxPdu[] = {flags(0x7),    copy(4, 4),
                                     headerType(8), headerByteOrder(9),
                                     copy(10, 1),   enumeration(11, 1, kInvalid, "'ContainerTxTriggerMode' is unknown"),
                                     copy(12, 16)};
// The two selectors at 16 and 17 each accept 0..1 and sit between the copied ids and a reserved
// pair.
constexpr Field kContainedTxPdu[] = {flags(0x3),
                                     copy(4, 12),
                                     enumeration(16, 1, kInvalid, "'CollectionSemantics' is unknown"),
                                     enumeration(17, 1, kInvalid, "'Trigger' is unknown"),
                                     reserved(18, 2),
                                     copy(20, 4)};
// The acceptance mode at byte 10 accepts 0..1 and is refused with kMode, unlike the header fields
// before it.
constexpr Field kContainerRxPdu[] = {flags(),
                                     copy(4, 4),
                                     headerType(8),
                                     headerByteOrder(9),
                                     enumeration(10, 1, kMode, "'ContainerRxAcceptionMode' is unknown"),
                                     reserved(11, 1),
                                     copy(12, 4)};
// Shared by five rules in kRules (contained Rx PDU pool, routing group and three SecOC PDUs), so a
// change here changes all of them.
constexpr Field kFlagsAndId[] = {flags(), copy(4, 4)};
// Used only for the contained Rx PDU: the flags word may carry bit 0 alone.
constexpr Field kFlag0And16[] = {flags(0x1), copy(4, 16)};

// ---- CAN, FlexRay and broadcast transport interfaces (modules 2, 7, 16) ----
constexpr Field channel(uint16_t offset) { return enumeration(offset, 2, kInvalid, "channel value '%u' is unknown"); }

// The PDU records go out with the flags behind the identifiers: {u32, u32, u8, u8, u8, u8 flags, ...}; the flags
// word is checked whole, so its low byte is all of it.
constexpr Field kCanIfTxPdu[] = {flags(0x7, 0, "unknown command flag").notSent(),
                                 copy(4, 8).to(0),
                                 copy(12, 3).to(8),
                                 copy(0, 1).to(11),
                                 flags(0x3, 15, "unknown message flag", 1).to(12).onlyWith(0x2),
                                 copy(16, 1).to(13).onlyWith(0x4),
                                 reserved(17, 3, kMustBeZero).notSent(),
                                 notUsed(14, 2)};
// Rx counterpart of the layout above: byte 15 always goes out at 12, output bytes 13..15 are zero,
// and input bytes 16 onward are not read.
constexpr Field kCanIfRxPdu[] = {flags(0x3).notSent(), copy(4, 8).to(0),   copy(12, 3).to(8),
                                 copy(0, 1).to(11),    copy(15, 1).to(12), notUsed(13, 3)};
// FD modes 0 and 1 only: a larger value is refused rather than sent as another
// mode.
constexpr Field kCanIfController[] = {flags(0x3), copy(4, 1), enumeration(5, 1, kMode, "FD mode is unknown"),
                                      copy(6, 1), reserved(7, 1)};
// Byte 19 is reserved between the two copied ranges; four more bytes follow from 20.
constexpr Field kCanIfBaudRateFd[] = {flags(0x3), copy(4, 15), reserved(19, 1), copy(20, 4)};
// No flags word: the record starts with 33 copied bytes, and the channel at 33 accepts 0..2.
constexpr Field kFlexRayCluster[] = {copy(0, 33), channel(33), copy(34, 1), reserved(35, 1)};
// A flags byte, not a word.
constexpr Field kFlexRayController[] = {flags(0x3, 0, "", 1), copy(1, 43)};
// Any flags accepted by the default, then 6 bytes, then a reserved pair at 10.
constexpr Field kFlexRayPdu[] = {flags(), copy(4, 6), reserved(10, 2)};
constexpr Field kFlexRayLPdu[] = {flags(0x3), copy(4, 8)};
constexpr Field kFlexRayPduInLPdu[] = {flags(0x1), copy(4, 12)};
// The frame trigger's flags accept the five low bits; its channel byte at 14 follows the cluster's
// 0..2 limit.
constexpr Field kFlexRayFrameTrigger[] = {flags(0x1F), copy(4, 10), channel(14), reserved(15, 1)};
constexpr Field kFlexRayTxPdu[] = {flags(0x7), copy(4, 10), reserved(14, 2)};
constexpr Field kFlexRayRxPdu[] = {flags(0x1), copy(4, 10), reserved(14, 2)};
// Twenty copied bytes; output bytes 24..27 go out as zero.
constexpr Field kBroadcastTxAdaptor[] = {flags(0x1), copy(4, 20), notUsed(24, 4)};
constexpr Field kBroadcastRxAdaptor[] = {flags(), copy(4, 16)};

// ---- Ethernet interface (module 17, command 44) and socket adaptor (module 11, command 41) ----
constexpr Field vlanId(uint16_t offset) { return enumeration(offset, 4095, kInvalid, "VlanId wrong", 4).to(offset, 2); }

// Each word after the first goes out only when the flags ask for it and all the words before it.
constexpr Field kEthIfController[] = {flags(0xF),
                                      copy(4, 1),
                                      reserved(5, 3),
                                      enumeration(8, 2, kInvalid, "'Operation mode' is unknown", 4).onlyWith(0x1),
                                      copy(12, 4).onlyWith(0x3),
                                      copy(16, 4).onlyWith(0x7),
                                      copy(20, 4).onlyWith(0xF)};
// The flags word is checked but the firmware takes zero in its place.
constexpr Field kEthIfIpAddr[] = {
    flags(0x1).notSent(), copy(4, 2), enumeration(6, 1, kInvalid, "IpAddressType unknown"),
    copy(7, 17),          vlanId(24), notUsed(26, 2)};
// vlanId reads four bytes, refuses values above 4095 and sends them in two bytes at the same
// offset; notUsed then zeroes the two output bytes behind, here 10..11 and in the IP address
// record 26..27.
constexpr Field kEthIfVlan[] = {flags(), copy(4, 2), reserved(6, 2), vlanId(8), notUsed(10, 2)};

// Three flags words at 0, 8 and 12 each have their own mask. The protocol at 16 accepts 0..3 with
// kMode, and the flow label at 20 is a four-byte value limited to 0xFFFFF. The VLAN id keeps
// vlanId's 4095 limit, but .to(24, 4) widens its output back to all four bytes. Output bytes
// 76..83 are zero.
constexpr Field kSoConGroup[] = {flags(0xF),
                                 copy(4, 4),
                                 flags(0x7, 8),
                                 flags(0xF, 12),
                                 enumeration(16, 3, kMode, "Protocol unknown"),
                                 copy(17, 2),
                                 reserved(19, 1),
                                 enumeration(20, 0xFFFFF, kInvalid, "FlowLabel more than 20-bit", 4),
                                 vlanId(24).to(24, 4),
                                 copy(28, 20),
                                 copy(48, 2),
                                 reserved(50, 2),
                                 copy(52, 24),
                                 notUsed(76, 8)};
// Flags words whose bits are the socket adaptor's own go through as given.
constexpr Field kSoCon[] = {copy(0, 44)};
// Checked against each 8-byte ConRef entry: the offset 4 is within the entry, and only bit 0 of
// that word is accepted.
constexpr Field kSoConRef[] = {flags(0x1, 4, "Flag in ConRefs invalid")};
// Slot that ties the second count to the second array; the count and array with no counting call
// form the default pair.
constexpr uint8_t kRoutingGroups = 1;
// Two four-byte counts limited to QOR_CYCLOR_SOAD_MAX_REFS drive the 8-byte ConRef entries from 20
// and the 4-byte routing group ids from 1044. The group array's offset is fixed behind room for
// the largest ConRef count, so it does not move with the number of ConRefs in use.
constexpr Field kSoRoute[] = {
    flags(),
    copy(4, 8),
    count(12, 4, QOR_CYCLOR_SOAD_MAX_REFS, kInvalid, "'NumberOfSoConRefIds' is to big"),
    count(16, 4, QOR_CYCLOR_SOAD_MAX_REFS, kInvalid, "'NumberOfRoutingGroupIds' is to big").counting(kRoutingGroups),
    array(20, 8, QOR_CYCLOR_SOAD_MAX_REFS, kSoConRef),
    array(1044, 4, QOR_CYCLOR_SOAD_MAX_REFS).counting(kRoutingGroups)};
// No flags word; the collection semantics byte at 8 accepts 0..1, and the count at 12 and the
// array at 16 form the default pair, both limited to QOR_CYCLOR_SOAD_MAX_PDU_ROUTE_IDS.
constexpr Field kPduRoute[] = {copy(0, 8), enumeration(8, 1, kInvalid, "CollectionSemantics"), reserved(9, 3),
                               count(12, 4, QOR_CYCLOR_SOAD_MAX_PDU_ROUTE_IDS),
                               array(16, 4, QOR_CYCLOR_SOAD_MAX_PDU_ROUTE_IDS)};
// Same shape as kSoRoute, but the trigger mode byte at 20 (0..1) and three reserved bytes push
// both arrays 4 bytes further, to 24 and 1048.
constexpr Field kPduRouteDest[] = {
    flags(),
    copy(4, 8),
    count(12, 4, QOR_CYCLOR_SOAD_MAX_REFS, kInvalid, "'NumberOfSoConRefIds' is to big"),
    count(16, 4, QOR_CYCLOR_SOAD_MAX_REFS, kInvalid, "'NumberOfRoutingGroupIds' is to big").counting(kRoutingGroups),
    enumeration(20, 1, kInvalid, "TxUdpTiggerMode"),
    reserved(21, 3),
    array(24, 8, QOR_CYCLOR_SOAD_MAX_REFS, kSoConRef),
    array(1048, 4, QOR_CYCLOR_SOAD_MAX_REFS).counting(kRoutingGroups)};
// Shared by the enable and disable commands, which differ only in their index, 12 or 13.
constexpr Field kRouting[] = {copy(0, 12)};
// Twenty-six copied bytes, then a reserved pair.
constexpr Field kRemoteAddr[] = {copy(0, 26), reserved(26, 2)};

// ---- network management (modules 5, 8, 12) ----
// A byte position of an NM PDU field: 0 to last, or 255 where the PDU does not
// carry the field.
bool checkPosition(Packed &packed, size_t offset, uint8_t last, const char *text) {
  // The position is read as a single byte straight from the packed record, before any field list
  // output.
  const uint8_t position = packed.bytes[offset];
  // With last = 2, the values 0, 1, 2 and 255 pass; 3 is refused and printed through the 0x%x in
  // the message.
  if (position <= last || position == 255) return true;
  return packed.refuse(kInvalid, text, position);
}

// Bytes 40..42 lie inside the 36 bytes the field list copies from 16, so only this check looks at
// them. nid and cbv accept 0..1 and state 0..2, each also 255. && stops at the first check that
// does not return true.
bool checkCanNmPositions(Packed &packed) {
  return checkPosition(packed, 40, 1, "pdu nid position 0x%x is unknown") &&
         checkPosition(packed, 41, 1, "pdu cbv position 0x%x is unknown") &&
         checkPosition(packed, 42, 2, "pdu state position 0x%x is unknown");
}

// Bytes 48..50 lie inside the copied range 32..75; cbv accepts only 0, sni 0..1 and nms 0..2, each
// also 255.
bool checkFlexRayNmPositions(Packed &packed) {
  return checkPosition(packed, 48, 0, "pdu cbv position 0x%x is unknown") &&
         checkPosition(packed, 49, 1, "pdu sni position 0x%x is unknown") &&
         checkPosition(packed, 50, 2, "pdu nms position 0x%x is unknown");
}

// The 8 bytes behind the caller's 52 go out as zero.
constexpr Field kCanNmEcu[] = {flags(0x1F),     copy(4, 3),   reserved(7, 1), copy(8, 6),
                               reserved(14, 2), copy(16, 36), notUsed(52, 8)};
// The flags word accepts its twenty low bits.
constexpr Field kFlexRayNmEcu[] = {flags(0xFFFFF), copy(4, 26), reserved(30, 2), copy(32, 44)};
// Used by both the Rx and the Tx FlexRay NM PDU rules.
constexpr Field kFlexRayNmPdu[] = {flags(0xF), copy(4, 2), reserved(6, 2), copy(8, 4)};
// These positions go through enumeration, so 0..1, 0..1 and 0..2 pass but 255 is refused, unlike
// the checkPosition checks for CAN and FlexRay NM.
constexpr Field kUdpNmEcu[] = {flags(0x7FF),
                               copy(4, 28),
                               enumeration(32, 1, kInvalid, "pdu Nid position 0x%x is unknown"),
                               enumeration(33, 1, kInvalid, "PduCbv position 0x%x is unknown"),
                               enumeration(34, 2, kInvalid, "PduNms position 0x%x is unknown"),
                               copy(35, 1)};
// Shared by the UDP NM Rx and Tx PDU rules; no flags word, and byte 3 is reserved.
constexpr Field kUdpNmPdu[] = {copy(0, 3), reserved(3, 1), copy(4, 4)};

// ---- SecOC, crypto jobs and freshness values (modules 13, 14, 15) ----
// The processing records' fields end 4 bytes before what is sent; those go out
// as zero.
constexpr Field kSecOcRxPduProcessing[] = {flags(0x3), copy(4, 32), notUsed(36, 4)};
// Shared by the Rx and Tx secured PDU collection rules.
constexpr Field kSecOcCollection[] = {flags(0x1), copy(4, 20)};
constexpr Field kSecOcTxPduProcessing[] = {flags(0x3), copy(4, 28), notUsed(32, 4)};
constexpr Field kFlagsAnd8[] = {flags(), copy(4, 8)};
// The error mode byte at 8 accepts 0..1, followed by three reserved bytes and four copied ones.
constexpr Field kSecOcTxError[] = {flags(), copy(4, 4), enumeration(8, 1, kInvalid, "unknown error mode"),
                                   reserved(9, 3), copy(12, 4)};
// The primitive type byte at 12 accepts 0..2; the rest of its word is reserved.
constexpr Field kCsmJob[] = {flags(), copy(4, 8), enumeration(12, 2, kInvalid, "'PrimitiveType' value is unknown"),
                             reserved(13, 3)};
constexpr Field kCsmKey[] = {flags(), copy(4, 20)};
// This reserved byte is refused with code 0x06 and its own message instead of what reserved uses
// by default.
constexpr Field kFvmCustom1[] = {flags(0x1), copy(4, 27), reserved(31, 1, "reserved bytes have to be zero", 0x06),
                                 copy(32, 8)};
// Generic layouts named after the number of bytes copied behind the flags word, each shared where
// kRules lists it.
constexpr Field kFlagsAnd12[] = {flags(), copy(4, 12)};
constexpr Field kFlagsAnd16[] = {flags(), copy(4, 16)};
constexpr Field kFlagsAnd24[] = {flags(), copy(4, 24)};
constexpr Field kFlagsAnd32[] = {flags(), copy(4, 32)};
// Custom2 time server layout; the Custom5 variant below has the same fields but 8 trailing bytes
// instead of 4.
constexpr Field kFvmTimeServerEcu[] = {flags(), copy(4, 13), reserved(17, 3), copy(20, 4)};
constexpr Field kFvmCustom3Slave[] = {flags(), copy(4, 10), reserved(14, 2), copy(16, 4)};
constexpr Field kFvmCustom4Master[] = {flags(), copy(4, 19), reserved(23, 1), copy(24, 4)};
// The Custom4 slave's flags accept bits 0 and 1; byte 15 is reserved.
constexpr Field kFvmCustom4Slave[] = {flags(0x3), copy(4, 11), reserved(15, 1), copy(16, 12)};
constexpr Field kFvmCustom5TimeServerEcu[] = {flags(), copy(4, 13), reserved(17, 3), copy(20, 8)};
constexpr Field kFvmCustom5PartEcuChallenge[] = {flags(0x1), copy(4, 17), reserved(21, 3), copy(24, 4)};
// Flags may carry bit 0 only; the record ends with three reserved bytes and has nothing after
// them.
constexpr Field kFvmCustom5TimeServerEcuResponse[] = {flags(0x1), copy(4, 25), reserved(29, 3)};
constexpr Field kFvmCustom5AuthBroadcast[] = {flags(0x7), copy(4, 13), reserved(17, 3)};

// ---- time synchronisation (modules 18, 19) ----
constexpr Field timeBaseId(uint16_t offset) {
  // Reads a two-byte time base id and refuses any value above 127.
  return enumeration(offset, 127, kInvalid, "TimeBaseId has to be between 0..127", 2);
}

// The master record checks bytes 6..7 and 13 as reserved and copies the 50 bytes from 14.
constexpr Field kCanTimeSyncMaster[] = {flags(0x7), copy(4, 2),      reserved(6, 2),
                                        copy(8, 5), reserved(13, 1), copy(14, 50)};
// The slave record has a further reserved pair at 22..23 before its last 32 bytes.
constexpr Field kCanTimeSyncSlave[] = {flags(0x1),      copy(4, 2),  reserved(6, 2),  copy(8, 5),
                                       reserved(13, 1), copy(14, 8), reserved(22, 2), copy(24, 32)};
// Bytes 8..15 are copied unchanged by the field list; checkTimeBaseIntervals reads its two
// intervals from there.
constexpr Field kTimeBase[] = {flags(),    copy(4, 1),   reserved(5, 1), timeBaseId(6),
                               copy(8, 8), copy(16, 22), reserved(38, 2)};
constexpr Field kTimeCorrection[] = {flags(),    copy(4, 1),      reserved(5, 1), timeBaseId(6),
                                     copy(8, 6), reserved(14, 2), copy(16, 16)};

// A time base that never loses sync or never updates its time tuple is refused:
// both wait forever otherwise.
bool checkTimeBaseIntervals(Packed &packed) {
  uint32_t syncLossTimeout = 0;
  uint32_t tupleInterval = 0;
  // memcpy reads the four-byte values without relying on the buffer's alignment; they are taken in
  // host byte order.
  memcpy(&syncLossTimeout, packed.bytes.data() + 8, sizeof syncLossTimeout);
  memcpy(&tupleInterval, packed.bytes.data() + 12, sizeof tupleInterval);
  // Sync loss is tested first, so a record with both values zero reports only the sync loss
  // message.
  if (syncLossTimeout == 0) return packed.refuse(kInvalid, "SyncLossTimeout has to be greater than 0");
  if (tupleInterval == 0) return packed.refuse(kInvalid, "OptionalTimeTupleUpdateInterval has to be greater than 0");
  return true;
}

// The position of each entry must equal its ModuleRecord value, because moduleRule indexes by it.
// configRule entries are keyed by a module and an index within it; runTimeRule entries are keyed
// by a restbus command and an index. checkedBy adds a whole-record check after the field list.
constexpr RecordRule kRules[] = {
    configRule<Qor_Cyclor_PduRouter_RoutingPath_Config_t>("PduRouter_RoutingPath_Config", Cyclor_Module_PduRouter, 2,
                                                          kRoutingPath),
    configRule<Qor_Cyclor_PduRouter_RoutingError_t>("PduRouter_RoutingError", Cyclor_Module_PduRouter, 3,
                                                    kRoutingError),
    configRule<Qor_Cyclor_PduMux_MuxedTxPdu_Config_t>("PduMux_MuxedTxPdu_Config", Cyclor_Module_PduMux, 1, kMuxedTxPdu),
    configRule<Qor_Cyclor_PduMux_DemuxedTxPdu_Config_t>("PduMux_DemuxedTxPdu_Config", Cyclor_Module_PduMux, 3,
                                                        kDemuxedTxPdu),
    configRule<Qor_Cyclor_PduMux_MuxedRxPdu_Config_t>("PduMux_MuxedRxPdu_Config", Cyclor_Module_PduMux, 5, kMuxedRxPdu),
    configRule<Qor_Cyclor_PduMux_DemuxedRxPdu_Config_t>("PduMux_DemuxedRxPdu_Config", Cyclor_Module_PduMux, 7,
                                                        kDemuxedRxPdu),
    configRule<Qor_Cyclor_PduMux2_ContainerTxPdu_Config_t>("PduMux2_ContainerTxPdu_Config", Cyclor_Module_PduMux2, 0,
                                                           kContainerTxPdu),
    configRule<Qor_Cyclor_PduMux2_ContainedTxPdu_Config_t>("PduMux2_ContainedTxPdu_Config", Cyclor_Module_PduMux2, 1,
                                                           kContainedTxPdu),
    configRule<Qor_Cyclor_PduMux2_ContainedRxPduPool_Config_t>("PduMux2_ContainedRxPduPool_Config",
                                                               Cyclor_Module_PduMux2, 2, kFlagsAndId),
    configRule<Qor_Cyclor_PduMux2_ContainerRxPdu_Config_t>("PduMux2_ContainerRxPdu_Config", Cyclor_Module_PduMux2, 3,
                                                           kContainerRxPdu),
    configRule<Qor_Cyclor_PduMux2_ContainedRxPdu_Config_t>("PduMux2_ContainedRxPdu_Config", Cyclor_Module_PduMux2, 4,
                                                           kFlag0And16),
    configRule<Qor_Cyclor_CanIf_TxPdu_Config_t>("CanIf_TxPdu_Config", Cyclor_Module_CanIf, 2, kCanIfTxPdu),
    configRule<Qor_Cyclor_CanIf_RxPdu_Config_t>("CanIf_RxPdu_Config", Cyclor_Module_CanIf, 3, kCanIfRxPdu),
    configRule<Qor_Cyclor_CanIf_Controller_Config_t>("CanIf_Controller_Config", Cyclor_Module_CanIf, 5,
                                                     kCanIfController),
    configRule<Qor_Cyclor_CanIf_BaudRateFd_Config_t>("CanIf_BaudRateFd_Config", Cyclor_Module_CanIf, 6,
                                                     kCanIfBaudRateFd),
    configRule<Qor_Cyclor_FlexRayIf_Cluster_Config_t>("FlexRayIf_Cluster_Config", Cyclor_Module_FlexRayIf, 0,
                                                      kFlexRayCluster),
    configRule<Qor_Cyclor_FlexRayIf_Controller_Config_t>("FlexRayIf_Controller_Config", Cyclor_Module_FlexRayIf, 1,
                                                         kFlexRayController),
    configRule<Qor_Cyclor_FlexRayIf_Pdu_Config_t>("FlexRayIf_Pdu_Config", Cyclor_Module_FlexRayIf, 4, kFlexRayPdu),
    configRule<Qor_Cyclor_FlexRayIf_LPdu_Config_t>("FlexRayIf_LPdu_Config", Cyclor_Module_FlexRayIf, 5, kFlexRayLPdu),
    configRule<Qor_Cyclor_FlexRayIf_PduInLPdu_Config_t>("FlexRayIf_PduInLPdu_Config", Cyclor_Module_FlexRayIf, 8,
                                                        kFlexRayPduInLPdu),
    configRule<Qor_Cyclor_FlexRayIf_FrameTrigger_Config_t>("FlexRayIf_FrameTrigger_Config", Cyclor_Module_FlexRayIf, 9,
                                                           kFlexRayFrameTrigger),
    configRule<Qor_Cyclor_FlexRayIf_TxPdu_Config_t>("FlexRayIf_TxPdu_Config", Cyclor_Module_FlexRayIf, 14,
                                                    kFlexRayTxPdu),
    configRule<Qor_Cyclor_FlexRayIf_RxPdu_Config_t>("FlexRayIf_RxPdu_Config", Cyclor_Module_FlexRayIf, 15,
                                                    kFlexRayRxPdu),
    configRule<Qor_Cyclor_BroadcastTpC1_TxAdaptor_t>("BroadcastTpC1_TxAdaptor", Cyclor_Module_BroadcastTpC1, 0,
                                                     kBroadcastTxAdaptor),
    configRule<Qor_Cyclor_BroadcastTpC1_RxAdaptor_t>("BroadcastTpC1_RxAdaptor", Cyclor_Module_BroadcastTpC1, 1,
                                                     kBroadcastRxAdaptor),
    configRule<Qor_Cyclor_EthIf_Controller_Config_t>("EthIf_Controller_Config", Cyclor_Module_EthIf, 0,
                                                     kEthIfController),
    runTimeRule<Qor_Cyclor_EthIf_IpAddr_t>("EthIf_IpAddr_Add", restbus::kEthIfCommand, 0, kEthIfIpAddr),
    runTimeRule<Qor_Cyclor_EthIf_Vlan_Config_t>("EthIf_Vlan_Config", restbus::kEthIfCommand, 1, kEthIfVlan),
    configRule<Qor_Cyclor_SoAd_SoConGroup_Config_t>("SoAd_SoConGroup_Config", Cyclor_Module_SoAd, 0, kSoConGroup),
    configRule<Qor_Cyclor_SoAd_SoCon_Config_t>("SoAd_SoCon_Config", Cyclor_Module_SoAd, 1, kSoCon),
    configRule<Qor_Cyclor_SoAd_SoRoute_Config_t>("SoAd_SoRoute_Config", Cyclor_Module_SoAd, 2, kSoRoute),
    configRule<Qor_Cyclor_SoAd_PduRoute_Config_t>("SoAd_PduRoute_Config", Cyclor_Module_SoAd, 3, kPduRoute),
    configRule<Qor_Cyclor_SoAd_RoutingGroup_Config_t>("SoAd_RoutingGroup_Config", Cyclor_Module_SoAd, 4, kFlagsAndId),
    configRule<Qor_Cyclor_SoAd_PduRouteDest_Config_t>("SoAd_PduRouteDest_Config", Cyclor_Module_SoAd, 5, kPduRouteDest),
    runTimeRule<Qor_Cyclor_SoAd_Routing_t>("SoAd_Routing_Enable", restbus::kSoAdCommand, 12, kRouting),
    runTimeRule<Qor_Cyclor_SoAd_Routing_t>("SoAd_Routing_Disable", restbus::kSoAdCommand, 13, kRouting),
    runTimeRule<Qor_Cyclor_SoAd_SoCon_RemoteAddr_t>("SoAd_SoCon_RemoteAddr_Set", restbus::kSoAdCommand, 14,
                                                    kRemoteAddr),
    configRule<Qor_Cyclor_CanNm_Autosar_Config_t>("CanNm_Autosar_Config", Cyclor_Module_CanNm, 0, kCanNmEcu)
        .checkedBy(checkCanNmPositions),
    configRule<Qor_Cyclor_FlexRayNm_Autosar_Ecu_t>("FlexRayNm_Autosar_Ecu", Cyclor_Module_FlexRayNm, 0, kFlexRayNmEcu)
        .checkedBy(checkFlexRayNmPositions),
    configRule<Qor_Cyclor_FlexRayNm_Autosar_RxPdu_t>("FlexRayNm_Autosar_RxPdu", Cyclor_Module_FlexRayNm, 1,
                                                     kFlexRayNmPdu),
    configRule<Qor_Cyclor_FlexRayNm_Autosar_TxPdu_t>("FlexRayNm_Autosar_TxPdu", Cyclor_Module_FlexRayNm, 2,
                                                     kFlexRayNmPdu),
    configRule<Qor_Cyclor_UdpNm_Autosar_Ecu_Config_t>("UdpNm_Autosar_Ecu_Config", Cyclor_Module_UdpNm, 0, kUdpNmEcu),
    configRule<Qor_Cyclor_UdpNm_Autosar_RxPdu_t>("UdpNm_Autosar_RxPdu", Cyclor_Module_UdpNm, 1, kUdpNmPdu),
    configRule<Qor_Cyclor_UdpNm_Autosar_TxPdu_t>("UdpNm_Autosar_TxPdu", Cyclor_Module_UdpNm, 2, kUdpNmPdu),
    configRule<Qor_Cyclor_SecOc_RxPduProcessing_t>("SecOc_RxPduProcessing", Cyclor_Module_SecOC, 0,
                                                   kSecOcRxPduProcessing),
    configRule<Qor_Cyclor_SecOc_RxSecuredPdu_t>("SecOc_RxSecuredPdu", Cyclor_Module_SecOC, 1, kFlagsAndId),
    configRule<Qor_Cyclor_SecOc_RxSecuredPduCollection_t>("SecOc_RxSecuredPduCollection", Cyclor_Module_SecOC, 2,
                                                          kSecOcCollection),
    configRule<Qor_Cyclor_SecOc_RxAuthenticPdu_t>("SecOc_RxAuthenticPdu", Cyclor_Module_SecOC, 3, kFlagsAndId),
    configRule<Qor_Cyclor_SecOc_TxPduProcessing_t>("SecOc_TxPduProcessing", Cyclor_Module_SecOC, 4,
                                                   kSecOcTxPduProcessing),
    configRule<Qor_Cyclor_SecOc_TxAuthenticPdu_t>("SecOc_TxAuthenticPdu", Cyclor_Module_SecOC, 5, kFlagsAndId),
    configRule<Qor_Cyclor_SecOc_TxSecuredPdu_t>("SecOc_TxSecuredPdu", Cyclor_Module_SecOC, 6, kFlagsAnd8),
    configRule<Qor_Cyclor_SecOc_TxSecuredPduCollection_t>("SecOc_TxSecuredPduCollection", Cyclor_Module_SecOC, 7,
                                                          kSecOcCollection),
    configRule<Qor_Cyclor_SecOc_TxPduProcessing_Error_t>("SecOc_TxPduProcessing_Error", Cyclor_Module_SecOC, 8,
                                                         kSecOcTxError),
    configRule<Qor_Cyclor_Csm_Job_t>("Csm_Job", Cyclor_Module_Csm, 0, kCsmJob),
    configRule<Qor_Cyclor_Csm_Key_128Bit_t>("Csm_Key_128Bit", Cyclor_Module_Csm, 1, kCsmKey),
    configRule<Qor_Cyclor_Fvm_FreshnessValue_Custom1_t>("Fvm_FreshnessValue_Custom1", Cyclor_Module_Fvm, 0,
                                                        kFvmCustom1),
    configRule<Qor_Cyclor_Fvm_Custom2_TimeServerEcu_t>("Fvm_Custom2_TimeServerEcu", Cyclor_Module_Fvm, 1,
                                                       kFvmTimeServerEcu),
    configRule<Qor_Cyclor_Fvm_Custom2_PartEcu_t>("Fvm_Custom2_PartEcu", Cyclor_Module_Fvm, 2, kFlagsAnd24),
    configRule<Qor_Cyclor_Fvm_FreshnessValue_Custom3_Master_t>("Fvm_FreshnessValue_Custom3_Master", Cyclor_Module_Fvm,
                                                               3, kFlagsAnd24),
    configRule<Qor_Cyclor_Fvm_FreshnessValue_Custom3_Slave_t>("Fvm_FreshnessValue_Custom3_Slave", Cyclor_Module_Fvm, 4,
                                                              kFvmCustom3Slave),
    configRule<Qor_Cyclor_Fvm_FreshnessValue_Custom4_Master_t>("Fvm_FreshnessValue_Custom4_Master", Cyclor_Module_Fvm,
                                                               5, kFvmCustom4Master),
    configRule<Qor_Cyclor_Fvm_FreshnessValue_Custom4_Slave_t>("Fvm_FreshnessValue_Custom4_Slave", Cyclor_Module_Fvm, 6,
                                                              kFvmCustom4Slave),
    configRule<Qor_Cyclor_Fvm_Custom2_PartEcuChallenge_t>("Fvm_Custom2_PartEcuChallenge", Cyclor_Module_Fvm, 7,
                                                          kFlagsAnd16),
    configRule<Qor_Cyclor_Fvm_Custom2_TimeServerEcuResponse_t>("Fvm_Custom2_TimeServerEcuResponse", Cyclor_Module_Fvm,
                                                               8, kFlagsAnd16),
    configRule<Qor_Cyclor_Fvm_Custom2_AuthBroadcast_t>("Fvm_Custom2_AuthBroadcast", Cyclor_Module_Fvm, 9, kFlagsAnd12),
    configRule<Qor_Cyclor_Fvm_Custom5_TimeServerEcu_t>("Fvm_Custom5_TimeServerEcu", Cyclor_Module_Fvm, 10,
                                                       kFvmCustom5TimeServerEcu),
    configRule<Qor_Cyclor_Fvm_Custom5_PartEcu_t>("Fvm_Custom5_PartEcu", Cyclor_Module_Fvm, 11, kFlagsAnd32),
    configRule<Qor_Cyclor_Fvm_Custom5_PartEcuChallenge_t>("Fvm_Custom5_PartEcuChallenge", Cyclor_Module_Fvm, 12,
                                                          kFvmCustom5PartEcuChallenge),
    configRule<Qor_Cyclor_Fvm_Custom5_TimeServerEcuResponse_t>("Fvm_Custom5_TimeServerEcuResponse", Cyclor_Module_Fvm,
                                                               13, kFvmCustom5TimeServerEcuResponse),
    configRule<Qor_Cyclor_Fvm_Custom5_AuthBroadcast_t>("Fvm_Custom5_AuthBroadcast", Cyclor_Module_Fvm, 14,
                                                       kFvmCustom5AuthBroadcast),
    configRule<Qor_Cyclor_CanTimeSync_Config_Master_t>("CanTimeSync_Config_Master", Cyclor_Module_CanTimeSync, 0,
                                                       kCanTimeSyncMaster),
    configRule<Qor_Cyclor_CanTimeSync_Config_Slave_t>("CanTimeSync_Config_Slave", Cyclor_Module_CanTimeSync, 1,
                                                      kCanTimeSyncSlave),
    configRule<Qor_Cyclor_TimeSyncMgr_TimeBase_Config_t>("TimeSyncMgr_TimeBase_Config", Cyclor_Module_TimeSyncMgr, 0,
                                                         kTimeBase)
        .checkedBy(checkTimeBaseIntervals),
    configRule<Qor_Cyclor_TimeSyncMgr_TimeCorrection_Config_t>("TimeSyncMgr_TimeCorrection_Config",
                                                               Cyclor_Module_TimeSyncMgr, 1, kTimeCorrection),
};
// Ties the table length to the last ModuleRecord enumerator; this catches a missing or extra rule,
// but not two rules in swapped order.
static_assert(std::size(kRules) == static_cast<size_t>(ModuleRecord::TimeCorrection) + 1);
// allFitRecords checks at compile time that no field of a rule lies outside the record struct
// given to it.
static_assert(allFitRecords(kRules), "a module rule reads beyond its record");

}  // namespace

// A direct index into kRules; the reference points into a static table and stays valid for the
// whole program.
const RecordRule &moduleRule(ModuleRecord record) { return kRules[static_cast<size_t>(record)]; }

// The span covers every rule, in ModuleRecord order.
std::span<const RecordRule> moduleRules() { return kRules; }

}  // namespace qor::cyclor
