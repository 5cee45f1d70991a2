// LVDS configuration files end to end: the library of this process, the daemon as a process and two emulated LVDS
// controllers on loopback. A configuration saved from one controller and restored on the other leaves both alike,
// compared setting by setting in the emulated controllers and again in the files saved from each.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <memory>
#include <string>

#include "config/config_deprecated.hpp"
#include "config/config_file.hpp"
#include "config_test_support.hpp"
#include "qor_api.h"
#include "qor_emulator/lvds/lvds_controller.hpp"
#include "qor_emulator/tcp_front_end.hpp"
#include "qor_lvds.h"
#include "qor_lvds_config_deprecated.h"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

using namespace lvds::config;
using emulator::LvdsController;

// The firmware code given to the fixture's first interface, so open(1) opens an LVDS port; the
// second interface carries kCanFirmwareCode, and open(2) gives the CAN port used to test a wrong
// interface type.
constexpr uint8_t kLvdsFirmwareCode = 18;
constexpr uint32_t kComboModel = 55;     // grabber and generator, one pixel mode
constexpr uint32_t kChannelsModel = 80;  // a grabber whose channels are configured one by one
// The second emulated device is reachable at this loopback address on the same kDevicePort;
// openSecond builds its Ethernet descriptor from both.
constexpr char kSecondAddress[] = "127.0.0.3";
// The firmware's code of the SerDes chip whose APIX mode takes a reset (the API's 34).
constexpr uint8_t kApixSerdes = 32;

// Each call reads the library's current error text, so it has to follow the call whose error is
// checked; as a std::string it can be searched with find and streamed after a failed expectation.
std::string lastError() { return Qor_GetLastErrorDescription(); }

template <class Record>
bool sameBytes(const std::optional<Record>& a, const std::optional<Record>& b) {
  // The has_value comparison comes first, so memcmp dereferences only when both hold values, and
  // !a covers both being empty; memcmp compares all sizeof bytes of the record, padding included.
  return a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof *a) == 0);
}

// Every setting the configuration reaches, compared between two controllers.
void expectAlike(const LvdsController& a, const LvdsController& b) {
  // The settings firmware's whole property map is compared in one step; routing and display timing
  // are held apart as optionals and compared by bytes.
  EXPECT_EQ(a.settings.properties(), b.settings.properties());
  EXPECT_TRUE(sameBytes(a.settings.routing(), b.settings.routing())) << "video routing";
  EXPECT_TRUE(sameBytes(a.settings.displayTiming(), b.settings.displayTiming())) << "display timing";
  // Only the last parameter set sent with this command and set number is compared, so the grabbers
  // match when their latest initialisation matches, whatever was sent before it.
  constexpr uint8_t kInitialisation = 0x61, kInitialisationSet = 3;
  EXPECT_EQ(a.grabber.parametersOf(kInitialisation, kInitialisationSet).back(),
            b.grabber.parametersOf(kInitialisation, kInitialisationSet).back())
      << "grabber initialisation";
  // Two channels with six property ids each make twelve comparisons; the ranges here and below
  // bound what counts as alike, and a property outside them is not checked.
  for (uint8_t channel = 0; channel < 2; ++channel) {
    for (uint16_t id = 0; id <= 5; ++id) {
      EXPECT_EQ(a.grabber.grabberProperty(channel, id), b.grabber.grabberProperty(channel, id))
          << "grabber property " << id << " of channel " << int(channel);
    }
  }
  for (uint16_t id = 0; id <= 2; ++id) EXPECT_EQ(a.serdes.property(id), b.serdes.property(id)) << "SerDes " << id;
  for (uint16_t id = 0; id <= 13; ++id) EXPECT_EQ(a.data.property(id), b.data.property(id)) << "data " << id;
}

// Holds two emulated devices: the base fixture's device_, opened with open(1), and a second one
// built in SetUp and reached over TCP through openSecond. Each has an LvdsController whose state
// the tests read, arm with refusals and compare.
class LvdsConfigRoad : public InterfaceFixture {
 protected:
  // The model sets the host type of both devices and, through fullRecord, which roles the record
  // configures; LvdsChannelConfigRoad passes kChannelsModel.
  explicit LvdsConfigRoad(uint32_t model = kComboModel)
      : InterfaceFixture({model, {{kLvdsFirmwareCode, 1}, {kCanFirmwareCode, 2}}}) {}

