// Commands from the library through the daemon and TCP to an emulated device and back.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <thread>

#include "qor_emulator/discovery_responder.hpp"
#include "qor_emulator/frame.hpp"
#include "qor_helpers.h"
#include "qor_test/child_process.hpp"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

using namespace std::chrono_literals;
using emulator::Bytes;
using emulator::ReceivedFrame;
using emulator::Reply;

// Command code that most tests program the emulated device to answer; the time-out test expects it
// to appear as "0x42" in the error description.
constexpr uint8_t kCommand = 0x42;

using CommandRoad = InterfaceFixture;

// Opening the emulated Ethernet device yields a port whose interface and host-interface types can
// be read back; after the close, the handle is rejected as invalid, and the next open is given the
// same number again.
TEST_F(CommandRoad, OpenIdentifiesTheInterfaceAndCloseReleasesIt) {
  const uint32_t port = open();
  EXPECT_EQ(Qor_GetInterfaceType(port), static_cast<uint32_t>(QOR_INTERFACE_CAN));
  EXPECT_EQ(Qor_GetHostInterfaceType(port), kEthernetModel);
  uint32_t serial = 0;
  // Property 2 is expected to carry the device's serial number, as the emulator was started with
  // kDeviceSerial.
  EXPECT_EQ(Qor_GetPropertyById(port, 2, &serial), 0u);
  EXPECT_EQ(serial, kDeviceSerial);
  // The daemon asked the serial number, the library the identity.
  ASSERT_TRUE(device_->recorder().waitForCommand(0x0C, 1s));
  ASSERT_TRUE(device_->recorder().waitForCommand(0xFF, 1s));
  EXPECT_EQ(Qor_CloseInterface(port), 0u);
  EXPECT_EQ(Qor_CheckPortHandle(port), QOR_ERR_API_INVALID_PORT_HANDLE);
  // The closed port's slot opens again.
  EXPECT_EQ(open(), port);
}

// The device answers kCommand with four payload bytes. The expected answer, {7, 3, 0xDE, 0xAD,
// 0xBE, 0xEF}, is six bytes: the first two of the three parameters, then the payload. The same
// count 2 is passed to frame.response and to the command.
TEST_F(CommandRoad, ResponsesComeBackByteExact) {
  device_->onCommand(kCommand, [](const ReceivedFrame& frame) -> Reply {
    const Bytes payload = {0xDE, 0xAD, 0xBE, 0xEF};
    return frame.response(payload, 2);
  });
  const uint32_t port = open();
  const uint8_t params[] = {7, 3, 0x55};
  uint8_t response[64] = {};
  uint32_t size = sizeof response;
  ASSERT_EQ(Qor_CommandWithResponseEx(port, 0, kCommand, 2, params, sizeof params, response, &size), 0u)
      << Qor_GetLastErrorDescription();
  EXPECT_EQ(Bytes(response, response + size), (Bytes{7, 3, 0xDE, 0xAD, 0xBE, 0xEF}));

  // The recorder keeps the frame as it reached the device, so the header the library and daemon
  // built can be checked field by field.
  auto sent = device_->recorder().waitForCommand(kCommand, 1s);
  ASSERT_TRUE(sent);
  const FirmwareMessageHeader& header = sent->header();
  EXPECT_EQ(header.marker, '#');
  EXPECT_EQ(header.requestKind, QOR_REQUEST_NO_ACKNOWLEDGE);
  EXPECT_EQ(header.length, 15);
  EXPECT_EQ(header.TAddr, 1);
  EXPECT_EQ(header.TPort, 1);
  EXPECT_EQ(header.type, QOR_FRAME_COMMAND);
  uint32_t application = 0;
  Qor_GetPropertyById(port, 4, &application);
  // The frame's App field must equal the port's property 4, which ties each frame to the
  // application that sent it.
  EXPECT_EQ(header.App, application);
  EXPECT_EQ(Bytes(sent->parameters().begin(), sent->parameters().end()), Bytes(params, params + sizeof params));

  // A buffer too small for the answer is a clear error.
  size = 3;
  // With room for 3 bytes and an answer of 6, the call returns 0x2000201, names both sizes in the
  // description and sets size to 0 rather than copying part of the answer.
  EXPECT_EQ(Qor_CommandWithResponseEx(port, 0, kCommand, 2, params, sizeof params, response, &size), 0x2000201u);
  EXPECT_STREQ(Qor_GetLastErrorDescription(),
               "0x02000201 - API - response buffer too small - response buffer (3 bytes) < response (6 bytes)");
  EXPECT_EQ(size, 0u);
}

