// A firmware-command grabber's set-up end to end: what it reports of itself, its initialisation, the sync values it
// measures and its properties. Values are checked before the capture is touched; what an answer declares is taken only
// as far as it arrived.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "grabber_road_fixture.hpp"
#include "qor_emulator/lvds/lvds_data_channel.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;

// Each constant is a (command, sub-function) pair, compared against the grabber's recorded
// requests; with the fixture's kStop, kStart and kState they spell out the order an initialisation
// must follow.
constexpr Request kEnable{0x61, 1}, kInitRecord{0x61, 3}, kVideoState{0x61, 5}, kScanStart{0x62, 0},
    kScanState{0x62, 1}, kProperty{0x63, 0};

// Parameters every check accepts; the tests below change one field at a time to get a refusal, so
// a valid baseline keeps each failure down to that field.
Qor_Lvds_FrameGrabber_Init_Parameters_t grabberParameters() {
  Qor_Lvds_FrameGrabber_Init_Parameters_t p{};
  p.width = 1920;
  p.height = 1080;
  p.syncWidthHorizontal = 0x1234;  // only the low byte travels
  p.syncWidthVertical = 0x56;
  p.hSyncLevel = 1;
  p.vSyncLevel = 0;
  p.dataEnableLevel = 1;
  p.clockEdge = 1;
  // Colour-map entries 0 to 26 map to themselves and entries 27 to 31 are set to 255.
  for (uint8_t i = 0; i < 32; ++i) p.colourMap[i] = i < 27 ? i : 255;
  return p;
}

// Reads a T from the byte vector at offset, in host byte order; memcpy makes an unaligned offset
// such as 42 safe to read. The caller must make sure offset plus sizeof(T) fits, as the 44-byte
// size assert does before at<uint16_t>(record, 42).
template <class T>
T at(const Bytes& bytes, size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Each case sets a firmware version and the MII flag and expects the deserializer code the library
// reports for that pair; the output starts at 0xFF so that the case expecting 0 proves a value was
// actually written.
TEST_F(LvdsGrabberRoad, TheDeviceTellsItsHardwareFirmwareAndDeserializer) {
  const uint32_t port = openGrabber();
  const struct {
    uint8_t firmware;
    bool mii;
    uint8_t reported;
  } cases[] = {{6, true, 23}, {6, false, 10}, {7, false, 9}, {16, false, 4}, {34, false, 26}, {35, false, 0}};
  for (const auto& c : cases) {
    grabber_->setDeviceInformation(0xBEEF, c.firmware);
    grabber_->setMii(c.mii);
    uint32_t hardware = 0, version = 0;
    uint8_t deserializer = 0xFF, state = 0;
    ASSERT_EQ(Qor_Lvds_FrameGrabber_GetHardwareInfo(port, &hardware, &version, &deserializer, &state), 0u)
        << lastError();
    EXPECT_EQ(deserializer, c.reported) << int(c.firmware) << (c.mii ? " with MII" : "");
    EXPECT_EQ(hardware, 0xBEEFu);
    EXPECT_EQ(state, 1) << "video locked";
  }

  // The four-register vector goes only to the deserializers that take it, as a vector of four registers.
  grabber_->setDeviceInformation(0, 9);
  // Firmware 9 accepts the four-register call; the grabber stores four-byte entries, each an
  // index, two zero bytes and the register value.
  ASSERT_EQ(Qor_Lvds_FrameGrabber_Config_DeserializerVector(port, 0xA, 0xB, 0xC, 0xD), 0u) << lastError();
  EXPECT_EQ(grabber_->deserializerEntries(), (Bytes{0, 0, 0, 0xA, 1, 0, 0, 0xB, 2, 0, 0, 0xC, 3, 0, 0, 0xD}));
  // Firmware 8 refuses the four-register form, and the message points the caller to the newer
  // vector call.
  grabber_->setDeviceInformation(0, 8);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Config_DeserializerVector(port, 1, 2, 3, 4), QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE);
  EXPECT_NE(lastError().find("use 'Qor_Lvds_FrameGrabber_Config_DeserializerVector2'"), std::string::npos);
}