  void SetUp() override {
    InterfaceFixture::SetUp();
    // first_ wraps device_, so it can only be made after InterfaceFixture::SetUp has run.
    first_ = std::make_unique<LvdsController>(*device_);
    emulator::Identity identity = device_->identity();
    // The second device takes the first's identity and host type and differs only in serial
    // number, kDeviceSerial + 1.
    secondDevice_ =
        std::make_unique<emulator::Device>(emulator::DeviceConfig{kDeviceSerial + 1, model_.hostType, identity});
    secondNetwork_ = std::make_unique<emulator::TcpFrontEnd>(*secondDevice_, kSecondAddress, kDevicePort);
    // The front end has to be running before a test calls openSecond, which connects to it.
    secondNetwork_->start();
    second_ = std::make_unique<LvdsController>(*secondDevice_);
    // Both controllers are given the same roles and report the same SerDes chip, kApixSerdes; the
    // second role flag is set only on the combo model.
    for (LvdsController* controller : {first_.get(), second_.get()}) {
      controller->settings.setRoles(true, model_.hostType == kComboModel);
      controller->grabber.setDeviceInformation(0, kApixSerdes);
    }
  }

  void TearDown() override {
    // The base teardown runs before the second front end is reset; the controllers and the second
    // device are members and are destroyed with the fixture afterwards.
    InterfaceFixture::TearDown();
    secondNetwork_.reset();
  }

  // Opens the second device through the public API; a failed open is a non-fatal expectation, and
  // the caller then gets QOR_NO_PORT back.
  uint32_t openSecond() {
    const Qor_InterfaceInfo_t info = ethernetDescriptor(kSecondAddress, kDevicePort, 1, model_.hostType);
    uint32_t port = QOR_NO_PORT;
    EXPECT_EQ(Qor_OpenInterface(&info, &port), 0u) << lastError();
    return port;
  }

  // The record of a device of this model with every setting made.
  Record fullRecord() const {
    // On the combo model: both roles, 3 registers, a generator part and one grabber channel
    // without channel flags. On the channels model: grabber only, no registers, and two channels
    // flagged kCsi2 | kCsi2Vcx.
    const bool combo = model_.hostType == kComboModel;
    Record record = baseRecord(combo ? kGeneratorAndGrabber : kGrabber, combo ? 3 : 0);
    // Replaces baseRecord's APIX mode of 2 with 3.
    record.apixMode = 3;
    if (combo) fillGenerator(record);
    fillGrabber(record, combo ? 0 : kCsi2 | kCsi2Vcx, combo ? 1 : 2);
    // What the device keeps of a back porch is its low byte.
    record.grabber.horizontalBackPorch = 148;
    return record;
  }

  // The first controller configured from the record through the library.
  void configureFirst(uint32_t port, const Record& record) {
    // The record is written to a V1.10 file without a port and that file is then applied, so the
    // device is configured through the same file path the tests exercise. A failing ASSERT here
    // leaves only this helper, and the calling test goes on.
    const std::string seed = directory_.file("seed.xml");
    ASSERT_EQ(writeFile(QOR_NO_PORT, record, Schema::V110, seed.c_str()), 0u) << lastError();
    ASSERT_EQ(Qor_Lvds_Common_Config_Set(port, 0, seed.c_str()), 0u) << lastError();
  }

  // Members are destroyed in reverse order: the directory first, then second_, the already reset
  // front end, the second device and first_.
  std::unique_ptr<LvdsController> first_;
  std::unique_ptr<emulator::Device> secondDevice_;
  std::unique_ptr<emulator::TcpFrontEnd> secondNetwork_;
  std::unique_ptr<LvdsController> second_;
  TemporaryDirectory directory_;
};

// The same fixture on the channels model, whose record has two CSI-2 channels and no generator.
class LvdsChannelConfigRoad : public LvdsConfigRoad {
 protected:
  LvdsChannelConfigRoad() : LvdsConfigRoad(kChannelsModel) {}
};

// Saves the configured first device, checks the file against schema 1.10, restores it on the
// second device, and compares both the emulated state and a file saved from the second device.
TEST_F(LvdsConfigRoad, ADeviceOfBothRolesSavedAndRestoredOnAnotherLeavesBothAlike) {
  const uint32_t first = open(1);
  const uint32_t second = openSecond();
  configureFirst(first, fullRecord());
  const std::string saved = directory_.file("first.xml");
  ASSERT_EQ(Qor_Lvds_Common_Config_Get(first, 0, saved.c_str()), 0u) << lastError();
  EXPECT_TRUE(meetsSchema(saved, kSchema110));
  ASSERT_EQ(Qor_Lvds_Common_Config_Set(second, 0, saved.c_str()), 0u) << lastError();
  expectAlike(*first_, *second_);

  const std::string again = directory_.file("second.xml");
  ASSERT_EQ(Qor_Lvds_Common_Config_Get(second, 0, again.c_str()), 0u) << lastError();
  // Equal optionals mean both files exist and their texts are the same.
  EXPECT_EQ(readFile(again), readFile(saved));
  const std::string text = readFile(saved).value_or("");
  // A combo device's file carries both role sections.
  EXPECT_NE(text.find("<GeneratorConfiguration>"), std::string::npos);
  EXPECT_NE(text.find("<GrabberConfiguration>"), std::string::npos);
}

