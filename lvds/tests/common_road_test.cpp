// The common functions of an LVDS port end to end: the port's properties, the deserializer vector and the video
// settings, byte-exact on the way to an emulated controller, with the device's answers bounded by what arrived.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_lvds.h"
#include "qor_test/interface_fixture.hpp"
#include "qor_test/refused_calls.hpp"

namespace qor::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kComboModel = 55;  // grabber and generator, the deserializer vector's model
// Firmware code the emulated device reports for its LVDS interface. The fixture pairs it with 1,
// the index that open(1) takes.
constexpr uint8_t kLvdsFirmwareCode = 18;

// Copies the library's last error text into a std::string so tests can search it with find.
std::string lastError() { return Qor_GetLastErrorDescription(); }

// An answer to an MII query: the query's sub-function, then the MII flag at 8.
Bytes miiAnswer(uint8_t present) { return {4, 0, 0, 0, 2, 0, 0, 0, present, 0, 0, 0}; }

// Every test runs against an emulated device of the combined model, with the LVDS interface at
// index 1 and a CAN interface at index 2, so open(1) and open(2) pick them.
class LvdsCommonRoad : public InterfaceFixture {
 protected:
  LvdsCommonRoad() : InterfaceFixture({kComboModel, {{kLvdsFirmwareCode, 1}, {kCanFirmwareCode, 2}}}) {}

