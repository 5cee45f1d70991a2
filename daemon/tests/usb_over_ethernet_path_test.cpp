// The USB-over-Ethernet path in this process, with the stand-in libuoe_QorUSB_Platform and emulated adapters on
// loopback addresses of the sandbox's own network: per-adapter device tables, the connection counted per port,
// the design check and the failures of an open.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "paths/map_usb_over_ethernet.hpp"
#include "paths/usb_device_table.hpp"
#include "port_table.hpp"
#include "qor_emulator/usb/usb_over_ethernet_adapter.hpp"
#include "qor_error_codes.h"
#include "qor_usb_platform.h"
#include "usb_download_outcomes.hpp"

namespace qor::daemon {
namespace {

using namespace std::chrono_literals;

constexpr uint16_t kUsbPort = 5400;
// SetUp writes design files of versions 5 and 9 for this model.
constexpr uint32_t kResistorHostType = 33;  // design files "USB8200..."
constexpr uint32_t kResistorDriverType = 12;
constexpr uint32_t kRelayHostType = 71;  // no design files
constexpr uint32_t kRelayDriverType = 48;
constexpr uint32_t kCrxDriverType = 13;  // a firmware model, not served behind an adapter
// SetUp creates FpgaFiles under this directory, and the path under test is built on it.
constexpr char kFpgaDirectory[] = "/tmp/uoe_daemon";

// Turns a dotted address into s_addr in network byte order. If inet_pton fails, the result is 0
// because binary was zero-initialised.
uint32_t targetOf(const char* address) {
  in_addr binary{};
  inet_pton(AF_INET, address, &binary);
  return binary.s_addr;
}

Qor_InterfaceInfo_t descriptor(const char* adapter, uint32_t hostType, uint32_t deviceNumber, uint8_t controller = 1) {
  Qor_InterfaceInfo_t info{};
  info.hostInterfaceType = hostType;
  info.controllerNumber = controller;
  info.interfaceNumber = 1;
  info.flags = QOR_INTERFACE_FLAG_USB_OVER_ETHERNET;
  info.deviceNumber = deviceNumber;
  const uint32_t target = targetOf(adapter);
  // Bytes 4 to 7 of ipAddress carry the adapter's address in network byte order. The flag marks
  // the descriptor as one behind an adapter.
  memcpy(info.ipAddress + 4, &target, sizeof target);
  return info;
}

// The reply holds the entry count at offset 8 and the entries from offset 12. Fewer than 12 bytes
// written gives no entries, and the count is clipped to what fits. For example, with 12 + 2
// entries' worth of bytes and a count of 5, only 2 entries are returned.
std::vector<UsbDriverInfoEntry> entriesOf(const std::vector<uint8_t>& out, uint32_t written) {
  std::vector<UsbDriverInfoEntry> entries;
  if (written < 12) return entries;
  uint32_t count = 0;
  memcpy(&count, out.data() + 8, sizeof count);
  entries.resize(std::min<size_t>(count, (written - 12) / sizeof(UsbDriverInfoEntry)));
  if (!entries.empty()) memcpy(entries.data(), out.data() + 12, entries.size() * sizeof entries[0]);
  return entries;
}

class UsbOverEthernetPath : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(std::string(kFpgaDirectory) + "/FpgaFiles");
    // Two design files, so the open has an older and a newer one to choose between. It must pick
    // 9.
    for (int version : {5, 9}) {
      std::ofstream(std::string(kFpgaDirectory) + "/FpgaFiles/USB8200_emulated_" + std::to_string(version) + ".CFD")
          << "design " << version << "\n";
    }
    // The first adapter holds a resistor (device 1) and a relay board (handle 2); the second holds
    // one resistor. The path starts only once both adapters listen.
    first_.devices().plugIn({kResistorDriverType, {{300, nullptr}}, 9});
    first_.devices().plugIn({kRelayDriverType, {{500, nullptr}}});
    second_.devices().plugIn({kResistorDriverType, {{301, nullptr}}, 9});
    first_.start();
    second_.start();
    first_.announce();
    path_->start(settings_);
  }

