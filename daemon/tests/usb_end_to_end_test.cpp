// USB devices on the whole road: the library of this process, the daemon started with "usb" beside the udev rule,
// the stand-in libhxusb it loads, and the emulator's USB face behind it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qor_api.h"
#include "qor_emulator/device.hpp"
#include "qor_emulator/usb/monitor_7140_stream.hpp"
#include "qor_emulator/usb/usb_front_end.hpp"
#include "qor_error_codes.h"
#include "qor_fpga.h"
#include "qor_interface_list.h"
#include "qor_monitor.h"
#include "qor_shared/firmware_records.hpp"
#include "qor_shared/protocol.hpp"
#include "qor_test/daemon_process.hpp"
#include "qor_usb_platform.h"
#include "usb_download_outcomes.hpp"

namespace qor::test {
namespace {

// SetUp writes this file before any daemon starts. The daemon lists and opens USB devices only
// when the file exists and it was started with the word "usb"; the second test removes the file to
// show this.
constexpr char kRuleFile[] = "/etc/udev/rules.d/90-hxusb.rules";
constexpr char kSocket[] = "/tmp/usb_emulator.sock";
// Each model carries two numbers. The host type is what the library lists and what descriptors
// name. The driver type is what plugIn and the platform FIFO calls take.
constexpr uint32_t kCrxHostType = 17;  // one firmware controller, frames only
constexpr uint32_t kCrxDriverType = 13;
constexpr uint8_t kCrxFirmwareCode = 28;
constexpr uint8_t kCanFirmwareCode = 2;
constexpr uint32_t kResistorHostType = 33;  // FPGA registers and a design file, no firmware
constexpr uint32_t kResistorDriverType = 12;
constexpr uint32_t kRelayHostType = 71;  // 64 relays in FPGA registers, no design file
constexpr uint32_t kRelayDriverType = 48;
constexpr uint32_t k7140HostType = 12;  // MOST, with the reassembled monitor stream
constexpr uint32_t k7140DriverType = 18;
constexpr uint8_t kMostFirmwareCode = 15;
// The command that the 7140 test's firmware answers with an empty response.
constexpr uint8_t kMostMonitorControl = 0x54;
// An open of the 7140 model leaves 0xFFFF in this register of the front end.
constexpr uint8_t kMonitorResetRegister = 2;

// The serial becomes the listed serialNumber: plugging 100 and then 200 lists serials 100 and 200
// as devices 1 and 2.
emulator::DeviceConfig crxDevice(uint32_t serial) {
  emulator::Identity identity;
  identity.deviceCode = kCrxFirmwareCode;
  identity.interfaces = {{kCanFirmwareCode, 1}};
  return {serial, kCrxHostType, identity};
}

// Controller and interface are fixed at 1, and flags and address are left zero. The descriptor
// therefore names a device on host USB by its type and its 1-based number in listing order.
Qor_InterfaceInfo_t usbDescriptor(uint32_t hostType, uint32_t deviceNumber) {
  Qor_InterfaceInfo_t info{};
  info.hostInterfaceType = hostType;
  info.controllerNumber = 1;
  info.interfaceNumber = 1;
  info.deviceNumber = deviceNumber;
  return info;
}

class UsbDevices : public ::testing::Test {
 protected:
  // The rule file, the front end's start and its announce all come before any daemon starts, so
  // the daemon's first scan already sees the devices. A failed write aborts SetUp.
  void SetUp() override {
    ASSERT_TRUE(std::ofstream(kRuleFile) << "# the platform library's devices\n") << kRuleFile;
    usb_.start();
    usb_.announce();
  }

  void TearDown() override {
    // Every port is closed, opened or not, and the result is ignored. The daemon then stops before
    // the front end does.
    for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) Qor_CloseInterface(port);
    daemon_.reset();
    usb_.stop();
    // Runs only after the daemon and front end are stopped, so no request can still arrive. Each
    // device's unexpected requests and each unmet expect() then become failures of the test.
    for (const auto& device : firmware_) {
      const std::string unexpected = device->requests().unexpectedRequests();
      if (!unexpected.empty()) ADD_FAILURE() << "requests the device did not expect:\n" << unexpected;
      const std::string unmet = device->requests().unmetExpectations();
      if (!unmet.empty()) ADD_FAILURE() << "expectations no request met:\n" << unmet;
    }
  }

