// Controller properties and network settings from the library through the daemon to an emulated controller, each
// request stated byte-exact with the controller's answer (command 0x0C: set sub-function 9, read sub-function 10).
// TearDown fails a case for every request not stated and every stated request not sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor_common_properties.h"
#include "qor_emulator/frame.hpp"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;
using emulator::ReceivedFrame;

// Drives the library's property calls against an emulated Ethernet controller whose requests are
// stated in advance with device_->expect. Each property request is command 0x0C with an 8-byte
// head built by head, holding the sub-function word, a 16-bit id and a 16-bit value length,
// followed by the value. setRecord, readRecord and readAnswer build the stated requests and
// answers, and PropertyRoad's expect helpers register them. Refused calls are checked for their
// code, for their Qor_GetLastErrorDescription text as built by failureText, and, through
// propertyRequests, for having sent nothing.
constexpr uint8_t kControllerControl = 0x0C;
constexpr uint32_t kSerialQuery = 5;
constexpr uint32_t kInvalidResponseLength = 0x02010003;
constexpr uint32_t kUnknownMode = 0x02010005;
constexpr uint32_t kBufferUndersized = 0x02010006;
constexpr uint32_t kInvalidParameter = 0x02010007;
constexpr uint32_t kFirmwareError = 0x1F;
constexpr uint32_t kEthernetParameterLength = 4084;  // the size group of the emulated Ethernet model

// Little-endian layout: byte 0 is the sub-function followed by three zero bytes, bytes 4-5 hold
// the id and bytes 6-7 the length; head(9, 35, 4) gives {9, 0, 0, 0, 35, 0, 4, 0}.
Bytes head(uint8_t subFunction, uint16_t id, uint16_t length) {
  return {subFunction,
          0,
          0,
          0,
          static_cast<uint8_t>(id),
          static_cast<uint8_t>(id >> 8),
          static_cast<uint8_t>(length),
          static_cast<uint8_t>(length >> 8)};
}

// Appends value after the head and keeps whatever length field the head already carries.
Bytes withValue(Bytes bytes, const Bytes& value) {
  const size_t headSize = bytes.size();
  bytes.resize(headSize + value.size());
  std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(headSize));
  return bytes;
}

Bytes setRecord(uint16_t id, const Bytes& value) {
  return withValue(head(9, id, static_cast<uint16_t>(value.size())), value);
}
// A read sends only the head, with length 0.
Bytes readRecord(uint16_t id) { return head(10, id, 0); }
// A read answer whose length field may claim more than it carries.
Bytes readAnswer(uint16_t id, uint16_t claimedLength, const Bytes& value) {
  return withValue(head(10, id, claimedLength), value);
}
// An honest answer: the length field equals the number of bytes carried.
Bytes readAnswer(uint16_t id, const Bytes& value) { return readAnswer(id, static_cast<uint16_t>(value.size()), value); }

// Each word becomes four little-endian bytes, so 320 becomes {0x40, 0x01, 0, 0}.
Bytes u32Bytes(std::initializer_list<uint32_t> words) {
  Bytes bytes;
  for (uint32_t word : words) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
  }
  return bytes;
}

// Rebuilds the text given for a library-side refusal: the code as eight upper-case hex digits,
// then COMMON, the kind and the detail, e.g. "0x02010007 - COMMON - invalid parameter - maximum
// length = 32748 bytes".
std::string failureText(uint32_t code, const char* kind, const std::string& text) {
  char number[16];
  snprintf(number, sizeof number, "0x%08X", code);
  return std::string(number) + " - COMMON - " + kind + " - " + text;
}

class PropertyRoad : public InterfaceFixture {
 protected:
  // Clears the recorder after opening, so propertyRequests counts only the case's own requests.
  void SetUp() override {
    InterfaceFixture::SetUp();
    port_ = open();
    device_->recorder().clear();
  }

  void expectSet(uint16_t id, const Bytes& value) {
    // A set is answered with the sub-function word alone.
    device_->expect(kControllerControl, setRecord(id, value)).answer(Bytes{9, 0, 0, 0});
  }
  void expectRead(uint16_t id, const Bytes& value) { expectReadAnswer(id, readAnswer(id, value)); }
  void expectReadAnswer(uint16_t id, Bytes answer) {
    device_->expect(kControllerControl, readRecord(id)).answer(std::move(answer));
  }
  // The controller refuses the read; the library returns kFirmwareError as the call's result.
  void expectReadFails(uint16_t id) {
    device_->expect(kControllerControl, readRecord(id)).fail(kFirmwareError, "no such property");
  }