// expect() makes the device acknowledge kCommand with parameters {1, 2}; 0x43 is refused with
// firmware code 0x1234, whose text reaches the description verbatim, its "%d" unexpanded.
TEST_F(CommandRoad, AcknowledgesAndNegativeAcknowledges) {
  device_->expect(kCommand, {0x01, 0x02});
  device_->expect(0x43, {}).fail(0x1234, "value %d too large");
  const uint32_t port = open();
  const uint8_t params[] = {0x01, 0x02};
  EXPECT_EQ(Qor_Command(port, kCommand, params, sizeof params), 0u);
  EXPECT_EQ(Qor_Command(port, 0x43, nullptr, 0), 0x1234u);
  EXPECT_STREQ(Qor_GetLastErrorDescription(), "0x00001234 - FW - value %d too large");
  uint32_t code = 0;
  char text[128];
  uint32_t size = sizeof text;
  // The last error is also kept per port, so it can be read by handle after the global
  // description.
  EXPECT_EQ(Qor_GetLastErrorByPortHandle(port, &code, &size, text), 0u);
  EXPECT_EQ(code, 0x1234u);
  // The firmware tells the text of its codes.
  device_->setErrorText(0x1234, "value too large");
  size = sizeof text;
  // The description of a firmware code is asked from the device, so it returns the text set by
  // setErrorText, not the text sent with the refusal.
  EXPECT_EQ(Qor_GetErrorDescription2(port, 0x1234, &size, text), 0u);
  EXPECT_STREQ(text, "value too large");
}

// An empty Reply sends nothing back. The call must give up with 0x2000205 no sooner than about
// half a second and well before 1.5 s, which bounds the port's time-out from both sides.
TEST_F(CommandRoad, ASilentDeviceTimesOutAfterThePortsTimeout) {
  device_->onCommand(kCommand, [](const ReceivedFrame&) { return Reply(); });
  const uint32_t port = open();
  uint8_t response[16];
  uint32_t size = sizeof response;
  const double start = GetTickCount();
  EXPECT_EQ(Qor_CommandWithResponse(port, kCommand, nullptr, 0, response, &size), 0x2000205u);
  const double waited = GetTickCount() - start;
  EXPECT_GE(waited, 490);
  EXPECT_LT(waited, 1500);
  EXPECT_STREQ(Qor_GetLastErrorDescription(),
               "0x02000205 - API - no response from device - no response for command 0x42 on interface 0x04");
  // An acknowledge is no answer to a command that waits for its response.
  device_->onCommand(kCommand, [](const ReceivedFrame& frame) -> Reply { return frame.acknowledge(); });
  size = sizeof response;
  // An acknowledge alone still ends in the same time-out, because this call waits for a response
  // frame.
  EXPECT_EQ(Qor_CommandWithResponse(port, kCommand, nullptr, 0, response, &size), 0x2000205u);
}

TEST_F(CommandRoad, ADroppedConnectionIsRepairedBetweenFrames) {
  device_->onCommand(kCommand, [](const ReceivedFrame& frame) -> Reply { return frame.response(Bytes{1}); });
  const uint32_t port = open();
  uint8_t response[16];
  uint32_t size = sizeof response;
  ASSERT_EQ(Qor_CommandWithResponse(port, kCommand, nullptr, 0, response, &size), 0u);
  // The number of connections the front end has accepted so far, taken before the cut, so the
  // daemon's reconnect can be seen as one more.
  const size_t accepted = network_->acceptedConnections();
  network_->cutConnections();
  ASSERT_TRUE(network_->waitForAccepted(accepted + 1, 3s));  // the daemon's read reconnects
  size = sizeof response;
  EXPECT_EQ(Qor_CommandWithResponse(port, kCommand, nullptr, 0, response, &size), 0u) << Qor_GetLastErrorDescription();
}

// The reply to 0x44 is cut after its first 6 bytes and the connection dropped. That command times
// out, and the next command must get exactly {7}: had the stale bytes been kept and joined to the
// new stream, the answer would be garbled.
TEST_F(CommandRoad, AHeaderCutByADropIsNeverSplicedOntoTheNextConnection) {
  device_->onCommand(0x44, [](const ReceivedFrame& frame) -> Reply {
    return Reply(emulator::firstBytes(frame.response(Bytes{1, 2, 3}), 6)).cut();
  });
  device_->onCommand(kCommand, [](const ReceivedFrame& frame) -> Reply { return frame.response(Bytes{7}); });
  const uint32_t port = open();
  uint8_t response[16];
  uint32_t size = sizeof response;
  EXPECT_EQ(Qor_CommandWithResponse(port, 0x44, nullptr, 0, response, &size), 0x2000205u);
  size = sizeof response;
  ASSERT_EQ(Qor_CommandWithResponse(port, kCommand, nullptr, 0, response, &size), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Bytes(response, response + size), Bytes{7});
}

