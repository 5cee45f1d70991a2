// The interface lists on the whole road: emulated Ethernet devices that answer the daemon's discovery on loopback,
// the daemon as a process, and the lists, the helpers around them and the rebuild of the configuration file in
// this process's library.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interface_config_fixture.hpp"
#include "qor_emulator/discovery_responder.hpp"
#include "qor_emulator/frame.hpp"
#include "qor_shared/firmware_records.hpp"
#include "qor_test/files.hpp"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

using namespace std::chrono_literals;
using emulator::Bytes;
using emulator::ReceivedFrame;
using emulator::Reply;

// Firmware interface code of a LIN interface; device 222's single entry with this code is listed
// as type 5, while the kCanFirmwareCode entries of 111 are listed as type 4, as kListed shows.
constexpr uint8_t kLinFirmwareCode = 3;
constexpr uint8_t kNoApiNumber = 0;  // a firmware interface code that stands for no interface type
// Host type reported by device 222, which its records carry as hostInterfaceType; kSecondModelCode
// is the device code in its identity answer.
constexpr uint32_t kSecondModel = 75;
constexpr uint32_t kSecondModelCode = 68;
// Gateway of device 111 in host byte order; its list records carry htonl(kGateway), while device
// 222, configured without a gateway, reports 0.
constexpr uint32_t kGateway = 0x7F0000FE;
// Command that the NetworkParameters handler answers; its first parameter word chooses serial
// number (5), settings (7) or, for any other value, the gateway.
constexpr uint8_t kNetworkCommand = 0x0C;

const Qor_NetworkAdapter_t kLoopback{htonl(0x7F000001), htonl(0xFF000000)};

// Members are built in declaration order, so device exists before network is constructed around
// it; swapping the two fields would hand network a device not yet built.
struct EmulatedDevice {
  EmulatedDevice(emulator::DeviceConfig config, const char* address, uint16_t tcpPort)
      : device(std::move(config)), network(device, address, tcpPort) {
    // Serving starts in the constructor, so the device is reachable on its address and port as
    // soon as it exists.
    network.start();
  }
  emulator::Device device;
  emulator::TcpFrontEnd network;
};

// Each value becomes four bytes in host byte order, back to back: words({a, b}) gives 8 bytes, a
// in bytes 0 to 3 and b in bytes 4 to 7.
Bytes words(std::initializer_list<uint32_t> values) {
  Bytes bytes(values.size() * 4);
  size_t offset = 0;
  for (uint32_t value : values) {
    memcpy(&bytes[offset], &value, sizeof value);
    offset += sizeof value;
  }
  return bytes;
}

// "type/controller/interface serial" of each record, in order of serial and interface number.
std::vector<std::string> describe(std::vector<Qor_InterfaceData_t> list) {
  // Sorting a copy by (serial, interface number) makes the comparison independent of the order in
  // which devices answered; the controller number is not part of the key.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return std::tie(a.serialNumber, a.interfaceNumber) < std::tie(b.serialNumber, b.interfaceNumber);
  });
  std::vector<std::string> texts;
  for (const Qor_InterfaceData_t& record : list) {
    // A record of type 4, controller 1 and interface 2 on serial 111 becomes "4/1/2 111".
    texts.push_back(std::to_string(record.interfaceType) + "/" + std::to_string(record.controllerNumber) + "/" +
                    std::to_string(record.interfaceNumber) + " " + std::to_string(record.serialNumber));
  }
  return texts;
}

// Device 111's third entry, without interface type, has no record, so the three lines are 111's
// two CAN interfaces and 222's LIN interface.
const std::vector<std::string> kListed = {"4/1/1 111", "4/1/2 111", "5/1/1 222"};