TEST_F(LvdsChannelConfigRoad, EachChannelKeepsItsOwnPixelModeAndThePortItsChannel) {
  const uint32_t first = open(1);
  const uint32_t second = openSecond();
  // Both grabbers take CSI-2 (the interface kind is the grabber's, no configuration's).
  const uint8_t csi2 = 2;
  // Set on both ports, so the second grabber answers the save after the restore as the first one
  // answered.
  for (uint32_t port : {first, second}) ASSERT_EQ(Qor_Lvds_FrameGrabber_Property_SetById(port, 0, 0, 1, &csi2), 0u);
  Record record = fullRecord();
  // Different pixel modes, 3 and 5, so a mix-up between the channels shows in the settings checked
  // below.
  record.grabber.channels[0].pixelMode = 3;
  record.grabber.channels[1].pixelMode = 5;
  configureFirst(first, record);
  using Key = emulator::LvdsSettingsFirmware::PropertyKey;
  const auto properties = first_->settings.properties();
  constexpr uint8_t kCapture = 0x63;
  constexpr uint16_t kPixelMode = 24;
  // Property 24 of capture command 0x63 on each channel must hold that channel's own pixel mode as
  // a single byte.
  EXPECT_EQ(properties.at(Key{kCapture, 0, kPixelMode}), emulator::Bytes{3});
  EXPECT_EQ(properties.at(Key{kCapture, 1, kPixelMode}), emulator::Bytes{5});
  // After channel 1 has been configured, the port's channel reads 0 again, and it still does after
  // the save below.
  EXPECT_EQ(Qor_Lvds_LvdsChannel_Get(first), 0);

  const std::string saved = directory_.file("first.xml");
  ASSERT_EQ(Qor_Lvds_Common_Config_Get(first, 0, saved.c_str()), 0u) << lastError();
  EXPECT_TRUE(meetsSchema(saved, kSchema110));
  EXPECT_EQ(Qor_Lvds_LvdsChannel_Get(first), 0);
  ASSERT_EQ(Qor_Lvds_Common_Config_Set(second, 0, saved.c_str()), 0u) << lastError();
  const std::string again = directory_.file("second.xml");
  ASSERT_EQ(Qor_Lvds_Common_Config_Get(second, 0, again.c_str()), 0u) << lastError();
  EXPECT_EQ(readFile(again), readFile(saved));
  // Read alike, both grabbers answered the same questions.
  expectAlike(*first_, *second_);
  const std::string text = readFile(saved).value_or("");
  // The channel flags appear as an attribute of the channel section; the second channel's data
  // type is 37, which is fillGrabber's 0x24 + 1.
  EXPECT_NE(text.find("<ChannelConfiguration mipiCsi2Vcx=\"1\">"), std::string::npos) << text;
  EXPECT_NE(text.find("pixelMode=\"5\" mipiCsiDt=\"37\""), std::string::npos) << text;
}

