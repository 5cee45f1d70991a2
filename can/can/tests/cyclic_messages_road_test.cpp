// Defining and handling cyclic messages, their properties and state: records byte-exact, refusals unsent, answers
// checked before use.
#include <cstring>
#include <functional>
#include <vector>

#include "cyclic_road.hpp"

namespace qor::can::test {
namespace {

using MessageRecords = CyclicRoad;

// Tests the library's cyclic-message records, per-message commands, properties and state reads
// through the CyclicRoad fixture. Each success case first states with device_->expect the exact
// record the firmware must get under its command byte, with the answer or failure it returns where
// needed, and only then makes the call. Refusals go through EXPECT_REFUSED, which compares the
// code and text and checks that the count of cyclic requests did not move. Outputs are pre-filled
// with marker bytes so that a rejected answer can be seen to leave them untouched. kSignal, with
// size 4 and start bit 19, is sent as byte 2, bit 3 (19 = 2 x 8 + 3).
const Qor_Common_Signal_t kSignal{4, QOR_COMMON_SIGNAL_INTEL, 19};  // byte 2, bit 3

TEST_F(MessageRecords, DefinitionsCarryTheDataBytesOfTheirDlc) {
  struct Case {
    uint32_t identifier;
    uint8_t dlc;
    size_t dataBytes;
  };
  // DLC 9 carries 12 data bytes and DLC 15 carries 64, following the CAN FD DLC table; the FD flag
  // is ORed into the identifier rather than passed separately.
  const Case cases[] = {{0x123, 0, 0}, {0x123, 8, 8}, {kFdMessage | 0x456, 9, 12}, {kFdMessage | 0x456, 15, 64}};
  // One 64-byte source buffer (0x40 to 0x7F) serves every case, so the record proves that only the
  // DLC's share of it is taken.
  const Bytes data = counting(64, 0x40);
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.dlc});
    // The data area is always 66 bytes, the DLC's bytes and then zeros. For DLC 9 that is 12 bytes
    // from 0x40 to 0x4B followed by 54 zeros.
    device_->expect(0x22, cat({u32(c.identifier),
                               u16(100),
                               {1, 1, 0xA5, c.dlc},
                               Bytes(data.begin(), data.begin() + static_cast<long>(c.dataBytes)),
                               zeros(66 - c.dataBytes)}));
    EXPECT_EQ(Qor_Can_CyclicMsgs_DefineMsg(port_, c.identifier, 100, 1, 1, 0xA5, data.data(), c.dlc), 0u) << lastText();
  }
  device_->expect(0x22, cat({u32(0x7FF), u16(0), {0, 0, 0, 0}, zeros(66)}));
  EXPECT_EQ(Qor_Can_CyclicMsgs_DefineMsg(port_, 0x7FF, 0, 0, 0, 0, nullptr, 0), 0u) << "no data for DLC 0";
}