// Two devices on loopback: 111 (the Ethernet model: two CAN interfaces and an entry without interface type) and
// 222 (another model: one LIN interface).
class InterfaceListRoad : public ::testing::Test {
 protected:
  // Both devices and the discovery responder run before the daemon is started and the library
  // connected, so any list request in a test can reach them.
  void SetUp() override {
    emulator::Identity first;
    first.deviceCode = 61;
    // Interface numbers 1 and 2 carry CAN; number 3 carries the code without interface type and
    // must not appear in any list.
    first.interfaces = {{kCanFirmwareCode, 1}, {kCanFirmwareCode, 2}, {kNoApiNumber, 3}};
    first_ = std::make_unique<EmulatedDevice>(
        emulator::DeviceConfig{.serialNumber = 111, .hostType = kEthernetModel, .identity = first, .gateway = kGateway},
        "127.0.0.2", 5134);
    emulator::Identity second;
    second.deviceCode = kSecondModelCode;
    second.interfaces = {{kLinFirmwareCode, 1}};
    second_ = std::make_unique<EmulatedDevice>(
        emulator::DeviceConfig{.serialNumber = 222, .hostType = kSecondModel, .identity = second}, "127.0.0.3", 5135);
    answerDiscovery({first_.get(), second_.get()});
    daemon_ = std::make_unique<DaemonProcess>(QORAPID_PROGRAM);
    ASSERT_TRUE(connectLibraryToDaemon());
  }

  void TearDown() override {
    // Every port number is closed, including any a test opened and left open, and only then does
    // the daemon process end.
    for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) Qor_CloseInterface(port);
    daemon_.reset();
  }

  // The Ethernet list behind the loopback adapter, whole records.
  static uint32_t ethernetList(uint32_t& count, std::vector<Qor_InterfaceData_t>& list) {
    // count goes in as the room of the array and comes back as the number of records written;
    // resizing to it leaves list with only real records.
    list.assign(count, Qor_InterfaceData_t{});
    const uint32_t result = Qor_Interface_GetInterfaceList_Ethernet(0, &count, list.data(), sizeof list[0], &kLoopback);
    list.resize(count);
    return result;
  }

  // "qor_settings.xml" of the configured installation names the loopback adapter.
  static void writeSettings() {
    // The adapter named here is the same as kLoopback, so the whole list scans behind the same
    // adapter as the Ethernet list.
    ASSERT_TRUE(writeFile(std::string(ConfiguredFile::kDirectory) + "/qor_settings.xml",
                          "<Settings><Ethernet><Adapter address=\"127.0.0.1\" netmask=\"255.0.0.0\"/></Ethernet>"
                          "</Settings>"));
  }

  // Only these devices answer discovery from now on.
  void answerDiscovery(std::initializer_list<const EmulatedDevice*> devices) {
    // The old responder is destroyed before the new one is made, so two responders never run side
    // by side; a device left out of devices no longer answers discovery.
    responder_.reset();
    responder_ = std::make_unique<emulator::DiscoveryResponder>();
    for (const EmulatedDevice* device : devices) responder_->add(device->network);
    responder_->start();
  }

  std::unique_ptr<EmulatedDevice> first_;
  std::unique_ptr<EmulatedDevice> second_;
  std::unique_ptr<emulator::DiscoveryResponder> responder_;
  std::unique_ptr<DaemonProcess> daemon_;
};

