// The configuration record's tables without a device: the SerDes chips' names, every record value of the video
// settings and data properties with its device value and back, the record of non-fatal errors, and the deprecated
// record in the library's record and back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config_data_properties.hpp"
#include "config/config_deprecated.hpp"
#include "config_test_support.hpp"
#include "qor_api.h"
#include "qor_lvds.h"
#include "qor_lvds_config_deprecated.h"

namespace qor::test {
namespace {

using namespace lvds::config;
using Outcome = Encoded::Outcome;

// Copies the last error description for substring checks and failure output.
std::string lastError() { return Qor_GetLastErrorDescription(); }

// Only the code's low byte chooses the name. 0x125 has low byte 0x25 (37) and gives "Unknown"; 256
// has low byte 0 and gives the first name; 0xFFFFFF18 has low byte 24 and gives the second.
TEST(LvdsConfigRecord, SerDesNamesAreChosenByTheCodesLowByte) {
  const struct {
    uint32_t code;
    const char* name;
  } cases[] = {
      {0, "Maxim MAX9247"},
      {24, "Hestor electronic RGB 888 R"},
      {36, "Texas Instruments DS90UB988"},
      {37, "Unknown"},
      {0x125, "Unknown"},
      {256, "Maxim MAX9247"},
      {0xFFFFFF18, "Hestor electronic RGB 888 R"},
  };
  for (const auto& c : cases) EXPECT_STREQ(Qor_Lvds_Common_Config_GetSerDesName(c.code), c.name) << c.code;
}

TEST(LvdsConfigRecord, EveryChoiceGoesToItsDeviceValueAndBack) {
  const struct {
    const char* name;
    Choices choices;
    std::vector<uint8_t> devices;  // of record values 1..n
  } cases[] = {
      {"EDID loop-through", {kEdidChoices}, {1, 0}},
      {"bus width", {kThreeChoices}, {0, 1, 2}},
      {"APIX mode through the SerDes chip", kApixSerdes, {1, 2, 3}},
      {"APIX mode as a video setting", {kApixVideoChoices}, {1, 0, 2}},
      {"on or off", {kTwoChoices}, {0, 1}},
  };
  // Record value 0 means "not set" and is skipped. Record values 1..n go to the listed device
  // values and decode back to themselves.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.choices.encode(0).outcome, Outcome::Skip);
    for (uint32_t value = 1; value <= c.devices.size(); ++value) {
      const Encoded encoded = c.choices.encode(value);
      EXPECT_EQ(encoded.outcome, Outcome::Send);
      EXPECT_EQ(encoded.value, c.devices[value - 1]);
      EXPECT_EQ(c.choices.decode(c.devices[value - 1]), value);
    }
    // The writer's value for a device value it does not know is not sent; beyond it, a value is refused.
    const uint32_t unknown = uint32_t(c.devices.size() + 1);
    EXPECT_EQ(c.choices.decode(7), unknown);
    // The whole value is compared, not its low byte as with SerDes names. For bus width, 0x100
    // decodes to 4 (n+1), not 1. Encoding 4 is then Unknown and 5 is Refused.
    EXPECT_EQ(c.choices.decode(0x100 + c.devices[0]), unknown);
    EXPECT_EQ(c.choices.encode(unknown).outcome, Outcome::Unknown);
    EXPECT_EQ(c.choices.encode(unknown + 1).outcome, Outcome::Refused);
  }
}

TEST(LvdsConfigRecord, DataPropertiesAreSentInTheirOrderWithTheirLengthsAndNotSetValues) {
  std::vector<uint16_t> ids;
  for (const DataProperty& property : kDataProperties) ids.push_back(property.id);
  // Properties are sent in table order, where ids 12, 11 and 10 come in reverse.
  EXPECT_EQ(ids, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 11, 10, 13}));

  Record record = baseRecord(kNeither);
  // A linear search that throws for an id not in the table, so a mistyped case fails instead of
  // testing another property.
  const auto byId = [](uint16_t id) -> const DataProperty& {
    for (const DataProperty& property : kDataProperties) {
      if (property.id == id) return property;
    }
    throw std::out_of_range("no such property");
  };
  const struct {
    const char* name;
    uint16_t id;
    uint32_t value;
    Outcome outcome;
    uint32_t device;
    uint16_t length;
  } cases[] = {
      {"data mode 0", 0, 0, Outcome::Send, 0, 1},
      {"data mode 13", 0, 13, Outcome::Send, 13, 1},
      {"data mode 14", 0, 14, Outcome::Refused, 0, 1},
      {"clock phase not set", 1, 0, Outcome::Skip, 0, 1},
      {"clock phase 2", 1, 2, Outcome::Send, 1, 1},
      {"clock phase unknown", 1, 3, Outcome::Unknown, 0, 1},
      {"clock phase 4", 1, 4, Outcome::Refused, 0, 1},
      {"divider not set", 4, kUnset32, Outcome::Skip, 0, 1},
      {"divider 0", 4, 0, Outcome::Send, 0, 1},
      {"parity 3", 11, 3, Outcome::Send, 2, 1},
      {"parity unknown", 11, 4, Outcome::Unknown, 0, 1},
      {"UART baud rate not set", 10, 0, Outcome::Skip, 0, 4},
      {"UART baud rate", 10, 115200, Outcome::Send, 115200, 4},
      {"pass-through not set", 13, kUnset32, Outcome::Skip, 0, 1},
      {"pass-through 0", 13, 0, Outcome::Send, 0, 1},
      {"I2C baud rate not set", 7, 0, Outcome::Skip, 0, 1},
      {"I2C baud rate 6 (the translation refuses it)", 12, 6, Outcome::Send, 6, 1},
  };
  // Each case sets one field in the same record and encodes it. Clock phase shows the usual rules:
  // record 0 is skipped, 2 sends device 1, 3 (n+1) is Unknown and 4 is Refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DataProperty& property = byId(c.id);
    setField(property, record, c.value);
    const Encoded encoded = encode(property, record);
    EXPECT_EQ(encoded.outcome, c.outcome);
    // The device value is compared only when the outcome is Send, since other outcomes carry no
    // value to send.
    if (c.outcome == Outcome::Send) {
      EXPECT_EQ(encoded.value, c.device);
    }
    EXPECT_EQ(property.length, c.length);
  }

  const struct {
    uint16_t id;
    uint32_t device;
    uint32_t value;
  } decoded[] = {
      {0, 9, 9},   {1, 0, 1}, {1, 1, 2}, {1, 5, 3}, {11, 2, 3}, {11, 3, 4},
      {4, 77, 77}, {7, 0, 1}, {7, 4, 5}, {7, 5, 6}, {12, 3, 4}, {10, 9600, 9600},
  };
  // Unknown device values decode to n+1. Clock phase knows two device values, so device 5 decodes
  // to 3; parity device 3 decodes to 4.
  for (const auto& c : decoded) EXPECT_EQ(decode(byId(c.id), c.device), c.value) << c.id << " " << c.device;
  // What a failed read leaves: "not set".
  EXPECT_EQ(readFailureValue(byId(4)), kUnset32);
  // The failure value is kUnset32 for the divider and the pass-through, where 0 is sent as a
  // value. It is 0 for the UART baud rate and the clock phase, where 0 already means not set.
  EXPECT_EQ(readFailureValue(byId(10)), 0u);
  EXPECT_EQ(readFailureValue(byId(13)), kUnset32);
  EXPECT_EQ(readFailureValue(byId(1)), 0u);
}