  // Property requests the device got since SetUp (the daemon's serial-number queries left out).
  size_t propertyRequests() const {
    // The daemon's serial-number queries also use command 0x0C, with 5 in word 0, so they are left
    // out to keep counts stable whenever the daemon sends them.
    const auto frames = device_->recorder().frames();
    return static_cast<size_t>(std::count_if(frames.begin(), frames.end(), [](const ReceivedFrame& frame) {
      return frame.command() == kControllerControl && frame.parameterWord(0) != kSerialQuery;
    }));
  }

  uint32_t port_ = QOR_NO_PORT;
};

// ---- general access by id ----

TEST_F(PropertyRoad, GeneralIdsAreWrittenAndReadBackOthersRefusedUnsent) {
  struct Id {
    uint16_t id;
    bool general;
  };
  // Ids 0 to 3 and 35 to 37 are open to SetById and GetById; the network ids 4, 5, 8 and 17, and
  // the others listed, are refused.
  const Id ids[] = {{0, true},  {1, true},  {2, true},  {3, true},   {35, true},  {36, true},  {37, true},
                    {4, false}, {5, false}, {8, false}, {17, false}, {34, false}, {38, false}, {0xFFFF, false}};
  for (const Id& c : ids) {
    SCOPED_TRACE(c.id);
    // The first byte is the id's low byte, so each id's record differs.
    const Bytes value = {static_cast<uint8_t>(c.id), 0xA5, 0x5A};
    Bytes read(8, 0xEE);
    // length goes in as the buffer's capacity, 8, and comes back as the value's length, 3.
    uint16_t length = static_cast<uint16_t>(read.size());
    if (c.general) {
      expectSet(c.id, value);
      expectRead(c.id, value);
      ASSERT_EQ(Qor_Common_ControllerControl_Property_SetById(port_, c.id, 3, value.data()), 0u)
          << Qor_GetLastErrorDescription();
      ASSERT_EQ(Qor_Common_ControllerControl_Property_GetById(port_, c.id, &length, read.data()), 0u)
          << Qor_GetLastErrorDescription();
      EXPECT_EQ(length, 3u);
      EXPECT_EQ(Bytes(read.begin(), read.begin() + 3), value);
      continue;
    }
    const size_t before = propertyRequests();
    char text[32];
    // The id is printed as four lower-case hex digits: 0xFFFF gives "id '0xffff' is unknown".
    snprintf(text, sizeof text, "id '0x%04x' is unknown", c.id);
    EXPECT_EQ(Qor_Common_ControllerControl_Property_SetById(port_, c.id, 3, value.data()), kInvalidParameter);
    EXPECT_EQ(Qor_GetLastErrorDescription(), failureText(kInvalidParameter, "invalid parameter", text));
    EXPECT_EQ(Qor_Common_ControllerControl_Property_GetById(port_, c.id, &length, read.data()), kInvalidParameter);
    EXPECT_EQ(Qor_GetLastErrorDescription(), failureText(kInvalidParameter, "invalid parameter", text));
    // A refused GetById sets length to 0.
    EXPECT_EQ(length, 0u);
    // Both refusals happen before any request is sent.
    EXPECT_EQ(propertyRequests(), before);
  }
}

// The general limit is 32748 bytes, but an Ethernet port takes at most its parameter length of 4084 (8 + 4076) and
// no Ethernet model has more: 4076 bytes is the largest value reachable here; 32748 passes the library's own check
// and the port refuses it before sending.
TEST_F(PropertyRoad, ValueLengthsUpToTheLimitAndThePortsParameterLength) {
  uint32_t parameterLength = 0;
  ASSERT_EQ(Qor_GetParamSize(port_, &parameterLength), 0u);
  ASSERT_EQ(parameterLength, kEthernetParameterLength);

  // 4084 minus the 8-byte head leaves 4076 value bytes; each byte is its index times 7 modulo 256,
  // so a shifted or cut value would not match the stated record.
  Bytes largest(kEthernetParameterLength - 8);
  for (size_t index = 0; index < largest.size(); ++index) largest[index] = static_cast<uint8_t>(index * 7);
  expectSet(0, largest);
  ASSERT_EQ(
      Qor_Common_ControllerControl_Property_SetById(port_, 0, static_cast<uint16_t>(largest.size()), largest.data()),
      0u)
      << Qor_GetLastErrorDescription();

  const size_t before = propertyRequests();
  const Bytes tooLong(32749);
  // 32749 is over the library's limit and is refused with that limit in the text.
  EXPECT_EQ(Qor_Common_ControllerControl_Property_SetById(port_, 0, 32749, tooLong.data()), kInvalidParameter);
  EXPECT_EQ(Qor_GetLastErrorDescription(),
            failureText(kInvalidParameter, "invalid parameter", "maximum length = 32748 bytes"));
  // 32748 passes the library's check and is refused by the port as longer than its parameter
  // length.
  EXPECT_EQ(Qor_Common_ControllerControl_Property_SetById(port_, 0, 32748, tooLong.data()),
            QOR_ERR_API_INVALID_COMMAND_LENGTH);
  // 4077, one byte past the largest reachable value, is refused the same way.
  EXPECT_EQ(Qor_Common_ControllerControl_Property_SetById(port_, 0, static_cast<uint16_t>(largest.size() + 1),
                                                          tooLong.data()),
            QOR_ERR_API_INVALID_COMMAND_LENGTH);
  EXPECT_EQ(propertyRequests(), before);
}