TEST_F(InterfaceListRoad, TheEthernetListHoldsEveryInterfaceOfBothDevices) {
  uint32_t count = 16;
  std::vector<Qor_InterfaceData_t> list;
  // On failure the library's last error text is printed with the result.
  ASSERT_EQ(ethernetList(count, list), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(describe(list), kListed);
  for (const Qor_InterfaceData_t& record : list) {
    SCOPED_TRACE(record.serialNumber);
    const bool first = record.serialNumber == 111;
    EXPECT_EQ(record.communicationType, QOR_COMMUNICATION_ETHERNET);
    // Host type, address, port and gateway each come from the device the record belongs to, 111 or
    // 222; addresses are compared in network byte order.
    EXPECT_EQ(record.hostInterfaceType, first ? kEthernetModel : kSecondModel);
    EXPECT_EQ(record.ipAddress, htonl(first ? 0x7F000002 : 0x7F000003));
    EXPECT_EQ(record.tcpPort, first ? 5134 : 5135);
    EXPECT_EQ(record.netmask, htonl(0xFF000000));
    EXPECT_EQ(record.gateway, first ? htonl(kGateway) : 0u);
    EXPECT_GE(record.deviceNumber, 1u);
    EXPECT_EQ(record.adapterSerialNumber, 0u);
  }
  // Every port that the list opened is closed again.
  for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) EXPECT_EQ(Qor_CheckPortHandle(port), 0x200000Au);
}

TEST_F(InterfaceListRoad, ElementSizesAndRoom) {
  constexpr uint8_t kUntouched = 0xAB;
  // Worked cases: room 8 with 12-byte elements writes all three records into the first 36 bytes;
  // room 0 or 2 with full 40-byte records reports that more interfaces exist and writes 0 or 2;
  // element size 41, above the 40-byte record, is refused and writes none.
  const struct {
    const char* what;
    uint32_t room;
    uint32_t elementSize;
    uint32_t result;
    uint32_t written;
    const char* text;
  } cases[] = {
      {"twelve bytes of each record", 8, 12, 0, 3, nullptr},
      {"no room with interfaces present", 0, 40, 0x2000201, 0, "more interfaces are available"},
      {"room for two of three", 2, 40, 0x2000201, 2, "more interfaces are available"},
      {"records larger than the record", 8, 41, 0x2000206, 0, "maximum sizeo of Qor_InterfaceData_t: 40 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh 328-byte array per case, eight of the widest elements tried, filled with 0xAB.
    std::vector<uint8_t> array(8 * 41, kUntouched);
    uint32_t count = c.room;
    EXPECT_EQ(Qor_Interface_GetInterfaceList_Ethernet(0, &count, array.data(), c.elementSize, &kLoopback), c.result);
    EXPECT_EQ(count, c.written);
    if (c.text != nullptr) {
      EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find(c.text), std::string::npos);
    }
    // Bytes from written times elementSize onward must keep 0xAB: in the 12-byte case 36 bytes may
    // change and the other 292 may not, so the list writes nothing past its records.
    const size_t used = c.written * c.elementSize;
    EXPECT_TRUE(std::all_of(array.begin() + static_cast<long>(used), array.end(),
                            [](uint8_t byte) { return byte == kUntouched; }));
  }
  // Twelve bytes: type, numbers, attachment, host type and serial number.
  std::vector<uint8_t> array(3 * 12);
  uint32_t count = 3;
  ASSERT_EQ(Qor_Interface_GetInterfaceList_Ethernet(0, &count, array.data(), 12, &kLoopback), 0u);
  std::vector<Qor_InterfaceData_t> list(count);
  // Each 12-byte element is copied into a zeroed full record, so fields beyond the first 12 bytes
  // stay zero while describe still sees type, numbers and serial.
  for (uint32_t i = 0; i < count; ++i) memcpy(&list[i], &array[i * 12], 12);
  EXPECT_EQ(describe(list), kListed);
  // communicationType lies within those 12 bytes; if it did not, it would read as zero here.
  for (const Qor_InterfaceData_t& record : list) EXPECT_EQ(record.communicationType, QOR_COMMUNICATION_ETHERNET);
}

