/*
 * Records a device failure under the device's own code, with the firmware's text for it, or no
 * text when that query fails.
 */
#include "firmware_text.hpp"

#include <string>

#include "qor_kit/firmware_error_text.hpp"

namespace qor::fs {

uint32_t failWithFirmwareText(const kit::Call& call, uint32_t firmwareCode) {
  kit::FirmwareErrorText asked;
  const std::string text = kit::askFirmwareErrorText(call, firmwareCode, asked) == 0 ? asked.text() : std::string();
  return call.fail(firmwareCode, "%s", text.c_str());
}

}  // namespace qor::fs
