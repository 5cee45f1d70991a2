// The MOST node from the library through the daemon to an emulated controller: initialisation, the node's properties
// byte-exact both ways, synchronous and through the asynchronous triple, the translation of the firmware's statuses,
// and the refusals that send nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "most_road.hpp"
#include "qor_most.h"
#include "qor_test/inbox.hpp"

namespace qor::test {
namespace {

// Command codes the emulated controller matches. The properties write and read share kNode and
// differ in the first parameter byte: the write record begins with a zero word, the read request
// with selector 1.
constexpr uint8_t kInit = 0x12, kNode = 0x20;
// The code returned when the port no longer holds the interface lock (see the initialisation
// test).
constexpr uint32_t kNoLock = 0x0204000A;
// Fill byte for output structs, so a test can tell which fields the library wrote. Every byte is
// 0xEE, so an untouched 16-bit address word reads 0xEEEE.
constexpr uint8_t kUnset = 0xEE;

// An answer of the properties read: the request's echo, the four modes and the address words.
Bytes propertiesAnswer(uint8_t clock, uint8_t device, uint8_t networkMaster, uint8_t addressMode) {
  // Sixteen bytes: selector 1, a zero byte, a zero word, the four one-byte modes in call order,
  // then four address words. Dropping the last byte gives the 15-byte answer the length check
  // refuses.
  return Record()
      .u8(1)
      .u8(0)
      .u16(0)
      .u8(clock)
      .u8(device)
      .u8(networkMaster)
      .u8(addressMode)
      .u16(0x1122)
      .u16(0x3344)
      .u16(0x5566)
      .u16(0x7788);
}
// Selector 1 followed by three zero bytes; every expected read is matched against it byte for
// byte.
const Bytes kPropertiesRequest = {1, 0, 0, 0};

using MostNodeRoad = MostRoad;

TEST_F(MostNodeRoad, InitialisationNeedsTheInterfaceLockAndSendsNoParameters) {
  // An empty parameter list: initialisation must reach the device with no parameters at all.
  device_->expect(kInit, {});
  EXPECT_EQ(Qor_Most_InitInterface(port_), 0u) << lastError();

  ASSERT_EQ(Qor_ReleaseLock(port_), 0u) << lastError();
  // No second expectation is queued, so the refusal must come before anything is sent.
  EXPECT_EQ(Qor_Most_InitInterface(port_), kNoLock);
}

TEST_F(MostNodeRoad, PropertiesAreSetThroughTheCoresCheckedRecord) {
  // The record is a zero word, then clock 1, device 2, network master 1 and address mode 0 as
  // single bytes in argument order, then the two 16-bit values. The four-byte zero answer means
  // success.
  device_->expect(kNode, Record().u32(0).u8(1).u8(2).u8(1).u8(0).u16(0x1234).u16(0xABCD)).answer({0, 0, 0, 0});
  EXPECT_EQ(Qor_Most_Node_SetProperties(port_, 1, 2, 1, 0, 0x1234, 0xABCD), 0u) << lastError();

  // Device mode 3 is refused locally with its value in the text. No expectation is queued for it.
  EXPECT_EQ(Qor_Most_Node_SetProperties(port_, 0, 3, 0, 0, 0, 0), kUnknownMode);
  expectText("Unknown deviceMode: 3");
}

TEST_F(MostNodeRoad, PropertiesAreReadAndCheckedInOrderBeforeTheyAreStored) {
  // The expected fields trace the check order. Modes are checked as clock, device, network master
  // and address mode, and each is stored only after it passes. A bad mode therefore leaves itself
  // and every later field at kUnset, while earlier fields keep the answer's values. The address
  // words are written only after all checks, so firstWord is 0xEEEE in every failing case.
  struct Case {
    const char* name;
    Bytes answer;
    uint32_t code;
    const char* text;
    uint8_t clock, device, networkMaster, addressMode;
    uint16_t firstWord;
  };
  // One byte short of the full 16, so the length check refuses it and writes no field at all.
  Bytes fifteen = propertiesAnswer(1, 2, 1, 1);
  fifteen.pop_back();
  const Case cases[] = {
      {"a whole answer", propertiesAnswer(1, 2, 1, 1), 0, "", 1, 2, 1, 1, 0x1122},
      {"15 bytes", fifteen, kInvalidResponseLength, "15", kUnset, kUnset, kUnset, kUnset, 0xEEEE},
      {"clock mode 2", propertiesAnswer(2, 0, 0, 0), kInvalidResponseParameter,
       "clock mode '2' in firmware response is unknown", kUnset, kUnset, kUnset, kUnset, 0xEEEE},
      {"device mode 3 after a good clock mode", propertiesAnswer(1, 3, 0, 0), kInvalidResponseParameter,
       "device mode '3' in firmware response is unknown", 1, kUnset, kUnset, kUnset, 0xEEEE},
      {"network master mode 2", propertiesAnswer(0, 2, 2, 0), kInvalidResponseParameter,
       "network master mode '2' in firmware response is unknown", 0, 2, kUnset, kUnset, 0xEEEE},
      {"node address mode 255", propertiesAnswer(0, 1, 1, 255), kInvalidResponseParameter,
       "node address mode '255' in firmware response is unknown", 0, 1, 1, kUnset, 0xEEEE},
  };
  for (const Case& c : cases) {
    device_->expect(kNode, kPropertiesRequest).answer(c.answer);
    Qor_Most_Node_Properties_t properties;
    // The fill is redone on each pass, so a field written by an earlier case cannot pass for one
    // written now.
    std::memset(&properties, kUnset, sizeof properties);
    EXPECT_EQ(Qor_Most_Node_GetProperties(port_, &properties), c.code) << c.name << ": " << lastError();
    // Only failing cases carry a detail to look for in the last error text.
    if (*c.text != 0) expectText(c.text);
    EXPECT_EQ(properties.clockMode, c.clock) << c.name;
    EXPECT_EQ(properties.deviceMode, c.device) << c.name;
    EXPECT_EQ(properties.networkMasterMode, c.networkMaster) << c.name;
    EXPECT_EQ(properties.logicalNodeAddressMode, c.addressMode) << c.name;
    EXPECT_EQ(properties.addressWords[0], c.firstWord) << c.name;
    // On success the last word is checked too, showing all four address words were copied.
    if (c.code == 0) {
      EXPECT_EQ(properties.addressWords[3], 0x7788u) << c.name;
    }
  }

  EXPECT_EQ(Qor_Most_Node_GetProperties(port_, nullptr), kInvalidParameter);
  expectText("'properties' is NULL");
}

TEST_F(MostNodeRoad, EveryCallButTheStatusTranslationWantsAMostPort) {
  // Port 2 of this model is not a MOST interface, so each call below must refuse it.
  const uint32_t canPort = open(2);
  Qor_Most_Node_Properties_t properties{};
  auto callback = [](uint32_t, const Qor_Most_Node_Properties_t*) {};
  // Each call is tried with the other bus's port and with a handle of no port, expecting the
  // MOST-interface refusal for both.
  const PortCall calls[] = {
      [](uint32_t p) { return Qor_Most_InitInterface(p); },
      [](uint32_t p) { return Qor_Most_Node_SetProperties(p, 0, 0, 0, 0, 0, 0); },
      [&](uint32_t p) { return Qor_Most_Node_GetProperties(p, &properties); },
      [](uint32_t p) { return Qor_Most_Node_GetProperties_Async(p); },
      [&](uint32_t p) { return Qor_Most_Node_GetProperties_Async_AddCallback(p, callback); },
      [](uint32_t p) { return Qor_Most_Node_GetProperties_Async_RemoveCallback(p); },
  };
  expectEachRefusesOtherPorts(calls, kMostExpected, canPort, kHandleOfNoPort);
  // Status translation checks no bus type: it succeeds on the other port and passes a known status
  // through unchanged.
  uint32_t status = 0;
  EXPECT_EQ(Qor_Most_TranslateStatusFromFwToApi(canPort, 0x40010, &status), 0u) << lastError();
  EXPECT_EQ(status, 0x40010u);
}

TEST_F(MostNodeRoad, KnownFirmwareStatusesPassAndOthersBecomeOne) {
  struct Case {
    uint32_t firmwareStatus;
    bool known;
  };
  // The statuses are grouped by their upper half. In each group the values from 1 up to a last one
  // are known, and the next value, a zero low half and the group 0x8 are not. For example, 0x10001
  // to 0x10005 pass, while 0x10006, 0x10000 and 0x10010 fail. In group 0, both 0 and 1 pass.
  const Case cases[] = {
      {0, true},        {1, true},       {2, false},       {0x10001, true},  {0x10005, true},  {0x10006, false},
      {0x10000, false}, {0x20004, true}, {0x20005, false}, {0x30006, true},  {0x30007, false}, {0x40004, true},
      {0x40005, false}, {0x40010, true}, {0x40011, false}, {0x5000B, true},  {0x5000C, false}, {0x60002, true},
      {0x60003, false}, {0x70009, true}, {0x7000A, false}, {0x80001, false}, {0x10010, false}, {0xFFFF0001, false},
  };
  for (const Case& c : cases) {
    const uint32_t firmwareStatus = c.firmwareStatus;
    // A sentinel that an unknown status must overwrite with 1, the status the library substitutes.
    uint32_t status = 0xEEEE;
    const uint32_t code = Qor_Most_TranslateStatusFromFwToApi(port_, firmwareStatus, &status);
    EXPECT_EQ(code, c.known ? 0u : kInvalidResponseParameter) << std::hex << firmwareStatus;
    EXPECT_EQ(status, c.known ? firmwareStatus : 1u) << std::hex << firmwareStatus;
  }

  uint32_t status = 0;
  EXPECT_EQ(Qor_Most_TranslateStatusFromFwToApi(port_, 0x40005, &status), kInvalidResponseParameter);
  // The text prints the status in decimal: 0x40005 is 262149.
  expectText("Status '262149' is unknown");
  EXPECT_EQ(Qor_Most_TranslateStatusFromFwToApi(port_, 0xFFFFFFFF, &status), kInvalidResponseParameter);
  // 0xFFFFFFFF appears as -1, so the text formats the status as a signed number.
  expectText("Status '-1' is unknown");
  EXPECT_EQ(Qor_Most_TranslateStatusFromFwToApi(port_, 0, nullptr), kInvalidParameter);
  expectText("'status' is NULL");
}

// Both callbacks below append here, so the entries keep the order in which successes and errors
// came in.
Inbox gProperties;

void propertiesArrived(uint32_t, const Qor_Most_Node_Properties_t* properties) {
  gProperties.put("properties " + std::to_string(properties->clockMode) + " " + std::to_string(properties->deviceMode) +
                  " " + std::to_string(properties->networkMasterMode) + " " +
                  std::to_string(properties->logicalNodeAddressMode) + " " +
                  std::to_string(properties->addressWords[0]) + " " + std::to_string(properties->addressWords[3]));
}
// The text is taken with its given length, so a NUL counted in that length stays in the entry.
void errorArrived(uint32_t, uint32_t code, const char* text, uint32_t length) {
  gProperties.put("error " + std::to_string(code) + " " + std::string(text, length));
}

TEST_F(MostNodeRoad, AsynchronousPropertiesReachTheApplicationOrItsErrorCallback) {
  // The error callback is registered through the asynchronous enable. Answers that fail their
  // checks reach it instead of the properties callback.
  ASSERT_EQ(Qor_AsyncCommunication_Enable(port_, errorArrived), 0u) << lastError();
  EXPECT_EQ(Qor_Most_Node_GetProperties_Async_AddCallback(port_, nullptr), kInvalidParameter);
  ASSERT_EQ(Qor_Most_Node_GetProperties_Async_AddCallback(port_, propertiesArrived), 0u) << lastError();
  // While one callback is held, a second registration is refused with kCallbackTaken rather than
  // replacing it.
  EXPECT_EQ(Qor_Most_Node_GetProperties_Async_AddCallback(port_, propertiesArrived), kCallbackTaken);

  // The expected error text ends in a NUL byte, because the reported length includes the
  // terminator.
  const std::string function = "'Qor_Most_Node_GetProperties_Async' error" + std::string(1, '\0');
  Bytes short15 = propertiesAnswer(0, 0, 0, 0);
  short15.pop_back();
  // Three answers in order: a good one, one with address mode 2 (refused as a bad parameter) and a
  // 15-byte one (refused on length).
  device_->expect(kNode, kPropertiesRequest).answer(propertiesAnswer(1, 2, 0, 1));
  device_->expect(kNode, kPropertiesRequest).answer(propertiesAnswer(0, 0, 0, 2));
  device_->expect(kNode, kPropertiesRequest).answer(short15);
  // Each request waits for its own entry before the next is sent, so the entries line up with the
  // queued answers.
  for (size_t i = 1; i <= 3; ++i) {
    ASSERT_EQ(Qor_Most_Node_GetProperties_Async(port_), 0u) << lastError();
    ASSERT_TRUE(gProperties.waitFor(i));
  }
  EXPECT_EQ(gProperties.entries,
            (std::vector<std::string>{"properties 1 2 0 1 " + std::to_string(0x1122) + " " + std::to_string(0x7788),
                                      "error " + std::to_string(kInvalidResponseParameter) + " " + function,
                                      "error " + std::to_string(kInvalidResponseLength) + " " + function}));
  EXPECT_EQ(Qor_Most_Node_GetProperties_Async_RemoveCallback(port_), 0u) << lastError();
}

}  // namespace
}  // namespace qor::test