TEST(LvdsConfigRecord, ANonFatalFailureIsRecordedWithItsContextAndTheDescriptionAsItIs) {
  constexpr uint32_t kPort = 7;
  LastErrors errors;
  // Sets a last error description first, formatted from its arguments, so the record calls below
  // can be checked against it.
  Qor_ErrorHandler(QOR_NO_PORT, 0x2060005, "the first %s", "failure");
  // Recording code 0 stores 0 and leaves the description untouched.
  errors.record(kPort, "100% Context", 0);
  EXPECT_EQ(errors.of(kPort), 0u);
  EXPECT_NE(lastError().find("the first failure"), std::string::npos) << lastError();

  errors.record(kPort, "100% Context", 0x2060005);
  EXPECT_EQ(errors.of(kPort), 0x2060005u);
  // The '%' in the context appears literally, so the context is not used as a format. The code is
  // shown as eight hex digits ahead of the earlier description, which is kept as it was.
  EXPECT_NE(lastError().find("100% Context - 0x02060005"), std::string::npos) << lastError();
  EXPECT_NE(lastError().find("the first failure"), std::string::npos) << lastError();
  // clear() returns the port's entry to 0.
  errors.clear(kPort);
  EXPECT_EQ(errors.of(kPort), 0u);
  // A port beyond the table has no entry, and recording for it harms nothing.
  errors.record(QOR_NO_PORT, "Context", 0x2060005);
  // A port beyond the table has no entry, so of() gives 0 and record() for it changes nothing.
  EXPECT_EQ(errors.of(QOR_NO_PORT), 0u);
}

TEST(LvdsConfigRecord, TheLoadTimeInitialisationsClearEveryPortOfTheirOwnTableOnly) {
  constexpr uint32_t kPorts[] = {0, 7, 254};
  const auto recordAll = [&](LastErrors& errors, uint32_t code) {
    for (uint32_t port : kPorts) errors.record(port, "Context", code);
  };
  // The two tables are filled with different codes so that each initialisation can be seen to
  // clear only its own table.
  recordAll(currentErrors(), 0x2060005);
  recordAll(deprecatedErrors(), 0x2060003);
  EXPECT_EQ(Qor_Lvds_Common_Config_Init(), 0u);
  for (uint32_t port : kPorts) {
    EXPECT_EQ(currentErrors().of(port), 0u) << port;
    EXPECT_EQ(deprecatedErrors().of(port), 0x2060003u) << port;
  }
  recordAll(currentErrors(), 0x2060005);
  EXPECT_EQ(Qor_Lvds_Deprecated_Init(), 0u);
  for (uint32_t port : kPorts) {
    EXPECT_EQ(deprecatedErrors().of(port), 0u) << port;
    EXPECT_EQ(currentErrors().of(port), 0x2060005u) << port;
  }
  // Clears the current table again so later tests do not find the codes recorded here.
  Qor_Lvds_Common_Config_Init();
}

