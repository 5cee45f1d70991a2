// SIGTERM, as the daemon's stop sends it, while other threads of the process open and close ports: the library's
// clean-up closes what is open and leaves each running open to fail cleanly or to finish, and a port opened after
// the signal to the program.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qor_async.h"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

using namespace std::chrono_literals;

// The process's private queue pairs still in the queue file system.
std::vector<std::string> leftPrivateQueues() {
  const std::string prefix = "Qor_API-" + std::to_string(getpid());
  std::vector<std::string> left;
  if (DIR* directory = opendir("/dev/mqueue")) {
    while (const dirent* item = readdir(directory)) {
      if (std::string(item->d_name).starts_with(prefix)) left.emplace_back(item->d_name);
    }
    closedir(directory);
  }
  return left;
}

using SignalDuringOpen = InterfaceFixture;

TEST_F(SignalDuringOpen, EveryOpenEitherSucceedsOrFailsWithACodeAndNothingStaysOpen) {
  constexpr uint8_t kOpeners = 3;  // one per interface of the device
  std::atomic<bool> stop{false};
  std::atomic<int> succeeded{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> openers;
  for (uint8_t number = 1; number <= kOpeners; ++number) {
    openers.emplace_back([&, number] {
      const Qor_InterfaceInfo_t info = ethernetDescriptor(kDeviceAddress, kDevicePort, number);
      while (!stop) {
        uint32_t port = QOR_NO_PORT;
        const uint32_t result = Qor_OpenInterface2(1, &info, &port);  // no configuration file here
        if (result == 0) {
          ++succeeded;
          EXPECT_LT(port, QOR_MAX_PORTS);
          Qor_CloseInterface(port);  // the signal may have closed it already
        } else {
          ++failed;
          EXPECT_EQ(result, QOR_ERR_API_COULD_NOT_CONNECT) << "an open the signal's clean-up ended";
          EXPECT_EQ(port, QOR_NO_PORT);
        }
      }
    });
  }
  const auto end = std::chrono::steady_clock::now() + 4s;
  for (int signal = 0; std::chrono::steady_clock::now() < end; ++signal) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 17 * (signal % 7)));
    kill(getpid(), SIGTERM);
  }
  stop = true;
  for (std::thread& opener : openers) opener.join();
  EXPECT_GT(succeeded.load(), 0);
  // The last signal's clean-up may still be running: it ends with no port open.
  const auto settled = std::chrono::steady_clock::now() + 10s;
  auto anyOpen = [] {
    for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) {
      if (Qor_CheckPortHandle(port) == 0) return true;
    }
    return false;
  };
  while (anyOpen() && std::chrono::steady_clock::now() < settled) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(anyOpen());
  EXPECT_EQ(leftPrivateQueues(), std::vector<std::string>{});
  // The library stays usable after the signals.
  EXPECT_LT(open(), QOR_MAX_PORTS);
}

// Holds the clean-up in the close of a port: the close calls the release function of the port's callback on the
// clean-up's thread, and that waits until the test lets it go on.
class CleanUpGate {
 public:
  static constexpr size_t kPorts = 2;

  // Makes the close of port hold the clean-up until release(index); the port.
  static uint32_t holdCloseOf(uint32_t port, size_t index) {
    EXPECT_EQ(Qor_AsyncCommunication_Enable(port, nullptr), 0u);
    const uint8_t control[] = {1};
    void* userData = nullptr;
    EXPECT_EQ(Qor_AsyncCommunication_AddCallback(port, 0x12, 1, control, sizeof control, ignoreFrame, holdCleanUp,
                                                 sizeof(size_t), &userData),
              0u);
    *static_cast<size_t*>(userData) = index;
    return port;
  }

  // Whether the clean-up reached the close of port index within a bound.
  bool waitReached(size_t index) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return reached_[index]; });
  }

  void release(size_t index) {
    std::lock_guard lock(mutex_);
    released_[index] = true;
    changed_.notify_all();
  }

  // Lets every close go on, so that a failed test does not leave the clean-up waiting.
  ~CleanUpGate() {
    for (size_t index = 0; index < kPorts; ++index) release(index);
  }

  static CleanUpGate* current;

 private:
  static void ignoreFrame(uint32_t, void*, const uint8_t*, uint32_t) {}

  static void holdCleanUp(uint32_t, void* userData) {
    const size_t index = *static_cast<size_t*>(userData);
    CleanUpGate& gate = *current;
    std::unique_lock lock(gate.mutex_);
    gate.reached_[index] = true;
    gate.changed_.notify_all();
    gate.changed_.wait_for(lock, 10s, [&] { return gate.released_[index]; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<bool, kPorts> reached_{};
  std::array<bool, kPorts> released_{};
};

CleanUpGate* CleanUpGate::current = nullptr;

// The clean-up closes the ports that were open, or being opened, when the signal came. A port the program opens
// afterwards, while the clean-up still runs, is the program's: it stays open and answers.
TEST_F(SignalDuringOpen, APortOpenedWhileTheCleanUpRunsStaysOpenAndUsable) {
  CleanUpGate gate;
  CleanUpGate::current = &gate;
  const uint32_t before = CleanUpGate::holdCloseOf(open(), 0);
  const uint32_t spare = open();
  const uint32_t after = CleanUpGate::holdCloseOf(open(), 1);
  ASSERT_LT(before, spare);
  ASSERT_LT(spare, after);
  ASSERT_EQ(Qor_CloseInterface(spare), 0u);  // its slot lies between the two held ones
  kill(getpid(), SIGTERM);
  ASSERT_TRUE(gate.waitReached(0));
  const uint32_t opened = open();
  EXPECT_EQ(opened, spare);
  gate.release(0);
  ASSERT_TRUE(gate.waitReached(1));  // the clean-up has passed the new port's slot
  gate.release(1);
  EXPECT_EQ(Qor_CheckPortHandle(opened), 0u);
  EXPECT_EQ(Qor_Command(opened, 0x12, nullptr, 0), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_CloseInterface(opened), 0u);
  EXPECT_NE(Qor_CheckPortHandle(opened), 0u);
}

}  // namespace
}  // namespace qor::test