// Each case must fail on both Get and Set with the same code, and the recorder count taken before
// the loop shows that none of them sent anything to the device.
TEST_F(LvdsConfigRoad, TheFunctionsCheckThePortAndTheirFlagsBeforeTheDeviceIsAsked) {
  const uint32_t can = open(2);
  const std::string path = directory_.file("any.xml");
  const struct {
    const char* name;
    uint32_t port;
    uint32_t flags;
    uint32_t code;
    const char* text;
  } cases[] = {
      {"a closed port", 200, 0, QOR_ERR_API_INVALID_PORT_HANDLE, ""},
      {"a CAN port", can, 0, QOR_ERR_LVDS_WRONG_INTERFACE_TYPE, "LVDS Interface expected"},
      {"a flag", QOR_NO_PORT, 1, QOR_ERR_LVDS_UNKNOWN_FLAG, "unknown command flag"},
  };
  // Opened after the table is built, so a case can give QOR_NO_PORT to stand for this valid LVDS
  // port.
  const uint32_t lvds = open(1);
  const size_t before = device_->recorder().count();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t port = c.port == QOR_NO_PORT ? lvds : c.port;
    EXPECT_EQ(Qor_Lvds_Common_Config_Get(port, c.flags, path.c_str()), c.code);
    // Only the text after Get is checked; the first case's empty text matches any message.
    EXPECT_NE(lastError().find(c.text), std::string::npos) << lastError();
    EXPECT_EQ(Qor_Lvds_Common_Config_Set(port, c.flags, path.c_str()), c.code);
  }
  // No file name: refused before the device is read, or before a file is.
  EXPECT_EQ(Qor_Lvds_Common_Config_Get(lvds, 0, nullptr), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_NE(lastError().find("'path' is NULL"), std::string::npos) << lastError();
  // Set reports a null path with the file error code, not with Get's invalid parameter code.
  EXPECT_EQ(Qor_Lvds_Common_Config_Set(lvds, 0, nullptr), QOR_LVDS_XML_ERR_FILE);
  EXPECT_EQ(device_->recorder().count(), before);
  // None of the failed Gets created the file.
  EXPECT_FALSE(readFile(path).has_value());
}

