// The device configuration record's tables: the SerDes chips' names, the values of the video settings, and the
// configuration steps' record of their non-fatal errors.
#include "config/config_record.hpp"

#include <syslog.h>

#include <algorithm>
#include <string>

#include "qor_api.h"
#include "qor_lvds_config.h"

namespace qor::lvds::config {

namespace {

// By the low byte of the chip's code.
constexpr const char* kSerdesNames[] = {
    "Maxim MAX9247",
    "Maxim MAX9209 / Maxim MAX9213",
    "National Semiconductors DS90C241",
    "APIX INAP125T24",
    "APIX INAP375T",
    "Texas Instruments DS90UR905Q",
    "Inova Semiconductors APIX INAP375R",
    "Texas Instruments DS90UB926Q",
    "Analog Devices ADV7611",
    "Texas Instruments DS90UR906Q",
    "Texas Instruments DS90UB914Q",
    "Maxim MAX9260",
    "Texas Instruments DS90UB925Q",
    "Texas Instruments DS90UB913Q",
    "Maxim MAX9259",
    "Texas Instruments DS90C385A",
    "Maxim MAX9248",
    "Maxim MAX9275",
    "Maxim MAX9276",
    "Maxim MAX9273",
    "Maxim MAX9272",
    "Maxim MAX9271",
    "Texas Instruments DS90UB948Q",
    "Texas Instruments DS90UB947Q",
    "Hestor electronic RGB 888 R",
    "Hestor electronic RGB 888 T",
    "Maxim MAX9296A",
    "Maxim MAX9295A",
    "Texas Instruments DS90UB954",
    "Texas Instruments DS90UB953",
    "Texas Instruments DS90C386",
    "APIX INAP375T MII",
    "APIX INAP375R MII",
    "Texas Instruments DS90UB940",
    "APIX INAP562R",
    "APIX INAP562T",
    "Texas Instruments DS90UB988",
};

}  // namespace

// With kApixVideoChoices {1, 0, 2}: 0 gives Skip, 2 sends device value 0, 4 (n + 1) gives Unknown,
// and 5 gives Refused.
Encoded Choices::encode(uint32_t value) const {
  if (value == 0) return {Encoded::Outcome::Skip};
  if (value <= deviceValues.size()) return {Encoded::Outcome::Send, deviceValues[value - 1]};
  if (value == deviceValues.size() + 1) return {Encoded::Outcome::Unknown};
  return {Encoded::Outcome::Refused};
}

// With {1, 0, 2}, device value 2 sits at position 2 and gives 3. Device value 9 is not found, so
// find returns end and the result is 4, which is n + 1.
uint8_t Choices::decode(uint32_t device) const {
  const auto found = std::ranges::find(deviceValues, device);
  return static_cast<uint8_t>(found - deviceValues.begin() + 1);
}

// The property numbers run 0 to 6 in record order, so kApixSetting's index 2 points at the APIX
// entry.
const VideoSetting kVideoSettings[7] = {
    {&Record::edidLoopThrough, 0, {kEdidChoices}, "EdidLoopThroughEnable"},
    {&Record::busWidth, 1, {kThreeChoices}, "BusWidth"},
    {&Record::apixMode, 2, {kApixVideoChoices}, "ApixMode"},
    {&Record::transceiverPowerDown, 3, {kTwoChoices}, "TransceiverPowerDown"},
    {&Record::modeSelect, 4, {kTwoChoices}, "ModeSelect"},
    {&Record::frequencyMode, 5, {kTwoChoices}, "FrequencyMode"},
    {&Record::lvdsLinkDataMapping, 6, {kTwoChoices}, "LvdsLinkDataMapping"},
};

const char* serdesName(uint32_t code) {
  // Only the low byte counts, so 0x0200 and 0x0000 both give the first entry. Low bytes from 37 up
  // give "Unknown".
  const uint32_t low = code & 0xFF;
  return low < std::size(kSerdesNames) ? kSerdesNames[low] : "Unknown";
}

void LastErrors::clear(uint32_t port) {
  // Ports 255 and above have no entry and are ignored here; of() returns 0 for them.
  if (port < kPorts) codes_[port] = 0;
}

void LastErrors::clearAll() {
  for (std::atomic<uint32_t>& code : codes_) code = 0;
}

uint32_t LastErrors::of(uint32_t port) const { return port < kPorts ? codes_[port].load() : 0; }

void LastErrors::record(uint32_t port, const char* context, uint32_t code) {
  if (code == 0) return;
  // The description is fetched at once, while it still belongs to the failing call.
  const std::string text = std::string(context) + " - " + Qor_GetLastErrorDescription();
  syslog(LOG_DEBUG, "%s : %s (0x%X)\n", "Qor_Lvds_Common_Config_ErrorHandler", text.c_str(), code);
  // The description is recorded as it is: a '%' in it is no format.
  Qor_ErrorHandler(port, code, "%s", text.c_str());
  // The text reaches the log and the handler for any port; only storing the code needs a table
  // entry.
  if (port < kPorts) codes_[port] = code;
}

LastErrors& currentErrors() {
  // Each table is a function-local static, built on first use with every code 0.
  static LastErrors errors;
  return errors;
}

LastErrors& deprecatedErrors() {
  static LastErrors errors;
  return errors;
}

}  // namespace qor::lvds::config

using namespace qor::lvds::config;

extern "C" {

uint32_t Qor_Lvds_Common_Config_Init(void) {
  // Init clears only the current interface's table; the deprecated one is left as it is.
  currentErrors().clearAll();
  return 0;
}

const char* Qor_Lvds_Common_Config_GetSerDesName(uint32_t code) { return serdesName(code); }

void Qor_Lvds_Common_Config_ErrorHandler(uint32_t port, const char* context, uint32_t code) try {
  // A null context is recorded as an empty one.
  currentErrors().record(port, context != nullptr ? context : "", code);
} catch (...) {
  // Recording is best effort: a failure to record must not become the caller's failure.
}

}  // extern "C"