// The SPI values are set because the deprecated interface always sends them; the grabber takes one
// channel and no MIPI mode.
Deprecated deprecatedOf(uint8_t type) {
  Record record = baseRecord(type);
  record.spiMasterClockDivider = 200;
  record.spiSlaveCsIdle = 100;
  if (type == kGrabber) fillGrabber(record, 0, 1);
  if (type == kGenerator) fillGenerator(record);
  return toDeprecated(record);
}

TEST(LvdsConfigRecord, TheDeprecatedRecordKeepsEveryFieldThroughTheLibrarysRecord) {
  for (uint8_t type : {uint8_t{kGenerator}, uint8_t{kGrabber}}) {
    SCOPED_TRACE(int(type));
    const Deprecated deprecated = deprecatedOf(type);
    const Deprecated back = toDeprecated(fromDeprecated(deprecated));
    // memcmp compares every byte of the two records, including the reserved bytes, so a conversion
    // that drops or moves any of them fails.
    EXPECT_EQ(std::memcmp(&back, &deprecated, sizeof back), 0);
    const Record record = fromDeprecated(deprecated);
    // The deprecated interface sends these always: their values are never "not set".
    EXPECT_EQ(record.spiMasterClockDivider, 200u);
    // Pass-through comes back as kUnset32 whatever baseRecord held, so a converted record skips it
    // when encoding.
    EXPECT_EQ(record.passThrough, kUnset32);
  }
  Deprecated grabber = deprecatedOf(kGrabber);
  EXPECT_EQ(grabber.device.grabber.pixelMode, 0);
  EXPECT_EQ(grabber.device.grabber.redBits[3], 19);
  EXPECT_EQ(grabber.device.grabber.controlSignals[2], 255);
  // A name that fills its field without an end is cut, not read past.
  std::memset(grabber.serdesName, 'N', sizeof grabber.serdesName);
  const Record record = fromDeprecated(grabber);
  // The unterminated name is read as 255 characters. Converting back keeps 254 of them, so the
  // deprecated field again holds an ended string.
  EXPECT_EQ(std::string(record.serdesName), std::string(255, 'N'));
  EXPECT_EQ(std::string(toDeprecated(record).serdesName), std::string(254, 'N'));
}

TEST(LvdsConfigRecord, ADeprecatedRecordIsCheckedWholeBeforeItIsUsed) {
  const kit::Call call(lvds::kLvds, QOR_NO_PORT);
  const struct {
    const char* name;
    void (*spoil)(Deprecated&);
    uint32_t code;
    const char* text;
  } cases[] = {
      {"flags", [](Deprecated& r) { r.flags = 1; }, QOR_ERR_LVDS_UNKNOWN_FLAG, "unknown configuration flag"},
      {"after the device type", [](Deprecated& r) { r.reserved5[2] = 1; }, QOR_ERR_LVDS_INVALID_PARAMETER,
       "reserved bytes have to be zero"},
      {"after the pixel mode", [](Deprecated& r) { r.device.grabber.reserved[0] = 1; }, QOR_ERR_LVDS_INVALID_PARAMETER,
       "reserved bytes have to be zero"},
      {"after the register count", [](Deprecated& r) { r.reserved326 = 1; }, QOR_ERR_LVDS_INVALID_PARAMETER,
       "reserved bytes have to be zero"},
      {"after the video settings", [](Deprecated& r) { r.reserved2383 = 1; }, QOR_ERR_LVDS_INVALID_PARAMETER,
       "reserved bytes have to be zero"},
      {"513 registers", [](Deprecated& r) { r.registerCount = 513; }, QOR_ERR_LVDS_INVALID_PARAMETER,
       "SerDesDeviceConfig: maximum number of registers = 512"},
  };
  Deprecated good = deprecatedOf(kGrabber);
  // 512 registers is the largest count accepted, so the "513 registers" case is one past it.
  good.registerCount = 512;
  EXPECT_EQ(checkDeprecated(call, good), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils its own copy of the good record, so each code comes from one fault alone.
    Deprecated record = good;
    c.spoil(record);
    EXPECT_EQ(checkDeprecated(call, record), c.code);
    EXPECT_NE(lastError().find(c.text), std::string::npos) << lastError();
  }
  Deprecated generator = deprecatedOf(kGenerator);
  // The generator's reserved byte is checked as well as the grabber's.
  generator.device.generator.reserved = 1;
  EXPECT_EQ(checkDeprecated(call, generator), QOR_ERR_LVDS_INVALID_PARAMETER);
}

}  // namespace
}  // namespace qor::test
