// The firmware's diagnostic service from the library through the daemon to an emulated CAN controller: every
// configuration record byte-exact, the refusals that send nothing, and the channel's state, synchronous and through
// the asynchronous triple.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_can_diag.h"
#include "qor_emulator/frame.hpp"
#include "qor_test/inbox.hpp"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;
using namespace std::chrono_literals;

// The command codes the emulated device is told to expect: 0xA0 carries every configuration
// record, 0xA5 every state request.
constexpr uint8_t kConfig = 0xA0, kState = 0xA5;
// The library's result codes. The tests compare return values with them and never interpret them
// further.
constexpr uint32_t kInvalidDataLength = 0x02020002, kInvalidResponseLength = 0x02020003, kUnknownFlag = 0x02020004,
                   kUnknownMode = 0x02020005, kInvalidParameter = 0x02020007, kInvalidResponseParameter = 0x02020009;

using Record = emulator::RecordBytes;

// The head of every configuration: channel, protocol, the firmware's mode, the value and the flags.
Record head(uint8_t channel, uint16_t protocol, uint8_t firmwareMode, uint32_t value, uint8_t flags) {
  // The head is 12 bytes: channel (1), protocol (2), firmware mode (1), value (4), flags (1) and
  // three zero bytes. Any detail record therefore starts at offset 12; the TP 2.0 case below
  // relies on this for its two values at 12 and 14.
  return std::move(Record().u8(channel).u16(protocol).u8(firmwareMode).u32(value).u8(flags).zeros(3));
}

// Copies the description into a std::string so it can be streamed into a failure message and
// searched with find.
std::string lastError() { return Qor_GetLastErrorDescription(); }

// Each field gets a distinct value, so a field sent at the wrong offset changes the bytes compared
// in the configuration test.
Qor_Can_DiagConfigIsoTp_t isoTp() {
  Qor_Can_DiagConfigIsoTp_t config{};
  config.value1 = 0x0102;
  config.value2 = 0x0304;
  config.value3 = 0x0506;
  config.TesterPresentMode = 2;
  config.TesterPresentResponseMode = 1;
  config.testerPresentValue = 0x0708;
  config.testerPresentDataLength = 2;
  config.testerPresentData[0] = 0x3E;
  config.testerPresentData[1] = 0x80;
  config.testerPresentData[2] = 0xFF;  // past the length: not sent
  return config;
}

// Opens the interface with open(1) before each test. Every call in the tests goes through the
// handle kept in port_.
class DiagRoad : public InterfaceFixture {
 protected:
  void SetUp() override {
    InterfaceFixture::SetUp();
    port_ = open(1);
  }
  uint32_t port_ = 0;
};

