// A port of a USB device whose functions sit in FPGA registers, on the whole road: the library of this process, the
// daemon started with "usb" beside the udev rule, the stand-in libhxusb it loads (the test links hxusb), and the
// emulator's USB face, whose registers a test sets and reads.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_emulator/usb/usb_front_end.hpp"
#include "qor_test/daemon_process.hpp"

namespace qor::test {

class UsbFpgaFixture : public ::testing::Test {
 protected:
  // The model as the platform library lists it (driverType) and as the descriptor names it (hostType).
  UsbFpgaFixture(uint32_t driverType, uint32_t hostType) : driverType_(driverType), hostType_(hostType) {}

  void SetUp() override {
    ASSERT_TRUE(std::ofstream(kRuleFile) << "# the platform library's devices\n") << kRuleFile;
    usb_.start();
    usb_.announce();
    device_ = usb_.plugIn({driverType_, {{500, nullptr}}});
    daemon_ = std::make_unique<DaemonProcess>(QORAPID_PROGRAM, std::vector<std::string>{"usb"});
    ASSERT_TRUE(connectLibraryToDaemon());
    Qor_InterfaceInfo_t descriptor{};
    descriptor.hostInterfaceType = hostType_;
    descriptor.controllerNumber = 1;
    descriptor.interfaceNumber = 1;
    descriptor.deviceNumber = 1;
    ASSERT_EQ(Qor_OpenInterface(&descriptor, &port_), 0u) << Qor_GetLastErrorDescription();
  }

  void TearDown() override {
    for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) Qor_CloseInterface(port);
    daemon_.reset();
    usb_.stop();
  }

  static constexpr char kRuleFile[] = "/etc/udev/rules.d/90-hxusb.rules";
  static constexpr char kSocket[] = "/tmp/usb_emulator.sock";

  const uint32_t driverType_;
  const uint32_t hostType_;
  emulator::UsbFrontEnd usb_{kSocket};
  int device_ = 0;
  std::unique_ptr<DaemonProcess> daemon_;
  uint32_t port_ = QOR_NO_PORT;
};

}  // namespace qor::test