TEST_F(MessageRecords, EachCommandOfAMessageIsSentByteExact) {
  struct Case {
    const char* name;
    uint8_t command;
    Bytes record;
    std::function<uint32_t(uint32_t)> call;
  };
  // The identifier's top bit is set, so the test shows that the full 32-bit value goes out
  // unchanged in every record.
  const uint32_t id = 0x80000321;
  // 16-bit arguments are followed by u16(0), keeping each record a multiple of four bytes. Start
  // and stop group carry no record at all, so the group number does not appear in those requests.
  const std::vector<Case> cases = {
      {"delete", 0x2A, u32(id), [&](uint32_t port) { return Qor_Can_CyclicMsgs_DeleteMsg(port, id); }},
      {"cycle time", 0x27, cat({u32(id), u16(0x1234), u16(0)}),
       [&](uint32_t port) { return Qor_Can_CyclicMsgs_ChangeCycleTime(port, id, 0x1234); }},
      {"group", 0x23, cat({u32(id), {1, 0, 0, 0}}),
       [&](uint32_t port) { return Qor_Can_CyclicMsgs_ChangeGroupNumber(port, id, 1); }},
      {"start group", 0x28, {}, [](uint32_t port) { return Qor_Can_CyclicMsgs_StartGroup(port, 1); }},
      {"stop group", 0x29, {}, [](uint32_t port) { return Qor_Can_CyclicMsgs_StopGroup(port, 1); }},
      {"break count", 0x2B, cat({u32(id), u16(7), u16(0)}),
       [&](uint32_t port) { return Qor_Can_CyclicMsgs_SetMsgBreakCount(port, id, 7); }},
      {"break time", 0x2C, cat({u32(id), u16(0xABCD), u16(0)}),
       [&](uint32_t port) { return Qor_Can_CyclicMsgs_SetMsgBreakTime(port, id, 0xABCD); }},
      {"calculation break count", 0x3A, cat({u32(id), {1, 0}, u16(0x1234), {2, 3}, u16(0)}),
       [&](uint32_t port) { return Qor_Can_CyclicMsgs_SetCalculationBreakCount(port, id, kSignal, 1, 0x1234); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expectation is stated before the call; the fixture's TearDown flags any request that was
    // stated but never sent.
    device_->expect(c.command, c.record);
    EXPECT_EQ(c.call(port_), 0u) << lastText();
  }
  // A firmware failure has to come back as the firmware's own code, 0x1F, and not be turned into a
  // library code.
  device_->expect(0x2A, u32(id)).fail(kFirmwareError, "no such message");
  EXPECT_EQ(Qor_Can_CyclicMsgs_DeleteMsg(port_, id), kFirmwareError) << "the firmware's code unchanged";
}

TEST_F(MessageRecords, RefusalsSendNothing) {
  const uint8_t data[8] = {};
  // DLC 16 lies beyond the DLC table and is refused before anything is sent. The 8-byte buffer is
  // never read.
  EXPECT_REFUSED(Qor_Can_CyclicMsgs_DefineMsg(port_, 1, 10, 0, 0, 0, data, 16), kInvalidDlc,
                 "only values from 0 to 16 are valid");
  EXPECT_REFUSED(Qor_Can_CyclicMsgs_DefineMsg(port_, 1, 10, 2, 0, 0, data, 8), kInvalidSendState, " - 2");
  EXPECT_REFUSED(Qor_Can_CyclicMsgs_DefineMsg(port_, 1, 10, 0, 2, 0, data, 8), kInvalidGroupNumber, " - 2");
  EXPECT_REFUSED(Qor_Can_CyclicMsgs_DefineMsg(port_, 1, 10, 0, 0, 0, nullptr, 1), kInvalidParameter, "data");
  EXPECT_REFUSED(Qor_Can_CyclicMsgs_ChangeGroupNumber(port_, 1, 2), kInvalidGroupNumber, " - 2");
  for (uint8_t group : {0, 2}) {
    EXPECT_REFUSED(Qor_Can_CyclicMsgs_StartGroup(port_, group), kInvalidGroupNumber, "invalid group number");
    EXPECT_REFUSED(Qor_Can_CyclicMsgs_StopGroup(port_, group), kInvalidGroupNumber, "invalid group number");
  }
  EXPECT_REFUSED(Qor_Can_CyclicMsgs_SetCalculationBreakCount(port_, 1, kSignal, 2, 0), kUnknownMode, "unknown mode");
  // A signal of size 0 is refused with the common library's code, not this library's, so that
  // check runs inside the shared signal validation.
  EXPECT_REFUSED(Qor_Can_CyclicMsgs_SetCalculationBreakCount(port_, 1, Qor_Common_Signal_t{0, 0, 0}, 0, 0),
                 kSignalRefused, "signal size < 1");
}

// ---- properties ----

TEST_F(MessageRecords, PropertiesAreSetAndReadByIdentifierAndNumber) {
  const uint32_t id = 0x40000077;
  // Setting a property sends the leading word 7, then the identifier, the property number, the
  // reserved half-word and the value. The firmware's answer echoes the 7.
  device_->expect(0x2F, cat({u32(7), u32(id), u16(1), u16(0), u32(0xCAFE0001)})).answer(u32(7));
  const Qor_Can_CyclicMsgs_Property_t set{id, 1, 0, 0xCAFE0001};
  EXPECT_EQ(Qor_Can_CyclicMsgs_Property_SetById(port_, &set), 0u) << lastText();

  // A read sends the leading word 8 with no value, so the 0xFFFFFFFF value in the request
  // structure never reaches the firmware. The answer echoes 8 and then carries four value bytes.
  device_->expect(0x2F, cat({u32(8), u32(id), u16(0), u16(0)})).answer(cat({u32(8), u32(0x01020304)}));
  const Qor_Can_CyclicMsgs_Property_t read{id, 0, 0, 0xFFFFFFFF};
  Qor_Can_CyclicMsgs_Property_t result{};
  ASSERT_EQ(Qor_Can_CyclicMsgs_Property_GetById(port_, &read, &result), 0u) << lastText();
  // The result takes its identifier and property number from the request, and only its value comes
  // from the answer.
  EXPECT_EQ(result.identifier, id);
  EXPECT_EQ(result.property, 0u);
  EXPECT_EQ(result.reserved, 0u);
  EXPECT_EQ(result.value, 0x01020304u);

  // This answer holds just two value bytes, six bytes in all instead of eight, so it is rejected
  // as too short.
  device_->expect(0x2F, cat({u32(8), u32(id), u16(0), u16(0)})).answer(cat({u32(8), u16(0x0304)}));
  // The marker value shows that a rejected answer writes nothing into the result.
  result.value = 0xEEEEEEEE;
  EXPECT_EQ(Qor_Can_CyclicMsgs_Property_GetById(port_, &read, &result), kInvalidResponseLength);
  EXPECT_EQ(result.value, 0xEEEEEEEEu) << "untouched";
}

TEST_F(MessageRecords, PropertyRecordsWithReservedBitsOrUnknownNumbersAreRefused) {
  Qor_Can_CyclicMsgs_Property_t result{};
  // Property numbers 0 and 1 are accepted above; 2 is refused here, as is any nonzero reserved
  // field, for both set and get.
  const Qor_Can_CyclicMsgs_Property_t reserved{1, 0, 1, 0};
  const Qor_Can_CyclicMsgs_Property_t unknown{1, 2, 0, 0};
  EXPECT_REFUSED(Qor_Can_CyclicMsgs_Property_SetById(port_, &reserved), kInvalidParameter,
                 "reserved bytes have to be zero");
  EXPECT_REFUSED(Qor_Can_CyclicMsgs_Property_GetById(port_, &reserved, &result), kInvalidParameter,
                 "reserved bytes have to be zero");
  EXPECT_REFUSED(Qor_Can_CyclicMsgs_Property_SetById(port_, &unknown), kInvalidParameter, "property ID is unknown");
  EXPECT_REFUSED(Qor_Can_CyclicMsgs_Property_GetById(port_, &unknown, &result), kInvalidParameter,
                 "property ID is unknown");
  // The empty text matches any message; only the code and the absence of a request are checked for
  // a null result pointer.
  EXPECT_REFUSED(Qor_Can_CyclicMsgs_Property_GetById(port_, &unknown, nullptr), kInvalidParameter, "");
}

// ---- state ----

Bytes stateAnswer(uint32_t id, uint8_t sendState, uint8_t dlc, size_t dataBytes) {
  // Builds a 12-byte head (identifier, cycle time 250, send state, group 1, option 0x5A, DLC, then
  // 0xFFFF) followed by dataBytes bytes counting up from 0x80.
  return cat({u32(id), u16(250), {sendState, 1, 0x5A, dlc}, u16(0xFFFF), counting(dataBytes, 0x80)});
}

TEST_F(MessageRecords, TheStateTakesTheDataOfItsDlc) {
  const uint32_t id = 0x40000123;
  // The request is the identifier followed by a zero word. The answer offers 64 data bytes for DLC
  // 9, more than its 12.
  device_->expect(0xF8, cat({u32(id), u32(0)})).answer(stateAnswer(id, 7, 9, 64));
  Qor_Can_CyclicMsgs_MsgState_t state;
  // Filling the state with 0xEE makes every field that the call does not write stand out.
  memset(&state, 0xEE, sizeof state);
  ASSERT_EQ(Qor_Can_CyclicMsgs_GetMsgState(port_, id, &state), 0u) << lastText();
  EXPECT_EQ(state.identifier, id);
  EXPECT_EQ(state.cycleTime, 250u);
  // The firmware's send state 7 is reduced to 1.
  EXPECT_EQ(state.sendState, 1u) << "any non-zero byte is sending";
  EXPECT_EQ(state.group, 1u);
  EXPECT_EQ(state.optionByte, 0x5Au);
  EXPECT_EQ(state.dlc, 9u);
  // Reserved reads 0 even though the two head bytes after the DLC are 0xFFFF.
  EXPECT_EQ(state.reserved, 0u);
  EXPECT_EQ(Bytes(state.data, state.data + 12), counting(12, 0x80));
  // The bytes beyond the DLC's 12 are zeroed rather than left at 0xEE, although the answer
  // supplied 64 bytes.
  EXPECT_EQ(Bytes(state.data + 12, state.data + 64), zeros(52)) << "beyond the DLC's 12 bytes";
}

// An answer too short for its DLC's data, or with a DLC beyond the table, is refused and leaves the state as it was.
TEST_F(MessageRecords, AStateAnswerIsCheckedBeforeUse) {
  struct Case {
    const char* name;
    Bytes answer;
    uint32_t code;
  };
  const uint32_t id = 0x55;
  // With DLC 0 the answer is just the 12-byte head, so dropping one byte tests an answer that ends
  // inside the head.
  const Bytes headOnly = stateAnswer(id, 1, 0, 0);
  const Case cases[] = {
      {"no data for DLC 8", stateAnswer(id, 1, 8, 0), kInvalidResponseLength},
      {"7 of 8 data bytes", stateAnswer(id, 1, 8, 7), kInvalidResponseLength},
      {"shorter than the head", Bytes(headOnly.begin(), headOnly.end() - 1), kInvalidResponseLength},
      {"DLC 16", stateAnswer(id, 1, 16, 64), kInvalidResponseParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_->expect(0xF8, cat({u32(id), u32(0)})).answer(c.answer);
    Qor_Can_CyclicMsgs_MsgState_t state;
    memset(&state, 0xEE, sizeof state);
    EXPECT_EQ(Qor_Can_CyclicMsgs_GetMsgState(port_, id, &state), c.code);
    // The identifier is the first field the call would write, and it is still the marker after
    // each rejected answer.
    EXPECT_EQ(state.identifier, 0xEEEEEEEEu) << "untouched";
  }
}

// ---- every function on a port of another interface type ----

TEST_F(MessageRecords, EveryFunctionChecksTheInterfaceFirst) {
  // Opens a port on the rest-bus interface, which every function must refuse before it builds a
  // record.
  const uint32_t restBus = open(kRestBusInterface);
  const uint8_t bytes[64] = {};
  const uint8_t entries[1][64] = {};
  // The arguments are filled with values that the other tests accept, such as kSignal, a change
  // flag and one-bit parity signals, so that the code each call returns belongs to the port check.
  Qor_Can_CyclicMsgs_Change_t change{};
  change.identifier = 1;
  change.changeFlags = QOR_CAN_CYCLIC_CHANGE_SEND_STATE;
  Qor_Can_CyclicMsgs_Ramp_t ramp{};
  ramp.signal = kSignal;
  Qor_Can_CyclicMsgs_RampMode_t mode{};
  mode.signal = kSignal;
  Qor_Can_CyclicMsgs_IncRamp_t incRamp{};
  incRamp.signal = kSignal;
  const Qor_Can_CyclicMsgs_GeneralCrc_t crc{};
  Qor_Can_CyclicMsgs_Custom12_t custom{};
  custom.dataArray = kSignal;
  const Qor_Can_CyclicMsgs_AddBytes_t addBytes{};
  const Qor_Can_CyclicMsgs_Property_t property{1, 0, 0, 0};
  Qor_Can_CyclicMsgs_Property_t result{};
  Qor_Can_CyclicMsgs_MsgState_t state{};
  uint32_t first = 0, second = 0, value = 0;
  uint16_t shortValue = 0;
  const std::vector<qor::test::PortCall> calls = {
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_DefineMsg(p, 1, 10, 1, 0, 0, bytes, 8); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_DeleteMsg(p, 1); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_StartMsg(p, 1); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_StopMsg(p, 1); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_ChangeMsg(p, &change); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_ChangeMsgData(p, 1, bytes, 8, bytes, 0, 0); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_ChangeMsgDataAndMsgCount(p, 1, 0, bytes, 8, bytes, 0, 0); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_ChangeCycleTime(p, 1, 10); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_ChangeGroupNumber(p, 1, 1); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_StartGroup(p, 1); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_StopGroup(p, 1); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_SetMsgBreakCount(p, 1, 1); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_SetMsgBreakTime(p, 1, 1); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_SetCalculationBreakCount(p, 1, kSignal, 0, 1); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_DefineDisturbance(p, 1, 8, 1, bytes, bytes); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_MultiplexBytes_Define(p, 1, 0, 1, bytes, entries); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_MultiplexBytes_Stop(p, 1, bytes, bytes); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_Ramp_Define(p, &ramp); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_Ramp_Delete(p, 1, kSignal); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_Ramp_ChangeMode(p, 1, &mode); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_Ramp_GetState(p, 1, kSignal, &first, &second, &value, &shortValue); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_Ramp_DefineIncRamp(p, &incRamp); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_Ramp_ResetRampSum(p, 1, kSignal); },
      [&](uint32_t p) {
        return Qor_Can_CyclicMsgs_Parity_Define(p, 1, 0, Qor_Common_Signal_t{1, 0, 0}, 0);
      },
      [&](uint32_t p) {
        return Qor_Can_CyclicMsgs_Parity_Delete(p, 1, Qor_Common_Signal_t{1, 0, 0});
      },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_Checksum_Define(p, 0, 1, kSignal, nullptr); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_Checksum_Define_XorWithUserBytes(p, 1, kSignal, nullptr, 1, bytes); },
      [&](uint32_t p) {
        return Qor_Can_CyclicMsgs_Checksum_Define_GeneralCrcWithUserBytes(p, 1, kSignal, nullptr, &crc);
      },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_Checksum_Define_Custom12(p, 1, kSignal, nullptr, &custom); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_Checksum_Define_AddBytes(p, 1, kSignal, nullptr, &addBytes); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_Checksum_Delete(p, 1, kSignal); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_Property_SetById(p, &property); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_Property_GetById(p, &property, &result); },
      [&](uint32_t p) { return Qor_Can_CyclicMsgs_GetMsgState(p, 1, &state); },
  };
  // Guards the list: a new cyclic function has to be added here to be covered.
  ASSERT_EQ(calls.size(), 34u);
  const size_t sentBefore = cyclicRequests();
  // Each call is made with the rest-bus port and with the handle of no port, and each must return
  // the wrong-interface code and its text.
  qor::test::expectEachRefusesOtherPorts(calls, kCanExpected, restBus, qor::test::kHandleOfNoPort);
  // Not a single cyclic request may leave for either kind of port.
  EXPECT_EQ(cyclicRequests(), sentBefore) << "nothing sent";
}

}  // namespace
}  // namespace qor::can::test
