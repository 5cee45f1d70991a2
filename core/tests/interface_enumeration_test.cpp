// The interfaces of one device as the lists collect them, against controllers made up here, and the identity
// answers they are read from.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "enumeration/device_interfaces.hpp"
#include "interface_config_fixture.hpp"
#include "open/firmware_identity.hpp"
#include "qor_api.h"
#include "qor_test/files.hpp"

namespace {

using qor::client::addDeviceInterfaces;
using qor::client::FirmwareIdentity;
using Pairs = std::vector<std::pair<uint8_t, uint8_t>>;
using namespace qor::test;

// Of the open failures, only kNoSuchInterface leaves a controller out quietly; the failure cases
// below show the other codes reaching the result.
constexpr uint32_t kCouldNotConnect = 0x2000100;
constexpr uint32_t kNoSuchInterface = 0x2000009;
constexpr uint32_t kNoResponse = 0x2000205;

// One made-up controller: how its open, identity and close end, and what it tells.
struct Controller {
  // The defaults make a firmware controller of host type 58 whose every step succeeds and which
  // lists no interfaces.
  uint32_t openResult = 0;
  uint32_t interfaceHost = QOR_INTERFACE_HOST_FIRMWARE;
  uint32_t interfaceType = 0;  // of a controller without firmware
  uint32_t hostInterfaceType = 58;
  uint32_t identityResult = 0;
  Pairs interfaces = {};
  uint32_t closeResult = 0;
};

// Opening controller n hands out port n + 100, and of() maps a port back by subtracting 101, so
// controller 1 gets port 101. Every descriptor passed to open is recorded, even when the open
// fails. open_ tracks each port's state so openPorts can show that every open was closed.
class MadeUpControllers final : public qor::client::ControllerAccess {
 public:
  explicit MadeUpControllers(std::vector<Controller> controllers) : controllers_(std::move(controllers)) {}

  uint32_t open(Qor_InterfaceInfo_t& descriptor, uint32_t& port) override {
    opened.push_back(descriptor);
    // Controller numbers start at 1, and at() throws for a number beyond the list.
    const Controller& controller = controllers_.at(descriptor.controllerNumber - 1);
    if (controller.openResult != 0) return controller.openResult;
    port = descriptor.controllerNumber + 100u;
    open_[port] = true;
    return 0;
  }
  uint32_t interfaceHost(uint32_t port) override { return of(port).interfaceHost; }
  uint32_t interfaceType(uint32_t port) override { return of(port).interfaceType; }
  uint32_t hostInterfaceType(uint32_t port) override { return of(port).hostInterfaceType; }
  // The interfaces are filled in even when the identity result is a failure.
  uint32_t identity(uint32_t port, FirmwareIdentity& identity) override {
    identity.interfaces = of(port).interfaces;
    return of(port).identityResult;
  }
  // The port counts as closed even when the close result is a failure.
  uint32_t close(uint32_t port) override {
    open_[port] = false;
    return of(port).closeResult;
  }

  size_t openPorts() const {
    size_t count = 0;
    for (const auto& [port, isOpen] : open_) count += isOpen ? 1 : 0;
    return count;
  }

  // Each descriptor in the order open received it.
  std::vector<Qor_InterfaceInfo_t> opened;