// A device that fails fails the list: every device is tried, then the list ends with the failure and writes no
// record, and *count says so, alone and as the whole list's last part.
TEST_F(InterfaceListRoad, AFailedDeviceLeavesNoRecordAndACountOfNone) {
  constexpr uint8_t kUntouched = 0xAB;
  // Code of the negative acknowledge with which device 222 refuses the list's identity question.
  constexpr uint32_t kBusy = 0x1F;
  // The open's identity question is answered; the list's own, 8 zero bytes, is refused.
  second_->device.onCommand(firmware::kIdentityCommand, [](const ReceivedFrame& frame) -> Reply {
    if (frame.parameters().size() == 8 && frame.parameterWord(4) == 0) return frame.negativeAcknowledge(kBusy, "busy");
    // Every other identity question gets device code kSecondModelCode, one interface, then the
    // pair of LIN code and interface 1, the identity the fixture gave this device.
    firmware::IdentityHead head{};
    head.deviceCode = kSecondModelCode;
    head.interfaceCount = 1;
    Bytes data(sizeof head);
    memcpy(data.data(), &head, sizeof head);
    data.insert(data.end(), {kLinFirmwareCode, 1});
    return frame.response(data);
  });
  // The whole list needs the configured installation and its settings file; without the file it
  // fails before any scan.
  ConfiguredFile configured;
  writeSettings();
  const struct {
    const char* what;
    uint32_t (*list)(uint32_t* count, void* array);
  } lists[] = {
      {"the Ethernet list",
       [](uint32_t* count, void* array) {
         return Qor_Interface_GetInterfaceList_Ethernet(0, count, array, sizeof(Qor_InterfaceData_t), &kLoopback);
       }},
      {"the whole list",
       [](uint32_t* count, void* array) {
         return Qor_Interface_GetInterfaceList(0, count, array, sizeof(Qor_InterfaceData_t));
       }},
  };
  for (const auto& l : lists) {
    SCOPED_TRACE(l.what);
    // Room for eight records, filled with 0xAB, with a count of 8 going in.
    std::vector<uint8_t> array(8 * sizeof(Qor_InterfaceData_t), kUntouched);
    uint32_t count = 8;
    EXPECT_NE(l.list(&count, array.data()), 0u);
    EXPECT_EQ(count, 0u);
    // Not one byte changes, so the records of device 111, which answers normally, are dropped
    // together with 222's failure.
    EXPECT_TRUE(std::all_of(array.begin(), array.end(), [](uint8_t byte) { return byte == kUntouched; }));
  }
}

TEST_F(InterfaceListRoad, TheWholeListScansTheAdaptersOfTheSettingsFile) {
  ConfiguredFile configured;
  std::vector<Qor_InterfaceData_t> list(16);
  uint32_t count = 16;
  // Without the settings file there is nothing to scan behind.
  EXPECT_EQ(Qor_Interface_GetInterfaceList(0, &count, list.data(), sizeof list[0]), 0x200000Du);
  // The count comes back 0 on this failure, though 16 went in.
  EXPECT_EQ(count, 0u);
  writeSettings();
  Qor_NetworkAdapter_t adapters[4];
  uint32_t adapterCount = 4;
  // The adapter list read from the settings file holds exactly one adapter, in the same network
  // byte order as kLoopback.
  ASSERT_EQ(Qor_Ethernet_GetScanableAdaptersFromSettingsFile(&adapterCount, adapters), 0u);
  ASSERT_EQ(adapterCount, 1u);
  EXPECT_EQ(adapters[0].address, kLoopback.address);
  EXPECT_EQ(adapters[0].netmask, kLoopback.netmask);
  // count is set back to the room before each call, since every call overwrites it.
  count = 16;
  ASSERT_EQ(Qor_Interface_GetInterfaceList(0, &count, list.data(), sizeof list[0]), 0u)
      << Qor_GetLastErrorDescription();
  list.resize(count);
  EXPECT_EQ(describe(list), kListed);
  // Without Ethernet nothing is connected here: this daemon has no card or USB path.
  count = 16;
  EXPECT_EQ(Qor_Interface_GetInterfaceList(1, &count, list.data(), sizeof list[0]), 0u);
  EXPECT_EQ(count, 0u);
  count = 16;
  // A first argument of 2 is refused, again with count 0.
  EXPECT_EQ(Qor_Interface_GetInterfaceList(2, &count, list.data(), sizeof list[0]), 0x2000209u);
  EXPECT_EQ(count, 0u);
}

