// The device configuration files without a device: every file the library writes meets its schema and reads back to
// the record it was written from; hand-made files at every limit give their codes.
#include "config/config_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "config_test_support.hpp"
#include "qor_api.h"
#include "qor_lvds.h"

namespace qor::test {
namespace {

using namespace lvds::config;

// Every read and write here passes QOR_NO_PORT, so no device has to be opened and any failure is
// seen only through the last error description.
constexpr uint32_t kPort = QOR_NO_PORT;
// Host models passed to the reader. With kMultiChannelModel a record read from a 1.10 file gets
// kPerChannel in its flags; with kComboModel it gets none, as the round-trip test expects.
constexpr uint32_t kMultiChannelModel = 78;
constexpr uint32_t kComboModel = 55;

// Copies the library's last error description so tests can search it for a message and print it
// when a check fails.
std::string lastError() { return Qor_GetLastErrorDescription(); }

// Replaces the first occurrence only. If `from` is absent, the EXPECT_NE fails the test and the
// text is returned unchanged, so a case whose edit matched nothing cannot pass while testing the
// unedited file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Searching resumes at `at + to.size()`, just past the text put in. A replacement is therefore
// never searched again. For example, "mipiCsiDt=" becomes "mipiDsiDt=" once per attribute, and the
// loop ends when no "mipiCsiDt=" is left.
std::string replacedEverywhere(std::string text, const std::string& from, const std::string& to) {
  EXPECT_NE(text.find(from), std::string::npos) << from;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The element renamed, so that the reader does not find it.
std::string renamed(std::string text, const std::string& from, const std::string& to) {
  // Rewrites both "<from" and "</from", so the opening, closing and self-closing forms of the
  // element all change together. Its attributes and content are left as they were, and only the
  // name no longer matches what the reader looks for.
  for (const char* opening : {"<", "</"}) {
    for (size_t at = text.find(opening + from); at != std::string::npos; at = text.find(opening + from, at)) {
      text.replace(at, std::string(opening).size() + from.size(), opening + to);
    }
  }
  return text;
}

// Each test gets its own TemporaryDirectory. Every write() goes to "written.xml" and every
// writeText() goes to "made.xml", so each call replaces the previous file of its kind within a
// test.
class ConfigFile : public ::testing::Test {
 protected:
  // A write failure is reported through EXPECT and not ASSERT, so the path is still returned and
  // the following read shows what was or was not written.
  std::string write(const Record& record, Schema schema) {
    const std::string path = directory_.file("written.xml");
    EXPECT_EQ(writeFile(kPort, record, schema, path.c_str()), 0u) << lastError();
    return path;
  }
  std::string writeText(const std::string& text) {
    const std::string path = directory_.file("made.xml");
    // writeFile with a path and a text stores the text as given. Hand-made files therefore reach
    // the reader byte for byte, without passing through the library's writer.
    EXPECT_TRUE(writeFile(path, text));
    return path;
  }
  // Returns the reader's code so that cases can compare it, including the nonzero codes of refused
  // files. The host defaults to the multi-channel model.
  uint32_t read(const std::string& path, Schema schema, Record& record, uint32_t host = kMultiChannelModel) {
    return readFile(kPort, path.c_str(), schema, host, record);
  }
  // The file of a grabber with two CSI-2 channels, as the writer writes it.
  std::string grabberText() {
    // A two-channel CSI-2 grabber written as 1.10 to "written.xml". The text is read back, and
    // value_or("") turns an unreadable file into an empty text, which makes every later replaced()
    // on it fail loudly.
    Record record = baseRecord(kGrabber);
    fillGrabber(record, kCsi2 | kCsi2Vcx, 2);
    return readFile(write(record, Schema::V110)).value_or("");
  }

  TemporaryDirectory directory_;
};

TEST_F(ConfigFile, EveryRecordOfTheCurrentSchemaReadsBackAsItWasWritten) {
  // The default member initializer on `host` lets cases leave it out in the aggregate list; only
  // the one-pixel-mode grabber names kComboModel.
  const struct {
    const char* name;
    std::function<Record()> make;
    uint32_t host = kMultiChannelModel;
  } cases[] = {
      {"generator",
       [] {
         Record r = baseRecord(kGenerator);
         fillGenerator(r);
         return r;
       }},
      {"CSI-2 grabber",
       [] {
         Record r = baseRecord(kGrabber);
         fillGrabber(r, kCsi2 | kCsi2Vcx, 2);
         return r;
       }},
      {"CSI-2 grabber without extension",
       [] {
         Record r = baseRecord(kGrabber);
         fillGrabber(r, kCsi2, 2);
         return r;
       }},
      {"DSI grabber",
       [] {
         Record r = baseRecord(kGrabber);
         fillGrabber(r, kDsi, 2);
         return r;
       }},
      {"grabber without MIPI mode",
       [] {
         Record r = baseRecord(kGrabber);
         fillGrabber(r, 0, 2);
         return r;
       }},
      {"grabber of 16 channels",
       [] {
         Record r = baseRecord(kGrabber);
         fillGrabber(r, kDsi, 16);
         return r;
       }},
      {"grabber of one pixel mode",
       [] {
         Record r = baseRecord(kGrabber);
         fillGrabber(r, 0, 1);
         return r;
       },
       kComboModel},
      {"generator and grabber",
       [] {
         Record r = baseRecord(kGeneratorAndGrabber);
         fillGenerator(r);
         fillGrabber(r, kCsi2 | kCsi2Vcx, 2);
         return r;
       }},
      {"neither", [] { return baseRecord(kNeither); }},
      {"512 registers",
       [] {
         Record r = baseRecord(kGrabber, 512);
         fillGrabber(r, kCsi2, 1);
         return r;
       }},
      {"nothing set",
       [] {
         // Value-initialised, with the three 32-bit fields set to kUnset32. That is the value the
         // reader leaves for them when their elements are absent (see the "no data properties"
         // case), so an empty record reads back equal to itself.
         Record r{};
         r.deviceType = kNeither;
         r.spiMasterClockDivider = r.spiSlaveCsIdle = r.passThrough = kUnset32;
         return r;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record expected = c.make();
    const std::string path = write(expected, Schema::V110);
    // Checks the written file against the 1.10 schema before reading it, so a file the reader
    // would accept but the schema refuses still fails.
    EXPECT_TRUE(meetsSchema(path, kSchema110));
    Record back;
    ASSERT_EQ(read(path, Schema::V110, back, c.host), 0u) << lastError();
    // The version and the flags come from reading the file and not from the record written, so
    // they are set here to what a 1.10 read gives for this host. For example, the one-pixel-mode
    // case, read as kComboModel, expects flags 0.
    expected.schemaVersion = 1.1;
    expected.flags = c.host == kComboModel ? 0 : kPerChannel;
    EXPECT_TRUE(back == expected);
  }
}

TEST_F(ConfigFile, EveryRecordOfTheDeprecatedSchemaReadsBackAsItWasWritten) {
  Record generator = baseRecord(kGenerator);
  fillGenerator(generator);
  Record grabber = baseRecord(kGrabber, 512);
  fillGrabber(grabber, 0, 1);
  // Only shapes that 1.00 holds: one role per record, at most 512 registers, and a grabber with a
  // single channel and no MIPI mode.
  for (Record* expected : {&generator, &grabber}) {
    expected->passThrough = 0;  // 1.00 has none
    const std::string path = write(*expected, Schema::V100);
    EXPECT_TRUE(meetsSchema(path, kSchema100));
    Record back;
    ASSERT_EQ(read(path, Schema::V100, back), 0u) << lastError();
    EXPECT_TRUE(back == *expected);
  }
  // 1.00 holds one role and no more registers than a device takes; nothing is written for another record.
  const struct {
    const char* name;
    Record record;
    uint32_t code;
    const char* text;
  } refused[] = {
      {"both roles", baseRecord(kGeneratorAndGrabber), QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE,
       "host device type in configuration file is unknown"},
      {"513 registers", baseRecord(kGrabber, 0), QOR_ERR_LVDS_INVALID_PARAMETER,
       "SerDesDeviceConfig: maximum number of registers = 512"},
  };
  // Each case is a copy so its register count can be changed. The "513 registers" record is built
  // with 0 and raised here to 513, one past the 512 that the message names.
  for (auto c : refused) {
    SCOPED_TRACE(c.name);
    if (c.record.registerCount == 0) c.record.registerCount = 513;
    const std::string path = directory_.file("refused.xml");
    EXPECT_EQ(writeFile(kPort, c.record, Schema::V100, path.c_str()), c.code);
    EXPECT_NE(lastError().find(c.text), std::string::npos) << lastError();
    // The path is fresh in this test's directory, so finding no file proves that the refused write
    // created nothing.
    EXPECT_FALSE(readFile(path).has_value());
  }
}

TEST_F(ConfigFile, HandMadeFilesAtEveryLimitGiveTheirCodes) {
  const std::string good = grabberText();
  // Seventeen channels, one more than the 16 that the round-trip test accepts.
  std::string channels17 = "<ChannelConfiguration>";
  for (int i = 0; i < 17; ++i) channels17 += "<Channel id=\"0\" enabled=\"1\" pixelMode=\"1\" virtualChannelId=\"0\"/>";
  channels17 += "</ChannelConfiguration>";
  // Addresses run from 0 to 599, so the check of register 511 shows which registers the reader
  // kept.
  std::string registers600 = "<SerDesConfiguration>";
  for (int i = 0; i < 600; ++i)
    registers600 += "<RegisterData device=\"1\" address=\"" + std::to_string(i) + "\" data=\"2\"/>";
  registers600 += "</SerDesConfiguration>";
  // Cuts from the tab-indented "<ChannelConfiguration" through "</ChannelConfiguration>", whose 23
  // characters are added to reach its end. The two leading tabs go too, so a "\t\t<PixelMode>" put
  // in its place keeps the layout.
  const std::string channelsOf =
      good.substr(good.find("\t\t<ChannelConfiguration"),
                  good.find("</ChannelConfiguration>") + 23 - good.find("\t\t<ChannelConfiguration"));

  const struct {
    const char* name;
    std::string text;
    uint32_t code;
    const char* message;
    // Cases without a check compare only the code and the message. An empty message is found in
    // any description.
    std::function<void(const Record&)> check = nullptr;
  } cases[] = {
      {"extra elements and attributes",
       replaced(replaced(good, "<Resolution>", "<Resolution extra=\"1\"><Depth>8</Depth>"), "</DataProperties>",
                "<Future>1</Future></DataProperties>"),
       0, "", [](const Record& r) { EXPECT_EQ(r.width, 1280); }},
      {"no SerDes name", renamed(good, "SerDesName", "Name"), QOR_LVDS_XML_ERR_NODE_NOT_FOUND,
       "could not find node 'SerDesName' within parent node 'SerDesType'"},
      {"an empty SerDes name", replaced(good, ">Hestor electronic RGB 888 R<", "><"), 0, "",
       [](const Record& r) { EXPECT_STREQ(r.serdesName, ""); }},
      {"a SerDes name of no element text",
       replaced(good, "<SerDesName>Hestor electronic RGB 888 R</SerDesName>", "<SerDesName/>"), 0, "",
       [](const Record& r) { EXPECT_STREQ(r.serdesName, ""); }},
      {"no Resolution", renamed(good, "Resolution", "Size"), QOR_LVDS_XML_ERR_NODE_NOT_FOUND,
       "could not find node 'Resolution' within parent node 'DeviceConfiguration'"},
      {"width out of range", replaced(good, "<Width>1280", "<Width>70000"), QOR_LVDS_XML_ERR_PARSER,
       "could not convert value of 'Width'"},
      {"width -1", replaced(good, "<Width>1280", "<Width>-1"), QOR_LVDS_XML_ERR_PARSER,
       "could not convert value of 'Width'"},
      {"device type beyond a byte", replaced(good, "<DeviceType>1", "<DeviceType>257"), QOR_LVDS_XML_ERR_PARSER,
       "could not convert value of 'DeviceType'"},
      {"polarity -1", replaced(good, "<PixelClockEdge>1", "<PixelClockEdge>-1"), QOR_LVDS_XML_ERR_PARSER,
       "could not convert value of 'PixelClockEdge'"},
      {"unknown device type", replaced(good, "<DeviceType>1", "<DeviceType>4"), QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE,
       "host device type is unknown"},
      {"no version", replaced(good, " schema_version=\"1.10\"", ""), QOR_LVDS_XML_ERR_ATTRIBUTE_NOT_FOUND,
       "attribute 'schema_version' was not found"},
      {"version 1,10 (read as 1)", replaced(good, "1.10", "1,10"), QOR_LVDS_XML_ERR_NODE_NOT_FOUND,
       "'PixelMode' was not found"},
      {"version 1.00 with a pixel mode",
       replaced(replaced(good, "1.10", "1.00"), channelsOf, "\t\t<PixelMode>6</PixelMode>"), 0, "",
       [](const Record& r) {
         // A file saying 1.00 is read with the 1.00 layout even by the 1.10 reader. It gets no
         // per-channel flag, and its single PixelMode element becomes channel 0.
         EXPECT_EQ(r.flags, 0u);
         EXPECT_EQ(r.grabber.channelCount, 1u);
         EXPECT_EQ(r.grabber.channels[0].pixelMode, 6);
       }},
      {"version 1,00 (read as 1) with a pixel mode",
       replaced(replaced(good, "1.10", "1,00"), channelsOf, "\t\t<PixelMode>6</PixelMode>"), 0, "",
       [](const Record& r) {
         // "1,00" is read as version 1 and so takes the 1.00 layout, while "1,10" (also read as 1)
         // fails for want of PixelMode. The version in the file, not the schema asked for, decides
         // the layout.
         EXPECT_EQ(r.schemaVersion, 1.0);
         EXPECT_EQ(r.flags, 0u);
         EXPECT_EQ(r.grabber.channels[0].pixelMode, 6);
       }},
      {"17 channels", replaced(good, channelsOf, channels17), QOR_ERR_LVDS_NOT_ENOUGH_MEMORY,
       "Grabber Channel Config - "},
      {"no channel", replaced(good, channelsOf, "<ChannelConfiguration/>"), QOR_LVDS_XML_ERR_NODE_NOT_FOUND,
       "could not find node 'Channel' within parent node 'ChannelConfiguration'"},
      {"both data types", replaced(good, "mipiCsiDt=\"36\"", "mipiCsiDt=\"36\" mipiDsiDt=\"1\""),
       QOR_ERR_LVDS_FILE_ERROR, "Channel Config - Both data types are set."},
      {"CSI-2 and DSI", replaced(good, "mipiCsiDt=\"37\"", "mipiDsiDt=\"37\""), QOR_ERR_LVDS_FILE_ERROR,
       "ChannelConfig - CSI2 and DSI are not allowed together."},
      {"a channel without data type among CSI-2", replaced(good, "mipiCsiDt=\"37\" ", ""), QOR_ERR_LVDS_FILE_ERROR,
       "Channel Config - No data type is set."},
      {"no virtual channel", replaced(good, " virtualChannelId=\"1\"", ""), QOR_LVDS_XML_ERR_ATTRIBUTE_NOT_FOUND,
       "attribute 'virtualChannelId' was not found"},
      {"channel id 300", replaced(good, "id=\"1\"", "id=\"300\""), QOR_LVDS_XML_ERR_ATTRIBUTE_NOT_FOUND,
       "could not convert value of attribute 'id'"},
      {"no extension", replaced(good, " mipiCsi2Vcx=\"1\"", ""), 0, "",
       [](const Record& r) { EXPECT_EQ(r.grabber.channelFlags, kCsi2); }},
      {"600 registers", replaced(good, "<SerDesConfiguration>", registers600.substr(0, registers600.size() - 22)), 0,
       "",
       [](const Record& r) {
         // The substr drops the 22-character "</SerDesConfiguration>", so the 600 new registers
         // are followed by the file's own registers and its own closing tag. The reader keeps the
         // first 512 of them and still returns 0.
         EXPECT_EQ(r.registerCount, 512);
         EXPECT_EQ(r.registers[511].address, 511);
       }},
      {"a register without data", replaced(good, "data=\"14\"", ""), QOR_LVDS_XML_ERR_ATTRIBUTE_NOT_FOUND,
       "attribute 'data' was not found"},
      {"a register address out of range", replaced(good, "address=\"256\"", "address=\"70000\""),
       QOR_LVDS_XML_ERR_ATTRIBUTE_NOT_FOUND, "could not convert value of attribute 'address'"},
      {"no registers", renamed(good, "SerDesConfiguration", "Other"), 0, "'SerDesConfiguration' #0 was not found",
       [](const Record& r) { EXPECT_EQ(r.registerCount, 0); }},
      {"no video settings", renamed(good, "VideoSettingsProperties", "Other"), 0, "",
       [](const Record& r) { EXPECT_EQ(r.busWidth, 0); }},
      {"a video setting missing", replaced(good, "<BusWidthSelect>3</BusWidthSelect>", ""), 0,
       "'BusWidthSelect' was not found",
       [](const Record& r) {
         // A missing video setting is recorded as a non-fatal error, with code 0. Its field stays
         // 0 while the settings after it are still read, as lvdsLinkDataMapping 1 shows.
         EXPECT_EQ(r.busWidth, 0);
         EXPECT_EQ(r.lvdsLinkDataMapping, 1);
       }},
      {"no data properties", renamed(good, "DataProperties", "Other"), 0, "",
       [](const Record& r) {
         // Without DataProperties each field gets its "not set" value: kUnset32 where 0 is a value
         // that can be sent, and 0 where 0 already means not set.
         EXPECT_EQ(r.dataMode, 0);
         EXPECT_EQ(r.spiMasterClockDivider, kUnset32);
         EXPECT_EQ(r.spiSlaveCsIdle, kUnset32);
         EXPECT_EQ(r.uartBaudRate, 0u);
         EXPECT_EQ(r.passThrough, kUnset32);
       }},
      {"a baud rate of letters", replaced(good, "<UartBaudRate>115200", "<UartBaudRate>fast"), QOR_LVDS_XML_ERR_PARSER,
       "could not convert value of 'UartBaudRate'"},
      {"no root", "<Device/>", QOR_LVDS_XML_ERR_NODE_NOT_FOUND, "'DeviceConfiguration' #0 was not found"},
      {"no XML", "DeviceConfiguration", QOR_LVDS_XML_ERR_FILE, "could not load '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record record;
    // Every file is read as 1.10 with the default host. Cases with code 0 and a message show that
    // the reader records non-fatal errors while still succeeding.
    EXPECT_EQ(read(writeText(c.text), Schema::V110, record), c.code) << lastError();
    EXPECT_NE(lastError().find(c.message), std::string::npos) << lastError();
    if (c.check) c.check(record);
  }
}

// What the reader takes from a file the writer did not write, the writer writes back: reading the written file gives
// the configuration read first.
TEST_F(ConfigFile, EveryFileReadIsWrittenBackAsTheSameConfiguration) {
  const std::string csi2 = grabberText();
  const struct {
    const char* name;
    std::string text;
    uint32_t channelFlags;
  } cases[] = {
      {"CSI-2 channels with the extension", csi2, kCsi2 | kCsi2Vcx},
      // The extension configures CSI-2 channels only: with others it is read as what the writer writes, none.
      {"DSI channels with the extension", replacedEverywhere(csi2, "mipiCsiDt=", "mipiDsiDt="), kDsi},
      {"channels without data type, with the extension",
       replaced(replaced(csi2, " mipiCsiDt=\"36\"", ""), " mipiCsiDt=\"37\"", ""), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record first;
    // Each hand-made file has to read successfully first; the case's channelFlags then show how
    // the reader interpreted the extension attribute.
    ASSERT_EQ(read(writeText(c.text), Schema::V110, first), 0u) << lastError();
    EXPECT_EQ(first.grabber.channelFlags, c.channelFlags);
    Record again;
    // Writes what was read and reads it again. The whole record must match, including version and
    // flags, because both readings come from 1.10 files read with the same host.
    ASSERT_EQ(read(write(first, Schema::V110), Schema::V110, again), 0u) << lastError();
    EXPECT_TRUE(again == first);
  }
}

// A file of two names is written in place: both names hold the new configuration.
TEST_F(ConfigFile, AFileOfTwoNamesIsWrittenInPlace) {
  // A later write goes to this same "written.xml" path, because grabberText() writes there too.
  const std::string path = write(baseRecord(kGrabber), Schema::V110);
  const std::optional<std::string> first = readFile(path);
  const std::string second = directory_.file("second.xml");
  // A hard link gives the file a second name, so both names refer to the same file content.
  ASSERT_EQ(link(path.c_str(), second.c_str()), 0);
  const std::string grabber = grabberText();
  // The two configurations must give different texts, or the check below would pass without
  // anything being rewritten.
  EXPECT_NE(grabber, first);
  // The second name sees the grabber's text only if the writer changed the existing file's
  // content, rather than placing a new file under the first name.
  EXPECT_EQ(readFile(second), grabber);
}

TEST_F(ConfigFile, TheDeprecatedReaderTakesOnlyWhatItsSchemaHolds) {
  const std::string good = grabberText();
  Record generator = baseRecord(kGenerator);
  fillGenerator(generator);
  // A generator written as 1.00 is the base for the cases that the 1.10 grabber text cannot give.
  const std::string generatorText = readFile(write(generator, Schema::V100)).value_or("");
  const struct {
    const char* name;
    std::string text;
    uint32_t code;
    const char* message;
  } cases[] = {
      {"a 1.10 grabber", good, QOR_LVDS_XML_ERR_NODE_NOT_FOUND, "'PixelMode' was not found"},
      {"version 1,00, which it does not read", replaced(generatorText, "\"1.00\"", "\"1,00\""), 0, ""},
      {"no video settings", renamed(generatorText, "VideoSettingsProperties", "Other"), 0, ""},
      {"no data properties", renamed(generatorText, "DataProperties", "Other"), QOR_LVDS_XML_ERR_NODE_NOT_FOUND,
       "'DataProperties' #0 was not found"},
      {"no baud rate", renamed(generatorText, "UartBaudRate", "Baud"), QOR_LVDS_XML_ERR_NODE_NOT_FOUND,
       "could not find node 'UartBaudRate' within parent node 'DataProperties'"},
      {"both roles", replaced(generatorText, "<DeviceType>0", "<DeviceType>2"), QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE,
       "host device type is unknown"},
      {"a divider beyond a byte", replaced(generatorText, "<SpiMasterClockDivider>200", "<SpiMasterClockDivider>256"),
       QOR_LVDS_XML_ERR_PARSER, "could not convert value of 'SpiMasterClockDivider'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record record;
    // Every file is read with the 1.00 reader, whatever version it says.
    EXPECT_EQ(read(writeText(c.text), Schema::V100, record), c.code) << lastError();
    EXPECT_NE(lastError().find(c.message), std::string::npos) << lastError();
  }
}

// The schemas that the written files meet are no formality: they refuse what the writer never writes.
TEST_F(ConfigFile, TheSchemasRefuseFilesTheWriterNeverWrites) {
  const std::string grabber = grabberText();
  Record generator = baseRecord(kGenerator);
  fillGenerator(generator);
  const std::string generator100 = readFile(write(generator, Schema::V100)).value_or("");
  std::string registers513;
  // Registers may repeat an address here, because only the schema's count limit is under test.
  for (int i = 0; i < 513; ++i) registers513 += "<RegisterData device=\"1\" address=\"1\" data=\"2\"/>";
  std::string channels17;
  for (int i = 0; i < 17; ++i) channels17 += "<Channel id=\"0\" enabled=\"1\" pixelMode=\"1\" virtualChannelId=\"0\"/>";
  const struct {
    const char* name;
    std::string text;
    const char* schema;
  } cases[] = {
      {"a 1.10 file against 1.00", grabber, kSchema100},
      {"a 1.00 file against 1.10", generator100, kSchema110},
      {"a width of -1", replaced(grabber, "<Width>1280", "<Width>-1"), kSchema110},
      {"a height beyond 16 bits", replaced(grabber, "<Height>", "<Height>99"), kSchema110},
      {"an element of no table", replaced(grabber, "</Resolution>", "<Depth>8</Depth></Resolution>"), kSchema110},
      {"no data properties", renamed(grabber, "DataProperties", "Other"), kSchema110},
      {"513 registers", replaced(generator100, "<SerDesConfiguration>", "<SerDesConfiguration>" + registers513),
       kSchema100},
      {"17 channels", replaced(grabber, "<Channel ", channels17 + "<Channel "), kSchema110},
      {"version 1,10", replaced(grabber, "1.10", "1,10"), kSchema110},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each text is stored as made, so the schema sees exactly the edit the case names.
    EXPECT_FALSE(meetsSchema(writeText(c.text), c.schema));
  }
}

TEST_F(ConfigFile, TheVersionIsWrittenWithAPointInEveryLocale) {
  CommaLocale comma;
  // Stops the test when no locale with a decimal comma could be built, rather than passing under a
  // point.
  ASSERT_TRUE(comma.active()) << "no locale with a decimal comma could be built";
  char text[16];
  // Proves that formatting in this process really gives a comma, so the writer's point below is
  // not just the default locale's.
  std::snprintf(text, sizeof text, "%.2f", 1.0);
  ASSERT_STREQ(text, "1,00");
  Record generator = baseRecord(kGenerator);
  fillGenerator(generator);
  for (Schema schema : {Schema::V100, Schema::V110}) {
    const std::string path = write(generator, schema);
    EXPECT_TRUE(meetsSchema(path, schema == Schema::V100 ? kSchema100 : kSchema110));
    Record back;
    ASSERT_EQ(read(path, schema, back), 0u) << lastError();
    // A 1.00 file reads back with version 0.0 and a 1.10 file with 1.1. A comma in the written
    // version would fail both the schema check and this read.
    EXPECT_EQ(back.schemaVersion, schema == Schema::V100 ? 0.0 : 1.1);
  }
  // The numeric locale is still the comma locale afterwards, so writing and reading left the
  // process's locale as they found it.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8");
}

}  // namespace
}  // namespace qor::test
