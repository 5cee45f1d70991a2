// Handles closed by a thread that does not own them, the usual mistake of a program whose threads share handles:
// a stale or doubled close. A port whose open has not returned yet is no handle for any other thread: its close and
// every other call on it answer 0x200000A as for a handle that names no open port, and the open goes on. A port
// whose open returned may be closed by any thread; its owner's calls then fail with 0x200000A.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qor_shared/firmware_records.hpp"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

using namespace std::chrono_literals;

constexpr uint8_t kAcknowledgedCommand = 0x12;

using ForeignClose = InterfaceFixture;

// A storm's answers come late on a loaded machine: its ports wait for them longer than a device's own time-out.
// A foreign close may have ended the port already.
void waitLongerForAnswers(uint32_t port) { Qor_SetResponseTimeout(port, 5000); }

// A port just opened answers, unless a foreign close came first and ended it.
void expectWorksOrForeignClosed(uint32_t port) {
  const uint32_t result = Qor_Command(port, kAcknowledgedCommand, nullptr, 0);
  EXPECT_TRUE(result == 0 || result == QOR_ERR_API_INVALID_PORT_HANDLE) << std::hex << result;
}

// Runs body in each of threads threads until the time is up.
template <class Body>
void storm(size_t threads, std::chrono::milliseconds length, Body body) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> running;
  for (size_t index = 0; index < threads; ++index) {
    running.emplace_back([&, index] {
      for (uint32_t round = 0; !stop; ++round) body(index, round);
    });
  }
  std::this_thread::sleep_for(length);
  stop = true;
  for (std::thread& thread : running) thread.join();
}

// Holds the device's identity answer, and with it an open, until released. Shared with the device's handler, which
// the device keeps until it goes.
struct IdentityGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool asked = false;
  bool released = false;

  bool waitAsked() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return asked; });
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

TEST_F(ForeignClose, APortStillOpeningIsNoHandleForAnotherThreadAndItsOpenEndsWhole) {
  auto gate = std::make_shared<IdentityGate>();
  device_->onCommand(firmware::kIdentityCommand, [gate, identity = device_->handlerOf(firmware::kIdentityCommand)](
                                                     const emulator::ReceivedFrame& frame) {
    std::unique_lock lock(gate->mutex);
    gate->asked = true;
    gate->changed.notify_all();
    gate->changed.wait_for(lock, 10s, [&] { return gate->released; });
    return identity(frame);
  });
  uint32_t opened = QOR_NO_PORT;
  uint32_t openResult = 1;
  std::thread opener([&] {
    const Qor_InterfaceInfo_t info = ethernetDescriptor(kDeviceAddress, kDevicePort, 2);
    openResult = Qor_OpenInterface2(1, &info, &opened);
  });
  if (!gate->waitAsked()) {
    gate->release();
    opener.join();
    FAIL() << "the open never asked for the identity";
  }
  // The open has taken the first slot and waits for the device.
  EXPECT_EQ(Qor_CheckPortHandle(0), QOR_ERR_API_INVALID_PORT_HANDLE);
  EXPECT_EQ(Qor_Command(0, kAcknowledgedCommand, nullptr, 0), QOR_ERR_API_INVALID_PORT_HANDLE);
  EXPECT_EQ(Qor_CloseInterface(0), 0u);
  EXPECT_EQ(Qor_GetLastErrorCode(), QOR_ERR_API_INVALID_PORT_HANDLE);
  uint32_t found = QOR_NO_PORT;
  const Qor_InterfaceInfo_t info = ethernetDescriptor(kDeviceAddress, kDevicePort, 2);
  EXPECT_EQ(Qor_IsClientConnectedToHardware(&info, &found), 0u);
  gate->release();
  opener.join();
  ASSERT_EQ(openResult, 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(opened, 0u);
  EXPECT_EQ(Qor_Command(opened, kAcknowledgedCommand, nullptr, 0), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_IsClientConnectedToHardware(&info, &found), 1u);
  // Once the open has returned, the handle is every thread's: another thread's close ends the port.
  std::thread([&] { EXPECT_EQ(Qor_CloseInterface(opened), 0u); }).join();
  EXPECT_EQ(Qor_Command(opened, kAcknowledgedCommand, nullptr, 0), QOR_ERR_API_INVALID_PORT_HANDLE);
}

TEST_F(ForeignClose, StaleClosesOfTheFirstHandlesBesideAnOpenAndCloseLoop) {
  std::atomic<uint32_t> opens{0};
  storm(2, 3s, [&](size_t index, uint32_t round) {
    if (index == 1) {
      Qor_CloseInterface(round % 4);
      return;
    }
    const Qor_InterfaceInfo_t info = ethernetDescriptor(kDeviceAddress, kDevicePort, 2);
    uint32_t port = QOR_NO_PORT;
    ASSERT_EQ(Qor_OpenInterface2(1, &info, &port), 0u) << Qor_GetLastErrorDescription();
    ++opens;
    waitLongerForAnswers(port);
    expectWorksOrForeignClosed(port);
    Qor_CloseInterface(port);
  });
  EXPECT_GT(opens.load(), 0u);
}

TEST_F(ForeignClose, SixteenThreadsOpenCommandAndCloseTheirOwnSharedAndOthersHandles) {
  constexpr size_t kThreads = 16;
  std::atomic<uint32_t> lastHandle{0};
  std::atomic<uint32_t> opens{0};
  storm(kThreads, 4s, [&](size_t index, uint32_t round) {
    // Half the threads open interface 1 each time, the others share interface 2.
    const Qor_InterfaceInfo_t info = ethernetDescriptor(kDeviceAddress, kDevicePort, index % 2 == 0 ? 1 : 2);
    uint32_t port = QOR_NO_PORT;
    ASSERT_EQ(Qor_OpenInterface2(1, &info, &port), 0u) << Qor_GetLastErrorDescription();
    ++opens;
    waitLongerForAnswers(port);
    expectWorksOrForeignClosed(port);
    // A quarter of them close, now and then, a handle that another thread opened.
    if (index % 4 == 3) Qor_CloseInterface(lastHandle.exchange(port));
    if (round % 3 != 0) expectWorksOrForeignClosed(port);
    Qor_CloseInterface(port);
  });
  EXPECT_GT(opens.load(), kThreads);
  // Nothing stays open behind the storm.
  for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) EXPECT_NE(Qor_CheckPortHandle(port), 0u) << port;
}

}  // namespace
}  // namespace qor::test