  // Resets any earlier daemon first, so a test that calls this twice never runs two daemons. A
  // failed connect returns only from this helper; the test carries on.
  void startDaemon(const std::vector<std::string>& words = {"usb"}) {
    daemon_.reset();
    daemon_ = std::make_unique<DaemonProcess>(QORAPID_PROGRAM, words);
    ASSERT_TRUE(connectLibraryToDaemon());
  }

  // A kaloCRX device with its own firmware; returns its front-end handle.
  int plugInCrx(uint32_t serial) {
    // firmware_ owns the device, and the front end gets only a raw pointer. The vector's index is
    // therefore the plug order that tests use, as in firmware_[1].
    firmware_.push_back(std::make_unique<emulator::Device>(crxDevice(serial)));
    return usb_.plugIn({kCrxDriverType, {{serial, firmware_.back().get()}}});
  }

  // The count goes in as the room (16 records) and comes back as the records written. The vector
  // is cut to that count. The record size is passed so the library knows its stride.
  std::vector<Qor_InterfaceData_t> listUsb(uint32_t expectedResult = 0) {
    std::vector<Qor_InterfaceData_t> list(16);
    uint32_t count = static_cast<uint32_t>(list.size());
    EXPECT_EQ(Qor_Interface_GetInterfaceList_Usb(&count, list.data(), sizeof(Qor_InterfaceData_t)), expectedResult)
        << Qor_GetLastErrorDescription();
    list.resize(count);
    return list;
  }