// The SerDes name configures nothing, yet a file without it is refused before the device is asked; an empty name is
// a name.
TEST_F(LvdsConfigRoad, AFileWithoutSerDesNameReachesNothingOfTheDevice) {
  const uint32_t port = open(1);
  const std::string written = directory_.file("written.xml");
  ASSERT_EQ(writeFile(QOR_NO_PORT, fullRecord(), Schema::V110, written.c_str()), 0u) << lastError();
  const std::string text = readFile(written).value_or("");
  const size_t start = text.find("<SerDesName>");
  const size_t end = text.find("</SerDesName>") + std::strlen("</SerDesName>");
  // This also catches a missing element: find then returns npos for the start, and npos + 13 for
  // the end wraps to 12, so start < end fails.
  ASSERT_LT(start, end);
  // Swaps the whole SerDesName element, from its opening tag through its closing tag, for the
  // given text; an empty string removes it.
  const auto withName = [&](const std::string& element) { return text.substr(0, start) + element + text.substr(end); };
  const struct {
    const char* name;
    std::string text;
    uint32_t code;
    const char* message;
  } cases[] = {
      {"no name", withName(""), QOR_LVDS_XML_ERR_NODE_NOT_FOUND,
       "could not find node 'SerDesName' within parent node 'SerDesType'"},
      {"an empty name", withName("<SerDesName></SerDesName>"), 0, ""},
      {"an element without text", withName("<SerDesName/>"), 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = directory_.file("made.xml");
    ASSERT_TRUE(writeFile(path, c.text));
    // Counted again for each case, so each case's sending is judged on its own.
    const size_t before = device_->recorder().count();
    EXPECT_EQ(Qor_Lvds_Common_Config_Set(port, 0, path.c_str()), c.code) << lastError();
    EXPECT_NE(lastError().find(c.message), std::string::npos) << lastError();
    // A refused file sends nothing, while an accepted one reaches the device even with an empty
    // name.
    if (c.code != 0) {
      EXPECT_EQ(device_->recorder().count(), before) << "nothing is sent";
    } else {
      EXPECT_GT(device_->recorder().count(), before);
    }
  }
}

TEST_F(LvdsConfigRoad, AFailedSaveLeavesTheFileThatWasThere) {
  const uint32_t port = open(1);
  configureFirst(port, fullRecord());
  const std::string path = directory_.file("kept.xml");
  ASSERT_TRUE(writeFile(path, "<Kept/>"));
  // The SerDes chip cannot be read: the save ends before anything is written.
  constexpr uint8_t kDeviceInfo = 0x53;
  // Arms the grabber to refuse the next device information request, command 0x53 with 0xFF as
  // given, with error 0x1F, which Get then returns as its own code.
  first_->grabber.refuseNext(kDeviceInfo, 0xFF, 0x1F);
  EXPECT_EQ(Qor_Lvds_Common_Config_Get(port, 0, path.c_str()), 0x1Fu);
  EXPECT_EQ(readFile(path), "<Kept/>");
  EXPECT_EQ(directory_.entries().size(), 2u);  // the seed and the kept file, no temporary one

  // A file in a directory that does not exist cannot be written, so Get reports a file error, and
  // Set reports the same when reading it.
  const std::string nowhere = directory_.file("missing/config.xml");
  EXPECT_EQ(Qor_Lvds_Common_Config_Get(port, 0, nowhere.c_str()), QOR_LVDS_XML_ERR_FILE);
  EXPECT_NE(lastError().find("could not safe file '" + nowhere + "'"), std::string::npos) << lastError();
  EXPECT_EQ(Qor_Lvds_Common_Config_Set(port, 0, nowhere.c_str()), QOR_LVDS_XML_ERR_FILE);
}

TEST_F(LvdsConfigRoad, AReadThatFailsIsReportedAfterTheFileIsWrittenAndTheLocaleStays) {
  // Switches LC_NUMERIC to a locale with a decimal comma; the saved file must still meet the
  // schema and carry the dotted 1.10, and the locale must be the same afterwards.
  CommaLocale comma;
  ASSERT_TRUE(comma.active());
  const uint32_t port = open(1);
  configureFirst(port, fullRecord());
  const std::string path = directory_.file("saved.xml");
  constexpr uint8_t kVideoSettings = 0x61, kInitGet = 4;
  // The grabber refuses the next initialisation read; Get still writes a complete, valid file,
  // returns the device's 0x1F and names the section in the error text.
  first_->grabber.refuseNext(kVideoSettings, kInitGet, 0x1F);
  EXPECT_EQ(Qor_Lvds_Common_Config_Get(port, 0, path.c_str()), 0x1Fu);
  EXPECT_NE(lastError().find("Grabber Configuration - "), std::string::npos) << lastError();
  EXPECT_TRUE(meetsSchema(path, kSchema110));
  EXPECT_NE(readFile(path).value_or("").find("schema_version=\"1.10\""), std::string::npos);
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8");
  // The refusal covered the next call only, so a second save succeeds.
  EXPECT_EQ(Qor_Lvds_Common_Config_Get(port, 0, path.c_str()), 0u) << lastError();
}

TEST_F(LvdsConfigRoad, ADeviceCallThatFailsIsReportedWhileTheRestIsMadeAndACaptureRunsOn) {
  const uint32_t first = open(1);
  const uint32_t second = openSecond();
  configureFirst(first, fullRecord());
  const std::string saved = directory_.file("first.xml");
  ASSERT_EQ(Qor_Lvds_Common_Config_Get(first, 0, saved.c_str()), 0u) << lastError();

  // With a capture running on the second grabber, the restore stops it for the change and must
  // leave it running again.
  second_->grabber.setCaptureState(1);
  constexpr uint32_t kPropertySet = 2;
  second_->data.refuseNext(kPropertySet, 0x1F, 3);  // the fourth data property
  // Set returns the device's 0x1F yet goes on, since data property 13, which comes after the
  // refused one, matches the first device.
  EXPECT_EQ(Qor_Lvds_Common_Config_Set(second, 0, saved.c_str()), 0x1Fu);
  EXPECT_NE(lastError().find("Data Properties - "), std::string::npos) << lastError();
  EXPECT_EQ(second_->grabber.captureState(), 1) << "the capture stopped for the change runs again";
  EXPECT_EQ(second_->data.property(13), first_->data.property(13)) << "the later properties are made";
  // With the refusal used up, the same file restores fully.
  EXPECT_EQ(Qor_Lvds_Common_Config_Set(second, 0, saved.c_str()), 0u) << lastError();
  expectAlike(*first_, *second_);
}

TEST_F(LvdsConfigRoad, AValueTheDeviceReportedButTheLibraryDoesNotKnowIsSavedAndSkippedOnRestore) {
  const uint32_t first = open(1);
  const uint32_t second = openSecond();
  configureFirst(first, fullRecord());
  // A bus width the library has no value for.
  constexpr uint8_t kVideoSettings = 0x61;
  uint8_t seven = 7;
  // Video setting property 1 is set straight to 7 through the API, and the saved file is then
  // expected to hold BusWidthSelect 4.
  ASSERT_EQ(Qor_Lvds_Common_VideoSettings_Property_SetById(first, 1, 1, &seven), 0u) << lastError();
  const std::string saved = directory_.file("first.xml");
  ASSERT_EQ(Qor_Lvds_Common_Config_Get(first, 0, saved.c_str()), 0u) << lastError();
  EXPECT_NE(readFile(saved).value_or("").find("<BusWidthSelect>4</BusWidthSelect>"), std::string::npos);

  // Restoring that value fails as an unknown mode, names the section and the setting, sends no bus
  // width, and still sends video property 6 and data property 13.
  EXPECT_EQ(Qor_Lvds_Common_Config_Set(second, 0, saved.c_str()), QOR_ERR_LVDS_UNKNOWN_MODE);
  EXPECT_NE(lastError().find("Video Settings - "), std::string::npos) << lastError();
  EXPECT_NE(lastError().find("'BusWidth' is unknown"), std::string::npos) << lastError();
  using Key = emulator::LvdsSettingsFirmware::PropertyKey;
  const auto properties = second_->settings.properties();
  EXPECT_EQ(properties.count(Key{kVideoSettings, 0, 1}), 0u) << "no bus width is sent";
  EXPECT_EQ(properties.count(Key{kVideoSettings, 0, 6}), 1u) << "the settings after it are";
  EXPECT_EQ(second_->data.property(13), first_->data.property(13));
}

TEST_F(LvdsConfigRoad, ADeviceWithoutDataChannelSavesAndRestoresNoDataProperty) {
  const uint32_t first = open(1);
  const uint32_t second = openSecond();
  configureFirst(first, fullRecord());
  constexpr uint32_t kPropertyGet = 3, kPropertySet = 2, kNoDataChannel = 0xE0;
  // The first device's data channel refuses the next property read with 0xE0; Get still succeeds,
  // and the file holds zeros for the data settings.
  first_->data.refuseNext(kPropertyGet, kNoDataChannel);
  const std::string saved = directory_.file("first.xml");
  ASSERT_EQ(Qor_Lvds_Common_Config_Get(first, 0, saved.c_str()), 0u) << lastError();
  const std::string text = readFile(saved).value_or("");
  EXPECT_NE(text.find("<DataMode>0</DataMode>"), std::string::npos);
  EXPECT_NE(text.find("<SpiMasterClockDivider>0</SpiMasterClockDivider>"), std::string::npos);
  EXPECT_NE(text.find("<PassThrough>0</PassThrough>"), std::string::npos);

  // On restore the data channel refuses the next property set with the same code; Set returns 0
  // and no data property set is recorded.
  second_->data.refuseNext(kPropertySet, kNoDataChannel);
  EXPECT_EQ(Qor_Lvds_Common_Config_Set(second, 0, saved.c_str()), 0u) << lastError();
  EXPECT_TRUE(second_->data.propertySets().empty()) << "nothing after the refused data mode";
}

TEST_F(LvdsConfigRoad, AValueWithoutDeviceValueEndsTheRestoreAfterWhatCameBeforeIt) {
  const uint32_t port = open(1);
  constexpr uint8_t kVideoSettings = 0x61;
  using Key = emulator::LvdsSettingsFirmware::PropertyKey;
  const struct {
    const char* name;
    void (*spoil)(Record&);
    const char* text;
    bool edidMade;
  } cases[] = {
      {"bus width 5", [](Record& r) { r.busWidth = 5; }, "'BusWidth' is unknown", true},
      {"data mode 14", [](Record& r) { r.dataMode = 14; }, "'DataMode' is unknown", true},
      {"parity 5", [](Record& r) { r.uartParity = 5; }, "'UartParity' is unknown", true},
  };
  // Each case writes one value the library cannot translate and expects an unknown mode error, the
  // capture running again, and video setting 0 made before the stop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record record = fullRecord();
    c.spoil(record);
    const std::string path = directory_.file("spoilt.xml");
    ASSERT_EQ(writeFile(QOR_NO_PORT, record, Schema::V110, path.c_str()), 0u) << lastError();
    first_->grabber.setCaptureState(1);
    const size_t dataSets = first_->data.propertySets().size();
    EXPECT_EQ(Qor_Lvds_Common_Config_Set(port, 0, path.c_str()), QOR_ERR_LVDS_UNKNOWN_MODE);
    EXPECT_NE(lastError().find(c.text), std::string::npos) << lastError();
    EXPECT_EQ(first_->grabber.captureState(), 1) << "the capture runs again";
    EXPECT_EQ(first_->settings.properties().count(Key{kVideoSettings, 0, 0}), 1u) << "what came before is made";
    // Data property sets are compared before and after only when the spoilt value is the data
    // mode.
    if (record.dataMode == 14) {
      EXPECT_EQ(first_->data.propertySets().size(), dataSets) << "no data property";
    }
  }
}