TEST_F(PropertyRoad, ReadNeedsRoomForTheWholeValue) {
  const Bytes value = {1, 2, 3, 4, 5};
  // One stated answer for each of the two reads below.
  expectRead(2, value);
  expectRead(2, value);
  Bytes read(8, 0xEE);
  uint16_t length = 5;
  ASSERT_EQ(Qor_Common_ControllerControl_Property_GetById(port_, 2, &length, read.data()), 0u);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(Bytes(read.begin(), read.begin() + 5), value);

  std::fill(read.begin(), read.end(), 0xEE);
  length = 4;
  // A capacity of 4 for a 5-byte value is refused with the received size in the text, length is
  // left at the capacity and the buffer is untouched.
  EXPECT_EQ(Qor_Common_ControllerControl_Property_GetById(port_, 2, &length, read.data()), kBufferUndersized);
  EXPECT_EQ(Qor_GetLastErrorDescription(),
            failureText(kBufferUndersized, "response buffer undersized", "received 5 bytes"));
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(read, Bytes(8, 0xEE));
}

// The buffer holds 0xFFFF bytes, so its size is never the cause; every failure must set length to
// 0 and write nothing.
TEST_F(PropertyRoad, FailedReadsGiveNoLengthAndNoBytes) {
  struct Case {
    const char* name;
    std::optional<Bytes> answer;  // none: the controller refuses the read
    uint32_t code;
  } cases[] = {
      {"firmware error", std::nullopt, kFirmwareError},
      {"value shorter than its length", readAnswer(1, 8, {1, 2, 3, 4}), kInvalidResponseLength},
      {"length beyond any answer", readAnswer(1, 0xFFFF, Bytes(16, 9)), kInvalidResponseLength},
      {"head cut", Bytes{10, 0, 0, 0, 1, 0}, kInvalidResponseLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.answer)
      expectReadAnswer(1, *c.answer);
    else
      expectReadFails(1);
    // Filled with 0xEE, so any byte written by a failed read shows.
    Bytes read(0xFFFF, 0xEE);
    uint16_t length = 0xFFFF;
    EXPECT_EQ(Qor_Common_ControllerControl_Property_GetById(port_, 1, &length, read.data()), c.code)
        << Qor_GetLastErrorDescription();
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(read, Bytes(0xFFFF, 0xEE));
  }
}

// ---- temperatures ----

constexpr float kUntouched = -999.0f;

// Outputs start at kUntouched so each case can tell which of them the call wrote.
struct Temperatures {
  float first = kUntouched, second = kUntouched, third = kUntouched, fourth = kUntouched;
};

// The reads a temperature call makes, in order, with the controller's value (none: the read fails).
using TemperatureReads = std::vector<std::pair<uint16_t, std::optional<Bytes>>>;