  emulator::UsbFrontEnd usb_{kSocket};
  std::vector<std::unique_ptr<emulator::Device>> firmware_;
  std::unique_ptr<DaemonProcess> daemon_;
};

TEST_F(UsbDevices, AreListedOpenedAndCarryCommands) {
  plugInCrx(100);
  plugInCrx(200);
  startDaemon();

  const auto list = listUsb();
  ASSERT_EQ(list.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(list[i].hostInterfaceType, kCrxHostType);
    EXPECT_EQ(list[i].communicationType, QOR_COMMUNICATION_USB);
    EXPECT_EQ(list[i].deviceNumber, i + 1);
    EXPECT_EQ(list[i].serialNumber, 100 * (i + 1));
    EXPECT_EQ(list[i].controllerNumber, 1);
    EXPECT_EQ(list[i].interfaceNumber, 1);
  }

  // Device number 2 is the CRX with serial 200, so the command must reach firmware_[1].
  const Qor_InterfaceInfo_t second = usbDescriptor(kCrxHostType, 2);
  uint32_t port = QOR_NO_PORT;
  ASSERT_EQ(Qor_OpenInterface(&second, &port), 0u) << Qor_GetLastErrorDescription();
  const uint8_t record[] = {0x01, 0x00, 0x20, 0xA1};
  // The expectation is set before the command is sent. If no request matches, TearDown reports it
  // as unmet.
  firmware_[1]->expect(0x12, {0x01, 0x00, 0x20, 0xA1});
  EXPECT_EQ(Qor_Command(port, 0x12, record, sizeof record), 0u) << Qor_GetLastErrorDescription();
}

TEST_F(UsbDevices, WithoutTheWordUsbOrTheRuleNoDeviceIsListedOrOpened) {
  plugInCrx(100);
  const Qor_InterfaceInfo_t first = usbDescriptor(kCrxHostType, 1);
  // First pass: the rule is present but the word list is empty. Second pass: the rule is removed
  // and the daemon is given "usb". Either way the list must be empty and the open must fail.
  for (bool withRule : {true, false}) {
    if (!withRule) std::filesystem::remove(kRuleFile);
    startDaemon(withRule ? std::vector<std::string>{} : std::vector<std::string>{"usb"});
    EXPECT_TRUE(listUsb().empty()) << "rule " << withRule;
    uint32_t port = QOR_NO_PORT;
    EXPECT_EQ(Qor_OpenInterface(&first, &port), QOR_ERR_SERVER_DEVICE_NOT_CONNECTED) << "rule " << withRule;
  }
}

TEST_F(UsbDevices, APortFollowsItsDeviceAcrossARefreshAndFailsOnceItIsGone) {
  const int first = plugInCrx(100);
  const int second = plugInCrx(200);
  startDaemon();
  // The port is opened on device 2 (serial 200). Its number changes to 1 once device 1 is
  // unplugged below.
  const Qor_InterfaceInfo_t descriptor = usbDescriptor(kCrxHostType, 2);
  uint32_t port = QOR_NO_PORT;
  ASSERT_EQ(Qor_OpenInterface(&descriptor, &port), 0u) << Qor_GetLastErrorDescription();

  usb_.unplug(first);
  // The listing refreshes the daemon's view. The open port must still reach serial 200, now as
  // firmware_[1], and not whichever device holds its old number.
  ASSERT_EQ(listUsb().size(), 1u);
  const uint8_t record[] = {0x07};
  firmware_[1]->expect(0x12, {0x07});
  EXPECT_EQ(Qor_Command(port, 0x12, record, sizeof record), 0u) << Qor_GetLastErrorDescription();

  usb_.unplug(second);
  EXPECT_TRUE(listUsb().empty());
  // With its device gone, the port fails rather than falling back to another device.
  EXPECT_NE(Qor_Command(port, 0x12, record, sizeof record), 0u);

  // The device that takes the number next is a device of its own.
  plugInCrx(300);
  ASSERT_EQ(listUsb().size(), 1u);
  const Qor_InterfaceInfo_t numberOne = usbDescriptor(kCrxHostType, 1);
  uint32_t newPort = QOR_NO_PORT;
  // Number 1 now belongs to serial 300. A fresh open reaches firmware_[2], which shows the
  // numbering does not bind new ports to removed devices.
  ASSERT_EQ(Qor_OpenInterface(&numberOne, &newPort), 0u) << Qor_GetLastErrorDescription();
  firmware_[2]->expect(0x12, {0x07});
  EXPECT_EQ(Qor_Command(newPort, 0x12, record, sizeof record), 0u) << Qor_GetLastErrorDescription();
}

TEST_F(UsbDevices, AnOutdatedFpgaDesignIsReplacedByTheNewestFile) {
  // The third field is the design version the device starts with. At 3 it is older than the
  // version 9 file, so the open must download.
  const int device = usb_.plugIn({kResistorDriverType, {{300, nullptr}}, 3});
  startDaemon();
  const Qor_InterfaceInfo_t descriptor = usbDescriptor(kResistorHostType, 1);
  uint32_t port = QOR_NO_PORT;
  ASSERT_EQ(Qor_OpenInterface(&descriptor, &port), 0u) << Qor_GetLastErrorDescription();
  // Exactly one download, of the file beside the daemon program whose name carries version 9.
  // Reading the version afterwards gives 9.
  const std::string newest = std::filesystem::path(QORAPID_PROGRAM).parent_path() / "FpgaFiles/USB8200_emulated_9.CFD";
  EXPECT_EQ(usb_.downloads(), std::vector<std::string>{newest});

  uint32_t version = 0;
  EXPECT_EQ(Qor_Fpga_ReadVhdlDesignVersion(port, &version), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(version, 9u);
  EXPECT_EQ(Qor_Fpga_WriteRegister(port, 7, 0xCAFE), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(usb_.fpgaRegister(device, 7), 0xCAFEu);
  usb_.setFpgaRegister(device, 8, 0x1234);
  uint32_t value = 0;
  EXPECT_EQ(Qor_Fpga_ReadRegister(port, 8, &value), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(value, 0x1234u);

  // Current now: a second port of the device loads nothing.
  Qor_CloseInterface(port);
  // The device is now at version 9, so reopening after the close adds no second download.
  ASSERT_EQ(Qor_OpenInterface(&descriptor, &port), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(usb_.downloads().size(), 1u);
}

TEST_F(UsbDevices, RelaysAreSwitchedThroughFpgaRegisters) {
  const int device = usb_.plugIn({kRelayDriverType, {{500, nullptr}}});
  startDaemon();
  const Qor_InterfaceInfo_t descriptor = usbDescriptor(kRelayHostType, 1);
  uint32_t port = QOR_NO_PORT;
  ASSERT_EQ(Qor_OpenInterface(&descriptor, &port), 0u) << Qor_GetLastErrorDescription();

  const uint8_t relays[] = {1, 17, 64};
  // Relays are numbered from 1, with 16 per register starting at register 3. Relay n goes to
  // register 3 + (n-1)/16, bit (n-1)%16. For example, relay 1 is bit 0 of register 3, relay 17 is
  // bit 0 of register 4, and relay 64 is bit 15 of register 6 (0x8000).
  ASSERT_EQ(Qor_Fpga_Relays_Set(port, 0, sizeof relays, relays), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(usb_.fpgaRegister(device, 3), 0x1u);
  EXPECT_EQ(usb_.fpgaRegister(device, 4), 0x1u);
  EXPECT_EQ(usb_.fpgaRegister(device, 6), 0x8000u);
  EXPECT_EQ(usb_.fpgaRegister(device, 2), 1u);

  const uint8_t query[] = {1, 2, 64};
  uint8_t state[3] = {};
  ASSERT_EQ(Qor_Fpga_Relays_GetState(port, sizeof query, query, state), 0u) << Qor_GetLastErrorDescription();
  // Relays 1 and 64 were set and relay 2 was not, so the states are 1, 0, 1.
  EXPECT_EQ(std::vector<uint8_t>(state, state + 3), (std::vector<uint8_t>{1, 0, 1}));

  const uint8_t beyond[] = {65};
  // Relay 65 is beyond the 64 relays, so the reset is refused and register 3 keeps relay 1's bit.
  EXPECT_EQ(Qor_Fpga_Relays_Reset(port, 0, sizeof beyond, beyond), QOR_ERR_SERVER_INVALID_PARAMETER);
  EXPECT_EQ(usb_.fpgaRegister(device, 3), 0x1u);
}

TEST_F(UsbDevices, EachDownloadOutcomeEndsTheOpenAsItShould) {
  std::vector<int> devices;
  for (const UsbDownloadCase& c : kUsbDownloadCases) {
    // One device per case, with serials 300, 301 and 302, all starting at the outdated version.
    // Its outcome is set before the daemon starts, and each case's device number is its index plus
    // 1.
    devices.push_back(usb_.plugIn(
        {kResistorDriverType, {{static_cast<uint32_t>(300 + devices.size()), nullptr}}, kOutdatedDesignVersion}));
    usb_.setDownloadOutcome(devices.back(), c.outcome);
  }
  startDaemon();
  for (size_t i = 0; i < devices.size(); ++i) {
    const UsbDownloadCase& c = kUsbDownloadCases[i];
    const Qor_InterfaceInfo_t descriptor = usbDescriptor(kResistorHostType, static_cast<uint32_t>(i + 1));
    uint32_t port = QOR_NO_PORT;
    EXPECT_EQ(Qor_OpenInterface(&descriptor, &port), libraryResult(c)) << c.name;
    // For a successful case the expected text is empty, which any description contains. Only
    // failures are checked against "ERRORCODE 0x..." with the daemon's code.
    EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find(libraryText(c)), std::string::npos)
        << c.name << ": " << Qor_GetLastErrorDescription();
    // The register shows 9 after Done and after LoadedByAnother, but stays at 3 after the firmware
    // error.
    EXPECT_EQ(usb_.fpgaRegister(devices[i], emulator::kDesignVersionRegister), c.version) << c.name;
  }
}

// The 7140 model's monitor bytes, cut by the device's reads anywhere, reach the application as whole items.
TEST_F(UsbDevices, The7140ModelsMonitorStreamReachesTheApplicationAsWholeItems) {
  emulator::Identity identity;  // its firmware names no model: the port stays a USB7140
  identity.interfaces = {{kMostFirmwareCode, 1}};
  firmware_.push_back(std::make_unique<emulator::Device>(emulator::DeviceConfig{400, k7140HostType, identity}));
  // Gives the daemon a reply to each monitor control command, with an empty payload.
  firmware_.back()->onCommand(kMostMonitorControl, [](const emulator::ReceivedFrame& frame) {
    return emulator::Reply(frame.response(emulator::Bytes{}, 1));
  });
  const int device = usb_.plugIn({k7140DriverType, {{400, firmware_.back().get()}}});
  startDaemon();
  const Qor_InterfaceInfo_t descriptor = usbDescriptor(k7140HostType, 1);
  uint32_t port = QOR_NO_PORT;
  ASSERT_EQ(Qor_OpenInterface(&descriptor, &port), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(usb_.fpgaRegister(device, kMonitorResetRegister), 0xFFFFu);

  // What the device held before the monitor started is flushed, never handed on.
  usb_.playMonitor(device, {emulator::monitor7140::Bytes(100, 0xEE)});
  // The 100 bytes of 0xEE were queued before this init. If any of them reached the application,
  // the comparison with stream.items below would fail.
  ASSERT_EQ(Qor_Monitor_Init(port, 0, nullptr, nullptr, 0, nullptr), 0u) << Qor_GetLastErrorDescription();

  const auto stream = emulator::monitor7140::mixedStream(40, 255, 500);
  // Reads cut inside length fields, headers, pieces and items, and fill the port's room.
  std::vector<emulator::monitor7140::Bytes> reads;
  // Read lengths cycle through this table and the last read is clipped to what remains. For
  // example, the reads are 1, 3, 13, 18, 700, 5000, 2, 1021 and then 1, 3 and so on.
  const size_t lengths[] = {1, 3, 13, 18, 700, 5000, 2, 1021};
  for (size_t at = 0, turn = 0; at < stream.bytes.size(); ++turn) {
    const size_t length = std::min(lengths[turn % std::size(lengths)], stream.bytes.size() - at);
    reads.emplace_back(stream.bytes.begin() + at, stream.bytes.begin() + at + length);
    at += length;
  }
  usb_.playMonitor(device, reads);

  emulator::monitor7140::Bytes received;
  std::vector<uint8_t> buffer(1u << 18);  // more than the monitor ring holds
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // received and stream.items are both byte sequences, so the loop runs until as many bytes have
  // arrived as the items hold, or 10 seconds have passed.
  while (received.size() < stream.items.size() && std::chrono::steady_clock::now() < deadline) {
    uint32_t length = static_cast<uint32_t>(buffer.size());
    uint8_t lost = 0;
    ASSERT_EQ(Qor_Monitor_Read(port, 0, buffer.data(), &length, &lost), 0u) << Qor_GetLastErrorDescription();
    // Any lost item would break the whole-item comparison, so a loss fails at once.
    ASSERT_EQ(lost, 0u);
    received.insert(received.end(), buffer.begin(), buffer.begin() + length);
    // Waits only when a read returned nothing, so the loop does not spin while the daemon is still
    // reassembling.
    if (length == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(received, stream.items);
  EXPECT_EQ(Qor_CloseMonitor(port), 0u) << Qor_GetLastErrorDescription();
}

// The stand-in itself: a read learns the caller's room, and a frame beyond it is an error, never an overflow.
TEST_F(UsbDevices, TheStandInRefusesAFrameLargerThanTheRoom) {
  plugInCrx(100);
  // Builds one frame by hand: the firmware header for subfunction 0x0C, followed by the serial
  // number query. The test calls the platform library directly, with no daemon.
  const firmware::SerialNumberQuery query{firmware::kSerialNumberSubFunction};
  const FirmwareMessageHeader header =
      protocol::commandHeader(QOR_REQUEST_NO_ACKNOWLEDGE, 1, 1, 0, 0, 0x0C, sizeof query);
  std::vector<uint8_t> frame(sizeof header + sizeof query);
  memcpy(frame.data(), &header, sizeof header);
  memcpy(frame.data() + sizeof header, &query, sizeof query);
  constexpr size_t kAnswerLength = sizeof(FirmwareMessageHeader) + sizeof(firmware::SerialNumberAnswer);

  std::vector<uint8_t> buffer(64, 0xEE);
  ASSERT_EQ(QorUSB_Platform_Write_FIFO(kCrxDriverType, 1, frame.data(), static_cast<uint32_t>(frame.size())), 0u);
  // One byte short of the answer. The read must fail with size 0 and leave the buffer's first byte
  // at 0xEE.
  uint32_t size = kAnswerLength - 1;
  EXPECT_EQ(QorUSB_Platform_Read_FIFO_Timeout(kCrxDriverType, 1, buffer.data(), &size, 500), QOR_USB_MEMORY_UNDERSIZED);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(buffer[0], 0xEE);

  ASSERT_EQ(QorUSB_Platform_Write_FIFO(kCrxDriverType, 1, frame.data(), static_cast<uint32_t>(frame.size())), 0u);
  size = static_cast<uint32_t>(buffer.size());
  // With 64 bytes of room, the answer to the second write arrives whole.
  EXPECT_EQ(QorUSB_Platform_Read_FIFO_Timeout(kCrxDriverType, 1, buffer.data(), &size, 500), 0u);
  EXPECT_EQ(size, kAnswerLength);
  // Only one CRX is plugged, so device 2 reports removed.
  EXPECT_EQ(QorUSB_Platform_Read_FIFO_Timeout(kCrxDriverType, 2, buffer.data(), &size, 1), QOR_USB_DEVICE_REMOVED);
}

}  // namespace
}  // namespace qor::test