TEST_F(InterfaceListRoad, TheRebuiltConfigurationFileListsTheConnectedInterfaces) {
  ConfiguredFile configured;
  writeSettings();
  // Both option words zero with a null path rebuild the configured file.
  const uint32_t options[2] = {0, 0};
  ASSERT_EQ(Qor_Interface_UpdateAllInterfaces(nullptr, options), 0u) << Qor_GetLastErrorDescription();
  const FileContent content = readConfiguration(ConfiguredFile::kPath);
  // Each entry is identifier, availability and name: Ethernet identifiers read serial, "Ethernet",
  // controller, interface and type name, with availability 1 and an empty name; 111's entry
  // without interface type gets no entry.
  EXPECT_EQ(content.interfaces, (std::vector<std::string>{"111_Ethernet_1_1_CAN 1 ", "111_Ethernet_1_2_CAN 1 ",
                                                          "222_Ethernet_1_1_LIN 1 "}));
  // One device entry per serial, in the order its interfaces appear.
  EXPECT_EQ(content.devices, (std::vector<std::string>{"111", "222"}));
  // A device that is gone stays in the file, unavailable.
  answerDiscovery({first_.get()});
  // Device 222 is dropped from the responder before its device and network are destroyed.
  second_.reset();
  ASSERT_EQ(Qor_Interface_UpdateAllInterfaces(nullptr, options), 0u) << Qor_GetLastErrorDescription();
  // 222's entry keeps its place; only its availability turns to 0.
  EXPECT_EQ(
      readConfiguration(ConfiguredFile::kPath).interfaces,
      (std::vector<std::string>{"111_Ethernet_1_1_CAN 1 ", "111_Ethernet_1_2_CAN 1 ", "222_Ethernet_1_1_LIN 0 "}));
}

