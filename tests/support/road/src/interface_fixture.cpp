/*
 * Builds the Ethernet descriptor, the emulated models and the steps of InterfaceFixture. SetUp
 * starts the emulated device behind its TCP front end, then the daemon process, then connects this
 * process's library. open builds a descriptor from the model's host type and opens it. TearDown
 * closes the ports, stops the daemon and the network, and then turns the device's request-table
 * findings into test failures. sendUnsolicited addresses a frame to the controller, interface and
 * application of an open port and pushes it out through the device.
 */
#include "qor_test/interface_fixture.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "qor_emulator/frame.hpp"
#include "qor_shared/host_types.hpp"
#include "qor_shared/protocol.hpp"

namespace qor::test {

Qor_InterfaceInfo_t ethernetDescriptor(const char* address, uint16_t tcpPort, uint8_t interfaceNumber, uint32_t model) {
  Qor_InterfaceInfo_t info{};
  info.hostInterfaceType = model;
  info.controllerNumber = 1;
  info.interfaceNumber = interfaceNumber;
  info.flags = QOR_INTERFACE_FLAG_ETHERNET;
  // For an Ethernet descriptor the TCP port travels in deviceNumber.
  info.deviceNumber = tcpPort;
  memcpy(info.ipAddress, address, std::min(strlen(address), sizeof info.ipAddress));
  return info;
}

EmulatedModel ethernetController() {
  return {kEthernetModel, {{kCanFirmwareCode, 1}, {kCanFirmwareCode, 2}, {kRestBusFirmwareCode, 3}}};
}

EmulatedModel klineController() {
  return {kEthernetModel, {{kKLineFirmwareCode, 1}, {kKLineFirmwareCode, 2}, {kCanFirmwareCode, 3}}};
}

EmulatedModel modelOfParameterLength1012() { return {11, {{kCanFirmwareCode, 1}}}; }

EmulatedModel modelOfParameterLength32756() { return {74, {{kCanFirmwareCode, 1}}}; }

EmulatedModel stressModuleController() {
  return {kEthernetModel, {{kCanFirmwareCode, 1}, {kCanStressFirmwareCode, 2}}};
}

// Takes the host type from modelOfParameterLength1012, so both models stay on the same parameter
// length.
EmulatedModel stressModuleOfParameterLength1012() {
  return {modelOfParameterLength1012().hostType, {{kCanFirmwareCode, 1}, {kCanStressFirmwareCode, 2}}};
}

EmulatedModel linModelOfParameterLength1012() {
  return {modelOfParameterLength1012().hostType, {{kLinFirmwareCode, 1}}};
}

EmulatedModel mostController() { return {kEthernetModel, {{kMostFirmwareCode, 1}, {kCanFirmwareCode, 2}}}; }
EmulatedModel mostMonitorController() {
  return {40, {{kMostFirmwareCode, 1}, {kMostFirmwareCode, 2}, {kCanFirmwareCode, 3}}};
}
EmulatedModel automotiveEthernetController() {
  return {kEthernetModel, {{kEthernetFirmwareCode, 1}, {kCanFirmwareCode, 2}}};
}

EmulatedModel linAndKLineController() {
  return {kEthernetModel,
          {{kLinFirmwareCode, 1}, {kLinFirmwareCode, 2}, {kKLineFirmwareCode, 3}, {kKLineFirmwareCode, 4}}};
}

EmulatedModel flexRayController() { return {kEthernetModel, {{kFlexRayFirmwareCode, 1}, {kCanFirmwareCode, 2}}}; }

EmulatedModel flexRayNodes() {
  return {kEthernetModel, {{kFlexRayFirmwareCode, 1}, {kFlexRayFirmwareCode, 2}, {kCanFirmwareCode, 3}}};
}

void InterfaceFixture::SetUp() {
  startDevice();
  startDaemon();
  ASSERT_TRUE(connectLibraryToDaemon());
}

void InterfaceFixture::startDevice() {
  const HostType* host = findHostType(model_.hostType);
  // The model must be a known host type whose first firmware device code is nonzero, because that
  // code becomes the identity the emulated device reports.
  ASSERT_TRUE(host != nullptr && host->firmwareDeviceCodes[0] != 0) << "model " << model_.hostType;
  emulator::Identity identity;
  identity.deviceCode = host->firmwareDeviceCodes[0];
  identity.interfaces = model_.interfaces;
  device_ = std::make_unique<emulator::Device>(emulator::DeviceConfig{kDeviceSerial, model_.hostType, identity});
  // The front end is built on *device_, so the device has to exist first.
  network_ = std::make_unique<emulator::TcpFrontEnd>(*device_, kDeviceAddress, kDevicePort);
  network_->start();
}

void InterfaceFixture::startDaemon() { daemon_ = std::make_unique<DaemonProcess>(QORAPID_PROGRAM); }

void InterfaceFixture::TearDown() {
  // Every index below QOR_MAX_PORTS is closed, open or not, and the results are ignored. The
  // closes happen while the daemon still runs, so their requests reach the device before its table
  // is checked.
  for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) Qor_CloseInterface(port);
  daemon_.reset();
  // The network stops before the request table is read, so no request arrives after the check.
  network_.reset();
  // device_ is still null when startDevice never ran, and then there is no table to check.
  if (!device_) return;
  const std::string unexpected = device_->requests().unexpectedRequests();
  if (!unexpected.empty()) ADD_FAILURE() << "requests the device did not expect:\n" << unexpected;
  const std::string unmet = device_->requests().unmetExpectations();
  if (!unmet.empty()) ADD_FAILURE() << "expectations no request met:\n" << unmet;
}

uint32_t InterfaceFixture::open(uint8_t interfaceNumber) {
  const Qor_InterfaceInfo_t info = ethernetDescriptor(kDeviceAddress, kDevicePort, interfaceNumber, model_.hostType);
  uint32_t port = QOR_NO_PORT;
  const uint32_t result = Qor_OpenInterface(&info, &port);
  // EXPECT records a failed open without stopping the test, so the caller still gets whatever port
  // value was returned.
  EXPECT_EQ(result, 0u) << Qor_GetLastErrorDescription();
  return port;
}

uint8_t InterfaceFixture::applicationOf(uint32_t port) {
  uint32_t application = 0;
  EXPECT_EQ(Qor_GetPropertyById(port, 4, &application), 0u);
  // Only the low 8 bits of the property are kept.
  return static_cast<uint8_t>(application);
}

void InterfaceFixture::sendUnsolicited(uint32_t port, uint8_t type, uint8_t command, std::span<const uint8_t> data) {
  Qor_InterfaceInfo_t info{};
  // The controller and interface numbers come from the port itself, so the frame targets the same
  // interface the port opened.
  Qor_GetInterfaceInfo(port, &info);
  const FirmwareMessageHeader header = qor::protocol::commandHeader(
      QOR_REQUEST_NO_ACKNOWLEDGE, info.controllerNumber, info.interfaceNumber, applicationOf(port), 0, command, 0);
  // ASSERT fails the test when the device cannot deliver the frame to that application.
  ASSERT_TRUE(
      device_->sendToApplication(applicationOf(port), emulator::Reply(emulator::answerFrame(header, type, data))));
}

}  // namespace qor::test