TEST_F(PropertyRoad, TemperaturesAreScaledAndReadOnlyWhileTheControllerHasThem) {
  // From the cases, property 1 carries two words: the first sets the first output and the second
  // sets the fourth.
  const Bytes pair = u32Bytes({320, 24});  // 10 and 3 degrees
  // Reads go in the order 1, 35, 36, 37, each of 35 to 37 a word divided by 256 (41 * 256 + 128
  // gives 41.5); 35 replaces the pair's first output and 36 and 37 set the second and third. An
  // empty or short value, or a failed read of 1 or 36, is skipped and the reads go on. A failed
  // read of 35, or a 35 value of 3 or 5 bytes, ends the call and keeps what was read so far.
  struct Case {
    const char* name;
    TemperatureReads reads;
    Temperatures expected;
  } cases[] = {
      {"all given: property 35 overrides the first",
       {{1, pair}, {35, u32Bytes({40 * 256})}, {36, u32Bytes({41 * 256 + 128})}, {37, u32Bytes({0xFFFFFFFF})}},
       {40.0f, 41.5f, static_cast<float>(4294967295.0 / 256), 3.0f}},  // unsigned: no negative temperature
      {"property 35 fails: the call ends", {{1, pair}, {35, std::nullopt}}, {10.0f, kUntouched, kUntouched, 3.0f}},
      {"short property 35 ends the call", {{1, pair}, {35, Bytes{1, 2, 3}}}, {10.0f, kUntouched, kUntouched, 3.0f}},
      {"longer property 35 ends the call", {{1, pair}, {35, Bytes(5, 1)}}, {10.0f, kUntouched, kUntouched, 3.0f}},
      {"pair fails, the rest given",
       {{1, std::nullopt}, {35, u32Bytes({512})}, {36, u32Bytes({768})}, {37, u32Bytes({1024})}},
       {2.0f, 3.0f, 4.0f, kUntouched}},
      {"empty values are not used",
       {{1, Bytes{}}, {35, Bytes{}}, {36, Bytes{}}, {37, u32Bytes({1024})}},
       {kUntouched, kUntouched, 4.0f, kUntouched}},
      {"short values are not used",
       {{1, u32Bytes({320})}, {35, u32Bytes({512})}, {36, Bytes{1, 2}}, {37, std::nullopt}},
       {2.0f, kUntouched, kUntouched, kUntouched}},
      {"second fails, third given",
       {{1, pair}, {35, u32Bytes({512})}, {36, std::nullopt}, {37, u32Bytes({1024})}},
       {2.0f, kUntouched, 4.0f, 3.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [id, value] : c.reads) {
      if (value)
        expectRead(id, *value);
      else
        expectReadFails(id);
    }
    Temperatures t;
    // Every case returns 0, whatever the reads gave.
    EXPECT_EQ(Qor_Common_GetTemperature(port_, &t.first, &t.second, &t.third, &t.fourth), 0u);
    EXPECT_EQ(t.first, c.expected.first);
    EXPECT_EQ(t.second, c.expected.second);
    EXPECT_EQ(t.third, c.expected.third);
    EXPECT_EQ(t.fourth, c.expected.fourth);
    // Each stated read must be consumed within its own case, so an extra or missing read fails the
    // case that caused it.
    EXPECT_EQ(device_->requests().unmetExpectations(), "");
  }
}

TEST_F(PropertyRoad, TemperatureRefusesBadHandleAndMissingOutputs) {
  Temperatures t;
  EXPECT_EQ(Qor_Common_GetTemperature(QOR_NO_PORT - 1, &t.first, &t.second, &t.third, &t.fourth),
            QOR_ERR_API_INVALID_PORT_HANDLE);
  // One missing output out of four is enough for a refusal.
  EXPECT_EQ(Qor_Common_GetTemperature(port_, &t.first, nullptr, &t.third, &t.fourth), kInvalidParameter);
  // Neither refusal reached the device.
  EXPECT_EQ(propertyRequests(), 0u);
}

// ---- network settings ----

TEST_F(PropertyRoad, NetworkSettersSendTheirRecords) {
  // The setter sends the address's bytes as they lie in memory, so 0x3E01A8C0 goes out as C0 A8 01
  // 3E.
  const uint32_t address = 0x3E01A8C0;  // 192.168.1.62 as it lies in memory
  const uint8_t mask[4] = {255, 255, 252, 0};
  const uint8_t gateway[4] = {192, 168, 1, 1};
  // Ids 2 address, 3 DHCP mode, 4 subnet mask, 8 gateway and 17 FTP auto-start, stated in the
  // order the setters below run.
  expectSet(2, {0xC0, 0xA8, 0x01, 0x3E});
  expectSet(3, {0});
  expectSet(3, {1});
  expectSet(4, {255, 255, 252, 0});
  expectSet(8, {192, 168, 1, 1});
  expectSet(17, {1});
  expectSet(17, {0});
  const std::pair<const char*, std::function<uint32_t()>> setters[] = {
      {"IP address", [&] { return Qor_Common_Ethernet_IpAddress_Set(port_, &address); }},
      {"DHCP off", [&] { return Qor_Common_Ethernet_DHCP_Mode_Set(port_, 0); }},
      {"DHCP on", [&] { return Qor_Common_Ethernet_DHCP_Mode_Set(port_, 1); }},
      {"subnet mask", [&] { return Qor_Common_Ethernet_SubNetMask_Set(port_, mask); }},
      {"default gateway", [&] { return Qor_Common_Ethernet_DefaultGateway_Set(port_, gateway); }},
      {"FTP auto-start on", [&] { return Qor_Common_Ethernet_FtpServer_AutoStart_Enable(port_); }},
      {"FTP auto-start off", [&] { return Qor_Common_Ethernet_FtpServer_AutoStart_Disable(port_); }},
  };
  for (const auto& [name, set] : setters) EXPECT_EQ(set(), 0u) << name << ": " << Qor_GetLastErrorDescription();
}

TEST_F(PropertyRoad, NetworkGettersReadTheirProperty) {
  expectRead(2, {0xC0, 0xA8, 0x01, 0x3E});
  expectRead(3, {1});
  expectRead(4, {255, 255, 252, 0});
  // The TCP port is little-endian: 0x0E + 0x14 * 256 = 14 + 5120 = 5134.
  expectRead(5, {0x0E, 0x14});  // 5134
  expectRead(8, {192, 168, 1, 1});
  expectRead(17, {1});
  uint32_t address = 0;
  uint8_t mode = 0xEE, mask[4] = {}, gateway[4] = {}, state = 0xEE;
  uint16_t tcpPort = 0;
  ASSERT_EQ(Qor_Common_Ethernet_IpAddress_Get(port_, &address), 0u) << Qor_GetLastErrorDescription();
  // The address comes back in the same memory order the setter sends.
  EXPECT_EQ(address, 0x3E01A8C0u);
  ASSERT_EQ(Qor_Common_Ethernet_DHCP_Mode_Get(port_, &mode), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(mode, 1u);
  ASSERT_EQ(Qor_Common_Ethernet_SubNetMask_Get(port_, mask), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Bytes(mask, mask + 4), (Bytes{255, 255, 252, 0}));
  ASSERT_EQ(Qor_Common_Ethernet_TcpPort_Get(port_, &tcpPort), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(tcpPort, 5134u);
  ASSERT_EQ(Qor_Common_Ethernet_DefaultGateway_Get(port_, gateway), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Bytes(gateway, gateway + 4), (Bytes{192, 168, 1, 1}));
  ASSERT_EQ(Qor_Common_Ethernet_FtpServer_AutoStart_GetState(port_, &state), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(state, 1u);
}

TEST_F(PropertyRoad, SubnetMaskSetReachesAnIdTheGeneralSetRefuses) {
  const uint8_t mask[4] = {255, 0, 0, 0};
  expectSet(4, {255, 0, 0, 0});
  // The general setter refuses id 4 without sending, so only the dedicated setter consumes the
  // stated set.
  EXPECT_EQ(Qor_Common_ControllerControl_Property_SetById(port_, 4, 4, mask), kInvalidParameter);
  EXPECT_EQ(Qor_Common_Ethernet_SubNetMask_Set(port_, mask), 0u) << Qor_GetLastErrorDescription();
}

TEST_F(PropertyRoad, DhcpModesOtherThanOffAndOnAreRefused) {
  // Only 0 and 1 are accepted; any other mode is refused before sending.
  EXPECT_EQ(Qor_Common_Ethernet_DHCP_Mode_Set(port_, 2), kUnknownMode);
  EXPECT_EQ(Qor_GetLastErrorDescription(), failureText(kUnknownMode, "unknown mode", "mode '0x02' is unknown"));
  EXPECT_EQ(Qor_Common_Ethernet_DHCP_Mode_Set(port_, 0xFF), kUnknownMode);
  EXPECT_EQ(propertyRequests(), 0u);

  expectRead(3, {2});
  uint8_t mode = 0xEE;
  // A mode of 2 read from the controller is refused too, and the output keeps its 0xEE.
  EXPECT_EQ(Qor_Common_Ethernet_DHCP_Mode_Get(port_, &mode), kUnknownMode);
  EXPECT_EQ(Qor_GetLastErrorDescription(), failureText(kUnknownMode, "unknown mode", "DHCP mode ''0x0002' is unknown"));
  EXPECT_EQ(mode, 0xEE);
}

// A getter reads only bytes the answer holds: a value shorter than the setting, or a length that lies, is refused
// and the output stays as it was; a refused read comes back unchanged.
TEST_F(PropertyRoad, NetworkGettersRefuseShortAnswers) {
  uint32_t address = 0xEEEEEEEE;
  uint8_t bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  uint16_t tcpPort = 0xEEEE;
  struct Getter {
    const char* name;
    uint16_t id;
    size_t length;
    std::function<uint32_t()> call;
  } getters[] = {
      {"IP address", 2, 4, [&] { return Qor_Common_Ethernet_IpAddress_Get(port_, &address); }},
      {"DHCP mode", 3, 1, [&] { return Qor_Common_Ethernet_DHCP_Mode_Get(port_, bytes); }},
      {"subnet mask", 4, 4, [&] { return Qor_Common_Ethernet_SubNetMask_Get(port_, bytes); }},
      {"TCP port", 5, 2, [&] { return Qor_Common_Ethernet_TcpPort_Get(port_, &tcpPort); }},
      {"default gateway", 8, 4, [&] { return Qor_Common_Ethernet_DefaultGateway_Get(port_, bytes); }},
      {"FTP auto-start", 17, 1, [&] { return Qor_Common_Ethernet_FtpServer_AutoStart_GetState(port_, bytes); }},
  };
  // Each getter meets three stated answers in turn: a value one byte short, a length field one
  // byte longer than the bytes carried, and a refused read.
  for (const Getter& getter : getters) {
    SCOPED_TRACE(getter.name);
    expectRead(getter.id, Bytes(getter.length - 1, 1));  // value shorter than the setting
    expectReadAnswer(getter.id, readAnswer(getter.id, static_cast<uint16_t>(getter.length + 1),
                                           Bytes(getter.length, 1)));  // a length that lies
    expectReadFails(getter.id);
    EXPECT_EQ(getter.call(), kInvalidResponseLength);
    EXPECT_EQ(getter.call(), kInvalidResponseLength);
    EXPECT_EQ(getter.call(), kFirmwareError);
  }
  // All getters share these outputs, and no refused call wrote any of them.
  EXPECT_EQ(address, 0xEEEEEEEEu);
  EXPECT_EQ(Bytes(bytes, bytes + 4), Bytes(4, 0xEE));
  EXPECT_EQ(tcpPort, 0xEEEEu);
}

TEST_F(PropertyRoad, MissingPointersAreRefusedUnsent) {
  uint8_t value[1] = {};
  // value and length are valid, so each call lacks only the pointer passed as nullptr.
  uint16_t length = sizeof value;
  const std::pair<const char*, std::function<uint32_t()>> calls[] = {
      {"SetById", [&] { return Qor_Common_ControllerControl_Property_SetById(port_, 0, 1, nullptr); }},
      {"GetById length", [&] { return Qor_Common_ControllerControl_Property_GetById(port_, 0, nullptr, value); }},
      {"GetById value", [&] { return Qor_Common_ControllerControl_Property_GetById(port_, 0, &length, nullptr); }},
      {"IpAddress_Set", [&] { return Qor_Common_Ethernet_IpAddress_Set(port_, nullptr); }},
      {"IpAddress_Get", [&] { return Qor_Common_Ethernet_IpAddress_Get(port_, nullptr); }},
      {"DHCP_Mode_Get", [&] { return Qor_Common_Ethernet_DHCP_Mode_Get(port_, nullptr); }},
      {"SubNetMask_Set", [&] { return Qor_Common_Ethernet_SubNetMask_Set(port_, nullptr); }},
      {"SubNetMask_Get", [&] { return Qor_Common_Ethernet_SubNetMask_Get(port_, nullptr); }},
      {"TcpPort_Get", [&] { return Qor_Common_Ethernet_TcpPort_Get(port_, nullptr); }},
      {"DefaultGateway_Set", [&] { return Qor_Common_Ethernet_DefaultGateway_Set(port_, nullptr); }},
      {"DefaultGateway_Get", [&] { return Qor_Common_Ethernet_DefaultGateway_Get(port_, nullptr); }},
      {"FtpServer_AutoStart_GetState",
       [&] { return Qor_Common_Ethernet_FtpServer_AutoStart_GetState(port_, nullptr); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), kInvalidParameter) << name;
  // Every refusal comes from the library before any request goes out.
  EXPECT_EQ(propertyRequests(), 0u);
}

}  // namespace
}  // namespace qor::test
