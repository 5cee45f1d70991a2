// Which local users may act on what the daemon (run as root) creates for an application, and how many port records
// one of them may take. Runs as root in the sandbox, with clients under users of their own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "in_process_daemon.hpp"
#include "port_table.hpp"
#include "qor_error_codes.h"

namespace qor::test {
namespace {

constexpr uint32_t kAddress = 0x0200007F;
constexpr uid_t kOwner = 61001;
constexpr uid_t kOtherUser = 61002;

std::string applicationQueue(pid_t client, uint8_t application, const char* kind) {
  char name[96];
  snprintf(name, sizeof name, QOR_APPLICATION_QUEUE_NAME_FORMAT, static_cast<unsigned>(client), 1u,
           static_cast<unsigned>(application), kind);
  return name;
}

TEST(Access, AnApplicationsQueuesAreItsUsersAlone) {
  ASSERT_EQ(geteuid(), 0u) << "runs as root in the sandbox";
  ChildClient owner(kOwner);
  InProcessDaemon daemon;
  const auto answer = owner.connect(descriptor(18, 1, 1, 0, 0, kAddress));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->header.error, 0u);

  for (const char* kind : {QOR_APPLICATION_REQUEST_QUEUE, QOR_APPLICATION_RESPONSE_QUEUE}) {
    const std::string name = applicationQueue(owner.pid(), answer->applicationIndex, kind);
    struct stat status {};
    ASSERT_EQ(stat(("/dev/mqueue" + name).c_str(), &status), 0) << name;
    EXPECT_EQ(status.st_uid, kOwner) << name;
    EXPECT_EQ(status.st_mode & 0777, 0600u) << name;

    ChildProcess other([&] {
      if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) return 2;
      for (int access : {O_RDONLY, O_WRONLY}) {
        const mqd_t queue = mq_open(name.c_str(), access);
        if (queue != -1 || errno != EACCES) return 1;
      }
      return 0;
    });
    EXPECT_EQ(other.wait(std::chrono::milliseconds(5000)), 0) << "another user cannot open " << name;
  }
  const auto served = owner.request(bareRequest(QOR_MSG_RELEASE_LOCK, answer->portIndex, answer->applicationIndex));
  ASSERT_TRUE(served) << "the owner still uses them";
  EXPECT_EQ(headerOf(*served).code, QOR_MSG_RELEASE_LOCK);
}

// Application queues that the daemon in this process makes by the dozen within root's queue memory.
constexpr uint32_t kSmallQueues = 64;

// 127.0.0.<host>, one device each.
Qor_InterfaceInfo_t device(uint32_t host) { return descriptor(18, 1, 1, 0, 0, 0x0000007Fu | host << 24); }

// One user's opens of ever new devices take no more than its share of the port records: its next open is refused as
// such, while it still joins a port that is open, and others (root among them) still open theirs.
TEST(Access, AUserTakesNoMoreThanItsShareOfThePortRecords) {
  ASSERT_EQ(geteuid(), 0u) << "runs as root in the sandbox";
  ChildClient greedy(kOwner);
  ChildClient other(kOtherUser);
  ChildClient root;
  InProcessDaemon daemon;
  uint32_t host = 2;
  for (uint32_t taken = 0; taken < daemon::kPortShare; ++taken) {
    const auto answer = greedy.connect(device(host++), taken + 1, kSmallQueues);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->header.error, 0u) << "record " << taken;
  }
  const auto refused = greedy.connect(device(host), 1000, kSmallQueues);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->header.error, QOR_ERR_SERVER_TOO_MANY_DEVICES);
  EXPECT_EQ(refused->portIndex, 255);
  EXPECT_EQ(lastServerError(), std::make_pair(QOR_ERR_SERVER_TOO_MANY_DEVICES,
                                              "user " + std::to_string(kOwner) + " has taken its share of " +
                                                  std::to_string(daemon::kPortShare) + " port records"));
  const auto joined = greedy.connect(device(2), 1001, kSmallQueues);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->header.error, 0u) << "an open port takes no further record";

  for (ChildClient* client : {&other, &root}) {
    const auto answer = client->connect(device(host++));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->header.error, 0u);
  }
}

}  // namespace
}  // namespace qor::test