// ---- the deprecated interface ----

// A grabber's record as the device keeps it: the SerDes chip it reports, no further control signals.
Deprecated deprecatedGrabber() {
  // A grabber-only base with 3 registers and a single channel set to pixel mode 4.
  Record record = baseRecord(kGrabber, 3);
  fillGrabber(record, 0, 1);
  record.grabber.channels[0].pixelMode = 4;
  // All five control entries become 255, replacing fillGrabber's 27, 28, 255, 30 and 31.
  std::fill(std::begin(record.grabber.control), std::end(record.grabber.control), uint8_t{255});
  // 34 is the API's code of the chip the controllers report as kApixSerdes, so the record matches
  // what the device reports.
  record.serdesType = 34;
  std::snprintf(record.serdesName, sizeof record.serdesName, "%s", "APIX INAP562R");
  return toDeprecated(record);
}

TEST_F(LvdsConfigRoad, ADeprecatedRecordReadFromOneDeviceAndRestoredOnAnotherFromItsFileLeavesBothAlike) {
  const uint32_t first = open(1);
  const uint32_t second = openSecond();
  const Deprecated applied = deprecatedGrabber();
  ASSERT_EQ(Qor_Lvds_Common_Config_Set_ByStruct(first, 0, sizeof applied, &applied), 0u) << lastError();

  Deprecated read{};
  read.registerCount = applied.registerCount;
  std::memcpy(read.registers, applied.registers, sizeof read.registers);
  // The read record carries the register count and addresses with their data zeroed, so the memcmp
  // below matches only if the device fills in the data.
  for (auto& entry : read.registers) entry.data = 0;
  const std::string path = directory_.file("deprecated.xml");
  // Reads the device into read and writes the file in the 1.00 schema in the same call.
  ASSERT_EQ(Qor_Lvds_Common_Config_Get_FromDevice(first, 0, sizeof read, &read, path.c_str()), 0u) << lastError();
  EXPECT_EQ(std::memcmp(&read, &applied, sizeof read), 0) << "the device gives back what it was given";
  EXPECT_TRUE(meetsSchema(path, kSchema100));

  Deprecated restored{};
  // Restoring from the file onto the second device also copies the record into restored, which
  // must equal the one read.
  ASSERT_EQ(Qor_Lvds_Common_Config_Set_ByFile(second, 0, path.c_str(), sizeof restored, &restored), 0u) << lastError();
  EXPECT_EQ(std::memcmp(&restored, &read, sizeof restored), 0);
  EXPECT_EQ(first_->grabber.deserializerEntries(), second_->grabber.deserializerEntries());
  EXPECT_EQ(first_->settings.registers(), second_->settings.registers());
  expectAlike(*first_, *second_);

  Deprecated fromFile{};
  // Reading the file alone, without a port, gives the same record.
  ASSERT_EQ(Qor_Lvds_Common_Config_Get_StructFromFile(0, path.c_str(), sizeof fromFile, &fromFile), 0u);
  EXPECT_EQ(std::memcmp(&fromFile, &read, sizeof fromFile), 0);
}