TEST_F(LvdsGrabberRoad, AnInitialisationSetsTheGrabberUpAndReadsBack) {
  const uint32_t port = openGrabber();
  const auto p = grabberParameters();
  ASSERT_EQ(Qor_Lvds_FrameGrabber_Init(port, &p), 0u) << lastError();
  // State polls are dropped so that only the order of the other requests is compared; the stop
  // comes first and the start last.
  EXPECT_EQ(withoutPolls(sinceOpen()),
            (std::vector<Request>{kStop, kEnable, kInitRecord, kProperty, kProperty, kProperty, kProperty, kEnable,
                                  kVideoState, kScanStart, kScanState, kProperty, kStart}))
      << "the combined model scans its sync values; the read-out is pushed";
  EXPECT_EQ(grabber_->captureProperty(4), (Bytes{0x37, 0x04}));  // the last line, 1079
  EXPECT_EQ(grabber_->captureProperty(5), (Bytes{0x7F, 0x07}));  // the last pixel, 1919
  EXPECT_EQ(grabber_->captureProperty(16), (Bytes{1}));
  EXPECT_EQ(grabber_->captureState(), 1);
  // at(0) picks the first initialisation record since open and throws if none was sent; the
  // offsets below are positions in that 44-byte record.
  const Bytes record = parametersSinceOpen(0x61, 3).at(0);
  ASSERT_EQ(record.size(), 44u);
  EXPECT_EQ(record[29], 25) << "horizontal sync source";
  EXPECT_EQ(record[31], 24) << "vertical sync source";
  EXPECT_EQ(record[39], 0x34) << "the horizontal back porch's low byte";
  EXPECT_EQ(at<uint16_t>(record, 42), 1920);

  Qor_Lvds_FrameGrabber_Init_Parameters_t read{};
  ASSERT_EQ(Qor_Lvds_FrameGrabber_GetInitInfo(port, &read), 0u) << lastError();
  // The read-back must match the input byte for byte, except syncWidthHorizontal, which returns
  // only its low byte: 0x1234 comes back as 0x34.
  auto expected = p;
  expected.syncWidthHorizontal = 0x34;
  EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0);
}