// Here the cut comes after 13 bytes of the reply, not 6. Instead of a time-out, the port is marked
// as failed: the interrupted command and the next one both return
// QOR_ERR_SERVER_DEVICE_NOT_CONNECTED. The next one must do so within 250 ms, without waiting out
// the time-out. Only a close and a new open bring back a working port.
TEST_F(CommandRoad, ABodyCutByADropEndsTheDevicesRoadUntilTheNextConnect) {
  device_->onCommand(0x44, [](const ReceivedFrame& frame) -> Reply {
    return Reply(emulator::firstBytes(frame.response(Bytes{1, 2, 3}), 13)).cut();
  });
  device_->onCommand(kCommand, [](const ReceivedFrame& frame) -> Reply { return frame.response(Bytes{7}); });
  uint32_t port = open();
  uint8_t response[16];
  uint32_t size = sizeof response;
  // The daemon tells the application that its device failed: the command whose answer was cut learns it at once.
  EXPECT_EQ(Qor_CommandWithResponse(port, 0x44, nullptr, 0, response, &size), QOR_ERR_SERVER_DEVICE_NOT_CONNECTED);
  // The next command asks for a new open, at once.
  const auto start = std::chrono::steady_clock::now();
  size = sizeof response;
  EXPECT_EQ(Qor_CommandWithResponse(port, kCommand, nullptr, 0, response, &size), QOR_ERR_SERVER_DEVICE_NOT_CONNECTED);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms);
  // The close still releases it.
  EXPECT_EQ(Qor_CloseInterface(port), 0u);
  port = open();
  size = sizeof response;
  EXPECT_EQ(Qor_CommandWithResponse(port, kCommand, nullptr, 0, response, &size), 0u) << Qor_GetLastErrorDescription();
}

// The device stays silent to 0x0C, the serial-number request made during an open. The open must
// fail only after at least a second, leave the port as QOR_NO_PORT and carry the daemon's error
// code in its description.
TEST_F(CommandRoad, ADeviceThatNeverTellsItsSerialNumberCannotBeOpened) {
  device_->onCommand(0x0C, [](const ReceivedFrame&) { return Reply(); });
  const Qor_InterfaceInfo_t info = ethernetDescriptor(kDeviceAddress, kDevicePort);
  uint32_t port = 0;
  const double start = GetTickCount();
  EXPECT_EQ(Qor_OpenInterface(&info, &port), QOR_ERR_SERVER_DEVICE_NOT_CONNECTED);
  EXPECT_GE(GetTickCount() - start, 1000);
  EXPECT_EQ(port, QOR_NO_PORT);
  EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find("server returned with ERRORCODE 0x1200004"),
            std::string::npos);
}

// Each answer carries back the App byte of the frame it answers, so each thread can tell whether
// it got its own answer or the other application's.
TEST_F(CommandRoad, TwoApplicationsShareOnePort) {
  device_->onCommand(kCommand,
                     [](const ReceivedFrame& frame) -> Reply { return frame.response(Bytes{frame.header().App}); });
  const uint32_t first = open();
  const uint32_t second = open();
  ASSERT_NE(first, second);
  uint32_t firstIndex = 0, secondIndex = 0, firstApp = 0, secondApp = 0;
  Qor_GetPropertyById(first, 3, &firstIndex);
  Qor_GetPropertyById(second, 3, &secondIndex);
  Qor_GetPropertyById(first, 4, &firstApp);
  Qor_GetPropertyById(second, 4, &secondApp);
  // Both ports point at the same device index (property 3) but hold different application numbers
  // (property 4).
  EXPECT_EQ(firstIndex, secondIndex);
  EXPECT_NE(firstApp, secondApp);
  // Each application gets its own answers, from threads at once.
  std::atomic<int> wrong{0};
  auto ask = [&](uint32_t port, uint32_t app) {
    for (int i = 0; i < 50; ++i) {
      uint8_t response[4];
      uint32_t size = sizeof response;
      if (Qor_CommandWithResponse(port, kCommand, nullptr, 0, response, &size) != 0 || size != 1 || response[0] != app)
        ++wrong;
    }
  };
  // Fifty commands per thread at the same time; any failure, wrong length or foreign App byte
  // counts as wrong.
  std::thread a(ask, first, firstApp), b(ask, second, secondApp);
  a.join();
  b.join();
  EXPECT_EQ(wrong, 0);
  // Only one of them was given the controller lock.
  EXPECT_EQ(Qor_GetLockStatus(first) & QOR_LOCK_CONTROLLER, QOR_LOCK_CONTROLLER);
}