  void TearDown() override { path_->shutdown(); }

  std::vector<UsbDriverInfoEntry> list(const char* adapter, PathStatus* status = nullptr) {
    std::vector<uint8_t> out(4108);
    uint32_t written = 0;
    const uint32_t target = targetOf(adapter);
    // The request is the adapter's 4-byte address. The reply fills out, and written says how much
    // of it was used.
    const PathStatus listed = path_->driverInfo(32, out, written, Bytes(reinterpret_cast<const uint8_t*>(&target), 4));
    if (status != nullptr) *status = listed;
    // A caller that asks for the status takes on its failures. Without that, the listing must
    // succeed.
    EXPECT_TRUE(status != nullptr || listed.ok()) << listed.text;
    return entriesOf(out, written);
  }

  PathStatus open(const Qor_InterfaceInfo_t& info, std::unique_ptr<Device>& device) {
    return path_->open(info, device);
  }

  // The adapter's connections once closed ones are gone.
  static size_t settledConnections(const emulator::UsbOverEthernetAdapter& adapter, size_t expected) {
    // Closes are seen by the adapter only after a delay, so this polls every 5 ms for at most 200
    // turns, about one second. It returns the last count whether or not that count is the expected
    // one.
    for (int i = 0; i < 200 && adapter.openConnections() != expected; ++i) std::this_thread::sleep_for(5ms);
    return adapter.openConnections();
  }

  emulator::UsbOverEthernetAdapter first_{700, "127.0.0.2", kUsbPort};
  emulator::UsbOverEthernetAdapter second_{701, "127.0.0.3", kUsbPort};
  PathSettings settings_;
  // Built when the fixture is constructed but started only in SetUp, after the adapters listen.
  std::unique_ptr<AccessPath> path_ = makeUsbOverEthernetPath(kFpgaDirectory, UOE_LIBRARY);
};

TEST_F(UsbOverEthernetPath, ListsTheDevicesBehindEachAdapterAndLetsTheConnectionGo) {
  const auto first = list("127.0.0.2");
  // Entries come in plug order: the resistor as device 1, then the relay board.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].hostInterfaceType, kResistorHostType);
  EXPECT_EQ(first[0].communicationType, 5u);
  EXPECT_EQ(first[0].deviceNumber, 1u);
  EXPECT_EQ(first[0].serialNumber, 300u);
  EXPECT_EQ(first[1].hostInterfaceType, kRelayHostType);
  EXPECT_EQ(first[1].serialNumber, 500u);
  const auto second = list("127.0.0.3");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].serialNumber, 301u);
  // A listing does not keep its connection, so both adapters end with none.
  EXPECT_EQ(settledConnections(first_, 0), 0u);
  EXPECT_EQ(settledConnections(second_, 0), 0u);
}

// Both adapters list a USB8200 as device 1: each open drives the device behind its own adapter.
TEST_F(UsbOverEthernetPath, AnOpenForAnotherAdapterDrivesThatAdaptersDevice) {
  std::unique_ptr<Device> onFirst;
  std::unique_ptr<Device> onSecond;
  ASSERT_TRUE(open(descriptor("127.0.0.2", kResistorHostType, 1), onFirst).ok());
  const PathStatus opened = open(descriptor("127.0.0.3", kResistorHostType, 1), onSecond);
  ASSERT_TRUE(opened.ok()) << opened.text;
  // deviceIdentifier is the device's serial: 300 behind the first adapter, 301 behind the second.
  EXPECT_EQ(onFirst->properties.deviceIdentifier, 300u);
  EXPECT_EQ(onSecond->properties.deviceIdentifier, 301u);
  ASSERT_TRUE(onFirst->fpgaRegisterWrite(7, 0x111).ok());
  ASSERT_TRUE(onSecond->fpgaRegisterWrite(7, 0x222).ok());
  EXPECT_EQ(first_.devices().fpgaRegister(1, 7), 0x111u);
  EXPECT_EQ(second_.devices().fpgaRegister(1, 7), 0x222u);
  uint32_t value = 0;
  ASSERT_TRUE(onSecond->fpgaRegisterRead(7, value).ok());
  EXPECT_EQ(value, 0x222u);
}

