// Frame triggers, L-PDUs, PDUs, their search and the N-PDU pools, from the library through the daemon to an emulated
// FlexRay controller: every record byte-exact, refusals that send nothing and answers read only when whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "flexray_road.hpp"

namespace qor::test {
namespace {

// Device targets that the pool records are expected on: the transmit pool functions send to the
// first and the receive pool functions to the second.
constexpr uint8_t kTxPool = 0x30, kRxPool = 0x31;

using PduRoad = FlexRayRoad;

// Each case pairs one library call with the exact record the emulated controller must receive for
// it.
TEST_F(PduRoad, LayoutRecordsGoOutByteExact) {
  struct Case {
    const char* name;
    // Takes the port the fixture opened and returns the library's result code.
    std::function<uint32_t(uint32_t)> call;
    Bytes record;
  };
  const Case cases[] = {
      {"frame trigger, flag 4 as firmware bit 5",
       [](uint32_t p) {
         // Flags 0x13 go out as 0x23: bit 4 (0x10) moves to firmware bit 5 (0x20) and bits 0 to 3
         // (0x03) stay put. The flags byte is followed by three zero bytes, and the trailing
         // reserved field goes as a zero u16.
         const Qor_FlexRay_FrameTrigger_t t{0x13, 0xA1A2A3A4, 0x0123, 4, 5, 2, 0x66, 0};
         return Qor_FlexRay_FrameTrigger_Config(p, &t);
       },
       Record().u32(37).u8(0x23).zeros(3).u32(0xA1A2A3A4).u16(0x0123).u8(4).u8(5).u8(2).u8(0x66).u16(0)},
      {"frame trigger, flags 0 to 3 unchanged",
       [](uint32_t p) {
         // 0x0F has no bit 4, so the byte is sent as it is. Channel 3 is accepted here, while
         // channel 4 is refused further down.
         const Qor_FlexRay_FrameTrigger_t t{0x0F, 1, 2, 3, 4, 3, 5, 0};
         return Qor_FlexRay_FrameTrigger_Config(p, &t);
       },
       Record().u32(37).u8(0x0F).zeros(3).u32(1).u16(2).u8(3).u8(4).u8(3).u8(5).u16(0)},
      {"frame trigger delete",
       [](uint32_t p) {
         // A key with flags 0 leaves four zero bytes after the command word, then the u16 slot
         // value and its two bytes.
         const Qor_FlexRay_FrameTriggerKey_t k{0, 0x0123, 7, 1};
         return Qor_FlexRay_FrameTrigger_Delete(p, &k);
       },
       Record().u32(38).zeros(4).u16(0x0123).u8(7).u8(1)},
      {"L-PDU",
       [](uint32_t p) {
         // L-PDU flags 3 go out unchanged. The three values and the zero reserved byte follow the
         // identifier in order.
         const Qor_FlexRay_LPdu_t l{3, 0xB1B2B3B4, {7, 8, 9}, 0};
         return Qor_FlexRay_LPdu_Config(p, &l);
       },
       Record().u32(33).u8(3).zeros(3).u32(0xB1B2B3B4).u8(7).u8(8).u8(9).u8(0)},
      {"L-PDU delete",
       [](uint32_t p) {
         const Qor_FlexRay_IdentifierKey_t k{0, 0xB1B2B3B4};
         return Qor_FlexRay_LPdu_Delete(p, &k);
       },
       Record().u32(34).zeros(4).u32(0xB1B2B3B4)},
      {"PDU",
       [](uint32_t p) {
         // The PDU's three reserved bytes must be zero to be accepted, and they go out as zeros.
         const Qor_FlexRay_Pdu_t d{0, 0xC1C2C3C4, 0x55, {0, 0, 0}};
         return Qor_FlexRay_Pdu_Config(p, &d);
       },
       Record().u32(31).zeros(4).u32(0xC1C2C3C4).u8(0x55).zeros(3)},
      {"PDU delete",
       [](uint32_t p) {
         const Qor_FlexRay_IdentifierKey_t k{0, 0xC1C2C3C4};
         return Qor_FlexRay_Pdu_Delete(p, &k);
       },
       Record().u32(32).zeros(4).u32(0xC1C2C3C4)},
      {"PDU in L-PDU",
       [](uint32_t p) {
         // Flags 1 become a flag byte of 1 padded by three zeros. The L-PDU identifier comes
         // before the PDU identifier, matching the key order.
         const Qor_FlexRay_PduInLPdu_t place{1, 0xB1B2B3B4, 0xC1C2C3C4, 0x0A0B, 0x0C, 0};
         return Qor_FlexRay_PduInLPdu_Config(p, &place);
       },
       Record().u32(35).u8(1).zeros(3).u32(0xB1B2B3B4).u32(0xC1C2C3C4).u16(0x0A0B).u8(0x0C).u8(0)},
      {"PDU in L-PDU delete: its last four bytes zero",
       [](uint32_t p) {
         // The key has only three fields, but the record still ends with four zero bytes after
         // both identifiers.
         const Qor_FlexRay_PduInLPduKey_t k{0, 0xB1B2B3B4, 0xC1C2C3C4};
         return Qor_FlexRay_PduInLPdu_Delete(p, &k);
       },
       Record().u32(36).zeros(4).u32(0xB1B2B3B4).u32(0xC1C2C3C4).zeros(4)},
  };
  for (const Case& c : cases) {
    // The answer repeats only the record's leading command word, so a zero result shows the record
    // matched byte for byte. The case name and the last error text go into any failure message.
    device_->expect(kController, c.record).answer(Bytes(c.record.begin(), c.record.begin() + 4));
    EXPECT_EQ(c.call(port_), 0u) << c.name << ": " << lastText();
  }
}

// The search record sends the channel (2) right after the slot and before the two selectors. The
// answer places the channel after them instead.
Bytes searchRecord() { return Record().u32(41).zeros(4).u16(0x0123).u8(2).u8(4).u8(5).zeros(3); }

// An answer of 45 bytes with this channel code.
Bytes searchAnswer(uint8_t channel) {
  // Layout in bytes: command 4, frame-trigger flags 4, slot 2, two selectors, channel, value, a
  // 0xEE pair, then L-PDU flags and identifier, three values and a 0xEE byte. After that come the
  // PDU-in-L-PDU flags, the u16 and u8 values and a 0xEE byte, then the PDU flags, identifier and
  // value. The total is 45 bytes.
  return Record()
      .u32(41)
      .u32(0xFFFFFFFF)
      .u16(0x0123)
      .u8(4)
      .u8(5)
      .u8(channel)
      .u8(0x66)
      .u16(0xEEEE)
      .u32(0xFFFFFFFE)
      .u32(0xB1B2B3B4)
      .u8(7)
      .u8(8)
      .u8(9)
      .u8(0xEE)
      .u32(0xFFFFFFFF)
      .u16(0x0A0B)
      .u8(0x0C)
      .u8(0xEE)
      .u32(0xFFFFFFFE)
      .u32(0xC1C2C3C4)
      .u8(0x55);
}

TEST_F(PduRoad, ASearchFillsTheResultOnlyFromAWholeAnswer) {
  const Qor_FlexRay_PduSearchKey_t key{0, 0x0123, 2, 4, 5, {0, 0, 0}};
  device_->expect(kController, searchRecord()).answer(searchAnswer(3));
  Qor_FlexRay_PduSearchResult_t result;
  // Filling with 0xEE makes any field the search leaves unwritten stand out, and it shows that
  // reserved fields are zeroed rather than copied from the answer's 0xEE bytes.
  memset(&result, 0xEE, sizeof result);
  ASSERT_EQ(Qor_FlexRay_Pdu_Search(port_, &key, &result), 0u) << lastText();
  // The answer's all-ones flag word keeps only the known bits. Firmware bit 5 maps back to bit 4
  // and joins bits 0 to 3, giving 0x1F.
  EXPECT_EQ(result.frameTriggerFlags, 0x1Fu);
  EXPECT_EQ(result.slotIdentifier, 0x0123);
  EXPECT_EQ(result.selector1, 4);
  EXPECT_EQ(result.selector2, 5);
  EXPECT_EQ(result.channel, 3);
  EXPECT_EQ(result.frameTriggerValue, 0x66);
  // The answer carries 0xEE here, but the result holds 0.
  EXPECT_EQ(result.reserved1, 0);
  // 0xFFFFFFFE keeps only the two L-PDU flag bits, 0x3, giving 2.
  EXPECT_EQ(result.lPduFlags, 2u);
  EXPECT_EQ(result.lPduIdentifier, 0xB1B2B3B4u);
  EXPECT_EQ(result.lPduValues[2], 9);
  EXPECT_EQ(result.reserved2, 0);
  // From 0xFFFFFFFF only bit 0 survives.
  EXPECT_EQ(result.pduInLPduFlag, 1u);
  EXPECT_EQ(result.pduInLPduValue16, 0x0A0B);
  EXPECT_EQ(result.pduInLPduValue8, 0x0C);
  EXPECT_EQ(result.reserved3, 0);
  // Bit 0 of 0xFFFFFFFE is clear, so the PDU flag reads 0.
  EXPECT_EQ(result.pduFlag, 0u);
  EXPECT_EQ(result.pduIdentifier, 0xC1C2C3C4u);
  EXPECT_EQ(result.pduValue, 0x55);
  EXPECT_EQ(result.reserved4[2], 0);

  const Bytes whole = searchAnswer(1);
  // Two expectations are queued in order: the first is answered one byte short (44 of 45), the
  // second whole but with channel code 4.
  device_->expect(kController, searchRecord()).answer(Bytes(whole.begin(), whole.end() - 1));
  device_->expect(kController, searchRecord()).answer(searchAnswer(4));
  memset(&result, 0xEE, sizeof result);
  EXPECT_EQ(Qor_FlexRay_Pdu_Search(port_, &key, &result), kInvalidResponseLength);
  EXPECT_TRUE(saysSo("response of 44 bytes is too short")) << lastText();
  // Channel 3 was accepted above, so 4 is the first channel code refused.
  EXPECT_EQ(Qor_FlexRay_Pdu_Search(port_, &key, &result), kInvalidResponseParameter);
  EXPECT_TRUE(saysSo("channel value '04' is unknown")) << lastText();
  // Neither failing call touched the result, so it is filled only once the whole answer has passed
  // its checks.
  EXPECT_EQ(result.frameTriggerFlags, 0xEEEEEEEEu) << "nothing written";
}

// The search checks the port's interface type as every function does: on another controller, command 0x20 would be
// that controller's own command.
TEST_F(PduRoad, ASearchOnAnotherBusSendsNothing) {
  // Port opened with argument 2 rather than the fixture's FlexRay port.
  const uint32_t canPort = open(2);
  const Qor_FlexRay_PduSearchKey_t key{0, 0x0123, 2, 4, 5, {0, 0, 0}};
  Qor_FlexRay_PduSearchResult_t result{};
  // No expectation is registered for this port, so the refusal has to come before any record is
  // sent.
  EXPECT_EQ(Qor_FlexRay_Pdu_Search(canPort, &key, &result), kWrongInterface);
  EXPECT_TRUE(saysSo("FlexRay Interface expected!!!")) << lastText();
}

// A pool answer is five bytes: the pool number followed by the sub-function byte.
Bytes poolAnswer(uint32_t pool, uint8_t subFunction) { return Record().u32(pool).u8(subFunction); }

TEST_F(PduRoad, PoolRecordsGoOutByteExactWithTheirFiveControlBytes) {
  // Flag bit 0 set and reserved zero, so the value 0xABCD is sent.
  const Qor_FlexRay_NPdu_t withFlag{1, 0x0123, 4, 5, 2, {7, 8, 9}, 0xABCD, 0};
  // Flags 0 with a nonzero reserved field: the transmit pool does not check reserved in this case
  // and sends it as 0.
  const Qor_FlexRay_NPdu_t reservedSet{0, 0x0123, 4, 5, 2, {7, 8, 9}, 0xABCD, 0x1111};
  const Qor_FlexRay_PoolPdu_t pdu{0, 0xC1C2C3C4};
  // The part of an N-PDU record shared by every case: slot, the two selectors, channel and the
  // three values.
  const Bytes nPduTail = Record().u16(0x0123).u8(4).u8(5).u8(2).u8(7).u8(8).u8(9);
  // Sub-function 0 adds an N-PDU. After the pool number and sub-function come the flag word, the
  // shared tail, the value and a zero reserved u16.
  device_->expect(kTxPool, Record().u32(0x77).u32(0).u32(1).bytes(nPduTail).u16(0xABCD).u16(0))
      .answer(poolAnswer(0x77, 0));
  // A transmit N-PDU keeps its value 0xABCD even with flags 0, and the reserved 0x1111 goes out as
  // 0.
  device_->expect(kTxPool, Record().u32(0x77).u32(0).u32(0).bytes(nPduTail).u16(0xABCD).u16(0))
      .answer(poolAnswer(0x77, 0));
  // Sub-function 1 adds a PDU as its flag word and identifier.
  device_->expect(kTxPool, Record().u32(0x77).u32(1).u32(0).u32(0xC1C2C3C4)).answer(poolAnswer(0x77, 1));
  // Sub-function 2 deletes the pool and carries nothing beyond the sub-function.
  device_->expect(kTxPool, Record().u32(0x77).u32(2)).answer(poolAnswer(0x77, 2));
  device_->expect(kRxPool, Record().u32(0x88).u32(0).u32(1).bytes(nPduTail).u16(0xABCD).u16(0))
      .answer(poolAnswer(0x88, 0));
  device_->expect(kRxPool, Record().u32(0x88).u32(1).u32(0).u32(0xC1C2C3C4)).answer(poolAnswer(0x88, 1));
  device_->expect(kRxPool, Record().u32(0x88).u32(2)).answer(poolAnswer(0x88, 2));
  // The calls run in the same order as the expectations queued above.
  EXPECT_EQ(Qor_FlexRay_NPduPool_Tx_AddNPdu(port_, 0x77, &withFlag), 0u) << lastText();
  EXPECT_EQ(Qor_FlexRay_NPduPool_Tx_AddNPdu(port_, 0x77, &reservedSet), 0u) << "flags 0: reserved unread";
  EXPECT_EQ(Qor_FlexRay_NPduPool_Tx_AddPdu(port_, 0x77, &pdu), 0u) << lastText();
  EXPECT_EQ(Qor_FlexRay_NPduPool_Tx_DeletePool(port_, 0x77), 0u) << lastText();
  EXPECT_EQ(Qor_FlexRay_NPduPool_Rx_AddNPdu(port_, 0x88, &withFlag), 0u) << lastText();
  EXPECT_EQ(Qor_FlexRay_NPduPool_Rx_AddPdu(port_, 0x88, &pdu), 0u) << lastText();
  EXPECT_EQ(Qor_FlexRay_NPduPool_Rx_DeletePool(port_, 0x88), 0u) << lastText();

  // Without flag bit 0 a receive N-PDU's flag and value go as 0.
  const Qor_FlexRay_NPdu_t plain{0, 0x0123, 4, 5, 2, {7, 8, 9}, 0xABCD, 0};
  device_->expect(kRxPool, Record().u32(0x88).u32(0).u32(0).bytes(nPduTail).u16(0).u16(0)).answer(poolAnswer(0x88, 0));
  EXPECT_EQ(Qor_FlexRay_NPduPool_Rx_AddNPdu(port_, 0x88, &plain), 0u) << lastText();
}

TEST_F(PduRoad, RefusalsSendNothingAndSayWhy) {
  Qor_FlexRay_PduSearchResult_t result{};
  const Refusal cases[] = {
      {"frame trigger flags 0x20",
       [](uint32_t p) {
         // Caller flags reach only bit 4. Bit 5 is what bit 4 becomes on the wire, so it cannot be
         // passed in directly.
         const Qor_FlexRay_FrameTrigger_t t{0x20, 0, 0, 0, 0, 0, 0, 0};
         return Qor_FlexRay_FrameTrigger_Config(p, &t);
       },
       kUnknownFlag, nullptr},
      {"frame trigger reserved",
       [](uint32_t p) {
         const Qor_FlexRay_FrameTrigger_t t{0, 0, 0, 0, 0, 0, 0, 1};
         return Qor_FlexRay_FrameTrigger_Config(p, &t);
       },
       kInvalidParameter, "reserved bytes have to be zero"},
      {"frame trigger channel 4",
       [](uint32_t p) {
         // Channel codes above 3 are refused before sending.
         const Qor_FlexRay_FrameTrigger_t t{0, 0, 0, 0, 0, 4, 0, 0};
         return Qor_FlexRay_FrameTrigger_Config(p, &t);
       },
       kInvalidParameter, "channel value '04' is unknown"},
      {"frame trigger key flags",
       [](uint32_t p) {
         // Delete keys accept only flags 0.
         const Qor_FlexRay_FrameTriggerKey_t k{1, 0, 0, 0};
         return Qor_FlexRay_FrameTrigger_Delete(p, &k);
       },
       kUnknownFlag, nullptr},
      {"L-PDU flags 4",
       [](uint32_t p) {
         // L-PDU flags 3 pass, but bit 2 is unknown.
         const Qor_FlexRay_LPdu_t l{4, 0, {}, 0};
         return Qor_FlexRay_LPdu_Config(p, &l);
       },
       kUnknownFlag, nullptr},
      {"L-PDU reserved",
       [](uint32_t p) {
         const Qor_FlexRay_LPdu_t l{0, 0, {}, 1};
         return Qor_FlexRay_LPdu_Config(p, &l);
       },
       kInvalidParameter, "reserved bytes have to be zero"},
      {"PDU flags",
       [](uint32_t p) {
         const Qor_FlexRay_Pdu_t d{1, 0, 0, {}};
         return Qor_FlexRay_Pdu_Config(p, &d);
       },
       kUnknownFlag, nullptr},
      {"PDU reserved",
       [](uint32_t p) {
         // A single nonzero reserved byte out of the three is enough to refuse.
         const Qor_FlexRay_Pdu_t d{0, 0, 0, {0, 0, 1}};
         return Qor_FlexRay_Pdu_Config(p, &d);
       },
       kInvalidParameter, "reserved bytes have to be zero"},
      {"PDU in L-PDU flags 2",
       [](uint32_t p) {
         // Only bit 0 is a known PDU-in-L-PDU flag.
         const Qor_FlexRay_PduInLPdu_t place{2, 0, 0, 0, 0, 0};
         return Qor_FlexRay_PduInLPdu_Config(p, &place);
       },
       kUnknownFlag, nullptr},
      {"PDU in L-PDU reserved",
       [](uint32_t p) {
         const Qor_FlexRay_PduInLPdu_t place{0, 0, 0, 0, 0, 1};
         return Qor_FlexRay_PduInLPdu_Config(p, &place);
       },
       kInvalidParameter, "reserved bytes have to be zero"},
      {"L-PDU key flags",
       [](uint32_t p) {
         const Qor_FlexRay_IdentifierKey_t k{1, 0};
         return Qor_FlexRay_LPdu_Delete(p, &k);
       },
       kUnknownFlag, nullptr},
      {"search flags",
       [&](uint32_t p) {
         const Qor_FlexRay_PduSearchKey_t k{1, 0, 0, 0, 0, {}};
         return Qor_FlexRay_Pdu_Search(p, &k, &result);
       },
       kUnknownFlag, nullptr},
      {"search reserved",
       [&](uint32_t p) {
         // The search words its reserved-byte refusal differently from the layout records.
         const Qor_FlexRay_PduSearchKey_t k{0, 0, 0, 0, 0, {0, 1, 0}};
         return Qor_FlexRay_Pdu_Search(p, &k, &result);
       },
       kInvalidParameter, "reserved bytes must be zero"},
      {"search channel",
       [&](uint32_t p) {
         const Qor_FlexRay_PduSearchKey_t k{0, 0, 9, 0, 0, {}};
         return Qor_FlexRay_Pdu_Search(p, &k, &result);
       },
       kInvalidParameter, "channel value '09' is unknown"},
      {"transmit N-PDU flags 2",
       [](uint32_t p) {
         const Qor_FlexRay_NPdu_t n{2, 0, 0, 0, 0, {}, 0, 0};
         return Qor_FlexRay_NPduPool_Tx_AddNPdu(p, 1, &n);
       },
       kUnknownFlag, nullptr},
      {"transmit N-PDU reserved with a flag",
       [](uint32_t p) {
         // The transmit pool checks reserved only when flag bit 0 is set.
         const Qor_FlexRay_NPdu_t n{1, 0, 0, 0, 0, {}, 0, 1};
         return Qor_FlexRay_NPduPool_Tx_AddNPdu(p, 1, &n);
       },
       kInvalidParameter, "reserved bytes have to be '0'"},
      {"receive N-PDU reserved without a flag",
       [](uint32_t p) {
         // The receive pool checks reserved even when flag bit 0 is clear, unlike the transmit
         // pool.
         const Qor_FlexRay_NPdu_t n{0, 0, 0, 0, 0, {}, 0, 1};
         return Qor_FlexRay_NPduPool_Rx_AddNPdu(p, 1, &n);
       },
       kInvalidParameter, "reserved bytes must be zero"},
      {"receive N-PDU channel",
       [](uint32_t p) {
         const Qor_FlexRay_NPdu_t n{0, 0, 0, 0, 5, {}, 0, 0};
         return Qor_FlexRay_NPduPool_Rx_AddNPdu(p, 1, &n);
       },
       kInvalidParameter, "channel value '05' is unknown"},
      {"pool PDU flags",
       [](uint32_t p) {
         const Qor_FlexRay_PoolPdu_t d{1, 0};
         return Qor_FlexRay_NPduPool_Rx_AddPdu(p, 1, &d);
       },
       kUnknownFlag, nullptr},
      {"no frame trigger", [](uint32_t p) { return Qor_FlexRay_FrameTrigger_Config(p, nullptr); }, kInvalidParameter,
       "'trigger' is NULL"},
      {"no search result",
       [](uint32_t p) {
         // An all-zero key passes the checks, so the null result pointer is the only reason for
         // this refusal.
         const Qor_FlexRay_PduSearchKey_t k{};
         return Qor_FlexRay_Pdu_Search(p, &k, nullptr);
       },
       kInvalidParameter, "'result' is NULL"},
  };
  // Runs every case against the fixture's FlexRay port.
  expectRefusals(port_, cases);
  // Pool functions also check the interface type of the port.
  EXPECT_EQ(Qor_FlexRay_NPduPool_Tx_DeletePool(open(2), 1), kWrongInterface);
}

}  // namespace
}  // namespace qor::test