// The capture is marked running, so any stop would be recorded; each refusal must come before any
// request, which the empty-request check after the loop confirms.
TEST_F(LvdsSecondGenerationRoad, AnInitialisationChecksEveryValueBeforeItStopsTheCapture) {
  const uint32_t port = openGrabber();
  grabber_->setCaptureState(1);
  const struct {
    const char* name;
    uint32_t flags;
    void (*change)(Qor_Lvds_FrameGrabber_Init_Parameters_t&);
    uint32_t code;
    const char* text;
  } cases[] = {
      {"flags", 4, [](auto&) {}, QOR_ERR_LVDS_UNKNOWN_FLAG, ""},
      {"reserved", 0, [](auto& p) { p.reserved13[1] = 1; }, QOR_ERR_LVDS_INVALID_PARAMETER,
       "reserved bytes have to be zero"},
      {"data enable", 0, [](auto& p) { p.dataEnableLevel = 2; }, QOR_ERR_LVDS_INVALID_PARAMETER,
       "unknown DataEnable signal level '0x2'"},
      {"clock edge", 0, [](auto& p) { p.clockEdge = 3; }, QOR_ERR_LVDS_INVALID_PARAMETER,
       "unknown clock edge selection '3'"},
      {"no lines", 0, [](auto& p) { p.height = 0; }, QOR_ERR_LVDS_INVALID_PARAMETER, "must not be 0"},
  };
  // SCOPED_TRACE adds the case name to any failure, and each case starts again from the valid
  // baseline, so refusals do not add up.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = grabberParameters();
    c.change(p);
    EXPECT_EQ(Qor_Lvds_FrameGrabber_Init2(port, c.flags, &p), c.code);
    EXPECT_NE(lastError().find(c.text), std::string::npos) << lastError();
  }
  EXPECT_TRUE(sinceOpen().empty()) << "nothing stopped, nothing sent";

  // Flag bit 0 leaves the capture stopped, with the read-out pushed all the same; this model scans nothing.
  const auto p = grabberParameters();
  // QOR_LVDS_INIT_LEAVE_STOPPED succeeds with capture state 0, yet property 16 still holds 1;
  // counting kScanStart over everything since open shows this model sends no scan.
  ASSERT_EQ(Qor_Lvds_FrameGrabber_Init2(port, QOR_LVDS_INIT_LEAVE_STOPPED, &p), 0u) << lastError();
  EXPECT_EQ(grabber_->captureState(), 0);
  EXPECT_EQ(grabber_->captureProperty(16), (Bytes{1}));
  const auto requests = sinceOpen();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), kScanStart), 0);

  // The video must be locked; the pixel clock must be valid unless flag bit 1 says otherwise.
  grabber_->setVideoState(true, false);
  // The expected messages show the first argument sets the video lock and the second the pixel
  // clock; a locked video with an invalid clock is refused.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Init2(port, 0, &p), QOR_ERR_LVDS_SYNC_ERROR);
  EXPECT_NE(lastError().find("pixelclock not valid"), std::string::npos);
  // QOR_LVDS_INIT_NO_CLOCK_CHECK skips the clock check, so the same state now initialises.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Init2(port, QOR_LVDS_INIT_NO_CLOCK_CHECK, &p), 0u) << lastError();
  grabber_->setVideoState(false, true);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Init2(port, 0, &p), QOR_ERR_LVDS_SYNC_ERROR);
  EXPECT_NE(lastError().find("videolock not active"), std::string::npos);
}

// The grabber fixture built on model 39, so grabber functions run against a device that is not a
// grabber model.
class LvdsGeneratorModelRoad : public LvdsGrabberRoad {
 protected:
  LvdsGeneratorModelRoad() : LvdsGrabberRoad(39) {}
};

// The model check fails before anything is sent, so the request list since open stays empty.
TEST_F(LvdsGeneratorModelRoad, AGeneratorThatCallsItselfAGrabberIsNotInitialisedAsOne) {
  const uint32_t port = openGrabber();
  const auto p = grabberParameters();
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Init(port, &p), QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE);
  EXPECT_NE(lastError().find("LVDS Frame Grabber device expected"), std::string::npos);
  EXPECT_TRUE(sinceOpen().empty());
}