TEST_F(CommandRoad, AKilledClientGivesItsPortAndLocksBack) {
  {
    // The child opens the device and then sleeps in pause() until it is killed, so it holds the
    // port and its locks for as long as the parent needs.
    ChildProcess client([] {
      // A process of its own: its library loaded before the daemon, like this one's.
      if (!connectLibraryToDaemon()) return 2;
      const Qor_InterfaceInfo_t info = ethernetDescriptor(kDeviceAddress, kDevicePort);
      uint32_t port = 0;
      if (Qor_OpenInterface(&info, &port) != 0) return 3;
      pause();
      return 0;
    });
    // The identity command 0xFF is sent during the child's open, so seeing it means the child's
    // port is up and holds the locks.
    ASSERT_TRUE(device_->recorder().waitForCommand(0xFF, 5s));
    const uint32_t port = open();
    EXPECT_EQ(Qor_GetLockStatus(port), 0u);  // the client holds the locks
    EXPECT_EQ(Qor_GetLock(port), QOR_ERR_SERVER_NO_LOCK);
    client.kill(SIGKILL);
    // The expected status for a child killed by SIGKILL is 128 plus the signal number.
    ASSERT_EQ(client.wait(2s), 128 + SIGKILL);
    // The daemon notices the death within about a second and frees the locks.
    const double start = GetTickCount();
    uint32_t result = QOR_ERR_SERVER_NO_LOCK;
    // Polls every 50 ms for up to 5 s, because the daemon frees the dead client's locks only after
    // some delay.
    while (result != 0 && GetTickCount() - start < 5000) {
      result = Qor_GetLock(port);
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(result, 0u);
    // Once the dead client's locks are freed, the lock request grants both the controller and the
    // interface lock to this port.
    EXPECT_EQ(Qor_GetLockStatus(port), static_cast<uint32_t>(QOR_LOCK_CONTROLLER | QOR_LOCK_INTERFACE));
    EXPECT_EQ(Qor_ReleaseLock(port), 0u);
    EXPECT_EQ(Qor_GetLockStatus(port), 0u);
  }
}

TEST(Discovery, TwoDevicesAnswerOnLoopback) {
  emulator::Device first({111, kEthernetModel});
  emulator::Device second({222, 75});
  // Each device listens on its own loopback address and port, so both can be told apart in the
  // discovery results.
  emulator::TcpFrontEnd firstNetwork(first, "127.0.0.2", 5134), secondNetwork(second, "127.0.0.3", 5135);
  firstNetwork.start();
  secondNetwork.start();
  emulator::DiscoveryResponder responder;
  responder.add(firstNetwork);
  responder.add(secondNetwork);
  responder.start();
  DaemonProcess daemon(QORAPID_PROGRAM);
  ASSERT_TRUE(connectLibraryToDaemon());
  // The host's own adapters exclude loopback; a caller may name it.
  const Qor_NetworkAdapter_t loopback{htonl(0x7F000001), htonl(0xFF000000)};
  uint8_t output[QOR_ETHERNET_DRIVER_INFO_SIZE] = {};
  ASSERT_EQ(Qor_Ethernet_GetDriverInfo(1, &loopback, output), 0u) << Qor_GetLastErrorDescription();
  uint32_t count = 0;
  // The output buffer starts with a 4-byte device count, and the device records follow it.
  memcpy(&count, output, sizeof count);
  ASSERT_EQ(count, 2u);
  EthernetDeviceRecord records[2];
  memcpy(records, output + 4, sizeof records);
  // The two devices may answer in either order, so the records are sorted by serial number before
  // they are checked.
  std::sort(std::begin(records), std::end(records),
            [](const auto& a, const auto& b) { return a.serialNumber < b.serialNumber; });
  EXPECT_EQ(records[0].serialNumber, 111u);
  EXPECT_EQ(records[0].address, htonl(0x7F000002));
  EXPECT_EQ(records[0].tcpPort, 5134);
  EXPECT_EQ(records[0].hostInterfaceType, kEthernetModel);
  EXPECT_EQ(records[1].serialNumber, 222u);
  EXPECT_EQ(records[1].hostInterfaceType, 75u);
  EXPECT_NE(records[0].deviceNumber, records[1].deviceNumber);
  uint32_t devices = 0;
  // The count-only query, given the same loopback address and netmask, must agree with the two
  // records found above.
  EXPECT_EQ(Qor_GetDriverInfo_Ethernet(loopback.address, loopback.netmask, &devices), 0u);
  EXPECT_EQ(devices, 2u);
}

}  // namespace
}  // namespace qor::test