// The model without a design file is never entered in a list of designs checked: its port holds the connection
// all the same, also across a listing and the close of another port.
TEST_F(UsbOverEthernetPath, TheConnectionIsHeldByEveryOpenPort) {
  std::unique_ptr<Device> relays;
  std::unique_ptr<Device> resistors;
  ASSERT_TRUE(open(descriptor("127.0.0.2", kRelayHostType, 1), relays).ok());
  ASSERT_TRUE(open(descriptor("127.0.0.2", kResistorHostType, 1), resistors).ok());
  EXPECT_EQ(list("127.0.0.2").size(), 2u);
  resistors.reset();
  // The relay port still works after the resistor port closed. Handle 2 is the relay board on the
  // first adapter.
  ASSERT_TRUE(relays->fpgaRegisterWrite(3, 1).ok());
  EXPECT_EQ(first_.devices().fpgaRegister(2, 3), 1u);
  // The two opens and the listing all shared one accepted connection.
  EXPECT_EQ(first_.acceptedConnections(), 1u);  // one connection for the ports and the listing
  // The relay port alone still holds the connection after the resistor port's close.
  EXPECT_EQ(settledConnections(first_, 1), 1u);
  relays.reset();
  EXPECT_EQ(settledConnections(first_, 0), 0u);
}

TEST_F(UsbOverEthernetPath, AnOutdatedDesignIsReplacedOnceAndACurrentOneKept) {
  // Version 5 is older than the newest file, so the next open must replace it.
  first_.devices().setFpgaRegister(1, emulator::kDesignVersionRegister, 5);
  std::unique_ptr<Device> device;
  ASSERT_TRUE(open(descriptor("127.0.0.2", kResistorHostType, 1), device).ok());
  EXPECT_EQ(first_.devices().downloads(),
            std::vector<std::string>{std::string(kFpgaDirectory) + "/FpgaFiles/USB8200_emulated_9.CFD"});
  uint32_t version = 0;
  ASSERT_TRUE(device->fpgaDesignVersion(version).ok());
  EXPECT_EQ(version, 9u);
  device.reset();
  ASSERT_TRUE(open(descriptor("127.0.0.2", kResistorHostType, 1), device).ok());
  // The second open finds version 9 and downloads nothing. The second adapter's device is never
  // touched.
  EXPECT_EQ(first_.devices().downloads().size(), 1u);
  EXPECT_EQ(second_.devices().downloads().size(), 0u);
}

TEST_F(UsbOverEthernetPath, EachDownloadOutcomeEndsTheOpenAsItShould) {
  // number starts at 2 because SetUp's resistor is device 1. It counts up with each plugged
  // device, and the listing before each open takes in the new device.
  for (uint32_t number = 2; const test::UsbDownloadCase& c : test::kUsbDownloadCases) {
    SCOPED_TRACE(c.name);
    const int handle =
        first_.devices().plugIn({kResistorDriverType, {{300 + number, nullptr}}, test::kOutdatedDesignVersion});
    first_.devices().setDownloadOutcome(handle, c.outcome);
    list("127.0.0.2");
    std::unique_ptr<Device> device;
    const PathStatus status = open(descriptor("127.0.0.2", kResistorHostType, number++), device);
    EXPECT_EQ(status.code, c.pathCode);
    EXPECT_NE(status.text.find(c.pathText), std::string::npos) << status.text;
    // The open returns a device exactly when its code is 0.
    EXPECT_EQ(device == nullptr, c.pathCode != 0);
    EXPECT_EQ(first_.devices().fpgaRegister(handle, emulator::kDesignVersionRegister), c.version);
  }
}

