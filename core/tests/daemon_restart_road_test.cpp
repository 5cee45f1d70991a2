// The library opens the daemon's queue once, when it is loaded: a daemon that starts later, or again, is not reached
// by an open, which fails at once with 0x2000100 instead of sending where nobody reads. (The common library's open
// by name opens the queue anew: its tests show it reaching such a daemon.) A port whose daemon was killed still
// closes.
#include <gtest/gtest.h>
#include <mqueue.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "qor_client_state.h"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

using namespace std::chrono_literals;

class DaemonStartedLater : public InterfaceFixture {
 protected:
  void SetUp() override { startDevice(); }

  // Opens the emulated interface and closes it again; the open's result.
  static uint32_t openAndClose() {
    const Qor_InterfaceInfo_t info = ethernetDescriptor(kDeviceAddress, kDevicePort);
    uint32_t port = QOR_NO_PORT;
    const uint32_t result = Qor_OpenInterface(&info, &port);
    if (result == 0) {
      EXPECT_EQ(Qor_CloseInterface(port), 0u);
    } else {
      EXPECT_EQ(port, QOR_NO_PORT);
    }
    return result;
  }
};

TEST_F(DaemonStartedLater, ADaemonStartedAfterTheLibraryIsNotReached) {
  EXPECT_EQ(openAndClose(), QOR_ERR_API_COULD_NOT_CONNECT);  // the library was loaded with no daemon running
  startDaemon();
  EXPECT_EQ(openAndClose(), QOR_ERR_API_COULD_NOT_CONNECT);
  EXPECT_EQ(Qor_GetLastErrorCode(), QOR_ERR_API_COULD_NOT_CONNECT);
}

TEST_F(DaemonStartedLater, ARestartedDaemonIsNotReachedAndNothingIsSentToTheStoppedOnesQueue) {
  startDaemon();
  ASSERT_TRUE(connectLibraryToDaemon());  // the queue the library's load would have opened
  ASSERT_EQ(openAndClose(), 0u) << Qor_GetLastErrorDescription();
  daemon_.reset();
  EXPECT_EQ(openAndClose(), QOR_ERR_API_COULD_NOT_CONNECT);  // between the two daemons
  startDaemon();
  EXPECT_EQ(openAndClose(), QOR_ERR_API_COULD_NOT_CONNECT);
  mq_attr held{};
  ASSERT_EQ(mq_getattr(ClientInfo.serverQueue, &held), 0);
  EXPECT_EQ(held.mq_curmsgs, 0) << "an open waited for an answer from a queue that nobody reads";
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

}  // namespace
}  // namespace qor::test
