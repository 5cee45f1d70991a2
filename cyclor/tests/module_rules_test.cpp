// Every configuration record of the modules beside COM by its rule: the module,
// id and length each sends, the bytes of the records whose layout is not the
// caller's, and the refusals with their code and text.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "module_records.hpp"
#include "qor_cyclor_types.h"

namespace qor::cyclor {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes zeros(size_t size) { return Bytes(size, 0); }

void put32(Bytes &record, size_t at, uint32_t value) { memcpy(record.data() + at, &value, sizeof value); }

// A zero record, but for the time base's two intervals, which must not be 0.
Bytes validZeroRecord(ModuleRecord which) {
  Bytes record = zeros(256);
  if (which == ModuleRecord::TimeBase) {
    put32(record, 8, 1);
    put32(record, 12, 1);
  }
  return record;
}

Packed packOf(ModuleRecord which, const Bytes &record) { return pack(moduleRule(which).rule, record.data()); }

TEST(ModuleRules, EachRecordGoesToItsModuleAndIdWithItsLength) {
  // (module, id) -> bytes sent for a zero record.
  const std::map<std::pair<int, int>, size_t> lengths = {
      {{1, 2}, 24},   {{1, 3}, 24},  {{3, 1}, 24},  {{3, 3}, 16},   {{3, 5}, 12},   {{3, 7}, 16},   {{10, 0}, 28},
      {{10, 1}, 24},  {{10, 2}, 8},  {{10, 3}, 16}, {{10, 4}, 20},  {{2, 5}, 8},    {{2, 6}, 24},   {{7, 0}, 36},
      {{7, 1}, 44},   {{7, 4}, 12},  {{7, 5}, 12},  {{7, 8}, 16},   {{7, 9}, 16},   {{7, 14}, 16},  {{7, 15}, 16},
      {{16, 0}, 28},  {{16, 1}, 20}, {{11, 4}, 8},  {{5, 0}, 60},   {{8, 0}, 76},   {{8, 1}, 12},   {{8, 2}, 12},
      {{12, 0}, 36},  {{12, 1}, 8},  {{12, 2}, 8},  {{13, 0}, 40},  {{13, 1}, 8},   {{13, 2}, 24},  {{13, 3}, 8},
      {{13, 4}, 36},  {{13, 5}, 8},  {{13, 6}, 12}, {{13, 7}, 24},  {{13, 8}, 16},  {{14, 0}, 16},  {{14, 1}, 24},
      {{15, 0}, 40},  {{15, 1}, 24}, {{15, 2}, 28}, {{15, 3}, 28},  {{15, 4}, 20},  {{15, 5}, 28},  {{15, 6}, 28},
      {{15, 7}, 20},  {{15, 8}, 20}, {{15, 9}, 16}, {{15, 10}, 28}, {{15, 11}, 36}, {{15, 12}, 28}, {{15, 13}, 32},
      {{15, 14}, 20}, {{19, 0}, 64}, {{19, 1}, 56}, {{18, 0}, 40},  {{18, 1}, 32}};
  ASSERT_EQ(moduleRules().size(), lengths.size());
  for (size_t i = 0; i < moduleRules().size(); ++i) {
    const ModuleRule &each = moduleRules()[i];
    const Packed packed = packOf(static_cast<ModuleRecord>(i), validZeroRecord(static_cast<ModuleRecord>(i)));
    EXPECT_EQ(packed.code, 0u) << each.rule.name << ": " << packed.text;
    const auto length = lengths.find({each.module, each.rule.id});
    ASSERT_NE(length, lengths.end()) << each.rule.name;
    EXPECT_EQ(packed.bytes.size(), length->second) << each.rule.name;
  }
}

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
  Bytes pathSent = path;
  std::fill(pathSent.begin() + 16, pathSent.end(), 0);
  // Two segments behind a demultiplexed Tx PDU's 16 bytes.
  Bytes demuxed = zeros(40);
  demuxed[12] = 2;
  for (size_t i = 16; i < 20; ++i) demuxed[i] = static_cast<uint8_t>(i);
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
  Bytes canNmSent(canNm.begin(), canNm.begin() + 60);
  canNmSent[55] = 0;
  // FlexRay controller: a flags byte with bits 0 and 1, the rest as given.
  Bytes controller = zeros(44);
  controller[0] = 0x3;
  for (size_t i = 1; i < 44; ++i) controller[i] = static_cast<uint8_t>(0x80 + i);
  // A 128-bit key reaches the firmware whole.
  Bytes key = zeros(24);
  put32(key, 4, 9);
  for (size_t i = 8; i < 24; ++i) key[i] = static_cast<uint8_t>(0xA0 + i);
  // A broadcast Tx adaptor: the 4 bytes behind the caller's 24 go out as zero.
  Bytes adaptor = zeros(28);
  adaptor[0] = 1;
  for (size_t i = 4; i < 24; ++i) adaptor[i] = static_cast<uint8_t>(i);
  adaptor[25] = 0xEE;
  Bytes adaptorSent = adaptor;
  adaptorSent[25] = 0;
  // Time base 127 with its intervals.
  Bytes timeBase = zeros(40);
  timeBase[6] = 127;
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

TEST(ModuleRules, RefusalsComeWithTheirCodeAndTextBeforeAnythingIsPacked) {
  struct Case {
    ModuleRecord which;
    size_t offset;
    uint32_t value;  // a byte, or a u32 where word is set
    bool word;
    uint32_t code;
    const char *text;
  };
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
      record[c.offset] = static_cast<uint8_t>(c.value);
    }
    const Packed packed = packOf(c.which, record);
    EXPECT_EQ(packed.code, c.code) << moduleRule(c.which).rule.name << " at " << c.offset;
    EXPECT_EQ(packed.text, c.text) << moduleRule(c.which).rule.name;
    EXPECT_TRUE(packed.bytes.empty());
  }
}

TEST(ModuleRules, ASegmentIsNamedByItsNumberFromZero) {
  Bytes demuxed = zeros(40);
  demuxed[12] = 2;
  demuxed[31] = 1;  // a reserved byte of the second segment
  EXPECT_EQ(packOf(ModuleRecord::DemuxedTxPdu, demuxed).text, "reserved bytes of segment 1 have to be zero");
  demuxed[31] = 0;
  demuxed[20] = 3;
  EXPECT_EQ(packOf(ModuleRecord::DemuxedTxPdu, demuxed).text, "Endianness '0x03' is unknown");
}

}  // namespace
}  // namespace qor::cyclor