TEST_F(LvdsConfigRoad, ADeprecatedRecordIsRefusedWholeBeforeTheDeviceIsAsked) {
  const uint32_t port = open(1);
  const Deprecated good = deprecatedGrabber();
  const struct {
    const char* name;
    uint32_t flags;
    uint32_t size;
    void (*spoil)(Deprecated&);
    uint32_t code;
    const char* text;
  } cases[] = {
      {"a size of 2399", 0, 2399, [](Deprecated&) {}, QOR_ERR_LVDS_INVALID_PARAMETER,
       "minimum configuration size = 2400 bytes"},
      {"a command flag", 1, 2400, [](Deprecated&) {}, QOR_ERR_LVDS_UNKNOWN_FLAG, "unknown command flag"},
      {"a record flag", 0, 2400, [](Deprecated& r) { r.flags = 2; }, QOR_ERR_LVDS_UNKNOWN_FLAG,
       "unknown configuration flag"},
      {"the byte after the device type", 0, 2400, [](Deprecated& r) { r.reserved5[0] = 1; },
       QOR_ERR_LVDS_INVALID_PARAMETER, "reserved bytes have to be zero"},
      {"513 registers", 0, 2400, [](Deprecated& r) { r.registerCount = 513; }, QOR_ERR_LVDS_INVALID_PARAMETER,
       "maximum number of registers = 512"},
      {"both roles", 0, 2400, [](Deprecated& r) { r.deviceType = 2; }, QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE, ""},
  };
  // Counted once before all six cases, so the recorder must be unchanged after the whole loop.
  const size_t before = device_->recorder().count();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Deprecated record = good;
    c.spoil(record);
    // Each case spoils one thing on a copy of the good record; 2400 is the minimum size the error
    // text names, and 2399 is one below it.
    EXPECT_EQ(Qor_Lvds_Common_Config_Set_ByStruct(port, c.flags, c.size, &record), c.code);
    EXPECT_NE(lastError().find(c.text), std::string::npos) << lastError();
  }
  EXPECT_EQ(device_->recorder().count(), before) << "nothing reached the device";

  Deprecated record = good;
  // The flags and size of the other deprecated functions are checked too, with a path no test
  // creates.
  EXPECT_EQ(Qor_Lvds_Common_Config_Get_StructFromFile(1, "/none", sizeof record, &record), QOR_ERR_LVDS_UNKNOWN_FLAG);
  EXPECT_EQ(Qor_Lvds_Common_Config_Get_StructFromFile(0, "/none", 2399, &record), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_EQ(Qor_Lvds_Common_Config_WriteToFile(port, 1, &record, "/none"), QOR_ERR_LVDS_UNKNOWN_FLAG);

  // A file applied without a record to copy to; a device read without a file to write.
  const std::string path = directory_.file("written.xml");
  ASSERT_EQ(Qor_Lvds_Common_Config_WriteToFile(port, 0, &good, path.c_str()), 0u) << lastError();
  // A null record with size 0 applies the file and copies nothing out.
  EXPECT_EQ(Qor_Lvds_Common_Config_Set_ByFile(port, 0, path.c_str(), 0, nullptr), 0u) << lastError();
  ASSERT_TRUE(removeFile(path));
  record.registerCount = 0;
  // With registerCount 0 no registers are read, and the null path writes no file, as the removed
  // file staying absent shows.
  EXPECT_EQ(Qor_Lvds_Common_Config_Get_FromDevice(port, 0, sizeof record, &record, nullptr), 0u) << lastError();
  EXPECT_FALSE(readFile(path).has_value());
}