TEST_F(InterfaceListRoad, PortsByInterfaceType) {
  const Qor_InterfaceInfo_t info = ethernetDescriptor("127.0.0.2", 5134);
  uint32_t port = QOR_NO_PORT;
  // Device 111 is opened at its address; the other ports are looked up from this one.
  ASSERT_EQ(Qor_OpenInterface(&info, &port), 0u);
  // instance counts from 0 among interfaces of the asked type: CAN instance 0 is interface 1,
  // instance 1 is interface 2, instance 2 does not exist, and 111 has no LIN interface at all.
  const struct {
    const char* what;
    uint8_t interfaceType;
    uint8_t instance;
    uint32_t result;
    uint8_t interfaceNumber;
  } cases[] = {
      {"the first CAN interface", QOR_INTERFACE_CAN, 0, 0, 1},
      {"the second CAN interface", QOR_INTERFACE_CAN, 1, 0, 2},
      {"no third CAN interface", QOR_INTERFACE_CAN, 2, 0x2000009, 0},
      {"no LIN interface", QOR_INTERFACE_LIN, 0, 0x2000009, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // other starts at 7, so a failing lookup must visibly set it to QOR_NO_PORT.
    uint32_t other = 7;
    EXPECT_EQ(Qor_Interface_GetPortHandleByInterfaceTypeAndInstance(port, c.interfaceType, c.instance, &other),
              c.result);
    if (c.result != 0) {
      EXPECT_EQ(other, QOR_NO_PORT);
      EXPECT_STREQ(Qor_GetLastErrorDescription(),
                   "0x02000009 - API - invalid interface - the interface does not exist on the device");
      continue;
    }
    Qor_InterfaceInfo_t opened{};
    ASSERT_EQ(Qor_GetInterfaceInfo(other, &opened), 0u);
    EXPECT_EQ(opened.interfaceNumber, c.interfaceNumber);
    EXPECT_EQ(Qor_GetInterfaceType(other), static_cast<uint32_t>(QOR_INTERFACE_CAN));
    // Ports found in the loop are closed here; the port from the lookup by type below stays open
    // until TearDown.
    EXPECT_EQ(Qor_CloseInterface(other), 0u);
  }
  uint32_t other = QOR_NO_PORT;
  ASSERT_EQ(Qor_Interface_GetPortHandleByInterfaceType(port, QOR_INTERFACE_CAN, &other), 0u);
  EXPECT_NE(other, port);
  // The port the lookups started from stays valid after other ports were opened from it.
  EXPECT_EQ(Qor_CheckPortHandle(port), 0u);
}

// Models number their interfaces from 1, 20, 21 or 22; each is reached over Ethernet here, emulated with the
// firmware's code of its model.
TEST(FirstAvailableInterface, TheModelsFirstInterfaceNumber) {
  const struct {
    uint32_t model;
    uint32_t firmwareCode;
    uint8_t interfaceNumber;
  } cases[] = {{58, 61, 21}, {76, 76, 21}, {72, 63, 20}, {80, 80, 22}, {11, 27, 1}};
  std::vector<std::unique_ptr<EmulatedDevice>> devices;
  uint32_t serial = 500;
  for (const auto& c : cases) {
    emulator::Identity identity;
    identity.deviceCode = c.firmwareCode;
    identity.interfaces = {{kCanFirmwareCode, c.interfaceNumber}};
    const std::string address = "127.0.1." + std::to_string(devices.size() + 1);
    devices.push_back(std::make_unique<EmulatedDevice>(
        emulator::DeviceConfig{.serialNumber = serial++, .hostType = c.model, .identity = identity}, address.c_str(),
        5134));
  }
  // No discovery responder runs here; each device is opened by its address directly.
  DaemonProcess daemon(QORAPID_PROGRAM);
  ASSERT_TRUE(connectLibraryToDaemon());
  for (size_t i = 0; i < devices.size(); ++i) {
    SCOPED_TRACE(cases[i].model);
    Qor_InterfaceInfo_t info = ethernetDescriptor(devices[i]->network.address().c_str(), 5134, 9, cases[i].model);
    uint32_t port = 7;
    ASSERT_EQ(Qor_Interface_OpenFirstAvailableInterface(&info, &port), 0u) << Qor_GetLastErrorDescription();
    // The call writes the chosen interface number back into info, and the opened port reports the
    // same number.
    EXPECT_EQ(info.interfaceNumber, cases[i].interfaceNumber);
    Qor_InterfaceInfo_t opened{};
    ASSERT_EQ(Qor_GetInterfaceInfo(port, &opened), 0u);
    EXPECT_EQ(opened.interfaceNumber, cases[i].interfaceNumber);
    EXPECT_EQ(Qor_GetHostInterfaceType(port), cases[i].model);
    EXPECT_EQ(Qor_GetInterfaceType(port), static_cast<uint32_t>(QOR_INTERFACE_CAN));
    EXPECT_EQ(Qor_CloseInterface(port), 0u);
  }
  // Model 87 is not among the cases; asked at the first device's address, the open fails with
  // 0x2000001 and sets port from 7 to QOR_NO_PORT.
  Qor_InterfaceInfo_t unknown = ethernetDescriptor("127.0.1.1", 5134, 1, 87);
  uint32_t port = 7;
  EXPECT_EQ(Qor_Interface_OpenFirstAvailableInterface(&unknown, &port), 0x2000001u);
  EXPECT_EQ(port, QOR_NO_PORT);
}

// The network settings of the fixture's device, answered by a handler of command 0x0C.
class NetworkParameters : public InterfaceFixture {
 protected:
  // Settings answers {7, address, netmask, ..., u16 port at 20} of `settingsLength` bytes; gateway answers
  // {10, 8, gateway}, or an error when gateway is empty.
  void answer(uint32_t address, uint32_t netmask, uint16_t tcpPort, size_t settingsLength,
              std::optional<uint32_t> gateway) {
    // The handler captures by value, so it keeps the given values after answer returns.
    device_->onCommand(kNetworkCommand, [=](const ReceivedFrame& frame) -> Reply {
      switch (frame.parameterWord(0)) {
        case 5:
          return frame.response(words({kDeviceSerial}), 4);
        case 7: {
          Bytes data = words({address, netmask, 0, 0, tcpPort});
          // The five words make 20 bytes; cutting to settingsLength minus 4 keeps all of them for
          // 24, but for 21 keeps 17 bytes and so only one byte of the port word.
          data.resize(settingsLength - 4);
          return frame.response(data, 4);
        }
        default:
          // A device without gateway refuses this query; the third case shows the settings call
          // still succeeds, with gateway 0.
          if (!gateway) return frame.negativeAcknowledge(0x1F, "no gateway");
          return frame.response(words({*gateway}), 8);
      }
    });
  }
};

TEST_F(NetworkParameters, TheDeviceSettingsOrTheirDefaults) {
  // Given values are in network byte order.
  const uint32_t given = htonl(0x0A000005);
  const uint32_t givenMask = htonl(0xFFFF0000);
  // The first case reports zero address, netmask and port and gets the defaults listed in it; its
  // gateway argument 0 makes a set optional, so the device answers gateway 0 instead of refusing.
  const struct {
    const char* what;
    uint32_t address, netmask;
    uint16_t tcpPort;
    std::optional<uint32_t> gateway;
    uint32_t expectedAddress, expectedNetmask;
    uint16_t expectedPort;
    uint32_t expectedGateway;
  } cases[] = {
      {"a device without settings", 0, 0, 0, 0, htonl(0xC0A8013E), htonl(0xFFFFFF00), 5134, 0},
      {"a device with settings", given, givenMask, 6000, htonl(0x0A000001), given, givenMask, 6000, htonl(0x0A000001)},
      {"a device that does not tell its gateway", given, givenMask, 6000, std::nullopt, given, givenMask, 6000, 0},
  };
  // One port serves every case; only the device's answer changes between them.
  const uint32_t port = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    answer(c.address, c.netmask, c.tcpPort, 24, c.gateway);
    EthernetDeviceRecord settings{};
    // Filling the record with 0xAB shows that each checked field, mac included, is written by the
    // call.
    memset(&settings, 0xAB, sizeof settings);
    ASSERT_EQ(Qor_Interface_GetEthernetParameters(port, &settings), 0u) << Qor_GetLastErrorDescription();
    EXPECT_EQ(settings.hostInterfaceType, kEthernetModel);
    EXPECT_EQ(settings.address, c.expectedAddress);
    EXPECT_EQ(settings.netmask, c.expectedNetmask);
    EXPECT_EQ(settings.tcpPort, c.expectedPort);
    EXPECT_EQ(settings.gateway, c.expectedGateway);
    EXPECT_EQ(settings.serialNumber, kDeviceSerial);
    EXPECT_EQ(settings.mac, 0u);
  }
  // An answer too short to hold the port is refused, and the caller's port stays open.
  answer(given, givenMask, 6000, 21, 0);
  EthernetDeviceRecord settings{};
  EXPECT_EQ(Qor_Interface_GetEthernetParameters(port, &settings), 0x2000202u);
  // The record starts zeroed and its address stays 0, so the refused answer fills in no settings.
  EXPECT_EQ(settings.address, 0u);
  EXPECT_EQ(Qor_CheckPortHandle(port), 0u);
  uint32_t serial = 0;
  // The serial number query, answered under selector 5, still works on the same port.
  EXPECT_EQ(Qor_Interface_GetSerialNumber(port, &serial), 0u);
  EXPECT_EQ(serial, kDeviceSerial);
}

}  // namespace
}  // namespace qor::test
