// A port whose device the daemon gave up on: the daemon's own disconnect message ends the wait of the call in flight,
// nothing more is sent on the port, every call that would send fails at once with a code that asks for a new open,
// and the close still works. A port the daemon let go of without a word, as its stop does, is told apart by its
// text.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "fake_application.hpp"
#include "qor_api.h"

namespace {

using qor::test::FakeApplication;
using Bytes = FakeApplication::Bytes;

constexpr uint32_t kShortTimeoutMs = 200;
constexpr uint32_t kLongTimeoutMs = 30000;
constexpr uint32_t kFirmwareHostType = 28;
constexpr uint8_t kCommand = 0x42;

// Grants the monitor lock; the first firmware command makes the daemon lose the device instead of answering.
std::vector<Bytes> daemonLosingTheDevice(size_t, const Bytes& request) {
  if (request[0] == QOR_MSG_GET_MONITOR_LOCK) return {FakeApplication::bare(QOR_MSG_GET_MONITOR_LOCK)};
  if (request[0] == QOR_MSG_FIRMWARE_FRAME) return {FakeApplication::bare(QOR_MSG_DISCONNECT)};
  return {};
}

TEST(DeviceLost, CallsFailAtOnceSendNothingAndTheCloseStillReleasesThePort) {
  FakeApplication daemon;
  uint32_t port = QOR_NO_PORT;
  ASSERT_EQ(qor::test::openPort(kFirmwareHostType, port), 0u) << Qor_GetLastErrorDescription();
  ASSERT_EQ(Qor_SetResponseTimeout(port, kShortTimeoutMs), 0u);
  daemon.script(daemonLosingTheDevice);
  // A running monitor has a stop command and a lock to give back at the close.
  ASSERT_EQ(Qor_Monitor_Init(port, QOR_MONITOR_NO_BUS_FILTER, nullptr, nullptr, 0, nullptr), 0u)
      << Qor_GetLastErrorDescription();
  uint8_t response[8];
  uint32_t size = sizeof response;
  // The command in flight when the device goes is woken by the disconnect, long before its time-out.
  ASSERT_EQ(Qor_SetResponseTimeout(port, kLongTimeoutMs), 0u);
  const auto inFlight = std::chrono::steady_clock::now();
  EXPECT_EQ(Qor_CommandWithResponse(port, kCommand, nullptr, 0, response, &size), QOR_ERR_SERVER_DEVICE_NOT_CONNECTED);
  EXPECT_LT(std::chrono::steady_clock::now() - inFlight, std::chrono::seconds(1));
  EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find("open it again"), std::string::npos)
      << Qor_GetLastErrorDescription();
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(Qor_SetResponseTimeout(port, kShortTimeoutMs), 0u);

  const struct {
    const char* name;
    std::function<uint32_t()> call;
  } calls[] = {
      {"a command with response",
       [&] {
         uint32_t capacity = sizeof response;
         return Qor_CommandWithResponse(port, kCommand, nullptr, 0, response, &capacity);
       }},
      {"a command", [&] { return Qor_Command(port, kCommand, nullptr, 0); }},
      {"a lock request", [&] { return Qor_GetLock(port); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.call(), QOR_ERR_SERVER_DEVICE_NOT_CONNECTED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kShortTimeoutMs / 2));
    EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find("open it again"), std::string::npos)
        << Qor_GetLastErrorDescription();
  }
  EXPECT_EQ(daemon.requests(QOR_MSG_FIRMWARE_FRAME).size(), 1u) << "only the command before the loss was sent";
  EXPECT_TRUE(daemon.requests(QOR_MSG_GET_LOCK).empty());

  EXPECT_EQ(Qor_CloseInterface(port), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_CheckPortHandle(port), QOR_ERR_API_INVALID_PORT_HANDLE);
  EXPECT_EQ(daemon.requests(QOR_MSG_FIRMWARE_FRAME).size(), 1u) << "the close sent no stop command either";
}

TEST(DeviceLost, ACallWaitingWhenTheDaemonLetsGoOfThePortSaysThatTheDaemonLeftIt) {
  FakeApplication daemon;
  uint32_t port = QOR_NO_PORT;
  ASSERT_EQ(qor::test::openPort(kFirmwareHostType, port), 0u) << Qor_GetLastErrorDescription();
  ASSERT_EQ(Qor_SetResponseTimeout(port, kLongTimeoutMs), 0u);
  daemon.script([&](size_t, const Bytes&) {
    daemon.letGo();
    return std::vector<Bytes>{};
  });
  uint8_t response[8];
  uint32_t size = sizeof response;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Qor_CommandWithResponse(port, kCommand, nullptr, 0, response, &size), QOR_ERR_SERVER_DEVICE_NOT_CONNECTED);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  const std::string text = Qor_GetLastErrorDescription();
  EXPECT_NE(text.find("the daemon stopped serving the port"), std::string::npos) << text;
  EXPECT_EQ(text.find("from its device"), std::string::npos) << text;
  EXPECT_EQ(Qor_CloseInterface(port), 0u) << Qor_GetLastErrorDescription();
}

}  // namespace
