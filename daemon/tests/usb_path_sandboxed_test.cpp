// The USB path on its own, beside the udev rule of a sandbox: what it does when the platform library is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "paths/map_usb.hpp"
#include "qor_error_codes.h"

namespace qor::daemon {
namespace {

// Asks for host type 17 on controller, interface and device 1; the translation test maps host type
// 17 to driver type 13, so the open goes to the USB path.
Qor_InterfaceInfo_t firstCrx() {
  Qor_InterfaceInfo_t info{};
  info.hostInterfaceType = 17;
  info.controllerNumber = 1;
  info.interfaceNumber = 1;
  info.deviceNumber = 1;
  return info;
}

// Creates the rule file and its parent directories; the text is only a comment line, since these
// tests check only whether the file is there.
void placeRule() {
  std::filesystem::create_directories(std::filesystem::path(kUsbRuleFile).parent_path());
  std::ofstream(kUsbRuleFile) << "# the platform library's devices\n";
}

TEST(UsbPathAlone, APlatformLibraryThatCannotBeLoadedFailsTheOpenWithItsCode) {
  placeRule();
  // Neither the directory nor the library name exists, so loading the platform library must fail.
  const auto path = makeUsbPath("/nonexistent", "libhxusb_absent.so");
  const PathSettings settings;
  path->start(settings);
  std::unique_ptr<Device> device;
  const PathStatus status = path->open(firstCrx(), device);
  EXPECT_EQ(status.code, QOR_ERR_USB_LOAD_LIBRARY);
  // rfind at position 0 checks only the start of the text, because the error code the loader
  // appends varies.
  EXPECT_EQ(status.text.rfind("unable to load 'libhxusb_absent.so', 'LoadLibrary' failed with ErrorCode", 0), 0u)
      << status.text;
  EXPECT_EQ(device, nullptr);
}

// With no rule file, open reports the device as not connected and never reaches the library, as
// the expected code shows.
TEST(UsbPathAlone, WithoutTheRuleNothingIsListedOrOpened) {
  const auto path = makeUsbPath("/nonexistent", "libhxusb_absent.so");
  const PathSettings settings;
  path->start(settings);
  std::unique_ptr<Device> device;
  EXPECT_EQ(path->open(firstCrx(), device).code, QOR_ERR_SERVER_DEVICE_NOT_CONNECTED);
  std::vector<uint8_t> out(4108);
  // Starting at 99 shows that driverInfo itself set the count to zero.
  uint32_t written = 99;
  EXPECT_TRUE(path->driverInfo(17, out, written, {}).ok());
  EXPECT_EQ(written, 0u);
  // A refresh with nothing listed still succeeds.
  EXPECT_TRUE(path->refresh(false).ok());
}

}  // namespace
}  // namespace qor::daemon