  // The LVDS interface, which tells the core at open that it grabs frames and does not generate them.
  uint32_t openLvds() {
    // These are the three requests the port makes while it opens, registered before open(1) so the
    // device can answer them. They are 0x21 sub-function 1 answered with 1, a 0x63 write answered
    // with 0, then 0x21 sub-function 0 answered with 0.
    device_->expect(0x21, {4, 0, 0, 0, 1, 0, 0, 0}).answer({4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    device_->expect(0x63, {0, 0, 0, 0, 16, 0, 1, 0, 1}).answer({0});
    device_->expect(0x21, {4, 0, 0, 0, 0, 0, 0, 0}).answer({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return open(1);
  }

  // The answer of the device information command with the hardware word at 36 and the SerDes code at 38.
  void deviceInformation(uint16_t hardware, uint8_t serdes) {
    // Forty bytes reach past the SerDes code at 38. memcpy stores the hardware word in host byte
    // order, so on a little-endian host 0xBEEF arrives as EF BE.
    Bytes answer(40);
    memcpy(answer.data() + 36, &hardware, sizeof hardware);
    answer[38] = serdes;
    // The device information request carries no payload.
    device_->expect(0x53, {}).answer(answer);
  }
};

// A CAN port and handle 200, which names no open port, are each refused with the wrong-interface
// code by every common function.
TEST_F(LvdsCommonRoad, EveryFunctionChecksTheInterfaceBeforeItSendsAnything) {
  const uint32_t can = open(2);
  const uint32_t closed = 200;
  Qor_Lvds_DeserializerVector_t vector{};
  Qor_Lvds_VideoSettings_RoutingSet_t routing{};
  uint8_t out[40] = {};
  uint32_t length = 4;
  uint16_t shortLength = 4;
  const NamedCall calls[] = {
      {"property get", [&](uint32_t p) { return Qor_Lvds_Common_Property_GetById(p, 0, &length, out); }},
      {"property set", [&](uint32_t p) { return Qor_Lvds_Common_Property_SetById(p, 6, 1, out); }},
      {"vector get", [&](uint32_t p) { return Qor_Lvds_Common_DeserializerVector_Get(p, &vector, &vector); }},
      {"settings set", [&](uint32_t p) { return Qor_Lvds_Common_VideoSettings_Property_SetById(p, 4, 1, out); }},
      {"settings get",
       [&](uint32_t p) { return Qor_Lvds_Common_VideoSettings_Property_GetById(p, 4, &shortLength, out); }},
      {"board reset", [&](uint32_t p) { return Qor_Lvds_Common_VideoSettings_ResetExtensionBoard(p, 0); }},
      {"routing set", [&](uint32_t p) { return Qor_Lvds_Common_VideoSettings_Routing_Set(p, &routing); }},
      {"routing get", [&](uint32_t p) { return Qor_Lvds_Common_VideoSettings_Routing_Get(p, 0, out); }},
  };
  expectEachRefusesOtherPorts(calls, {QOR_ERR_LVDS_WRONG_INTERFACE_TYPE, "LVDS Interface expected"}, can, closed);
  // The two queries that return a value rather than an error code answer a closed handle with
  // false and with zero channels.
  EXPECT_FALSE(Qor_Lvds_Common_SupportsMII(closed));
  EXPECT_EQ(Qor_Lvds_Internal_GetNumberOfChannels(closed), 0u);
  // TearDown fails the test for any request the device received.
}

// Each row queues one device information answer carrying the firmware's SerDes code, plus an MII
// answer when mii is 0 or 1, and expects the API value. For example, code 4 reads as 31 with MII
// and stays 4 without, 31 becomes 30, and 35 is unknown, so it reads as 255.
TEST_F(LvdsCommonRoad, PropertiesComeFromTheDeviceAndTheCoreWithTheirLengths) {
  const uint32_t port = openLvds();
  const struct {
    const char* name;
    uint8_t firmware;
    int mii;  // -1: not asked, else the MII answer
    uint8_t api;
  } serdes[] = {
      {"an MII variant with MII", 4, 1, 31},
      {"an MII variant without", 4, 0, 4},
      {"the other MII variant", 6, 1, 32},
      {"kept", 29, -1, 29},
      {"renumbered", 31, -1, 30},
      {"the last known", 34, -1, 36},
      {"unknown", 35, -1, 255},
  };
  for (const auto& c : serdes) {
    SCOPED_TRACE(c.name);
    // A fresh answer is queued for every row, so each read sends its own device information
    // request.
    deviceInformation(0, c.firmware);
    // The MII question, 0x21 sub-function 2, is expected only in the rows for firmware codes 4 and
    // 6.
    if (c.mii >= 0) device_->expect(0x21, {4, 0, 0, 0, 2, 0, 0, 0}).answer(miiAnswer(uint8_t(c.mii)));
    uint8_t value = 0;
    uint32_t length = 1;
    ASSERT_EQ(Qor_Lvds_Common_Property_GetById(port, QOR_LVDS_PROPERTY_SERDES_TYPE, &length, &value), 0u)
        << lastError();
    EXPECT_EQ(value, c.api);
    EXPECT_EQ(length, 1u);
  }

  // The hardware word needs at least 4 bytes of room. A length of 3 is refused, while 8 is
  // accepted and the length is cut to the 4 bytes written.
  deviceInformation(0xBEEF, 0);
  uint32_t word = 0;
  uint32_t length = 3;
  EXPECT_EQ(Qor_Lvds_Common_Property_GetById(port, QOR_LVDS_PROPERTY_HARDWARE_INFO, &length,
                                             reinterpret_cast<uint8_t*>(&word)),
            QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_NE(lastError().find("minimum length for selected property id value is 4 bytes"), std::string::npos);
  length = 8;
  ASSERT_EQ(Qor_Lvds_Common_Property_GetById(port, QOR_LVDS_PROPERTY_HARDWARE_INFO, &length,
                                             reinterpret_cast<uint8_t*>(&word)),
            0u);
  EXPECT_EQ(word, 0xBEEFu);
  EXPECT_EQ(length, 4u);

  // A single device answer is queued for all five flag reads. The extension board flag reads 1, as
  // in that answer's last byte, and grabber 1 and generator 0 agree with what openLvds answered.
  device_->expect(0x61, {5, 0, 0, 0}).answer({5, 0, 0, 0, 1});
  const struct {
    uint16_t id;
    uint8_t value;
  } flags[] = {{QOR_LVDS_PROPERTY_EXTENSION_BOARD, 1},
               {QOR_LVDS_PROPERTY_IS_GRABBER, 1},
               {QOR_LVDS_PROPERTY_IS_GENERATOR, 0},
               {QOR_LVDS_PROPERTY_LVDS_CHANNEL, 0},
               {QOR_LVDS_PROPERTY_PCIE_DMA_AVAILABLE, 0}};
  for (const auto& f : flags) {
    // The 0xAA sentinel shows whether the read wrote the byte at all.
    uint8_t value = 0xAA;
    length = 1;
    ASSERT_EQ(Qor_Lvds_Common_Property_GetById(port, f.id, &length, &value), 0u) << f.id << ": " << lastError();
    EXPECT_EQ(value, f.value) << f.id;
  }
  // Property id 8 is unknown to the library, and the port reports one channel.
  EXPECT_EQ(Qor_Lvds_Common_Property_GetById(port, 8, &length, reinterpret_cast<uint8_t*>(&word)),
            QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_NE(lastError().find("'propertyId' value is unknown"), std::string::npos);
  EXPECT_EQ(Qor_Lvds_Internal_GetNumberOfChannels(port), 1u);
}

// A 37-byte answer ends one byte short of the two-byte hardware word at 36. The read fails and
// leaves both the caller's word and length as they were.
TEST_F(LvdsCommonRoad, AnAnswerTooShortForThePropertyGivesNoValue) {
  const uint32_t port = openLvds();
  device_->expect(0x53, {}).answer(Bytes(37));
  uint32_t word = 0x12345678;
  uint32_t length = 4;
  EXPECT_EQ(Qor_Lvds_Common_Property_GetById(port, QOR_LVDS_PROPERTY_HARDWARE_INFO, &length,
                                             reinterpret_cast<uint8_t*>(&word)),
            QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED);
  EXPECT_EQ(word, 0x12345678u);
  EXPECT_EQ(length, 4u);
}

// Only the channel is writable, and only with at least one byte. Once set to 3, the channel
// travels as the second byte of the extension board reset, which sends 0, 3, 0, 0.
TEST_F(LvdsCommonRoad, TheWrittenChannelGoesWithEveryLaterCommandAndOnlyItIsWritable) {
  const uint32_t port = openLvds();
  const uint8_t channel = 3;
  EXPECT_EQ(Qor_Lvds_Common_Property_SetById(port, QOR_LVDS_PROPERTY_LVDS_CHANNEL, 0, &channel),
            QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_NE(lastError().find("minimum length for selected property id value is 1 bytes"), std::string::npos);
  EXPECT_EQ(Qor_Lvds_Common_Property_SetById(port, QOR_LVDS_PROPERTY_SERDES_TYPE, 1, &channel),
            QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_NE(lastError().find("this property is read-only"), std::string::npos);
  ASSERT_EQ(Qor_Lvds_Common_Property_SetById(port, QOR_LVDS_PROPERTY_LVDS_CHANNEL, 1, &channel), 0u);

  device_->expect(0x61, {0, channel, 0, 0}).answer({0});
  EXPECT_EQ(Qor_Lvds_Common_VideoSettings_ResetExtensionBoard(port, 0), 0u) << lastError();
  // A reset flag of 1 is refused as unknown.
  EXPECT_EQ(Qor_Lvds_Common_VideoSettings_ResetExtensionBoard(port, 1), QOR_ERR_LVDS_UNKNOWN_FLAG);
}

// A read of two registers sends sub-function 7, the count, and then four bytes per register:
// address low, address high, the 0x40 byte and zero data.
TEST_F(LvdsCommonRoad, DeserializerRegistersAreReadNoMoreThanAskedAndArrived) {
  const uint32_t port = openLvds();
  Qor_Lvds_DeserializerVector_t request{};
  request.count = 2;
  request.entries[0] = {0x0102, 0x40, 0};
  request.entries[1] = {0x0304, 0x41, 0};
  const Bytes sent = {7, 0, 0, 0, 2, 0, 0, 0, 0x02, 0x01, 0x40, 0, 0x04, 0x03, 0x41, 0};
  const Bytes head = {7, 0, 0, 0};
  // Builds an answer from the head, a 16-bit little-endian count, two zero bytes, then the entries
  // as given.
  auto answer = [&](uint16_t count, const Bytes& entries) {
    Bytes bytes = head;
    bytes.push_back(uint8_t(count));
    bytes.push_back(uint8_t(count >> 8));
    bytes.insert(bytes.end(), {0, 0});
    bytes.insert(bytes.end(), entries.begin(), entries.end());
    return bytes;
  };
  const Bytes twoEntries = {0x02, 0x01, 0x40, 0x11, 0x04, 0x03, 0x41, 0x22};
  Bytes threeEntries = twoEntries;
  threeEntries.insert(threeEntries.end(), {0x06, 0x05, 0x42, 0x33});

  // Fills a result with 0xAA so that any byte the read writes stands out.
  auto untouched = [] {
    Qor_Lvds_DeserializerVector_t result;
    memset(&result, 0xAA, sizeof result);
    return result;
  };
  // Three answers are refused: a declared count of 1000 with only two entries arrived, three
  // entries when two were asked for, and the head alone with no count.
  const struct {
    const char* name;
    Bytes answer;
    uint32_t code;
  } cases[] = {
      {"the count declared beyond what arrived", answer(1000, twoEntries), QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED},
      {"more registers than asked", answer(3, threeEntries), QOR_ERR_LVDS_USER_BUFFER_TOO_SMALL},
      {"no count at all", head, QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device_->expect(0x61, sent).answer(c.answer);
    Qor_Lvds_DeserializerVector_t result = untouched();
    const Qor_Lvds_DeserializerVector_t before = result;
    EXPECT_EQ(Qor_Lvds_Common_DeserializerVector_Get(port, &request, &result), c.code);
    // memcmp against the 0xAA copy shows that a refused answer writes nothing into the result.
    EXPECT_EQ(memcmp(&result, &before, sizeof result), 0) << "a refused answer leaves the result as it was";
  }

  // A good answer sets flags and reserved to zero and count to 2. It copies exactly the 8 entry
  // bytes that arrived, so byte 8 keeps its 0xAA.
  device_->expect(0x61, sent).answer(answer(2, twoEntries));
  Qor_Lvds_DeserializerVector_t result = untouched();
  ASSERT_EQ(Qor_Lvds_Common_DeserializerVector_Get(port, &request, &result), 0u) << lastError();
  EXPECT_EQ(result.flags, 0u);
  EXPECT_EQ(result.count, 2u);
  EXPECT_EQ(result.reserved, 0u);
  EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(result.entries), reinterpret_cast<uint8_t*>(result.entries) + 8),
            twoEntries);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(result.entries)[8], 0xAA) << "nothing past the registers that arrived";
}

// Each malformed request fails before it is sent: 513 registers, non-zero data in entry 2, flag 1,
// a non-zero reserved field, or no request at all.
TEST_F(LvdsCommonRoad, ARefusedDeserializerRequestSendsNothing) {
  const uint32_t port = openLvds();
  Qor_Lvds_DeserializerVector_t request{};
  Qor_Lvds_DeserializerVector_t result{};
  request.count = 513;
  EXPECT_EQ(Qor_Lvds_Common_DeserializerVector_Get(port, &request, &result), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_NE(lastError().find("the maximum number of registers is 512"), std::string::npos);
  request.count = 3;
  request.entries[2].data = 1;
  EXPECT_EQ(Qor_Lvds_Common_DeserializerVector_Get(port, &request, &result), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_NE(lastError().find("register with index 2 are not zero"), std::string::npos);
  request.entries[2].data = 0;
  request.flags = 1;
  EXPECT_EQ(Qor_Lvds_Common_DeserializerVector_Get(port, &request, &result), QOR_ERR_LVDS_UNKNOWN_FLAG);
  request.flags = 0;
  request.reserved = 1;
  EXPECT_EQ(Qor_Lvds_Common_DeserializerVector_Get(port, &request, &result), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_EQ(Qor_Lvds_Common_DeserializerVector_Get(port, nullptr, &result), QOR_ERR_LVDS_INVALID_PARAMETER);
}

// Each id from 0 to 6 goes out as sub-function 8, then the id and the length as 16-bit values,
// then the data. Ids 1, 2 and 4 are each followed by an extension board reset on channel 0.
TEST_F(LvdsCommonRoad, VideoSettingsPropertiesPassThroughAndTheBoardResetsAfterThoseItNeeds) {
  const uint32_t port = openLvds();
  const uint8_t value[] = {9, 8, 7};
  for (uint16_t id = 0; id <= 6; ++id) {
    SCOPED_TRACE(id);
    device_->expect(0x61, {8, 0, 0, 0, uint8_t(id), 0, 3, 0, 9, 8, 7}).answer({8});
    const bool resets = id == 1 || id == 2 || id == 4;
    if (resets) device_->expect(0x61, {0, 0, 0, 0}).answer({0});
    EXPECT_EQ(Qor_Lvds_Common_VideoSettings_Property_SetById(port, id, sizeof value, value), 0u) << lastError();
  }
  // Id 7 is unknown, and 32749 data bytes are refused as too many.
  EXPECT_EQ(Qor_Lvds_Common_VideoSettings_Property_SetById(port, 7, sizeof value, value),
            QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_NE(lastError().find("property id is unknown"), std::string::npos);
  std::vector<uint8_t> large(32749);
  EXPECT_EQ(Qor_Lvds_Common_VideoSettings_Property_SetById(port, 0, uint16_t(large.size()), large.data()),
            QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_NE(lastError().find("too many data bytes"), std::string::npos);
}

// The read asks for id 2 and copies the value only when it both fits the caller's room and arrived
// in full.
TEST_F(LvdsCommonRoad, AVideoSettingsValueIsBoundedByTheCallersRoomAndByWhatArrived) {
  const uint32_t port = openLvds();
  const Bytes request = {9, 0, 0, 0, 2, 0, 0, 0};
  // Three bytes fit into room for four, so the length becomes 3 and the fourth byte stays 0xAA.
  // Every refused case leaves the value and length as the caller gave them, even when the value
  // only needs more room. A declared length of 0xFFFF (65535), or an answer that ends before its
  // length field, is treated as undersized.
  const struct {
    const char* name;
    Bytes answer;
    uint16_t room;
    uint32_t code;
    uint16_t length;
  } cases[] = {
      {"fits", {9, 0, 0, 0, 2, 0, 3, 0, 1, 2, 3}, 4, 0, 3},
      {"needs more room", {9, 0, 0, 0, 2, 0, 3, 0, 1, 2, 3}, 2, QOR_ERR_LVDS_USER_BUFFER_TOO_SMALL, 2},
      {"declares more than arrived",
       {9, 0, 0, 0, 2, 0, 0xFF, 0xFF, 1, 2, 3},
       4,
       QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED,
       4},
      {"ends before its length", {9, 0, 0, 0, 2, 0}, 4, QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device_->expect(0x61, request).answer(c.answer);
    uint8_t value[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    uint16_t length = c.room;
    EXPECT_EQ(Qor_Lvds_Common_VideoSettings_Property_GetById(port, 2, &length, value), c.code) << lastError();
    EXPECT_EQ(length, c.length);
    const Bytes expected = c.code == 0 ? Bytes{1, 2, 3, 0xAA} : Bytes{0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(Bytes(value, value + 4), expected);
  }
  // The message left by the last case, the answer cut short, mentions the response buffer.
  EXPECT_NE(lastError().find("reponse buffer"), std::string::npos);
}

// Sources 0 to 29, source 32 and the unused marker are all accepted, so 32 is still a known source
// while 33 is not.
TEST_F(LvdsCommonRoad, RoutingSourcesAndSignalsAreCheckedBeforeTheRecordLeaves) {
  const uint32_t port = openLvds();
  Qor_Lvds_VideoSettings_RoutingSet_t set{};
  Qor_Lvds_VideoSettings_Routing_t& routing = set.routing;
  for (uint8_t bit = 0; bit < 32; ++bit) routing.videoBitSources[bit] = bit;
  routing.videoBitSources[30] = 32;
  routing.videoBitSources[31] = QOR_LVDS_VIDEO_BIT_UNUSED;
  routing.horizontalSyncPolarity = 1;
  routing.pixelClockEdge = 1;
  routing.furtherPolarity = 1;

  // Each refusal starts from a copy of the good record and changes one field: source 33 at index
  // 5, enable mode 2, a non-zero reserved field, or flag 4.
  Qor_Lvds_VideoSettings_RoutingSet_t refused = set;
  refused.routing.videoBitSources[5] = 33;
  EXPECT_EQ(Qor_Lvds_Common_VideoSettings_Routing_Set(port, &refused), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_NE(lastError().find("'VideoBit' value with index 5 is unknown"), std::string::npos);
  refused = set;
  refused.routing.enableMode = 2;
  EXPECT_EQ(Qor_Lvds_Common_VideoSettings_Routing_Set(port, &refused), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_NE(lastError().find("enable mode value is unknown"), std::string::npos);
  refused = set;
  refused.routing.reserved = 1;
  EXPECT_EQ(Qor_Lvds_Common_VideoSettings_Routing_Set(port, &refused), QOR_ERR_LVDS_INVALID_PARAMETER);
  refused = set;
  refused.flags = 4;
  EXPECT_EQ(Qor_Lvds_Common_VideoSettings_Routing_Set(port, &refused), QOR_ERR_LVDS_UNKNOWN_FLAG);

  // The record sent is sub-function 2, four bytes of flags, the 32 sources, then eight bytes for
  // the remaining fields, with the three fields set above appearing as 1.
  Bytes record = {2, 0, 0, 0, 0, 0, 0, 0};
  record.insert(record.end(), routing.videoBitSources, routing.videoBitSources + 32);
  record.insert(record.end(), {1, 0, 0, 1, 0, 1, 0, 0});
  device_->expect(0x21, record).answer({2});
  EXPECT_EQ(Qor_Lvds_Common_VideoSettings_Routing_Set(port, &set), 0u) << lastError();

  // The answer carries unknown sources at bits 7 (33) and 8 (200), followed by six trailing bytes.
  // Unknown sources come back as 255, the trailing 7 comes back as 2, and the last two of the 40
  // bytes are zeroed.
  Bytes answer = {3, 0, 0, 0};
  for (uint8_t bit = 0; bit < 32; ++bit) answer.push_back(bit == 7 ? 33 : bit == 8 ? 200 : bit);
  answer.insert(answer.end(), {0, 1, 7, 1, 0, 2});
  device_->expect(0x21, {3, 0, 0, 0}).answer(answer);
  uint8_t out[40];
  memset(out, 0xAA, sizeof out);
  ASSERT_EQ(Qor_Lvds_Common_VideoSettings_Routing_Get(port, 0, out), 0u) << lastError();
  Bytes expected;
  for (uint8_t bit = 0; bit < 32; ++bit) expected.push_back(bit == 7 || bit == 8 ? 255 : bit);
  expected.insert(expected.end(), {0, 1, 2, 1, 0, 2, 0, 0});
  EXPECT_EQ(Bytes(out, out + 40), expected);

  // An answer holding only two bytes after its head is refused, and the caller's buffer keeps its
  // 0xAA.
  device_->expect(0x21, {3, 0, 0, 0}).answer(Bytes{3, 0, 0, 0, 1, 2});
  memset(out, 0xAA, sizeof out);
  EXPECT_EQ(Qor_Lvds_Common_VideoSettings_Routing_Get(port, 0, out), QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED);
  EXPECT_EQ(out[0], 0xAA) << "a short answer gives no routing";
}

}  // namespace
}  // namespace qor::test
