// Every COM configuration record by its rule: the length each sends for a valid record, the bytes of the records
// whose layout depends on their values, and each kind of refusal with its code and text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/com_records.hpp"
#include "qor_cyclor_com.h"

namespace qor::cyclor {
namespace {

using Bytes = std::vector<uint8_t>;

// An all-zero record of the given size; the first test shows a zero record packs without refusal
// for every rule, so a case that changes one field from zeros isolates that field.
Bytes zeros(size_t size) { return Bytes(size, 0); }

// Writes the word in host byte order through memcpy, so `at` needs no alignment; the caller keeps
// at + 4 within the buffer.
void put32(Bytes& record, size_t at, uint32_t value) { memcpy(record.data() + at, &value, sizeof value); }

const RecordRule& rule(ComRecord which) { return comRule(which); }

// Each rule packs a zero record without refusal and sends exactly the length listed for its id;
// the size check and lengths.at together make every rule's id appear in the table and the table
// hold no id without a rule.
TEST(RecordRules, AZeroRecordPacksToTheLengthOfItsId) {
  // id -> bytes sent for an all-zero record (mode and type 0, no counts).
  const std::map<uint8_t, size_t> lengths = {{2, 24},  {3, 24},  {5, 20},  {6, 24},  {7, 24},  {8, 20},  {9, 48},
                                             {11, 16}, {12, 36}, {13, 48}, {14, 16}, {15, 40}, {16, 16}, {17, 36},
                                             {21, 24}, {22, 20}, {23, 20}, {24, 16}, {25, 64}, {26, 16}, {27, 20},
                                             {28, 16}, {29, 20}, {30, 16}, {31, 56}};
  ASSERT_EQ(comRules().size(), lengths.size());
  for (const RecordRule& each : comRules()) {
    // 256 bytes is well beyond the longest listed length (64), so a rule that reads more than it
    // sends still stays inside the buffer.
    const Bytes record = zeros(256);
    const Packed packed = pack(each, record.data());
    EXPECT_EQ(packed.code, 0u) << each.name << ": " << packed.text;
    EXPECT_EQ(packed.bytes.size(), lengths.at(each.id)) << each.name;
  }
}

TEST(RecordRules, BytesOfRecordsWhoseLayoutDependsOnTheirValues) {
  struct Case {
    const char* what;
    ComRecord which;
    Bytes record;
    Bytes expected;
  };
  // Byte 20 lies in the last four of the 24 bytes RxPduConfig sends; the expected all-zero output
  // shows those four go out as zero whatever the caller put there.
  Bytes unusedTail = zeros(24);
  unusedTail[20] = 0xAA;  // the 4 bytes after the record proper are not read
  Bytes rxPdu = zeros(24);
  // The word at 44 is the last of TxPduSignal's 48 bytes; without the flag bit it goes out as
  // zero, and with flag word 0x2 the record goes out unchanged.
  Bytes txSignalWithout = zeros(48);
  put32(txSignalWithout, 44, 0x11223344);
  Bytes txSignalWith = txSignalWithout;
  put32(txSignalWith, 0, 0x2);
  // Mode 16 at byte 12 takes its count from byte 16 and its data from byte 20, so 5 bytes give 20
  // + 5 = 25 bytes sent.
  Bytes checksum16 = zeros(32);
  checksum16[12] = 16;
  checksum16[16] = 5;
  for (int i = 0; i < 5; ++i) checksum16[20 + i] = static_cast<uint8_t>(0xD0 + i);
  // Mode 18 has its data at 36; a count of 2 in byte 17 gives 36 + 2 = 38 bytes, ending with 0x77,
  // 0x88.
  Bytes checksum18 = zeros(48);
  checksum18[12] = 18;
  checksum18[17] = 2;  // the high byte of the u16 at 16 counts the data
  checksum18[36] = 0x77;
  checksum18[37] = 0x88;
  // Wrapper type 2 (Custom1) with count 2 at byte 20 and values at 24 and 28 sends 24 + 2 * 4 = 32
  // bytes.
  Bytes custom1 = zeros(40);
  custom1[12] = 2;
  custom1[20] = 2;
  put32(custom1, 24, 0x01020304);
  put32(custom1, 28, 0x05060708);
  // Counts at 8, 12 and 16 (1, 0, 2) give three 4-byte ids from offset 20, so 20 + 12 = 32 bytes
  // are sent.
  Bytes group = zeros(40);
  put32(group, 8, 1);
  put32(group, 16, 2);
  put32(group, 20, 0xA1);
  put32(group, 24, 0xB2);
  put32(group, 28, 0xC3);
  const Case cases[] = {
      {"not-used bytes go out as zero", ComRecord::RxPduConfig, unusedTail, zeros(24)},
      {"a zero record", ComRecord::RxPduConfig, rxPdu, zeros(24)},
      {"last word only with flag bit 1", ComRecord::TxPduSignal, txSignalWithout, zeros(48)},
      {"last word with flag bit 1", ComRecord::TxPduSignal, txSignalWith, txSignalWith},
      {"checksum mode 16 with 5 bytes sends 25", ComRecord::ChecksumConfig, checksum16,
       Bytes(checksum16.begin(), checksum16.begin() + 25)},
      {"checksum mode 18 counts the high byte", ComRecord::ChecksumConfig, checksum18,
       Bytes(checksum18.begin(), checksum18.begin() + 38)},
      {"Custom1 wrapper with 2 values", ComRecord::ChecksumWrapper, custom1,
       Bytes(custom1.begin(), custom1.begin() + 32)},
      {"PDU group with 1 + 0 + 2 ids", ComRecord::PduGroupConfig, group, Bytes(group.begin(), group.begin() + 32)},
  };
  for (const Case& c : cases) {
    const Packed packed = pack(rule(c.which), c.record.data());
    EXPECT_EQ(packed.code, 0u) << c.what << ": " << packed.text;
    EXPECT_EQ(packed.bytes, c.expected) << c.what;
  }
}

// Every refusal leaves the packed bytes empty; the text is matched as a prefix (rfind at 0), so an
// empty expected text checks only the code, and "record of" checks only how the text begins.
TEST(RecordRules, RefusalsComeWithTheirCodeAndTextBeforeAnythingIsPacked) {
  struct Case {
    ComRecord which;
    size_t offset;
    uint32_t value;  // written as u32 at offset (a byte where the field is one)
    bool word;
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {ComRecord::TxPduConfig, 12, 2, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "PduType '0x02' is unknown"},
      {ComRecord::TxPduConfig, 14, 3, false, QOR_CYCLOR_ERR_UNKNOWN_MODE, "clear update bit value is unknown"},
      {ComRecord::TxPduConfig, 0, 1, true, QOR_CYCLOR_ERR_UNKNOWN_FLAG, ""},
      {ComRecord::TxPduConfig, 15, 1, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "reserved bytes have to be zero"},
      {ComRecord::RampConfig, 0, 0x100, true, QOR_CYCLOR_ERR_UNKNOWN_FLAG, ""},
      {ComRecord::RampConfig, 13, 2, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "ramp direction is unknown"},
      {ComRecord::TxModeTrue, 8, 4, false, QOR_CYCLOR_ERR_UNKNOWN_MODE, "TxMode '0x04' is unknown"},
      {ComRecord::TxPduSignal, 32, 3, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "Endianness '0x03' is unknown"},
      {ComRecord::TxPduSignal, 34, 5, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "transfer property '0x05' is unknown"},
      {ComRecord::SignalConfig, 8, 13, false, QOR_CYCLOR_ERR_INVALID_PARAMETER, "signal type '0x0d' is unknown"},
      {ComRecord::SignalGroupRxPduConfig, 14, 1, false, QOR_CYCLOR_ERR_INVALID_PARAMETER,
       "reserved bytes must be zero"},
      {ComRecord::ChecksumIncludedBytes, 12, 256, true, QOR_CYCLOR_ERR_INVALID_PARAMETER,
       "reserved bytes have to be zero"},
      {ComRecord::ChecksumConfig, 12, 3, false, QOR_CYCLOR_ERR_UNKNOWN_MODE, "checksum '0x03'mode is unknown"},
      {ComRecord::ChecksumWrapper, 12, 3, false, QOR_CYCLOR_ERR_UNKNOWN_MODE, ""},
      {ComRecord::SignalFilterConfig, 12, 8, false, QOR_CYCLOR_ERR_UNKNOWN_MODE, "Algorithm '0x08' is unknown"},
      {ComRecord::PduGroupConfig, 8, 0x40000000, true, QOR_CYCLOR_ERR_INVALID_PARAMETER, "record of"},
  };
  for (const Case& c : cases) {
    // 64 zero bytes cover every field offset used in the cases; all other fields stay zero, so
    // only the changed field can cause the refusal.
    Bytes record = zeros(64);
    if (c.word) {
      put32(record, c.offset, c.value);
    } else {
      // Byte fields take only the low byte; the one value above 255 (256 for
      // ChecksumIncludedBytes) is written as a word.
      record[c.offset] = static_cast<uint8_t>(c.value);
    }
    const Packed packed = pack(rule(c.which), record.data());
    EXPECT_EQ(packed.code, c.code) << rule(c.which).name << " at " << c.offset;
    EXPECT_EQ(packed.text.rfind(c.text, 0), 0u) << rule(c.which).name << ": " << packed.text;
    EXPECT_TRUE(packed.bytes.empty());
  }
}

TEST(RecordRules, CustomWrapperAndFilterChecksOfTheirOwn) {
  // Wrapper type 2 selects Custom1; a flags word of 1 at offset 16 is refused with Custom1's own
  // text.
  Bytes custom1 = zeros(40);
  custom1[12] = 2;
  put32(custom1, 16, 1);
  EXPECT_EQ(pack(rule(ComRecord::ChecksumWrapper), custom1.data()).text, "unknown flag in parameters for 'Custom1'");
  // With the flags cleared, a nonzero byte 22, between the count at 20 and the values at 24, is
  // refused as reserved.
  custom1[16] = 0;
  custom1[22] = 1;
  EXPECT_EQ(pack(rule(ComRecord::ChecksumWrapper), custom1.data()).text,
            "reserved bytes within 'Custom1' have to be zero");
  // Algorithm 7: period 10 refuses offset 10 and takes 9; period 1 is refused.
  Bytes filter = zeros(56);
  // Algorithm 7 reads its offset at 48 and its period at 52; an offset equal to the period is
  // refused and one below it is taken.
  filter[12] = 7;
  put32(filter, 52, 10);
  put32(filter, 48, 10);
  EXPECT_EQ(pack(rule(ComRecord::SignalFilterConfig), filter.data()).text, "Offset '10' is out of Range");
  put32(filter, 48, 9);
  EXPECT_EQ(pack(rule(ComRecord::SignalFilterConfig), filter.data()).code, 0u);
  // The offset stays 9, yet the text names the period, so a period of 1 is refused on its own
  // terms.
  put32(filter, 52, 1);
  EXPECT_EQ(pack(rule(ComRecord::SignalFilterConfig), filter.data()).text, "Period '1' is out of Range");
}

// The caller's records by their field names: each named field lies where its rule checks it, and a record that
// passes goes out with the bytes the caller gave.
struct NamedCase {
  const char* what;
  // Packing is deferred into a function, so each case builds its record only when the loop calls
  // it.
  std::function<Packed()> packed;
  uint32_t code;
  const char* text;
};

// The record is value-initialized, so every field the setter leaves alone is zero, and pack reads
// the struct's own bytes through the cast, which ties the struct's field layout to the offsets the
// rule checks.
template <class Record, class Set>
NamedCase named(const char* what, ComRecord which, Set set, uint32_t code, const char* text) {
  return {what,
          [which, set] {
            Record record{};
            set(record);
            return pack(comRule(which), reinterpret_cast<const uint8_t*>(&record));
          },
          code, text};
}

// These cases repeat refusals from the byte-offset test by field name, so a struct field that
// moved would show up as a different code or text here; unlike that test, the texts here must
// match exactly.
TEST(RecordRules, EachNamedFieldIsWhereItsRuleChecksIt) {
  constexpr uint32_t kInvalid = QOR_CYCLOR_ERR_INVALID_PARAMETER;
  constexpr uint32_t kMode = QOR_CYCLOR_ERR_UNKNOWN_MODE;
  constexpr uint32_t kFlag = QOR_CYCLOR_ERR_UNKNOWN_FLAG;
  // The reserved-bytes text shared by several rules; SignalGroupRxPduConfig words its text
  // differently and is given literally.
  const char* zero = "reserved bytes have to be zero";
  using TxPdu = Qor_Cyclor_Com_TxPdu_Config_t;
  using Signal = Qor_Cyclor_Com_TxPdu_Signal_t;
  using Checksum = Qor_Cyclor_Com_TxPdu_Checksum_Config_t;
  using Wrapper = Qor_Cyclor_Com_TxPdu_Checksum_Wrapper_t;
  const NamedCase cases[] = {
      named<TxPdu>(
          "Tx PDU type", ComRecord::TxPduConfig, [](TxPdu& r) { r.pduType = 2; }, kInvalid,
          "PduType '0x02' is unknown"),
      named<TxPdu>(
          "clear-update-bit mode", ComRecord::TxPduConfig, [](TxPdu& r) { r.clearUpdateBitMode = 3; }, kMode,
          "clear update bit value is unknown"),
      named<TxPdu>(
          "Tx PDU reserved", ComRecord::TxPduConfig, [](TxPdu& r) { r.reserved15 = 1; }, kInvalid, zero),
      named<Qor_Cyclor_Com_RxPdu_Config_t>(
          "Rx PDU reserved", ComRecord::RxPduConfig, [](auto& r) { r.reserved13[2] = 1; }, kInvalid, zero),
      named<Qor_Cyclor_Com_TxPdu_TxMode_t>(
          "Tx mode", ComRecord::TxModeFalse, [](auto& r) { r.txMode = 4; }, kMode, "TxMode '0x04' is unknown"),
      named<Signal>(
          "signal flags", ComRecord::TxPduSignal, [](Signal& r) { r.flags = 4; }, kFlag, ""),
      named<Signal>(
          "signal byte order", ComRecord::TxPduSignal, [](Signal& r) { r.endianness = 3; }, kInvalid,
          "Endianness '0x03' is unknown"),
      named<Signal>(
          "signal type", ComRecord::TxPduSignal, [](Signal& r) { r.signalType = 13; }, kInvalid,
          "signal type '0x0d' is unknown"),
      named<Signal>(
          "transfer property", ComRecord::TxPduSignal, [](Signal& r) { r.transferProperty = 5; }, kInvalid,
          "transfer property '0x05' is unknown"),
      named<Signal>(
          "signal reserved", ComRecord::TxPduSignal, [](Signal& r) { r.reserved38 = 1; }, kInvalid, zero),
      named<Qor_Cyclor_Com_RxPdu_Signal_t>(
          "Rx signal type", ComRecord::RxPduSignal, [](auto& r) { r.signalType = 13; }, kInvalid,
          "signal type '0x0d' is unknown"),
      named<Qor_Cyclor_Com_Signal_Config_t>(
          "length type", ComRecord::SignalConfig, [](auto& r) { r.signalLengthType = 3; }, kInvalid,
          "signal length type '0x03' is unknown"),
      named<Qor_Cyclor_Com_PduGateway_Mapping_Config_t>(
          "gateway transfer property", ComRecord::PduGatewayMapping, [](auto& r) { r.transferProperty = 5; }, kInvalid,
          "transfer property '0x05' is unknown"),
      named<Qor_Cyclor_Com_TxPdu_Checksum_Error_t>(
          "checksum error mode", ComRecord::ChecksumError, [](auto& r) { r.mode = 2; }, kMode,
          "checksum error mode '0x02' is unknown"),
      named<Qor_Cyclor_Com_TxPdu_Transmit_Error_t>(
          "transmit error mode", ComRecord::TransmitError, [](auto& r) { r.mode = 2; }, kMode,
          "error mode '0x02' is unknown"),
      named<Qor_Cyclor_Com_TxPdu_Checksum_IncludedBytes_t>(
          "included bytes", ComRecord::ChecksumIncludedBytes, [](auto& r) { r.count = 256; }, kInvalid, zero),
      named<Qor_Cyclor_Com_TxPdu_Ramp_Config_t>(
          "ramp type", ComRecord::RampConfig, [](auto& r) { r.rampType = 2; }, kInvalid, "ramp type is unknown"),
      named<Qor_Cyclor_Com_TxPdu_Ramp_Config_t>(
          "ramp reserved", ComRecord::RampConfig, [](auto& r) { r.reserved60 = 1; }, kInvalid, zero),
      named<Qor_Cyclor_Com_TxPdu_Signal_Filter_Config_t>(
          "filter period", ComRecord::SignalFilterConfig,
          [](auto& r) {
            // Period 5 with offset 5 is refused like 10 with 10 in the byte test, since an offset
            // equal to the period is refused.
            r.algorithm = 7;
            r.period = 5;
            r.offset = 5;
          },
          kInvalid, "Offset '5' is out of Range"),
      named<Qor_Cyclor_SignalGroup_TxPdu_Config_t>(
          "group transfer property", ComRecord::SignalGroupTxPduConfig, [](auto& r) { r.transferProperty = 5; },
          kInvalid, "transfer property '0x05' is unknown"),
      named<Qor_Cyclor_SignalGroup_RxPdu_Config_t>(
          "group reserved", ComRecord::SignalGroupRxPduConfig, [](auto& r) { r.reserved14 = 1; }, kInvalid,
          "reserved bytes must be zero"),
      named<Qor_Cyclor_SignalGroup_Mapping_t>(
          "Rx mapping flags", ComRecord::SignalGroupRxPduMapping, [](auto& r) { r.flags = 8; }, kFlag, ""),
      named<Checksum>(
          "checksum mode 21 byte order", ComRecord::ChecksumConfig,
          [](Checksum& r) {
            // The mode byte selects which parameter block of the union is checked, here the byte
            // order inside mode 21's parameters.
            r.checksumMode = 21;
            r.parameters.mode21.endianness = 3;
          },
          kInvalid, "Endianness '0x03' is unknown"),
      named<Checksum>(
          "checksum mode 17 reserved", ComRecord::ChecksumConfig,
          [](Checksum& r) {
            r.checksumMode = 17;
            r.parameters.mode17.reserved34 = 1;
          },
          kInvalid, zero),
      named<Wrapper>(
          "Custom1 flags", ComRecord::ChecksumWrapper,
          [](Wrapper& r) {
            // Type 2 is Custom1, as in the byte test, so custom1Flags is the word at offset 16
            // refused there.
            r.wrapperType = 2;
            r.custom1Flags = 1;
          },
          kFlag, "unknown flag in parameters for 'Custom1'"),
  };
  for (const NamedCase& c : cases) {
    const Packed packed = c.packed();
    EXPECT_EQ(packed.code, c.code) << c.what;
    EXPECT_EQ(packed.text, c.text) << c.what;
  }
}

TEST(RecordRules, ArraysGoOutAsTheirCountsSay) {
  // make_unique value-initializes the record, so every count and id not set below is zero.
  auto group = std::make_unique<Qor_Cyclor_Com_PduGroup_Config_t>();
  group->idCount8 = 1;
  group->idCount16 = 2;
  group->ids[0] = 0xA1;
  group->ids[1] = 0xB2;
  group->ids[2] = 0xC3;
  group->ids[3] = 0xEE;  // beyond the counts: not sent
  const Packed packed = pack(rule(ComRecord::PduGroupConfig), reinterpret_cast<const uint8_t*>(group.get()));
  ASSERT_EQ(packed.code, 0u) << packed.text;
  // Header of 20 bytes plus the 1 + 0 + 2 ids at 4 bytes each gives 32; ids[3] at offset 32 is not
  // among them.
  Bytes expected(reinterpret_cast<const uint8_t*>(group.get()), reinterpret_cast<const uint8_t*>(group.get()) + 32);
  EXPECT_EQ(packed.bytes, expected);
  // The counts now total 1 + (MAX - 2) + 2 = MAX + 1 ids, one beyond the ids array.
  group->idCount12 = QOR_CYCLOR_COM_PDUGROUP_MAX_IDS - 2;  // one more than the record holds
  EXPECT_EQ(pack(rule(ComRecord::PduGroupConfig), reinterpret_cast<const uint8_t*>(group.get())).code,
            QOR_CYCLOR_ERR_INVALID_PARAMETER);
  Qor_Cyclor_Com_TxPdu_Checksum_Config_t checksum{};
  // Mode 17's two counts add to 2 + 3 = 5 data bytes, though six are filled, so only 0x10 to 0x14
  // go out after a 36-byte head.
  checksum.checksumMode = 17;
  checksum.parameters.mode17.count32 = 2;
  checksum.parameters.mode17.count33 = 3;
  for (uint8_t i = 0; i < 6; ++i) checksum.parameters.mode17.data[i] = static_cast<uint8_t>(0x10 + i);
  const Packed mode17 = pack(rule(ComRecord::ChecksumConfig), reinterpret_cast<const uint8_t*>(&checksum));
  ASSERT_EQ(mode17.code, 0u) << mode17.text;
  ASSERT_EQ(mode17.bytes.size(), 36u + 5);
  // The sixth data byte, 0x15, is absent because only the summed count of 5 is sent.
  EXPECT_EQ(Bytes(mode17.bytes.begin() + 36, mode17.bytes.end()), (Bytes{0x10, 0x11, 0x12, 0x13, 0x14}));
}

}  // namespace
}  // namespace qor::cyclor