TEST_F(DiagRoad, ConfigurationsGoOutAsTheirProtocolsRecords) {
  // The same ISO-TP record serves GMLAN, KWP2000 and UDS. Whether its bytes are sent depends only
  // on the mode: UDS mode 2 below sends zeros even though the record is passed.
  const Qor_Can_DiagConfigIsoTp_t iso = isoTp();
  Qor_Can_DiagConfigJ1939_t j1939{};
  j1939.value1 = 0x11223344;
  j1939.value2 = 0x55667788;
  j1939.value3 = 0x99AA;
  j1939.TesterPresentMode = 1;
  // 11 is the largest tester-present length J1939 accepts. The refusal test shows that 12 is
  // refused.
  j1939.testerPresentDataLength = 11;
  j1939.testerPresentValue = 0xCAFEBABE;
  for (uint8_t i = 0; i < 11; ++i) j1939.testerPresentData[i] = static_cast<uint8_t>(0xB0 + i);
  // Aggregate initialisation in declaration order. The expected record below carries 0x0102,
  // 0x0304, 5, 6, 7, 0, 0x0809, 0 in that order, so the record follows the struct's field order.
  const Qor_Can_DiagConfigTp16_t tp16{0x0102, 0x0304, 5, 6, 7, 0, 0x0809, 0};
  // The 24-byte ISO-TP detail: three u16 values, a zero u16 at offsets 6-7, the two tester-present
  // modes at 8 and 9, the value at 10-11, zeros at 12-14, the length 2 at 15, then eight data
  // bytes. Only 0x3E and 0x80 are sent, because the length is 2. Offsets 7 and 13 are the reserved
  // bytes the refusal test sets, and the eight data bytes are why a length of 9 is refused.
  const Bytes isoDetail = Record()
                              .u16(0x0102)
                              .u16(0x0304)
                              .u16(0x0506)
                              .u16(0)
                              .u8(2)
                              .u8(1)
                              .u16(0x0708)
                              .u16(0)
                              .u8(0)
                              .u8(2)
                              .u8(0x3E)
                              .u8(0x80)
                              .zeros(6);
  // The 11 data bytes 0xB0 to 0xBA, as the J1939 record carries them before its final zero byte.
  Bytes j1939Data;
  for (uint8_t i = 0; i < 11; ++i) j1939Data.push_back(static_cast<uint8_t>(0xB0 + i));
  // A call takes the port handle and returns the library's code. The record holds the exact bytes
  // the device must receive for that call.
  struct Case {
    const char* name;
    std::function<uint32_t(uint32_t)> call;
    Bytes record;
  };
  // The protocol field maps as follows: TP 1.6 is 1, TP 2.0 is 2, KWP2000 over ISO-TP is 3, GMLAN
  // is 4, UDS is 5 and J1939 is 6. API mode 3 goes out as firmware mode 4 for GMLAN and TP 1.6.
  // The J1939 record is 12 + 32 = 44 bytes. The "off" record is only the channel and three zero
  // bytes.
  const Case cases[] = {
      {"GMLAN mode 3: firmware mode 4 with the detail",
       [&](uint32_t p) { return Qor_Can_Diag_Config_GmLan(p, 1, 3, 0xDEADBEEF, 0xF, &iso); },
       Record().bytes(head(1, 4, 4, 0xDEADBEEF, 0xF)).bytes(isoDetail)},
      {"GMLAN mode 0: zeros behind the head, no detail read",
       [&](uint32_t p) { return Qor_Can_Diag_Config_GmLan(p, 2, 0, 7, 0, nullptr); },
       Record().bytes(head(2, 4, 0, 7, 0)).zeros(24)},
      {"KWP2000 over ISO-TP mode 1", [&](uint32_t p) { return Qor_Can_Diag_Config_Kw2000_IsoTp(p, 3, 1, 9, 1, &iso); },
       Record().bytes(head(3, 3, 1, 9, 1)).bytes(isoDetail)},
      {"UDS over ISO-TP mode 2", [&](uint32_t p) { return Qor_Can_Diag_Config_Uds_IsoTp(p, 4, 2, 9, 2, &iso); },
       Record().bytes(head(4, 5, 2, 9, 2)).zeros(24)},
      {"J1939 mode 1: 44 bytes", [&](uint32_t p) { return Qor_Can_Diag_Config_J1939(p, 5, 1, 1, 0, &j1939); },
       Record()
           .bytes(head(5, 6, 1, 1, 0))
           .u32(0x11223344)
           .u32(0x55667788)
           .u16(0x99AA)
           .u16(0)
           .u8(1)
           .u8(0)
           .u8(11)
           .u8(0)
           .u32(0xCAFEBABE)
           .bytes(j1939Data)
           .zeros(1)},
      {"TP 1.6 mode 3: 24 bytes", [&](uint32_t p) { return Qor_Can_Diag_Config_Kw2000_Tp_1_6(p, 6, 3, 2, 0, &tp16); },
       Record().bytes(head(6, 1, 4, 2, 0)).u16(0x0102).u16(0x0304).u8(5).u8(6).u8(7).u8(0).u16(0x0809).u16(0)},
      {"TP 2.0 mode 1: the two values at 12 and 14",
       [&](uint32_t p) { return Qor_Can_Diag_Config_Kw2000_Tp_2_0(p, 7, 1, 3, 0, 0xAABB, 0xCCDD); },
       Record().bytes(head(7, 2, 1, 3, 0)).u16(0xAABB).u16(0xCCDD)},
      {"TP 2.0 mode 2: the head alone",
       [&](uint32_t p) { return Qor_Can_Diag_Config_Kw2000_Tp_2_0(p, 7, 2, 3, 0, 0xAABB, 0xCCDD); },
       head(7, 2, 2, 3, 0)},
      {"TP 2.0 mode 0: zeros for the values",
       [&](uint32_t p) { return Qor_Can_Diag_Config_Kw2000_Tp_2_0(p, 7, 0, 3, 0, 0xAABB, 0xCCDD); },
       Record().bytes(head(7, 2, 0, 3, 0)).zeros(4)},
      {"off", [&](uint32_t p) { return Qor_Can_Diag_Config_Off(p, 9); }, Record().u8(9).zeros(3)},
  };
  // All expectations are queued before any call is made, in the same order as the calls that
  // follow.
  for (const Case& c : cases) device_->expect(kConfig, c.record);
  // Every configuration must succeed. The case name and the last error description identify the
  // one that did not.
  for (const Case& c : cases) EXPECT_EQ(c.call(port_), 0u) << c.name << ": " << lastError();
}

