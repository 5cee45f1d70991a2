// The names of a process's private queue pairs are known in advance (its pid and what it opens): queues another
// user made under them must not keep the process from the daemon. Runs as root, so that a second user exists.
#include <grp.h>
#include <gtest/gtest.h>
#include <mqueue.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "fake_server.hpp"
#include "qor_api.h"
#include "qor_test/child_process.hpp"

namespace {

using Bytes = qor::test::FakeServer::Bytes;

constexpr uid_t kUser = 65533;

Bytes reply(uint8_t code, uint32_t error, const Bytes& data = {}) {
  Bytes out(sizeof(ServerResponseHeader) + data.size());
  const ServerResponseHeader header{code, {0, 0, 0}, static_cast<uint32_t>(out.size()), error};
  memcpy(out.data(), &header, sizeof header);
  std::copy(data.begin(), data.end(), out.begin() + sizeof header);
  return out;
}

// What the victim got to, as its exit status.
enum Step { kPassed, kSquatting, kDroppingRoot, kControlRequest, kOpen };

// The control pair loses its first queue, the open's pair its second.
std::string squattedControlQueue(pid_t pid) { return "/Qor_API-" + std::to_string(pid) + "_CNP-R"; }
std::string squattedOpenQueue(pid_t pid) { return "/Qor_API-" + std::to_string(pid) + "-1-2-7-W"; }

TEST(PrivatePairNames, QueuesAnotherUserMadeAheadDoNotBlockTheProcess) {
  qor::test::FakeServer server([](const Bytes& request) {
    if (request[0] == QOR_MSG_CONNECTION_TIMEOUT) return reply(QOR_MSG_CONNECTION_TIMEOUT, 0, {0xF4, 0x01, 0, 0});
    return reply(request[0], QOR_ERR_SERVER_DEVICE_NOT_CONNECTED,
                 Bytes(sizeof(ConnectPortResponse) - sizeof(ServerResponseHeader)));
  });
  ASSERT_EQ(chmod("/dev/mqueue/Qor_API", 0666), 0) << strerror(errno);  // as the daemon makes it
  // The child is the victim. Still root, it plays the other user: a user cannot remove root's queues.
  qor::test::ChildProcess victim([] {
    for (const std::string& name : {squattedControlQueue(getpid()), squattedOpenQueue(getpid())}) {
      const mqd_t squatted = mq_open(name.c_str(), O_CREAT | O_EXCL | O_RDONLY, 0600, nullptr);
      if (squatted == -1) return kSquatting;
      mq_close(squatted);
    }
    if (setgroups(0, nullptr) != 0 || setresgid(kUser, kUser, kUser) != 0 || setresuid(kUser, kUser, kUser) != 0) {
      return kDroppingRoot;
    }
    uint32_t previous = 0;
    if (Qor_SetConnectionTimeout(1500, &previous) != 0 || previous != 500) return kControlRequest;
    Qor_InterfaceInfo_t info{};
    info.hostInterfaceType = 58;  // Ethernet: no driver request before the pair
    info.controllerNumber = 1;
    info.interfaceNumber = 2;
    info.flags = QOR_INTERFACE_FLAG_ETHERNET | QOR_INTERFACE_FLAG_BINARY_IPV4;
    info.deviceNumber = 7;
    uint32_t port = 0;
    // The daemon's refusal shows that the request reached it.
    if (Qor_OpenInterface(&info, &port) != QOR_ERR_SERVER_DEVICE_NOT_CONNECTED) return kOpen;
    return kPassed;
  });
  EXPECT_EQ(victim.wait(std::chrono::seconds(20)), kPassed);
  mq_unlink(squattedControlQueue(victim.pid()).c_str());
  mq_unlink(squattedOpenQueue(victim.pid()).c_str());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0][0], QOR_MSG_CONNECTION_TIMEOUT);
  EXPECT_EQ(requests[1][0], QOR_MSG_CONNECT_PORT);
}

}  // namespace
