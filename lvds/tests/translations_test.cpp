// The tables that need no port: the translations between API and firmware values and the names of data types.
#include <gtest/gtest.h>

#include <string>

#include "qor_api.h"
#include "qor_lvds.h"

namespace {

// Checks the LVDS library's translations between API and firmware numbering, and its data-type
// names, none of which opens a port. One table row per translation pair drives a single round-trip
// test. Separate tests cover the baud rates' value 0, the grabber-to-common data property ids, and
// data-type names by interface kind and type code. kNoPort fills the port argument of each
// API-to-firmware call.
constexpr uint32_t kNoPort = 255;

using Api2Fw = uint32_t (*)(uint32_t, uint8_t, uint8_t*);
using Fw2Api = uint32_t (*)(uint8_t, uint8_t*);

// For API values firstApi..lastApi the firmware value is api - offset. So for the I2C rows API
// 1..5 become firmware 0..4, and a firmware value of 5 or more reads back as 6.
struct Translation {
  const char* name;
  Api2Fw toFirmware;
  Fw2Api toApi;
  uint8_t firstApi;  // the API's values firstApi..lastApi are the firmware's firstApi-offset..
  uint8_t lastApi;
  uint8_t offset;
  uint8_t unknownApi;       // what a firmware value outside the range reads as
  const char* refusedText;  // of an API value past lastApi
};

// Polarity, edge and enable mode map 0..1 to themselves, with 2 as unknown; both I2C rows shift by
// one.
const Translation kTranslations[] = {
    {"polarity", Qor_Lvds_Internal_Translate_Polarity_Api2Fw, Qor_Lvds_Internal_Translate_Polarity_Fw2Api, 0, 1, 0, 2,
     "polarity value is unknown"},
    {"edge", Qor_Lvds_Internal_Translate_EdgePolarity_Api2Fw, Qor_Lvds_Internal_Translate_EdgePolarity_Fw2Api, 0, 1, 0,
     2, "edge polarity value is unknown"},
    {"enable mode", Qor_Lvds_Internal_Translate_EnableMode_Api2Fw, Qor_Lvds_Internal_Translate_EnableMode_Fw2Api, 0, 1,
     0, 2, "enable mode value is unknown"},
    {"I2C slave", Qor_Lvds_Internal_Translate_I2cSlaveBaudRate_Api2Fw,
     Qor_Lvds_Internal_Translate_I2cSlaveBaudRate_Fw2Api, 1, 5, 1, 6, "I2C slave baud rate is unknown"},
    {"I2C master", Qor_Lvds_Internal_Translate_I2cMasterBaudRate_Api2Fw,
     Qor_Lvds_Internal_Translate_I2cMasterBaudRate_Fw2Api, 1, 5, 1, 6, "I2C master baud rate is unknown"},
};

TEST(LvdsTranslations, EveryKnownValueGoesThereAndBackAndOthersAreRefusedOrUnknown) {
  for (const Translation& t : kTranslations) {
    SCOPED_TRACE(t.name);
    for (unsigned api = t.firstApi; api <= t.lastApi; ++api) {
      // 0xAA is a marker: a call that reports success without writing its output leaves it, and
      // the comparison fails.
      uint8_t firmware = 0xAA;
      ASSERT_EQ(t.toFirmware(kNoPort, static_cast<uint8_t>(api), &firmware), 0u);
      EXPECT_EQ(firmware, api - t.offset);
      uint8_t back = 0xAA;
      EXPECT_EQ(t.toApi(firmware, &back), 0u);
      EXPECT_EQ(back, api);
    }
    uint8_t firmware = 0xAA;
    // lastApi + 1 is the first value past the range: 2 for the identity rows, 6 for the I2C rows.
    EXPECT_EQ(t.toFirmware(kNoPort, static_cast<uint8_t>(t.lastApi + 1), &firmware), QOR_ERR_LVDS_INVALID_PARAMETER);
    EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find(t.refusedText), std::string::npos);
    EXPECT_EQ(firmware, 0xAA) << "a refused value leaves the firmware's untouched";
    // Firmware values outside the range do not fail. The one just past it (2 for identity rows, 5
    // for I2C rows), 7 and 255 each translate with code 0 to the row's unknownApi.
    for (uint8_t unknown : {uint8_t(t.lastApi - t.offset + 1), uint8_t(7), uint8_t(255)}) {
      uint8_t api = 0xAA;
      EXPECT_EQ(t.toApi(unknown, &api), 0u);
      EXPECT_EQ(api, t.unknownApi) << "firmware value " << unsigned{unknown};
    }
  }
}

// API value 0 lies below firstApi of both I2C rows. It is refused with an "undefined" text,
// distinct from the "unknown" text for values past lastApi.
TEST(LvdsTranslations, AnUndefinedBaudRateIsRefusedWithItsOwnText) {
  uint8_t firmware = 0;
  EXPECT_EQ(Qor_Lvds_Internal_Translate_I2cSlaveBaudRate_Api2Fw(kNoPort, 0, &firmware), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find("I2C slave baud rate is undefined"), std::string::npos);
  EXPECT_EQ(Qor_Lvds_Internal_Translate_I2cMasterBaudRate_Api2Fw(kNoPort, 0, &firmware),
            QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find("I2C master baud rate is undefined"), std::string::npos);
}

// Ids 0 to 9 pass through unchanged; every id from 10 up becomes 14, including 13, 14 itself and
// the uint16_t maximum.
TEST(LvdsTranslations, GrabberDataPropertiesBeyondTheSharedOnesBecomeTheCommonOnlyId) {
  for (uint16_t id = 0; id <= 9; ++id) EXPECT_EQ(Qor_Lvds_Internal_Translate_DataProperty_Grabber2Common(id), id);
  for (uint16_t id : {10, 13, 14, 65535}) EXPECT_EQ(Qor_Lvds_Internal_Translate_DataProperty_Grabber2Common(id), 14);
}

// Kinds 2, 3 and 4 each have their own type table. So 36 names RGB888 under kind 2 but nothing
// under kind 3, while 62 (0x3E) names the same packed stream under kinds 3 and 4. Kinds 0 and 1
// give "unknown data type", not "unknown interface type".
TEST(LvdsDataTypeNames, KindsAndTypesNameTheirDataTypes) {
  const struct {
    uint32_t kind, type;
    const char* name;
  } cases[] = {
      {2, 16, "NULL"},
      {2, 0x1000 | 36, "RGB888"},  // only the low byte names a CSI-2 type
      {2, 55, "User defined 8 bit data type 8"},
      {2, 27, "unknown data type"},
      {3, 0x3E, "PACKED_PIXEL_STREAM__RGB888_24"},
      {3, 36, "unknown data type"},
      {4, 9, "NULL"},
      {4, 12, "LOOSLY_PACKED_PIXEL_STREAM__YCBCR422_20_24"},
      {4, 62, "PACKED_PIXEL_STREAM__RGB888_24"},
      {4, 63, "unknown data type"},
      {0, 16, "unknown data type"},
      {1, 16, "unknown data type"},
      {5, 16, "unknown interface type"},
      {0xFFFFFFFF, 0, "unknown interface type"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(Qor_Lvds_GetDataTypeName_ByIfType(c.kind, c.type), c.name) << c.kind << "/" << c.type;
  }
}

}  // namespace