TEST_F(DiagRoad, RefusedConfigurationsSendNothingAndSayWhy) {
  // Bytes 7 and 13 of the struct fall in the zero slots of the ISO-TP detail. The expected text
  // names 13, the higher of the two offsets.
  Qor_Can_DiagConfigIsoTp_t reservedAt7And13 = isoTp();
  reinterpret_cast<uint8_t*>(&reservedAt7And13)[7] = 1;
  reinterpret_cast<uint8_t*>(&reservedAt7And13)[13] = 1;
  Qor_Can_DiagConfigIsoTp_t longData = isoTp();
  longData.testerPresentDataLength = 9;
  Qor_Can_DiagConfigIsoTp_t testerMode = isoTp();
  testerMode.TesterPresentMode = 3;
  Qor_Can_DiagConfigIsoTp_t responseMode = isoTp();
  responseMode.TesterPresentResponseMode = 2;
  Qor_Can_DiagConfigJ1939_t j1939{};
  // One more than the 11 data bytes J1939 carries.
  j1939.testerPresentDataLength = 12;
  Qor_Can_DiagConfigJ1939_t j1939Reserved{};
  j1939Reserved.reserved2 = 1;
  Qor_Can_DiagConfigTp16_t tp16{};
  tp16.reserved2 = 0x0100;  // offset 11
  struct Case {
    const char* name;
    std::function<uint32_t(uint32_t)> call;
    uint32_t code;
    const char* text;
  };
  // No device expectation is queued here, so each case is judged by its code and text alone. J1939
  // mode 4 with a null record gives kUnknownMode, so the mode is checked before the record
  // pointer. GMLAN mode 0 with null succeeds in the configuration test, while mode 3 with null is
  // refused.
  const Case cases[] = {
      {"flags above 15", [](uint32_t p) { return Qor_Can_Diag_Config_GmLan(p, 1, 0, 0, 0x10, nullptr); }, kUnknownFlag,
       ""},
      {"mode 4", [](uint32_t p) { return Qor_Can_Diag_Config_J1939(p, 1, 4, 0, 0, nullptr); }, kUnknownMode,
       "Unknown Mode: 4"},
      {"TP 2.0 mode 4", [](uint32_t p) { return Qor_Can_Diag_Config_Kw2000_Tp_2_0(p, 1, 4, 0, 0, 0, 0); }, kUnknownMode,
       "Unknown Mode: 4"},
      {"the highest reserved offset is named",
       [&](uint32_t p) { return Qor_Can_Diag_Config_Uds_IsoTp(p, 1, 1, 0, 0, &reservedAt7And13); }, kInvalidParameter,
       "Invalid reserved parameter byte: offset 13"},
      {"UDS tester present data of 9",
       [&](uint32_t p) { return Qor_Can_Diag_Config_Uds_IsoTp(p, 1, 1, 0, 0, &longData); }, kInvalidDataLength, "9"},
      {"KWP2000 tester present data of 9",
       [&](uint32_t p) { return Qor_Can_Diag_Config_Kw2000_IsoTp(p, 1, 3, 0, 0, &longData); }, kInvalidDataLength, "9"},
      {"tester present mode 3", [&](uint32_t p) { return Qor_Can_Diag_Config_GmLan(p, 1, 1, 0, 0, &testerMode); },
       kUnknownMode, "Unknown TesterPresentMode: 3"},
      {"tester present response mode 2",
       [&](uint32_t p) { return Qor_Can_Diag_Config_GmLan(p, 1, 1, 0, 0, &responseMode); }, kUnknownMode,
       "Unknown TesterPresentResponseMode: 2"},
      {"J1939 data of 12", [&](uint32_t p) { return Qor_Can_Diag_Config_J1939(p, 1, 1, 0, 0, &j1939); },
       kInvalidDataLength, "12"},
      {"J1939 reserved at 15", [&](uint32_t p) { return Qor_Can_Diag_Config_J1939(p, 1, 3, 0, 0, &j1939Reserved); },
       kInvalidParameter, "Invalid reserved parameter byte: offset 15"},
      {"TP 1.6 reserved at 11", [&](uint32_t p) { return Qor_Can_Diag_Config_Kw2000_Tp_1_6(p, 1, 1, 0, 0, &tp16); },
       kInvalidParameter, "Invalid reserved parameter byte: offset 11"},
      {"a mode with detail and no record", [](uint32_t p) { return Qor_Can_Diag_Config_GmLan(p, 1, 3, 0, 0, nullptr); },
       kInvalidParameter, "'config' is NULL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(port_), c.code) << c.name << ": " << lastError();
    // An empty text means only the code is compared. Otherwise the description must contain " - "
    // followed by the expected text.
    if (*c.text != 0) {
      EXPECT_NE(lastError().find(std::string(" - ") + c.text), std::string::npos) << lastError();
    }
  }
}

TEST_F(DiagRoad, TheStateIsReadAndCheckedBeforeItIsWritten) {
  // type and state are the values expected after the call. 0xEE means the output was never
  // written.
  struct Case {
    const char* name;
    Bytes answer;
    uint32_t code;
    const char* text;
    uint8_t type, state;
  };
  const Case cases[] = {
      {"a whole answer", {4, 0x21, 7, 4, 0xFF}, 0, "", 7, 4},
      {"four bytes", {4, 0x21, 7, 4}, kInvalidResponseLength, "4", 0xEE, 0xEE},
      {"type 8", {4, 0x21, 8, 4, 0xFF}, kInvalidResponseParameter, "received unknown diag type '8'", 0xEE, 0xEE},
      {"state 5 after a good type",
       {4, 0x21, 3, 5, 0xFF},
       kInvalidResponseParameter,
       "received unknown diag state '5'",
       3,
       0xEE},
  };
  for (const Case& c : cases) {
    // Each request is channel 4, flag 1 and two zero bytes. A whole answer is five bytes: channel,
    // last error code, type, state and a flags byte.
    device_->expect(kState, {4, 1, 0, 0}).answer(c.answer);
    // The 0xEEEE and 0xEE sentinels show which outputs the call wrote.
    uint32_t lastErrorCode = 0xEEEE, rspFlags = 0xEEEE;
    uint8_t type = 0xEE, state = 0xEE;
    // In the "state 5" case, type 3 is written but state stays 0xEE. Type is checked and stored
    // before state is checked, and a refused state is never stored.
    EXPECT_EQ(Qor_Can_Diag_GetState(port_, 4, 1, &lastErrorCode, &type, &state, &rspFlags), c.code) << c.name;
    if (*c.text != 0) {
      EXPECT_NE(lastError().find(std::string(" - ") + c.text), std::string::npos) << lastError();
    }
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(state, c.state) << c.name;
    // Last error code and response flags are written only on success. The flags byte 0xFF comes
    // out as 0x0F, so only its low four bits are kept.
    EXPECT_EQ(lastErrorCode, c.code == 0 ? 0x21u : 0xEEEEu) << c.name;
    EXPECT_EQ(rspFlags, c.code == 0 ? 0x0Fu : 0xEEEEu) << c.name;
  }

  uint32_t lastErrorCode = 0, rspFlags = 0;
  uint8_t state = 0;
  // A null type pointer is refused with kInvalidParameter, and the description names the
  // parameter.
  EXPECT_EQ(Qor_Can_Diag_GetState(port_, 4, 0, &lastErrorCode, nullptr, &state, &rspFlags), kInvalidParameter);
  EXPECT_NE(lastError().find("'type' is NULL"), std::string::npos) << lastError();
  uint8_t type = 0;
  // Flags 0 and 1 are accepted above. Flag 2 is refused by both the synchronous and the
  // asynchronous forms.
  EXPECT_EQ(Qor_Can_Diag_GetState(port_, 4, 2, &lastErrorCode, &type, &state, &rspFlags), kUnknownFlag);
  EXPECT_EQ(Qor_Can_Diag_GetState_Async(port_, 4, 2), kUnknownFlag);
}

// The callbacks are plain functions with no context argument, so both write into this global inbox
// in the order results arrive.
Inbox gStates;

// Writes each number in decimal. The answer {6, 0x12, 7, 2, 0xF5} becomes "state 6 18 7 2 5": 0x12
// is 18, and 0xF5 keeps only its low four bits, 5.
void stateArrived(uint32_t, uint8_t channel, uint8_t lastErrorCode, uint32_t type, uint32_t state, uint32_t flags) {
  gStates.put("state " + std::to_string(channel) + " " + std::to_string(lastErrorCode) + " " + std::to_string(type) +
              " " + std::to_string(state) + " " + std::to_string(flags));
}
void errorArrived(uint32_t, uint32_t code, const char* text, uint32_t length) {
  // Keeps exactly length bytes of the text, including any NUL they contain.
  gStates.put("error " + std::to_string(code) + " " + std::string(text, length));
}

TEST_F(DiagRoad, AsynchronousStatesReachTheApplicationOrItsErrorCallback) {
  // Asynchronous communication, with its error callback, is enabled before the state callback is
  // added.
  ASSERT_EQ(Qor_AsyncCommunication_Enable(port_, errorArrived), 0u) << lastError();
  ASSERT_EQ(Qor_Can_Diag_GetState_Async_AddCallback(port_, 6, stateArrived), 0u) << lastError();
  // A null callback is refused even though a callback is already registered for channel 6.
  EXPECT_EQ(Qor_Can_Diag_GetState_Async_AddCallback(port_, 6, nullptr), kInvalidParameter);

  // The expected text ends in a NUL byte, because the length reported to errorArrived counts the
  // terminator.
  const std::string function = "'Qor_Can_Diag_GetState_Async' error" + std::string(1, '\0');
  // Three requests in order: a whole answer, an answer with unknown type 8, and a four-byte
  // answer. The last two reach only the error callback.
  device_->expect(kState, {6, 0, 0, 0}).answer({6, 0x12, 7, 2, 0xF5});
  device_->expect(kState, {6, 1, 0, 0}).answer({6, 0x12, 8, 2, 0xF5});
  device_->expect(kState, {6, 0, 0, 0}).answer({6, 0x12, 7, 2});
  // The asynchronous call returns 0 once the request is sent. Waiting for each entry before
  // sending the next request fixes the order of the inbox.
  ASSERT_EQ(Qor_Can_Diag_GetState_Async(port_, 6, 0), 0u) << lastError();
  ASSERT_TRUE(gStates.waitFor(1));
  ASSERT_EQ(Qor_Can_Diag_GetState_Async(port_, 6, 1), 0u) << lastError();
  ASSERT_TRUE(gStates.waitFor(2));
  ASSERT_EQ(Qor_Can_Diag_GetState_Async(port_, 6, 0), 0u) << lastError();
  ASSERT_TRUE(gStates.waitFor(3));
  EXPECT_EQ(gStates.entries,
            (std::vector<std::string>{"state 6 18 7 2 5",
                                      "error " + std::to_string(kInvalidResponseParameter) + " " + function,
                                      "error " + std::to_string(kInvalidResponseLength) + " " + function}));
  // The callback for channel 6 is removed so it does not outlive the test.
  EXPECT_EQ(Qor_Can_Diag_GetState_Async_RemoveCallback(port_, 6), 0u) << lastError();
}

}  // namespace
}  // namespace qor::test