// Sync ids 1 to 6 fill the info fields: id 6 to a, 2 to b, 1 to c, 4 to d, 5 to extra, and the
// four bytes of id 3 to e as 0x11223344. Id 0 is the raw clock count.
TEST_F(LvdsGrabberRoad, SyncValuesAreMeasuredAndTheirClockTranslated) {
  const uint32_t port = openGrabber();
  grabber_->setSyncValue(1, {0x11, 0x00});
  grabber_->setSyncValue(2, {0x22, 0x00});
  grabber_->setSyncValue(3, {0x44, 0x33, 0x22, 0x11});
  grabber_->setSyncValue(4, {0x55, 0x00});
  grabber_->setSyncValue(5, {0x66, 0x00});
  grabber_->setSyncValue(6, {0x77, 0x00});
  const struct {
    uint16_t count;
    uint32_t hertz;
  } clocks[] = {{0xFFFE, 1530000}, {0xFFFF, 0}, {1000, 100000}, {0, 0}};
  // The table covers the largest counts, a middle value and zero; 0xFFFF and 0 both give 0 Hz.
  for (const auto& clock : clocks) {
    // The two-byte count is stored low byte first, so 1000 becomes {0xE8, 0x03}.
    grabber_->setSyncValue(0, {uint8_t(clock.count), uint8_t(clock.count >> 8)});
    Qor_Lvds_FrameGrabber_SyncInfo2_t info{};
    ASSERT_EQ(Qor_Lvds_FrameGrabber_GetSyncInfo2(port, &info), 0u) << lastError();
    EXPECT_EQ(info.pixelClock, clock.hertz) << clock.count;
    EXPECT_EQ(info.a, 0x77);
    EXPECT_EQ(info.b, 0x22);
    EXPECT_EQ(info.c, 0x11);
    EXPECT_EQ(info.d, 0x55);
    EXPECT_EQ(info.e, 0x11223344u);
    EXPECT_EQ(info.extra, 0x66);
  }
  // length goes in as the buffer size and comes back as the value's length; id 3 needs 4 bytes, so
  // a size of 3 is refused with a message naming the 4 it needs.
  uint16_t length = 4;
  uint8_t value[4] = {};
  ASSERT_EQ(Qor_Lvds_FrameGrabber_SyncInfo_GetById(port, 0, 3, &length, value), 0u);
  EXPECT_EQ(length, 4);
  length = 3;
  EXPECT_EQ(Qor_Lvds_FrameGrabber_SyncInfo_GetById(port, 0, 3, &length, value), QOR_ERR_LVDS_USER_BUFFER_TOO_SMALL);
  EXPECT_NE(lastError().find("4 bytes are needed for response value"), std::string::npos);
  // Id 31 is out of range and refused as an invalid parameter.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_SyncInfo_GetById(port, 0, 31, &length, value), QOR_ERR_LVDS_INVALID_PARAMETER);

  // A clock value shorter than its two bytes is no value.
  grabber_->setSyncValue(0, {0x10});
  uint32_t hertz = 0;
  // Null pointers for the unused outputs are accepted; only the short clock value causes the
  // error.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_GetSyncInfo(port, &hertz, nullptr, nullptr, nullptr, nullptr, nullptr),
            QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED);

  // With no scan polls set, the scan never finishes; the call gives up with a timeout error only
  // after more than a second.
  grabber_->setScanPolls(0);
  const auto start = Clock::now();
  EXPECT_EQ(Qor_Lvds_FrameGrabber_GetSyncInfo(port, &hertz, nullptr, nullptr, nullptr, nullptr, nullptr),
            QOR_ERR_LVDS_SYNC_ERROR);
  EXPECT_NE(lastError().find("timeout for scan sync operation"), std::string::npos);
  EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(LvdsGrabberRoad, ThePermanentScanAndTheInterfaceScanAnswerWhatTheyFound) {
  const uint32_t port = openGrabber();
  ASSERT_EQ(Qor_Lvds_FrameGrabber_SyncInfo_PermanentScan_Start(port, 0), 0u) << lastError();
  ASSERT_EQ(Qor_Lvds_FrameGrabber_SyncInfo_PermanentScan_Stop(port, 0), 0u) << lastError();
  // Only flag value 0 is known for the permanent scan; 1 is refused.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_SyncInfo_PermanentScan_Start(port, 1), QOR_ERR_LVDS_UNKNOWN_FLAG);
  grabber_->setPermanentScanFailure(true);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_SyncInfo_PermanentScan_Start(port, 0), QOR_ERR_LVDS_SYNC_ERROR);
  EXPECT_NE(lastError().find("failed to start permanent scan of video sync values"), std::string::npos);

  ASSERT_EQ(Qor_Lvds_FrameGrabber_SyncInfo_IfScan_Start(port), 0u);
  // The scan lists give the answers for sub-function 8 with key 0 and sub-function 9 with key 2,
  // matching the arguments of GetVcs and GetDts below.
  grabber_->setScanList(8, 0, {0, 1, 3});
  grabber_->setScanList(9, 2, {0x2A, 0x2B});
  uint8_t list[8] = {};
  uint16_t length = sizeof list;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetVcs(port, 0, &length, list), 0u) << lastError();
  EXPECT_EQ(Bytes(list, list + length), (Bytes{0, 1, 3}));
  const Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetDts_Cmd_t request{1, 2, {}};
  length = sizeof list;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetDts(port, &request, &length, list), 0u) << lastError();
  EXPECT_EQ(Bytes(list, list + length), (Bytes{0x2A, 0x2B}));
  // The GetDts request travels as three four-byte fields, low byte first: 9, then the request's 1
  // and 2.
  EXPECT_EQ(parametersSinceOpen(0x62, 9).back(), (Bytes{9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
  // Two bytes were found, so a one-byte buffer is too small.
  length = 1;
  EXPECT_EQ(Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetDts(port, &request, &length, list),
            QOR_ERR_LVDS_USER_BUFFER_TOO_SMALL);
  // A non-zero reserved byte makes the request an invalid parameter.
  const Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetDts_Cmd_t reserved{0, 2, {0, 1, 0}};
  EXPECT_EQ(Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetDts(port, &reserved, &length, list),
            QOR_ERR_LVDS_INVALID_PARAMETER);
  ASSERT_EQ(Qor_Lvds_FrameGrabber_SyncInfo_IfScan_Stop(port), 0u);

  // Another controller reads command 0x62 as one of its own: the scan is sent to LVDS ports only.
  const size_t before = grabber_->requests().size();
  // Opening the neighbour interface gives a CAN port; the refusal comes before sending, so the
  // grabber's request count does not change.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_SyncInfo_IfScan_Start(open(kNeighbourInterface)), QOR_ERR_LVDS_WRONG_INTERFACE_TYPE);
  EXPECT_EQ(grabber_->requests().size(), before);
}

TEST_F(LvdsSecondGenerationRoad, PropertiesTravelWholeAndComeBackOnlyIntoRoomEnough) {
  const uint32_t port = openGrabber();
  const uint8_t value[3] = {7, 8, 9};
  // The whole 3-byte value reaches the grabber; the read below offers 4 bytes and gets length 3
  // back.
  ASSERT_EQ(Qor_Lvds_FrameGrabber_Property_SetById(port, 2, 5, 3, value), 0u) << lastError();
  EXPECT_EQ(grabber_->grabberProperty(2, 5), (Bytes{7, 8, 9})) << "the whole value";
  uint8_t read[4] = {};
  uint16_t length = 4;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_Property_GetById(port, 2, 5, &length, read), 0u) << lastError();
  EXPECT_EQ(Bytes(read, read + length), (Bytes{7, 8, 9})) << "every byte it declares";
  length = 2;
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Property_GetById(port, 2, 5, &length, read), QOR_ERR_LVDS_USER_BUFFER_TOO_SMALL);
  // Group 0 with id 6 is refused as an invalid parameter.
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Property_SetById(port, 0, 6, 1, value), QOR_ERR_LVDS_INVALID_PARAMETER);

  // Capture properties by the API's ids: the firmware's ids are 25 on.
  ASSERT_EQ(Qor_Lvds_FrameGrabber_CaptureProperty_SetById(port, 0, 3, 1, value), 0u) << lastError();
  // API id 3 plus 25 gives firmware id 28, which now holds the first byte of value.
  EXPECT_EQ(grabber_->captureProperty(28), (Bytes{7}));
  const struct {
    const char* name;
    uint8_t id;
    uint32_t code;
    const char* text;
  } refusals[] = {{"read-only", 4, QOR_ERR_LVDS_INVALID_PARAMETER, "capture property '4' is a read-only-property"},
                  {"unknown", 15, QOR_ERR_LVDS_INVALID_PARAMETER, "capture property id '15' is unknown"}};
  for (const auto& r : refusals) {
    EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureProperty_SetById(port, 0, r.id, 1, value), r.code) << r.name;
    EXPECT_NE(lastError().find(r.text), std::string::npos) << lastError();
  }
  // API id 8 is firmware id 33; its four stored bytes read back into the word as 0x1000, and a
  // 3-byte buffer is refused first.
  grabber_->setCaptureProperty(33, {0x00, 0x10, 0x00, 0x00});
  uint32_t word = 0;
  length = 3;
  EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureProperty_GetById(port, 0, 8, &length, &word),
            QOR_ERR_LVDS_USER_BUFFER_TOO_SMALL);
  EXPECT_NE(lastError().find("minimum buffer size for capture property '8' is 4 bytes"), std::string::npos);
  length = 4;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_CaptureProperty_GetById(port, 0, 8, &length, &word), 0u) << lastError();
  EXPECT_EQ(word, 0x1000u);
}