TEST_F(UsbOverEthernetPath, FailedOpensSayWhyAndGiveTheConnectionBack) {
  // A firmware model behind the adapter, for the case of a model the path does not serve.
  first_.devices().plugIn({kCrxDriverType, {{900, nullptr}}});
  const struct {
    const char* what;
    Qor_InterfaceInfo_t info;
    uint32_t code;
    const char* text;
  } cases[] = {
      {"device number beyond the table", descriptor("127.0.0.2", kResistorHostType, 129),
       QOR_ERR_SERVER_TOO_MANY_DEVICES, ""},
      {"no such device", descriptor("127.0.0.2", kResistorHostType, 2), QOR_ERR_USB_DEVICE_NOT_AVAILABLE,
       "USB8200 #2 is not available"},
      {"no such controller", descriptor("127.0.0.2", kResistorHostType, 1, 2), QOR_ERR_USB_CONTROLLER_NOT_AVAILABLE,
       "USB8200 #1 controller 2 is not available"},
      {"a model not served", descriptor("127.0.0.2", 17, 1), QOR_ERR_USB_NOT_SUPPORTED,
       "device not supported for usb over ethernet connection"},
      {"no adapter there", descriptor("127.0.0.9", kResistorHostType, 1), QOR_ERR_USB_CONNECT,
       "connect failed - ethernet - connection failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Device> device;
    const PathStatus status = open(c.info, device);
    EXPECT_EQ(status.code, c.code);
    EXPECT_EQ(status.text, c.text);
    EXPECT_EQ(device, nullptr);
  }
  EXPECT_EQ(settledConnections(first_, 0), 0u);
}

TEST_F(UsbOverEthernetPath, AnAdapterThatReportsAnUnknownEnumerationStatusListsNothing) {
  // The 7 set here is the status that the error text reports as '0x7'.
  first_.setEnumeration(3, 7);
  PathStatus status;
  EXPECT_TRUE(list("127.0.0.2", &status).empty());
  EXPECT_EQ(status.code, QOR_ERR_USB_NOT_SUPPORTED);
  EXPECT_EQ(status.text, "received unknown device enumeration status '0x7'");
  std::unique_ptr<Device> device;
  // The open fails with the same text as the listing.
  EXPECT_EQ(open(descriptor("127.0.0.2", kRelayHostType, 1), device).text, status.text);
}

TEST_F(UsbOverEthernetPath, TheLibraryMustLoadInItsVersionWindow) {
  const struct {
    const char* library;
    uint32_t code;
    const char* text;
  } cases[] = {
      {HXUSB_LIBRARY, QOR_ERR_USB_VERSION_TOO_NEW, "dll version 225 > maximum dll version 199"},
      {"libuoe_absent.so", QOR_ERR_USB_LOAD_LIBRARY, "unable to load 'libuoe_absent.so'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    // Each case builds its own path on a library other than the fixture's. The first case's
    // library loads but reports a version outside the window.
    const auto path = makeUsbOverEthernetPath(kFpgaDirectory, c.library);
    std::unique_ptr<Device> device;
    const PathStatus status = path->open(descriptor("127.0.0.2", kRelayHostType, 1), device);
    EXPECT_EQ(status.code, c.code);
    // Text is compared as a prefix, since the message may go on after it.
    EXPECT_EQ(status.text.rfind(c.text, 0), 0u) << status.text;
  }
}

// Listings, opens and closes of both adapters from several threads at once share the path's state safely.
TEST_F(UsbOverEthernetPath, ListingsOpensAndClosesRunTogether) {
  // Gives the second adapter a relay board too, so relay device 1 exists behind both adapters.
  second_.devices().plugIn({kRelayDriverType, {{501, nullptr}}});
  std::vector<std::thread> threads;
  for (const char* adapter : {"127.0.0.2", "127.0.0.3"}) {
    // One thread per adapter lists and one opens, 20 times each. Every device is closed at the end
    // of its loop turn.
    threads.emplace_back([&, adapter] {
      for (int i = 0; i < 20; ++i) EXPECT_FALSE(list(adapter).empty());
    });
    threads.emplace_back([&, adapter] {
      for (int i = 0; i < 20; ++i) {
        std::unique_ptr<Device> device;
        const PathStatus status = open(descriptor(adapter, kRelayHostType, 1), device);
        // A failure here returns only from this thread's lambda.
        ASSERT_TRUE(status.ok()) << status.text;
        EXPECT_TRUE(device->fpgaRegisterWrite(4, static_cast<uint32_t>(i)).ok());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Once all threads are joined, neither adapter may keep a connection.
  EXPECT_EQ(settledConnections(first_, 0), 0u);
  EXPECT_EQ(settledConnections(second_, 0), 0u);
}

// The stand-in keeps one connection per adapter, so a path that connected twice or let go of a connection it still
// uses would see it fail.
TEST_F(UsbOverEthernetPath, TheStandInHasOneConnectionPerAdapter) {
  void* library = dlopen(UOE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto connect =
      reinterpret_cast<decltype(&QorUSB_Platform_ConnectToTarget)>(dlsym(library, "QorUSB_Platform_ConnectToTarget"));
  const auto disconnect = reinterpret_cast<decltype(&QorUSB_Platform_DisconnectFromTarget)>(
      dlsym(library, "QorUSB_Platform_DisconnectFromTarget"));
  const auto version = reinterpret_cast<decltype(&QorUSB_Platform_Xilinx_Version_UoE)>(
      dlsym(library, "QorUSB_Platform_Xilinx_Version_UoE"));
  uint32_t connection = 0;
  uint32_t design = 0;
  ASSERT_EQ(connect(targetOf("127.0.0.2"), 4000, &connection), 0u);
  // The connection handle picks the adapter for the read of the version 9 design.
  EXPECT_EQ(version(kResistorDriverType, 1, &design, connection), 0u);
  EXPECT_EQ(design, 9u);
  uint32_t again = 0;
  EXPECT_EQ(connect(targetOf("127.0.0.2"), 4000, &again), 0xE0000301u);  // already connected
  EXPECT_EQ(connect(targetOf("127.0.0.9"), 4000, &again), 0xE0000300u);  // connection failed
  EXPECT_EQ(disconnect(targetOf("127.0.0.2")), 0u);
  EXPECT_EQ(disconnect(targetOf("127.0.0.2")), 0xE0000304u);  // no connection
  // After the disconnect, the old handle is refused like a missing connection.
  EXPECT_EQ(version(kResistorDriverType, 1, &design, connection), 0xE0000304u);
  dlclose(library);
}

// A connect finds the open port of its device: behind an adapter, by adapter, type and number.
TEST(UsbOverEthernetPorts, AreTheSameDeviceOnlyBehindTheSameAdapterWithTheSameTypeAndNumber) {
  const Qor_InterfaceInfo_t open = descriptor("127.0.0.2", kResistorHostType, 1);
  // The same device number and type on host USB, with flags and address cleared.
  Qor_InterfaceInfo_t onUsb = open;
  onUsb.flags = 0;
  memset(onUsb.ipAddress, 0, sizeof onUsb.ipAddress);
  const struct {
    const char* what;
    Qor_InterfaceInfo_t port;
    Qor_InterfaceInfo_t request;
    bool same;
  } cases[] = {
      {"the same device", open, descriptor("127.0.0.2", kResistorHostType, 1), true},
      {"another controller of a single-controller model", open, descriptor("127.0.0.2", kResistorHostType, 1, 2), true},
      {"the next device of the type", open, descriptor("127.0.0.2", kResistorHostType, 2), false},
      {"another type", open, descriptor("127.0.0.2", kRelayHostType, 1), false},
      {"another adapter", open, descriptor("127.0.0.3", kResistorHostType, 1), false},
      {"the device of that number on the host's USB", open, onUsb, false},
      {"a port on the host's USB", onUsb, open, false},
  };
  // sameDevice ignores the controller for a single-controller model. Adapter address, type, number
  // and the host-USB flag must all match.
  for (const auto& c : cases) EXPECT_EQ(sameDevice(c.port, c.request), c.same) << c.what;
}

}  // namespace
}  // namespace qor::daemon
