// A daemon that starts after the library was loaded, or restarts between two opens, is reached by the next open; a
// port whose daemon was killed still closes.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

using namespace std::chrono_literals;

// Far below the private pair's time-out, which a stale "/Qor_API" would cost.
constexpr auto kPromptOpen = 5s;

class DaemonStartedLater : public InterfaceFixture {
protected:
  void SetUp() override { startDevice(); }

  // Opens the emulated interface and closes it again; the open's result and how long it took.
  static std::pair<uint32_t, std::chrono::steady_clock::duration> openAndClose() {
    const Qor_InterfaceInfo_t info = ethernetDescriptor(kDeviceAddress, kDevicePort);
    uint32_t port = QOR_NO_PORT;
    const auto start = std::chrono::steady_clock::now();
    const uint32_t result = Qor_OpenInterface(&info, &port);
    const auto took = std::chrono::steady_clock::now() - start;
    if (result == 0) {
      EXPECT_EQ(Qor_CloseInterface(port), 0u);
    }
    return {result, took};
  }
};

TEST_F(DaemonStartedLater, TheFirstOpenAfterTheDaemonStartedReachesIt) {
  auto [result, took] = openAndClose();
  EXPECT_EQ(result, QOR_ERR_API_COULD_NOT_CONNECT); // the library was loaded with no daemon running
  EXPECT_LT(took, kPromptOpen);
  startDaemon();
  std::tie(result, took) = openAndClose();
  EXPECT_EQ(result, 0u) << Qor_GetLastErrorDescription();
  EXPECT_LT(took, kPromptOpen);
}

TEST_F(DaemonStartedLater, AnOpenAfterARestartOfTheDaemonReachesTheNewOne) {
  startDaemon();
  ASSERT_TRUE(connectLibraryToDaemon()); // the library holds the first daemon's queue
  auto [result, took] = openAndClose();
  ASSERT_EQ(result, 0u) << Qor_GetLastErrorDescription();
  daemon_.reset();
  std::tie(result, took) = openAndClose();
  EXPECT_EQ(result, QOR_ERR_API_COULD_NOT_CONNECT); // between the two daemons
  EXPECT_LT(took, kPromptOpen);
  startDaemon();
  std::tie(result, took) = openAndClose();
  EXPECT_EQ(result, 0u) << Qor_GetLastErrorDescription();
  EXPECT_LT(took, kPromptOpen);
}

// The threads of this process that the library keeps parked for the next port.
size_t parkedThreads() {
  size_t parked = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    parked += name == "QorParked";
  }
  return parked;
}

// An idle port's response thread waits for the daemon's next message without a time-out; the close wakes it, so it
// ends its work although the daemon never answers the close, and waits parked for the next port.
TEST_F(DaemonStartedLater, AnIdlePortWhoseDaemonWasKilledClosesAndItsResponseThreadEnds) {
  startDaemon();
  ASSERT_TRUE(connectLibraryToDaemon());
  const Qor_InterfaceInfo_t info = ethernetDescriptor(kDeviceAddress, kDevicePort);
  uint32_t port = QOR_NO_PORT;
  ASSERT_EQ(Qor_OpenInterface(&info, &port), 0u) << Qor_GetLastErrorDescription();
  // Longer than the callers' grace: the response thread receives for the idle port.
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(kill(daemon_->pid(), SIGKILL), 0);
  const size_t parked = parkedThreads();
  EXPECT_EQ(Qor_CloseInterface(port), 0u);
  // It parks right after its work ended, which the close waited for.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (parkedThreads() != parked + 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(parkedThreads(), parked + 1) << "the port's response thread ended its work";
}

} // namespace
} // namespace qor::test
