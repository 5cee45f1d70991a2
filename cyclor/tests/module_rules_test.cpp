// Every configuration record of the modules beside COM by its rule: the module,
// id and length each sends, the bytes of the records whose layout is not the
// caller's, and the refusals with their code and text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/module_records.hpp"
#include "qor_cyclor_modules.h"

namespace qor::cyclor {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes zeros(size_t size) { return Bytes(size, 0); }

// Writes a 32-bit word in host byte order, the order the record structures hold their words in;
// the expectations below spell these words out low byte first.
void put32(Bytes &record, size_t at, uint32_t value) { memcpy(record.data() + at, &value, sizeof value); }

// A zero record, but for the time base's two intervals, which must not be 0.
Bytes validZeroRecord(ModuleRecord which) {
  // Zero passes every check except the time base's two intervals, so each record this returns
  // packs with code 0, which the first test relies on; 256 bytes is more than any zero record
  // sends.
  Bytes record = zeros(256);
  if (which == ModuleRecord::TimeBase) {
    // Offsets 8 and 12 hold SyncLossTimeout and OptionalTimeTupleUpdateInterval, as the refusal
    // cases below show.
    put32(record, 8, 1);
    put32(record, 12, 1);
  }
  return record;
}

// Finds the rule for the record kind and packs from the record's first byte; the result carries a
// code, a refusal text and the bytes to send.
Packed packOf(ModuleRecord which, const Bytes &record) { return pack(moduleRule(which), record.data()); }

// Walks every rule by its index, so the rules must lie in ModuleRecord's order, and checks that a
// valid zero record packs to the length listed for its key.
TEST(ModuleRules, EachRecordGoesToItsModuleAndIdWithItsLength) {
  // (module, id) or (run-time command, sub) -> bytes sent for a zero record (behind the sub).
  const std::map<std::pair<int, int>, size_t> lengths = {
      {{1, 2}, 24},
      {{1, 3}, 24},
      {{3, 1}, 24},
      {{3, 3}, 16},
      {{3, 5}, 12},
      {{3, 7}, 16},
      {{10, 0}, 28},
      {{10, 1}, 24},
      {{10, 2}, 8},
      {{10, 3}, 16},
      {{10, 4}, 20},
      {{2, 2}, 16},
      {{2, 3}, 16},
      {{2, 5}, 8},
      {{2, 6}, 24},
      {{7, 0}, 36},
      {{7, 1}, 44},
      {{7, 4}, 12},
      {{7, 5}, 12},
      {{7, 8}, 16},
      {{7, 9}, 16},
      {{7, 14}, 16},
      {{7, 15}, 16},
      {{16, 0}, 28},
      {{16, 1}, 20},
      {{11, 4}, 8},
      {{5, 0}, 60},
      {{8, 0}, 76},
      {{8, 1}, 12},
      {{8, 2}, 12},
      {{12, 0}, 36},
      {{12, 1}, 8},
      {{12, 2}, 8},
      {{13, 0}, 40},
      {{13, 1}, 8},
      {{13, 2}, 24},
      {{13, 3}, 8},
      {{13, 4}, 36},
      {{13, 5}, 8},
      {{13, 6}, 12},
      {{13, 7}, 24},
      {{13, 8}, 16},
      {{14, 0}, 16},
      {{14, 1}, 24},
      {{15, 0}, 40},
      {{15, 1}, 24},
      {{15, 2}, 28},
      {{15, 3}, 28},
      {{15, 4}, 20},
      {{15, 5}, 28},
      {{15, 6}, 28},
      {{15, 7}, 20},
      {{15, 8}, 20},
      {{15, 9}, 16},
      {{15, 10}, 28},
      {{15, 11}, 36},
      {{15, 12}, 28},
      {{15, 13}, 32},
      {{15, 14}, 20},
      {{19, 0}, 64},
      {{19, 1}, 56},
      {{18, 0}, 40},
      {{18, 1}, 32},
      // the Ethernet interface (module 17, command 44) and the socket adaptor (module 11, command 41)
      {{17, 0}, 24},
      {{44, 0}, 28},
      {{44, 1}, 12},
      {{11, 0}, 84},
      {{11, 1}, 44},
      {{11, 2}, 20},
      {{11, 3}, 16},
      {{11, 5}, 24},
      {{41, 12}, 12},
      {{41, 13}, 12},
      {{41, 14}, 28}};
  // Equal sizes, with every rule found in the map, make any rule added without a listed length
  // fail here.
  ASSERT_EQ(moduleRules().size(), lengths.size());
  for (size_t i = 0; i < moduleRules().size(); ++i) {
    const RecordRule &each = moduleRules()[i];
    const Packed packed = packOf(static_cast<ModuleRecord>(i), validZeroRecord(static_cast<ModuleRecord>(i)));
    EXPECT_EQ(packed.code, 0u) << each.name << ": " << packed.text;
    // Records sent through the configure-by-id command are keyed by module and id; the others are
    // keyed by their own command and sub, as the socket adaptor's run-time records under command
    // 41 are.
    const auto length =
        lengths.find({each.command == restbus::kConfigByIdCommand ? each.module : each.command, each.id});
    ASSERT_NE(length, lengths.end()) << each.name;
    EXPECT_EQ(packed.bytes.size(), length->second) << each.name;
  }
}

// Each record is filled with distinct bytes, so a byte that is moved, dropped or overwritten shows
// in the comparison; bytes the caller does not own hold 0xEE and must go out as zero.
TEST(ModuleRules, RecordsPassThroughByteForByteWhereTheCallerGivesThem) {
  struct Case {
    const char *what;
    ModuleRecord which;
    Bytes record;
    Bytes expected;
  };
  // A routing path: source 16, target 15, the caller's 8 bytes; 8 more bytes
  // the caller does not give.
  Bytes path = {0x07, 0, 0, 0, 16, 15, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  // The path's first word holds flags 7, bytes 4 and 5 hold the source and target, 6 and 7 stay
  // zero, and 8 to 15 carry the caller's bytes.
  Bytes pathSent = path;
  // Only the trailing 8 bytes differ: the packer writes them as zero instead of copying the 0xEE
  // filler.
  std::fill(pathSent.begin() + 16, pathSent.end(), 0);
  // Two segments behind a demultiplexed Tx PDU's 16 bytes.
  Bytes demuxed = zeros(40);
  // The segment count at byte 12 sets how much goes out: the 16-byte head plus 2 segments of 8
  // bytes, so 32 of the 40 bytes.
  demuxed[12] = 2;
  for (size_t i = 16; i < 20; ++i) demuxed[i] = static_cast<uint8_t>(i);
  // Byte 4 of each segment is its endianness; the 2 here and the 1 in the second segment are both
  // accepted.
  demuxed[20] = 2;
  for (size_t i = 24; i < 28; ++i) demuxed[i] = static_cast<uint8_t>(i);
  demuxed[28] = 1;
  demuxed[32] = 0xEE;  // behind the second segment: not sent
  // CanNm: positions 255 (not carried) and the 8 bytes behind the caller's 52
  // sent as zero.
  Bytes canNm = zeros(64);
  for (size_t i = 16; i < 40; ++i) canNm[i] = static_cast<uint8_t>(i);
  canNm[40] = 255;
  canNm[41] = 255;
  canNm[42] = 255;
  canNm[55] = 0xEE;
  // The 60 bytes sent are the caller's 52 and eight zero bytes, so the 0xEE at byte 55 lands in
  // the zeroed part.
  Bytes canNmSent(canNm.begin(), canNm.begin() + 60);
  canNmSent[55] = 0;
  // FlexRay controller: a flags byte with bits 0 and 1, the rest as given.
  Bytes controller = zeros(44);
  // Bits 0 and 1 are accepted flag bits; a flags byte of 4 is refused as an unknown flag in the
  // refusal cases.
  controller[0] = 0x3;
  for (size_t i = 1; i < 44; ++i) controller[i] = static_cast<uint8_t>(0x80 + i);
  // A 128-bit key reaches the firmware whole.
  Bytes key = zeros(24);
  put32(key, 4, 9);
  for (size_t i = 8; i < 24; ++i) key[i] = static_cast<uint8_t>(0xA0 + i);
  // A broadcast Tx adaptor: the 4 bytes behind the caller's 24 go out as zero.
  Bytes adaptor = zeros(28);
  // Flag 1 at byte 0 and the caller's bytes 4 to 23 pass unchanged; bytes 24 to 27 lie outside the
  // caller's record.
  adaptor[0] = 1;
  for (size_t i = 4; i < 24; ++i) adaptor[i] = static_cast<uint8_t>(i);
  adaptor[25] = 0xEE;
  Bytes adaptorSent = adaptor;
  adaptorSent[25] = 0;
  // Time base 127 with its intervals.
  Bytes timeBase = zeros(40);
  // 127 is the largest time base id accepted; 128 is refused in the time correction record.
  timeBase[6] = 127;
  // Both intervals must be above 0, so they hold 100 and 200 here.
  put32(timeBase, 8, 100);
  put32(timeBase, 12, 200);
  for (size_t i = 16; i < 38; ++i) timeBase[i] = static_cast<uint8_t>(i);
  const Case cases[] = {
      {"routing path", ModuleRecord::RoutingPath, path, pathSent},
      {"demultiplexed Tx PDU with 2 segments", ModuleRecord::DemuxedTxPdu, demuxed,
       Bytes(demuxed.begin(), demuxed.begin() + 32)},
      {"CanNm with positions not carried", ModuleRecord::CanNmEcu, canNm, canNmSent},
      {"FlexRay controller", ModuleRecord::FlexRayController, controller, controller},
      {"128-bit key", ModuleRecord::CsmKey128Bit, key, key},
      {"broadcast Tx adaptor", ModuleRecord::BroadcastTxAdaptor, adaptor, adaptorSent},
      {"time base 127", ModuleRecord::TimeBase, timeBase, timeBase},
  };
  for (const Case &c : cases) {
    const Packed packed = packOf(c.which, c.record);
    EXPECT_EQ(packed.code, 0u) << c.what << ": " << packed.text;
    EXPECT_EQ(packed.bytes, c.expected) << c.what;
  }
}

// Each case changes one byte or word of a valid zero record, so the only fault is the one written;
// the refusal must bring its code and exact text with nothing packed.
TEST(ModuleRules, RefusalsComeWithTheirCodeAndTextBeforeAnythingIsPacked) {
  struct Case {
    ModuleRecord which;
    size_t offset;
    uint32_t value;  // a byte, or a u32 where word is set
    bool word;
    uint32_t code;
    const char *text;
  };
  // An empty text means the refusal carries only a code. Flag words are refused by one unknown
  // bit, such as 8 in the routing path's flags or 0x100000 in FlexRayNm's. The source accepts 16
  // but not 17, and the target accepts 15 but not 16.
  const Case cases[] = {
      {ModuleRecord::RoutingPath, 4, 17, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "source value is unknown"},
      {ModuleRecord::RoutingPath, 5, 16, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "target value is unknown"},
      {ModuleRecord::RoutingPath, 0, 8, true, QOR_CYCLOR_ERR_UNKNOWN_FLAG, ""},
      {ModuleRecord::RoutingPath, 7, 1, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "reserved bytes must be zero"},
      {ModuleRecord::RoutingError, 4, 3, false, QOR_CYCLOR_ERR_UNKNOWN_MODE, ""},
      {ModuleRecord::MuxedTxPdu, 13, 3, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "Endianness '0x03' is unknown"},
      {ModuleRecord::ContainerTxPdu, 8, 2, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "'HeaderType' is unknown"},
      {ModuleRecord::ContainerTxPdu, 11, 2, false, QOR_CYCLOR_ERR_INVALID_PARAMETER,
       "'ContainerTxTriggerMode' is unknown"},
      {ModuleRecord::ContainerRxPdu, 10, 2, false, QOR_CYCLOR_ERR_UNKNOWN_MODE,
       "'ContainerRxAcceptionMode' is unknown"},
      {ModuleRecord::ContainedTxPdu, 17, 2, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "'Trigger' is unknown"},
      // FD mode 2 and anything above it: never sent as another mode.
      {ModuleRecord::CanIfController, 5, 2, false, QOR_CYCLOR_ERR_UNKNOWN_MODE, "FD mode is unknown"},
      {ModuleRecord::CanIfController, 5, 3, false, QOR_CYCLOR_ERR_UNKNOWN_MODE, "FD mode is unknown"},
      {ModuleRecord::FlexRayFrameTrigger, 14, 3, false, QOR_CYCLOR_ERR_INVALID_PARAMETER,
       "channel value '3' is unknown"},
      {ModuleRecord::FlexRayCluster, 33, 3, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "channel value '3' is unknown"},
      {ModuleRecord::FlexRayController, 0, 4, false, QOR_CYCLOR_ERR_UNKNOWN_FLAG, ""},
      {ModuleRecord::CanNmEcu, 40, 2, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "pdu nid position 0x2 is unknown"},
      {ModuleRecord::CanNmEcu, 42, 3, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "pdu state position 0x3 is unknown"},
      {ModuleRecord::FlexRayNmEcu, 48, 1, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "pdu cbv position 0x1 is unknown"},
      {ModuleRecord::FlexRayNmEcu, 0, 0x100000, true, QOR_CYCLOR_ERR_UNKNOWN_FLAG, ""},
      {ModuleRecord::UdpNmEcu, 33, 2, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "PduCbv position 0x2 is unknown"},
      {ModuleRecord::UdpNmRxPdu, 3, 1, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "reserved bytes have to be zero"},
      {ModuleRecord::SecOcTxPduProcessingError, 10, 1, false, QOR_CYCLOR_ERR_INVALID_PARAMETER,
       "reserved bytes have to be zero"},
      {ModuleRecord::SecOcTxPduProcessingError, 8, 2, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "unknown error mode"},
      {ModuleRecord::CsmJob, 12, 3, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "'PrimitiveType' value is unknown"},
      {ModuleRecord::FvmCustom1, 31, 1, false, QOR_CYCLOR_ERR_UNKNOWN_FLAG, "reserved bytes have to be zero"},
      {ModuleRecord::FvmCustom5AuthBroadcast, 0, 8, true, QOR_CYCLOR_ERR_UNKNOWN_FLAG, ""},
      {ModuleRecord::TimeCorrection, 6, 128, false, QOR_CYCLOR_ERR_INVALID_PARAMETER,
       "TimeBaseId has to be between 0..127"},
      {ModuleRecord::TimeBase, 8, 0, true, QOR_CYCLOR_ERR_INVALID_PARAMETER,
       "SyncLossTimeout has to be greater than 0"},
      {ModuleRecord::TimeBase, 12, 0, true, QOR_CYCLOR_ERR_INVALID_PARAMETER,
       "OptionalTimeTupleUpdateInterval has to be greater than 0"},
  };
  for (const Case &c : cases) {
    Bytes record = validZeroRecord(c.which);
    if (c.word) {
      put32(record, c.offset, c.value);
    } else {
      // The value is cut to 8 bits; every byte value listed fits.
      record[c.offset] = static_cast<uint8_t>(c.value);
    }
    const Packed packed = packOf(c.which, record);
    // The message names the rule and the offset, so a failing case can be told apart in the loop.
    EXPECT_EQ(packed.code, c.code) << moduleRule(c.which).name << " at " << c.offset;
    EXPECT_EQ(packed.text, c.text) << moduleRule(c.which).name;
    // A refusal leaves the bytes empty, so nothing packed is handed on to be sent.
    EXPECT_TRUE(packed.bytes.empty());
  }
}

// A fault in a segment's reserved bytes names the segment counted from zero, while an unknown
// endianness is reported without naming the segment.
TEST(ModuleRules, ASegmentIsNamedByItsNumberFromZero) {
  Bytes demuxed = zeros(40);
  demuxed[12] = 2;
  // Byte 31 is 24 + 7, the last byte of the second segment, so the text names segment 1.
  demuxed[31] = 1;  // a reserved byte of the second segment
  EXPECT_EQ(packOf(ModuleRecord::DemuxedTxPdu, demuxed).text, "reserved bytes of segment 1 have to be zero");
  demuxed[31] = 0;
  // Byte 20 is 16 + 4, the first segment's endianness byte.
  demuxed[20] = 3;
  EXPECT_EQ(packOf(ModuleRecord::DemuxedTxPdu, demuxed).text, "Endianness '0x03' is unknown");
}

// The caller's records by their field names: each named field lies where its rule checks it.
struct NamedCase {
  const char *what;
  // Packing is deferred into this call, so each case builds and packs its record only when the
  // loop runs it.
  std::function<Packed()> packed;
  uint32_t code;
  const char *text;
};

// Value-initializes a Record, lets set change named fields, then packs its raw bytes by the rule
// of which; Record must be the structure that rule reads.
template <class Record, class Set>
NamedCase named(const char *what, ModuleRecord which, Set set, uint32_t code, const char *text) {
  return {what,
          [which, set] {
            // Zero-initialized, so every field a case leaves alone is zero; the time base case
            // that sets only syncLossTimeout is therefore refused for the other interval.
            Record record{};
            set(record);
            return pack(moduleRule(which), reinterpret_cast<const uint8_t *>(&record));
          },
          code, text};
}

// Pins field names to the offsets their rules check: setting a field through the structure must
// bring the same refusal as setting the raw byte does in the earlier tests.
TEST(ModuleRules, EachNamedFieldIsWhereItsRuleChecksIt) {
  constexpr uint32_t kInvalid = QOR_CYCLOR_ERR_INVALID_PARAMETER;
  constexpr uint32_t kMode = QOR_CYCLOR_ERR_UNKNOWN_MODE;
  constexpr uint32_t kFlag = QOR_CYCLOR_ERR_UNKNOWN_FLAG;
  const NamedCase cases[] = {
      named<Qor_Cyclor_PduRouter_RoutingError_t>(
          "router error mode", ModuleRecord::RoutingError, [](auto &r) { r.errorMode = 3; }, kMode, ""),
      named<Qor_Cyclor_PduRouter_RoutingError_t>(
          "router error target", ModuleRecord::RoutingError, [](auto &r) { r.target = 16; }, kInvalid,
          "target value is unknown"),
      named<Qor_Cyclor_PduMux_DemuxedTxPdu_Config_t>(
          "second segment's reserved byte", ModuleRecord::DemuxedTxPdu,
          [](auto &r) {
            r.segmentCount = 2;
            // reserved5[2] lies at byte 5 + 2 of the second segment, which is byte 31 of the
            // record, the byte the raw-offset test sets.
            r.segments[1].reserved5[2] = 1;
          },
          kInvalid, "reserved bytes of segment 1 have to be zero"),
      named<Qor_Cyclor_PduMux_DemuxedTxPdu_Config_t>(
          "a segment beyond the count", ModuleRecord::DemuxedTxPdu,
          [](auto &r) {
            // With a count of 1 the second segment is never checked, so the same faulty byte packs
            // with code 0.
            r.segmentCount = 1;
            r.segments[1].reserved5[2] = 1;
          },
          0, ""),
      named<Qor_Cyclor_PduMux2_ContainedTxPdu_Config_t>(
          "collection semantics", ModuleRecord::ContainedTxPdu, [](auto &r) { r.collectionSemantics = 2; }, kInvalid,
          "'CollectionSemantics' is unknown"),
      named<Qor_Cyclor_PduMux2_ContainerRxPdu_Config_t>(
          "acception mode", ModuleRecord::ContainerRxPdu, [](auto &r) { r.acceptionMode = 2; }, kMode,
          "'ContainerRxAcceptionMode' is unknown"),
      named<Qor_Cyclor_CanIf_TxPdu_Config_t>(
          "message flags without flag bit 1", ModuleRecord::CanIfTxPdu, [](auto &r) { r.messageFlags = 4; }, 0, ""),
      named<Qor_Cyclor_CanIf_TxPdu_Config_t>(
          "CAN Tx reserved", ModuleRecord::CanIfTxPdu, [](auto &r) { r.reserved17[1] = 1; }, kInvalid,
          "reserved bytes must be zero"),
      named<Qor_Cyclor_CanIf_Controller_Config_t>(
          "FD mode", ModuleRecord::CanIfController, [](auto &r) { r.fdMode = 2; }, kMode, "FD mode is unknown"),
      named<Qor_Cyclor_FlexRayIf_Cluster_Config_t>(
          "cluster channel", ModuleRecord::FlexRayCluster, [](auto &r) { r.channel = 3; }, kInvalid,
          "channel value '3' is unknown"),
      named<Qor_Cyclor_FlexRayIf_Controller_Config_t>(
          "controller flags byte", ModuleRecord::FlexRayController, [](auto &r) { r.flags = 4; }, kFlag, ""),
      named<Qor_Cyclor_CanNm_Autosar_Config_t>(
          "CanNm node id", ModuleRecord::CanNmEcu, [](auto &r) { r.nidPosition = 2; }, kInvalid,
          "pdu nid position 0x2 is unknown"),
      named<Qor_Cyclor_FlexRayNm_Autosar_Ecu_t>(
          "FlexRayNm source node", ModuleRecord::FlexRayNmEcu, [](auto &r) { r.sniPosition = 2; }, kInvalid,
          "pdu sni position 0x2 is unknown"),
      named<Qor_Cyclor_UdpNm_Autosar_Ecu_Config_t>(
          "UdpNm state", ModuleRecord::UdpNmEcu, [](auto &r) { r.nmsPosition = 3; }, kInvalid,
          "PduNms position 0x3 is unknown"),
      named<Qor_Cyclor_UdpNm_Autosar_TxPdu_t>(
          "UdpNm PDU reserved", ModuleRecord::UdpNmTxPdu, [](auto &r) { r.reserved3 = 1; }, kInvalid,
          "reserved bytes have to be zero"),
      named<Qor_Cyclor_SecOc_TxPduProcessing_Error_t>(
          "SecOC error mode", ModuleRecord::SecOcTxPduProcessingError, [](auto &r) { r.errorMode = 2; }, kInvalid,
          "unknown error mode"),
      named<Qor_Cyclor_Csm_Job_t>(
          "primitive type", ModuleRecord::CsmJob, [](auto &r) { r.primitiveType = 3; }, kInvalid,
          "'PrimitiveType' value is unknown"),
      named<Qor_Cyclor_Fvm_FreshnessValue_Custom1_t>(
          "Custom1 reserved", ModuleRecord::FvmCustom1, [](auto &r) { r.reserved31 = 1; }, kFlag,
          "reserved bytes have to be zero"),
      named<Qor_Cyclor_Fvm_FreshnessValue_Custom4_Slave_t>(
          "Custom4 slave reserved", ModuleRecord::FvmCustom4Slave, [](auto &r) { r.reserved15 = 1; }, kInvalid,
          "reserved bytes have to be zero"),
      named<Qor_Cyclor_CanTimeSync_Config_Slave_t>(
          "CAN time slave reserved", ModuleRecord::CanTimeSyncSlave, [](auto &r) { r.reserved22 = 1; }, kInvalid,
          "reserved bytes have to be zero"),
      named<Qor_Cyclor_TimeSyncMgr_TimeBase_Config_t>(
          "update interval", ModuleRecord::TimeBase, [](auto &r) { r.syncLossTimeout = 1; }, kInvalid,
          "OptionalTimeTupleUpdateInterval has to be greater than 0"),
      named<Qor_Cyclor_EthIf_IpAddr_t>(
          "address VLAN 4096", ModuleRecord::EthIfIpAddr, [](auto &r) { r.vlanId = 4096; }, kInvalid, "VlanId wrong"),
      named<Qor_Cyclor_EthIf_IpAddr_t>(
          "address VLAN 4095", ModuleRecord::EthIfIpAddr, [](auto &r) { r.vlanId = 4095; }, 0, ""),
      named<Qor_Cyclor_EthIf_IpAddr_t>(
          "address type", ModuleRecord::EthIfIpAddr, [](auto &r) { r.addressType = 2; }, kInvalid,
          "IpAddressType unknown"),
      named<Qor_Cyclor_EthIf_Vlan_Config_t>(
          "VLAN", ModuleRecord::EthIfVlan, [](auto &r) { r.vlanId = 5000; }, kInvalid, "VlanId wrong"),
      named<Qor_Cyclor_EthIf_Controller_Config_t>(
          "operation mode sent", ModuleRecord::EthIfController,
          [](auto &r) {
            // Operation mode 3 is checked only when flag bit 0 asks for the mode; the next case
            // leaves the flags at 0 and packs.
            r.flags = 1;
            r.operationMode = 3;
          },
          kInvalid, "'Operation mode' is unknown"),
      named<Qor_Cyclor_EthIf_Controller_Config_t>(
          "operation mode not sent", ModuleRecord::EthIfController, [](auto &r) { r.operationMode = 3; }, 0, ""),
      named<Qor_Cyclor_SoAd_SoConGroup_Config_t>(
          "group protocol", ModuleRecord::SoAdSoConGroup, [](auto &r) { r.protocol = 4; }, kMode, "Protocol unknown"),
      named<Qor_Cyclor_SoAd_SoConGroup_Config_t>(
          "group flow label", ModuleRecord::SoAdSoConGroup, [](auto &r) { r.flowLabel = 0x100000; }, kInvalid,
          "FlowLabel more than 20-bit"),
      named<Qor_Cyclor_SoAd_SoConGroup_Config_t>(
          "group nested flags", ModuleRecord::SoAdSoConGroup, [](auto &r) { r.flags8 = 8; }, kFlag, ""),
      named<Qor_Cyclor_SoAd_SoConGroup_Config_t>(
          "group VLAN", ModuleRecord::SoAdSoConGroup, [](auto &r) { r.vlanId = 4096; }, kInvalid, "VlanId wrong"),
      named<Qor_Cyclor_SoAd_SoRoute_Config_t>(
          "129 references", ModuleRecord::SoAdSoRoute, [](auto &r) { r.soConRefCount = 129; }, kInvalid,
          "'NumberOfSoConRefIds' is to big"),
      named<Qor_Cyclor_SoAd_SoRoute_Config_t>(
          "129 routing groups", ModuleRecord::SoAdSoRoute, [](auto &r) { r.routingGroupCount = 129; }, kInvalid,
          "'NumberOfRoutingGroupIds' is to big"),
      named<Qor_Cyclor_SoAd_SoRoute_Config_t>(
          "a reference's flag", ModuleRecord::SoAdSoRoute,
          [](auto &r) {
            // 128 references is the largest count accepted, and the flag of the last one, index
            // 127, is still checked.
            r.soConRefCount = 128;
            r.soConRefs[127].flags = 2;
          },
          kFlag, "Flag in ConRefs invalid"),
      named<Qor_Cyclor_SoAd_PduRouteDest_Config_t>(
          "trigger mode", ModuleRecord::SoAdPduRouteDest, [](auto &r) { r.udpTriggerMode = 2; }, kInvalid,
          "TxUdpTiggerMode"),
      named<Qor_Cyclor_SoAd_PduRoute_Config_t>(
          "collection semantics of a PDU route", ModuleRecord::SoAdPduRoute, [](auto &r) { r.collectionSemantics = 2; },
          kInvalid, "CollectionSemantics"),
      named<Qor_Cyclor_SoAd_SoCon_RemoteAddr_t>(
          "remote address reserved", ModuleRecord::SoAdRemoteAddr, [](auto &r) { r.reserved26 = 1; }, kInvalid,
          "reserved bytes have to be zero"),
      named<Qor_Cyclor_TimeSyncMgr_TimeCorrection_Config_t>(
          "correction time base", ModuleRecord::TimeCorrection, [](auto &r) { r.timeBaseId = 128; }, kInvalid,
          "TimeBaseId has to be between 0..127"),
  };
  for (const NamedCase &c : cases) {
    const Packed packed = c.packed();
    EXPECT_EQ(packed.code, c.code) << c.what;
    EXPECT_EQ(packed.text, c.text) << c.what;
  }
}

// The socket adaptor's routes go out compact: the counted references, then the counted routing groups; the Ethernet
// interface's words only as far as the flags ask for them.
TEST(ModuleRules, RoutesAndTheEthernetControllerGoOutAsFarAsTheirCountsAndFlagsSay) {
  // A PDU route destination with two references and one routing group, plus a third reference
  // beyond the count that must not go out.
  auto route = std::make_unique<Qor_Cyclor_SoAd_PduRouteDest_Config_t>();
  route->field4 = 9;
  route->soConRefCount = 2;
  route->routingGroupCount = 1;
  route->udpTriggerMode = 1;
  // Each reference is an id word and a flag word; flags 1 and 0 both pass.
  route->soConRefs[0] = {0x11, 1};
  route->soConRefs[1] = {0x22, 0};
  route->soConRefs[2] = {0x33, 1};  // beyond the count
  route->routingGroupIds[0] = 0x44;
  const Packed packed =
      pack(moduleRule(ModuleRecord::SoAdPduRouteDest), reinterpret_cast<const uint8_t *>(route.get()));
  ASSERT_EQ(packed.code, 0u) << packed.text;
  // The 24-byte head holds field4 at 4, the counts at 12 and 16 and the trigger mode at 20. Behind
  // it come the two references as four words and then the one group, 44 bytes in all.
  Bytes expected = zeros(24);
  put32(expected, 4, 9);
  put32(expected, 12, 2);
  put32(expected, 16, 1);
  expected[20] = 1;
  for (uint32_t word : {0x11u, 1u, 0x22u, 0u, 0x44u}) {
    expected.resize(expected.size() + 4);
    put32(expected, expected.size() - 4, word);
  }
  EXPECT_EQ(packed.bytes, expected);

  Qor_Cyclor_EthIf_Controller_Config_t controller{};
  // Flags 0x3 bring the words at 4 and 12 beside the mode at 8, while field16 and field20 go out
  // as zero; with flags 1 alone, field12 goes out as zero.
  controller.flags = 0x3;
  controller.field4 = 7;
  controller.operationMode = 2;
  controller.field12 = 0x12;
  controller.field16 = 0x16;  // needs flag bit 2
  controller.field20 = 0x20;
  const Packed sent = pack(moduleRule(ModuleRecord::EthIfController), reinterpret_cast<const uint8_t *>(&controller));
  Bytes controllerSent = zeros(24);
  controllerSent[0] = 0x3;
  controllerSent[4] = 7;
  controllerSent[8] = 2;
  controllerSent[12] = 0x12;
  EXPECT_EQ(sent.bytes, controllerSent);

  // Flags 1 is accepted but byte 0 goes out zero. The fields at 4 to 7 and the 16 address bytes
  // pass as given, and VLAN 4095 becomes 0xFF, 0x0F.
  Qor_Cyclor_EthIf_IpAddr_t address{};
  address.flags = 1;
  address.field4 = 4;
  address.field5 = 5;
  address.addressType = 1;
  address.field7 = 7;
  for (uint8_t i = 0; i < 16; ++i) address.address[i] = static_cast<uint8_t>(0xA0 + i);
  address.vlanId = 4095;
  Bytes addressSent = zeros(28);
  addressSent[4] = 4;
  addressSent[5] = 5;
  addressSent[6] = 1;
  addressSent[7] = 7;
  for (uint8_t i = 0; i < 16; ++i) addressSent[8 + i] = static_cast<uint8_t>(0xA0 + i);
  addressSent[24] = 0xFF;
  addressSent[25] = 0x0F;
  EXPECT_EQ(pack(moduleRule(ModuleRecord::EthIfIpAddr), reinterpret_cast<const uint8_t *>(&address)).bytes,
            addressSent);
}

}  // namespace
}  // namespace qor::cyclor
