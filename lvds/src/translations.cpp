// The translations between the values of the API and those of the firmware. The signal values are the same numbers on
// both sides, 2 standing for a firmware value the API does not know; the I2C baud rates are one apart, the API
// keeping 0 for "undefined".
#include "lvds_library.hpp"
#include "qor_lvds_common.h"
#include "qor_lvds_internal.h"

namespace {

using namespace qor::lvds;

// Reported for any firmware value above 1.
constexpr uint8_t kUnknownSignalValue = 2;
// API rates 1 to 5 map to firmware 0 to 4.
constexpr uint8_t kBaudRates = 5;

uint32_t signalApi2Fw(uint32_t port, uint8_t api, uint8_t* firmware, const char* unknownText) {
  const qor::kit::Call call(kLvds, port);
  if (uint32_t code = call.checkPointer(firmware, "firmware")) return code;
  // Only 0 and 1 pass, unchanged. The caller supplies the refusal text so each signal names
  // itself.
  if (api > 1) return call.fail(kLvds.code(kInvalidParameter), "%s", unknownText);
  *firmware = api;
  return 0;
}

uint32_t signalFw2Api(uint8_t firmware, uint8_t* api) {
  // A null output is tolerated. Example: firmware 5 gives 2, and the call still returns 0.
  if (api != nullptr) *api = firmware <= 1 ? firmware : kUnknownSignalValue;
  return 0;
}

uint32_t baudRateApi2Fw(uint32_t port, uint8_t api, uint8_t* firmware, const char* undefinedText,
                        const char* unknownText) {
  const qor::kit::Call call(kLvds, port);
  if (uint32_t code = call.checkPointer(firmware, "firmware")) return code;
  // The undefined rate gets its own message, separate from out-of-range rates.
  if (api == QOR_LVDS_I2C_BAUD_RATE_UNDEFINED) return call.fail(kLvds.code(kInvalidParameter), "%s", undefinedText);
  if (api > kBaudRates) return call.fail(kLvds.code(kInvalidParameter), "%s", unknownText);
  *firmware = static_cast<uint8_t>(api - 1);
  return 0;
}

uint32_t baudRateFw2Api(uint8_t firmware, uint8_t* api) {
  // Firmware 0 to 4 gives 1 to 5. Anything else gives 6. Example: firmware 7 gives 6.
  if (api != nullptr) *api = firmware < kBaudRates ? static_cast<uint8_t>(firmware + 1) : kBaudRates + 1;
  return 0;
}

}  // namespace

extern "C" {

uint32_t Qor_Lvds_Internal_Translate_Polarity_Api2Fw(uint32_t port, uint8_t api, uint8_t* firmware) {
  return signalApi2Fw(port, api, firmware, "polarity value is unknown");
}
uint32_t Qor_Lvds_Internal_Translate_Polarity_Fw2Api(uint8_t firmware, uint8_t* api) {
  return signalFw2Api(firmware, api);
}
uint32_t Qor_Lvds_Internal_Translate_EdgePolarity_Api2Fw(uint32_t port, uint8_t api, uint8_t* firmware) {
  return signalApi2Fw(port, api, firmware, "edge polarity value is unknown");
}
uint32_t Qor_Lvds_Internal_Translate_EdgePolarity_Fw2Api(uint8_t firmware, uint8_t* api) {
  return signalFw2Api(firmware, api);
}
uint32_t Qor_Lvds_Internal_Translate_EnableMode_Api2Fw(uint32_t port, uint8_t api, uint8_t* firmware) {
  return signalApi2Fw(port, api, firmware, "enable mode value is unknown");
}
uint32_t Qor_Lvds_Internal_Translate_EnableMode_Fw2Api(uint8_t firmware, uint8_t* api) {
  return signalFw2Api(firmware, api);
}
uint32_t Qor_Lvds_Internal_Translate_I2cSlaveBaudRate_Api2Fw(uint32_t port, uint8_t api, uint8_t* firmware) {
  return baudRateApi2Fw(port, api, firmware, "I2C slave baud rate is undefined", "I2C slave baud rate is unknown");
}
uint32_t Qor_Lvds_Internal_Translate_I2cSlaveBaudRate_Fw2Api(uint8_t firmware, uint8_t* api) {
  return baudRateFw2Api(firmware, api);
}
uint32_t Qor_Lvds_Internal_Translate_I2cMasterBaudRate_Api2Fw(uint32_t port, uint8_t api, uint8_t* firmware) {
  return baudRateApi2Fw(port, api, firmware, "I2C master baud rate is undefined", "I2C master baud rate is unknown");
}
uint32_t Qor_Lvds_Internal_Translate_I2cMasterBaudRate_Fw2Api(uint8_t firmware, uint8_t* api) {
  return baudRateFw2Api(firmware, api);
}

uint16_t Qor_Lvds_Internal_Translate_DataProperty_Grabber2Common(uint16_t grabberId) {
  constexpr uint16_t kLastSharedId = 9;
  constexpr uint16_t kCommonOnlyId = 14;
  // Grabber ids 0 to 9 keep their number. Every higher id maps to 14.
  return grabberId <= kLastSharedId ? grabberId : kCommonOnlyId;
}

}  // extern "C"