 private:
  const Controller& of(uint32_t port) const { return controllers_.at(port - 101); }
  std::vector<Controller> controllers_;
  std::map<uint32_t, bool> open_;
};

// An Ethernet device as discovery finds it.
Qor_InterfaceData_t ethernetDevice() {
  Qor_InterfaceData_t device{};
  device.communicationType = QOR_COMMUNICATION_ETHERNET;
  device.hostInterfaceType = 18;
  device.serialNumber = 4711;
  device.deviceNumber = 2;
  device.ipAddress = htonl(0x7F000002);
  device.tcpPort = 5134;
  device.netmask = htonl(0xFF000000);
  device.gateway = htonl(0x7F0000FE);
  return device;
}

// "type/controller/interface" of each record.
std::vector<std::string> describe(const std::vector<Qor_InterfaceData_t>& list) {
  std::vector<std::string> texts;
  for (const Qor_InterfaceData_t& record : list) {
    texts.push_back(std::to_string(record.interfaceType) + "/" + std::to_string(record.controllerNumber) + "/" +
                    std::to_string(record.interfaceNumber));
  }
  return texts;
}

// Each record takes its communication type, serial and device number from the device, but its host
// interface type from the controller (11 instead of the device's 10). Firmware code 2 lists as
// type 4.
TEST(DeviceInterfaces, EveryControllerTellsItsInterfaces) {
  // Four controllers, as a four-channel USB device has, each with one CAN interface.
  const Controller can{.hostInterfaceType = 11, .interfaces = {{2, 1}}};
  MadeUpControllers controllers({can, can, can, can});
  Qor_InterfaceData_t device{};
  device.communicationType = QOR_COMMUNICATION_USB;
  device.hostInterfaceType = 10;
  device.serialNumber = 99;
  device.deviceNumber = 3;
  std::vector<Qor_InterfaceData_t> list;
  // The third argument is the number of controllers and the fourth the room for records; 1024 is
  // far more than needed here.
  ASSERT_EQ(addDeviceInterfaces(controllers, device, 4, 1024, list), 0u);
  EXPECT_EQ(describe(list), (std::vector<std::string>{"4/1/1", "4/2/1", "4/3/1", "4/4/1"}));
  for (const Qor_InterfaceData_t& record : list) {
    EXPECT_EQ(record.communicationType, QOR_COMMUNICATION_USB);
    EXPECT_EQ(record.hostInterfaceType, 11u);  // as the controller reports it
    EXPECT_EQ(record.serialNumber, 99u);
    EXPECT_EQ(record.deviceNumber, 3u);
  }
  ASSERT_EQ(controllers.opened.size(), 4u);
  for (uint8_t i = 0; i < 4; ++i) {
    EXPECT_EQ(controllers.opened[i].controllerNumber, i + 1);
    EXPECT_EQ(controllers.opened[i].deviceNumber, 3u);
  }
  EXPECT_EQ(controllers.openPorts(), 0u);
}

// Firmware codes map to interface types: 2 to 4, 3 to 5, 13 to 9, 18 to 8 and 24 to 14. Codes 0,
// 5, 26 and 255 are skipped without an error. Host type 76 lists every entry as type 13 whatever
// its code.
TEST(DeviceInterfaces, OnlyFirmwareCodesWithAnInterfaceTypeAreListed) {
  const struct {
    const char* what;
    uint32_t hostInterfaceType;
    Pairs interfaces;
    std::vector<std::string> listed;
  } cases[] = {
      {"codes 0, 5 and beyond the table give nothing",
       58,
       {{0, 1}, {2, 2}, {5, 3}, {13, 4}, {26, 5}, {255, 6}},
       {"4/1/2", "9/1/4"}},
      {"a controller that lists nothing", 58, {}, {}},
      {"the resistor model lists every entry as resistors", 76, {{12, 1}, {0, 2}}, {"13/1/1", "13/1/2"}},
      {"interface numbers as the firmware gives them", 58, {{3, 7}, {24, 9}, {18, 2}}, {"5/1/7", "14/1/9", "8/1/2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MadeUpControllers controllers({Controller{.hostInterfaceType = c.hostInterfaceType, .interfaces = c.interfaces}});
    std::vector<Qor_InterfaceData_t> list;
    EXPECT_EQ(addDeviceInterfaces(controllers, ethernetDevice(), 1, 1024, list), 0u);
    EXPECT_EQ(describe(list), c.listed);
  }
}

// The descriptor is opened with the binary IPv4 and Ethernet flags, the TCP port in deviceNumber
// and the device's address bytes. The record matches the device byte for byte, except for
// interface type, controller, interface and the host type reported by the controller.
TEST(DeviceInterfaces, AnEthernetDeviceIsOpenedByAddressAndPortAndKeepsItsNetworkData) {
  MadeUpControllers controllers({Controller{.interfaces = {{2, 1}}}});
  std::vector<Qor_InterfaceData_t> list;
  ASSERT_EQ(addDeviceInterfaces(controllers, ethernetDevice(), 1, 1024, list), 0u);
  ASSERT_EQ(controllers.opened.size(), 1u);
  const Qor_InterfaceInfo_t& descriptor = controllers.opened[0];
  EXPECT_EQ(descriptor.flags, QOR_INTERFACE_FLAG_BINARY_IPV4 | QOR_INTERFACE_FLAG_ETHERNET);
  EXPECT_EQ(descriptor.deviceNumber, 5134u);
  uint32_t address = 0;
  memcpy(&address, descriptor.ipAddress, sizeof address);
  EXPECT_EQ(address, htonl(0x7F000002));
  ASSERT_EQ(list.size(), 1u);
  Qor_InterfaceData_t expected = ethernetDevice();
  expected.interfaceType = QOR_INTERFACE_CAN;
  expected.controllerNumber = 1;
  expected.interfaceNumber = 1;
  expected.hostInterfaceType = 58;
  EXPECT_EQ(memcmp(&list[0], &expected, sizeof expected), 0);
}

// The controller's own interfaceType (LVDS, listed as 8) becomes one record numbered 1. Its host
// interface type stays the device's 42, not the controller's 58.
TEST(DeviceInterfaces, AControllerWithoutFirmwareIsOneInterface) {
  // Whatever such a controller would answer to 0xFF is not asked.
  MadeUpControllers controllers({Controller{
      .interfaceHost = QOR_INTERFACE_HOST_FPGA, .interfaceType = QOR_INTERFACE_LVDS, .interfaces = {{2, 5}}}});
  Qor_InterfaceData_t device = ethernetDevice();
  device.hostInterfaceType = 42;
  std::vector<Qor_InterfaceData_t> list;
  ASSERT_EQ(addDeviceInterfaces(controllers, device, 1, 1024, list), 0u);
  EXPECT_EQ(describe(list), std::vector<std::string>{"8/1/1"});
  EXPECT_EQ(list[0].hostInterfaceType, 42u);
}

// The second of three controllers fails. A no-such-interface open is skipped with result 0. A
// failed connect or identity is reported while the third controller is still listed. A failed
// close keeps the second's record, but the third is never listed. In every case no port is left
// open.
TEST(DeviceInterfaces, FailuresOfOneController) {
  const Controller can{.interfaces = {{2, 1}}};
  const struct {
    const char* what;
    Controller second;
    uint32_t result;
    std::vector<std::string> listed;
  } cases[] = {
      {"an open that fails is left out", Controller{.openResult = kNoSuchInterface}, 0, {"4/1/1", "4/3/1"}},
      {"an unreachable daemon is reported",
       Controller{.openResult = kCouldNotConnect},
       kCouldNotConnect,
       {"4/1/1", "4/3/1"}},
      {"an unanswered identity is reported",
       Controller{.identityResult = kNoResponse, .interfaces = {{2, 1}}},
       kNoResponse,
       {"4/1/1", "4/3/1"}},
      {"a failed close ends the device",
       Controller{.interfaces = {{2, 1}}, .closeResult = kNoResponse},
       kNoResponse,
       {"4/1/1", "4/2/1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MadeUpControllers controllers({can, c.second, can});
    std::vector<Qor_InterfaceData_t> list;
    EXPECT_EQ(addDeviceInterfaces(controllers, ethernetDevice(), 3, 1024, list), c.result);
    EXPECT_EQ(describe(list), c.listed);
    EXPECT_EQ(controllers.openPorts(), 0u);
  }
}

// Two controllers with two interfaces each. A room of 4 takes all of them. A room of 3 keeps only
// the first controller's two records, since the second's two would pass the room, and it reports
// 0x2000201 with the room in the text.
TEST(DeviceInterfaces, RecordsFillTheRoomAndNeverPassIt) {
  const Controller two{.interfaces = {{2, 1}, {2, 2}}};
  for (size_t room : {4u, 3u}) {
    SCOPED_TRACE(room);
    MadeUpControllers controllers({two, two});
    std::vector<Qor_InterfaceData_t> list;
    const uint32_t result = addDeviceInterfaces(controllers, ethernetDevice(), 2, room, list);
    EXPECT_LE(list.size(), room);
    EXPECT_EQ(controllers.openPorts(), 0u);
    if (room == 4) {
      EXPECT_EQ(result, 0u);
      EXPECT_EQ(list.size(), 4u);
    } else {
      EXPECT_EQ(result, 0x2000201u);
      EXPECT_EQ(list.size(), 2u);
      EXPECT_STREQ(Qor_GetLastErrorDescription(),
                   "0x02000201 - API - response buffer too small - max number of interfaces (internal) = 3");
    }
  }
}

// An identity answer: the word at 36 counts the pairs from 40, of which `pairs` bytes follow.
std::vector<uint8_t> identityAnswer(uint32_t count, std::vector<uint8_t> pairs, uint32_t deviceCode = 61) {
  // The device code sits at offset 28 and the count at 36, with pairs from 40 onward. The other
  // bytes are zero.
  std::vector<uint8_t> answer(40 + pairs.size());
  memcpy(&answer[28], &deviceCode, sizeof deviceCode);
  memcpy(&answer[36], &count, sizeof count);
  std::copy(pairs.begin(), pairs.end(), answer.begin() + 40);
  return answer;
}

// The pairs read are the smaller of the count and the whole pairs present. A count of 16359 with 5
// bytes gives 2 pairs, and the odd fifth byte is dropped. A 30-byte answer ends before the count
// and gives none.
TEST(FirmwareIdentity, EntriesOnlyAsFarAsTheAnswerReaches) {
  const struct {
    const char* what;
    std::vector<uint8_t> answer;
    Pairs interfaces;
  } cases[] = {
      {"as counted", identityAnswer(2, {2, 1, 3, 2}), {{2, 1}, {3, 2}}},
      {"a count beyond the answer", identityAnswer(16359, {2, 1, 3, 2, 4}), {{2, 1}, {3, 2}}},
      {"a count below the pairs sent", identityAnswer(1, {2, 1, 3, 2}), {{2, 1}}},
      {"an answer that ends before the count", std::vector<uint8_t>(30, 0xFF), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(qor::client::parseIdentity(c.answer).interfaces, c.interfaces);
  }
  EXPECT_EQ(qor::client::parseIdentity(identityAnswer(0, {})).deviceCode, 61u);
}

// Models 19 and 57 have no firmware and give interface type 8, models 36 and 71 give 3, models 33
// and 73 give 13, and the rest give 0. Controller counts are 4 for model 3, 3 for model 14 and 1
// for model 58. Unknown model 87 still succeeds, with 0 controllers.
TEST(InterfaceFacts, ModelsWithoutFirmwareAndTheirControllers) {
  const struct {
    uint32_t hostInterfaceType;
    uint32_t noFirmware;
    uint8_t controllers;
  } cases[] = {{19, 8, 1},  {57, 8, 1}, {36, 3, 1}, {71, 3, 1}, {33, 13, 1},
               {73, 13, 1}, {3, 0, 4},  {14, 0, 3}, {58, 0, 1}, {87, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostInterfaceType);
    Qor_InterfaceInfo_t info{};
    info.hostInterfaceType = c.hostInterfaceType;
    EXPECT_EQ(Qor_Interface_InterfaceType_NoFirmware(&info), c.noFirmware);
    // Starting at 0xFF makes the 0 written for model 87 visible.
    uint8_t controllers = 0xFF;
    EXPECT_EQ(Qor_Interface_GetMaxNumberOfControllers(c.hostInterfaceType, &controllers), 0u);
    EXPECT_EQ(controllers, c.controllers);
  }
}

// count carries the room in and the number of adapters found out. More adapters than room, or no
// settings file, gives 0x200000D with a count of 0. No install directory gives 0x2000102.
TEST(ScanableAdapters, TheSettingsFileOfTheInstallation) {
  const std::string adapter = "<Adapter address=\"127.0.0.1\" netmask=\"255.0.0.0\"/>";
  const std::string twoAdapters = "<Settings><Ethernet>" + adapter +
                                  "<Adapter address=\"10.1.2.3\" netmask=\"255.255.0.0\"/></Ethernet></Settings>";
  const struct {
    const char* what;
    std::string installDir;
    const char* content;
    uint32_t room;
    uint32_t result;
    uint32_t found;
  } cases[] = {
      {"two adapters", "/tmp/qor", twoAdapters.c_str(), 4, 0, 2},
      {"no adapter", "/tmp/qor", "<Settings/>", 4, 0, 0},
      {"more adapters than room", "/tmp/qor", twoAdapters.c_str(), 1, 0x200000D, 0},
      {"no settings file", "/tmp/qor", nullptr, 4, 0x200000D, 0},
      {"a path of 1024 bytes", "/tmp/qor/" + std::string(1024 - 9 - 17, 'd'), nullptr, 4, 0x200000D, 0},
      {"no installation directory", "", nullptr, 4, 0x2000102, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    configure(c.installDir.empty() ? nullptr : c.installDir.c_str(), "interfaces.xml");
    // Creates the directory so the settings file can be written; a failure because it already
    // exists does not matter.
    mkdir("/tmp/qor", 0755);
    removeFile("/tmp/qor/qor_settings.xml");
    if (c.content != nullptr) {
      ASSERT_TRUE(writeFile("/tmp/qor/qor_settings.xml", c.content));
    }
    Qor_NetworkAdapter_t adapters[4] = {};
    uint32_t count = c.room;
    EXPECT_EQ(Qor_Ethernet_GetScanableAdaptersFromSettingsFile(&count, adapters), c.result);
    EXPECT_EQ(count, c.found);
    // Only the long case passes 1000: "/tmp/qor/" plus 998 d's makes 1007 characters, and
    // "/qor_settings.xml" brings the path to 1024 bytes.
    if (c.result == 0x200000D && c.installDir.size() > 1000) {
      EXPECT_STREQ(Qor_GetLastErrorDescription(),
                   "0x0200000D - API - configuration error - path to installation directory of Qor-API is too long");
    }
  }
  configure(nullptr, nullptr);
  Qor_NetworkAdapter_t adapters[2] = {};
  uint32_t count = 2;
  configure("/tmp/qor", "interfaces.xml");
  // Re-reads with room for exactly two adapters, to check the values of the second one.
  ASSERT_TRUE(writeFile("/tmp/qor/qor_settings.xml", twoAdapters));
  ASSERT_EQ(Qor_Ethernet_GetScanableAdaptersFromSettingsFile(&count, adapters), 0u);
  EXPECT_EQ(adapters[1].address, htonl(0x0A010203));
  EXPECT_EQ(adapters[1].netmask, htonl(0xFFFF0000));
  configure(nullptr, nullptr);
}

// Port 3 is not open, so the call fails with 0x200000A and leaves the serial as it was. Listing
// COM ports is not available, even with null arguments.
TEST(InterfaceFacts, AClosedPortHasNoSerialNumber) {
  uint32_t serial = 7;
  EXPECT_EQ(Qor_Interface_GetSerialNumber(3, &serial), 0x200000Au);
  EXPECT_EQ(serial, 7u);
  EXPECT_EQ(Qor_Serial_GetComPorts(nullptr, nullptr), 0x200020Bu);
}

}  // namespace