TEST_F(LvdsConfigRoad, TheDeprecatedApplyTakesTheAnswersItsDevicesGive) {
  const uint32_t port = open(1);
  Deprecated record = deprecatedGrabber();
  record.registerCount = 0;
  constexpr uint8_t kVideoSettings = 0x61, kVideoSettingSet = 8;
  constexpr uint32_t kBusWidthTaken = 0xE9, kPropertySet = 2;
  // The bus width, the second video setting, is taken with 0xE9.
  first_->settings.refuseNext(kVideoSettings, kVideoSettingSet, kBusWidthTaken, 1);
  EXPECT_EQ(Qor_Lvds_Common_Config_Set_ByStruct(port, 0, sizeof record, &record), 0u) << lastError();

  record.i2cMasterBaudRate = 6;  // beyond the translation: recorded, not sent
  const auto sets = [&](uint16_t id) {
    const auto all = first_->data.propertySets();
    return std::count_if(all.begin(), all.end(), [id](const auto& set) { return set.first == id; });
  };
  // Counts the data property sets with a given id; id 7 is compared before and after to show the
  // out-of-range baud rate was not sent.
  const auto before = sets(7);
  EXPECT_EQ(Qor_Lvds_Common_Config_Set_ByStruct(port, 0, sizeof record, &record), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_NE(lastError().find("Data Properties - "), std::string::npos) << lastError();
  EXPECT_EQ(sets(7), before) << "no I2C master baud rate is sent";
  // A failing device call is recorded and the rest made: the data channel refuses the SPI clock phase.
  record.i2cMasterBaudRate = 5;
  // Index 1 is refused with 0x1F; the second apply then succeeds.
  first_->data.refuseNext(kPropertySet, 0x1F, 1);
  EXPECT_EQ(Qor_Lvds_Common_Config_Set_ByStruct(port, 0, sizeof record, &record), 0x1Fu);
  EXPECT_EQ(Qor_Lvds_Common_Config_Set_ByStruct(port, 0, sizeof record, &record), 0u) << "once only";
}

TEST_F(LvdsChannelConfigRoad, TheDeprecatedInterfaceServesItsTwoModelsOnly) {
  const uint32_t port = open(1);
  Deprecated record = deprecatedGrabber();
  const std::string path = directory_.file("written.xml");
  // The channels model is not among the models the deprecated functions accept, so all three
  // refuse it with the same code.
  EXPECT_EQ(Qor_Lvds_Common_Config_Set_ByStruct(port, 0, sizeof record, &record), QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE);
  EXPECT_EQ(Qor_Lvds_Common_Config_Set_ByFile(port, 0, path.c_str(), 0, nullptr), QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE);
  EXPECT_EQ(Qor_Lvds_Common_Config_Get_FromDevice(port, 0, sizeof record, &record, nullptr),
            QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE);
  // The whole text is the code and the fixed LVDS message, with nothing after it.
  EXPECT_EQ(lastError(), "0x02060009 - LVDS - wrong host device type") << "an empty text";
}

}  // namespace
}  // namespace qor::test