// The default combined model cannot read capture properties; grabber mode 2 is unknown and mode 0
// is accepted.
TEST_F(LvdsGrabberRoad, TheCombinedModelReadsNoCaptureProperty) {
  const uint32_t port = openGrabber();
  uint32_t word = 0;
  uint16_t length = 4;
  EXPECT_EQ(Qor_Lvds_FrameGrabber_CaptureProperty_GetById(port, 0, 8, &length, &word),
            QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_SetGrabberMode(port, 2), QOR_ERR_LVDS_UNKNOWN_MODE);
  ASSERT_EQ(Qor_Lvds_FrameGrabber_SetGrabberMode(port, 0), 0u) << lastError();
  EXPECT_FALSE(Qor_Lvds_IsAutoEmptyEnabled(port));
  // Across all these calls only one request reaches the grabber, so the refusals send nothing.
  EXPECT_TRUE(sinceOpen().size() == 1);
}

// The data channel is emulated on the same device, so the grabber port's data calls land in its
// property and register tables.
TEST_F(LvdsGrabberRoad, TheGrabbersDataFunctionsReachItsDataChannel) {
  emulator::LvdsDataChannel channel(*device_);
  const uint32_t port = openGrabber();
  const uint8_t mode = 2;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_Data_Property_SetById(port, 0, 1, &mode), 0u) << lastError();
  EXPECT_EQ(channel.property(0), (Bytes{2}));
  const uint8_t other = 9;
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Data_Property_SetById(port, 12, 1, &other), QOR_ERR_LVDS_INVALID_PARAMETER)
      << "grabber ids above 9 are the common id 14, which names no property";
  EXPECT_NE(lastError().find("property id is unknown"), std::string::npos);

  // Written with flags 1 and read back with flags 0 at the same two addresses, 0x40 and 0x0123.
  const Qor_Lvds_FrameGrabber_Data_RegisterWrite_t write{1, 0x0123, 0x40, 0x5A};
  ASSERT_EQ(Qor_Lvds_FrameGrabber_Data_Register_Write(port, &write), 0u) << lastError();
  EXPECT_EQ(channel.registerValue(0x40, 0x0123), 0x5A);
  const Qor_Lvds_FrameGrabber_Data_RegisterRead_t read{0, 0x0123, 0x40, 0};
  Qor_Lvds_FrameGrabber_Data_RegisterReadResult_t result{};
  ASSERT_EQ(Qor_Lvds_FrameGrabber_Data_Register_Read(port, &read, &result), 0u) << lastError();
  EXPECT_EQ(result.value, 0x5A);

  // The number of requests so far is saved, so the check at the end shows the block write and the
  // I2C transfer, both refused for their flags, never reached the channel.
  const size_t sent = channel.requests().size();
  const Qor_Lvds_FrameGrabber_Data_RegisterWrite_t block{4, 0x0123, 0x40, 0};
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Data_Register_Write(port, &block), QOR_ERR_LVDS_UNKNOWN_FLAG)
      << "the grabber writes single registers only";
  Qor_Lvds_Data_Transfer_t transfer{};
  transfer.flags = 1;
  Qor_Lvds_Data_TransferResult_t received{};
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Data_I2cTransfer(port, &transfer, &received), QOR_ERR_LVDS_UNKNOWN_FLAG);
  EXPECT_EQ(channel.requests().size(), sent);
}

}  // namespace
}  // namespace qor::test
