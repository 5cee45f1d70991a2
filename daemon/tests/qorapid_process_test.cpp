// The program qorapid as a process: start, detaching, the lock file and a second instance, stale queues, its command
// line, signals and its stop, with a raw client speaking the queue protocol. Connects reach only their failures
// here; connecting to a device is tested in process with a fake path and end to end with the device emulator.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "qor_error_codes.h"
#include "qor_test/child_process.hpp"
#include "qor_test/files.hpp"
#include "qor_test/syslog_capture.hpp"
#include "raw_client.hpp"

namespace qor::test {
namespace {

using namespace std::chrono_literals;

// The lock file in which the daemon writes its pid and holds a lock while it runs.
constexpr char kPidFile[] = "/tmp/daemon.pid";
// A user other than the test's (which runs as root).
constexpr uid_t kOtherUser = 61003;

// Opening without O_CREAT only tests whether the daemon's server queue is there; the descriptor is
// closed at once.
bool serverQueueExists() {
  const mqd_t queue = mq_open(QOR_SERVER_QUEUE_NAME, O_WRONLY);
  if (queue == -1) return false;
  mq_close(queue);
  return true;
}

// Polls every 10 ms: true as soon as the condition holds, false once the timeout has passed
// without it.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Exit status of a process this test adopted (it is the subreaper of what it starts), as the shell reports it.
std::optional<int> reap(pid_t pid, std::chrono::milliseconds timeout) {
  std::optional<int> status;
  eventually(
      [&] {
        int raw = 0;
        // WNOHANG keeps each poll from blocking; the process counts as ended only when waitpid
        // returns its pid.
        if (waitpid(pid, &raw, WNOHANG) != pid) return false;
        // Killed by SIGKILL (9) gives 137; a normal exit gives its exit code; the result stays
        // empty if the process has not ended in time.
        status = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
        return true;
      },
      timeout);
  return status;
}

// The threads of a process, or those of them with this name (a thread the daemon keeps parked for later work has
// the program's name).
size_t threadsOf(pid_t pid, const std::string& named = {}) {
  size_t count = 0;
  const std::string tasksPath = "/proc/" + std::to_string(pid) + "/task";
  // A process that has gone has no task directory and counts 0 threads.
  if (DIR* tasks = opendir(tasksPath.c_str())) {
    while (const dirent* entry = readdir(tasks)) {
      // Skips the "." and ".." entries.
      if (entry->d_name[0] == '.') continue;
      std::string name;
      // The comm file of each task holds that thread's name.
      if (!named.empty()) std::getline(std::ifstream(tasksPath + "/" + entry->d_name + "/comm"), name);
      // Adds 1 for each thread when no name is asked for, else only for threads of that name.
      count += named.empty() || name == named;
    }
    closedir(tasks);
  }
  return count;
}

class Qorapid : public ::testing::Test {
 protected:
  // Orphans of what the test starts (the detached daemon) become the test's children.
  void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

  void TearDown() override {
    // Only when a daemon pid was read; killing and reaping it frees the lock file and queues for
    // the next test.
    if (daemon_ > 0) {
      kill(daemon_, SIGKILL);
      reap(daemon_, 5000ms);
    }
  }

  // Starts qorapid as a shell would; its parent's exit status, and the daemon's pid once it serves.
  int start(const std::vector<std::string>& words = {}) {
    // The launcher is qorapid as started from a shell, whose own process ends while the detached
    // daemon runs on.
    ChildProcess launcher(QORAPID, words);
    const auto status = launcher.wait(5000ms);
    // -1 when the launcher did not end within 5 s, -2 when the server queue never appeared.
    if (!status) return -1;
    if (!eventually([] { return serverQueueExists(); })) return -2;
    // The daemon's pid is taken from the lock file it writes.
    std::istringstream(readFile(kPidFile).value_or("")) >> daemon_;
    return *status;
  }

  int stop() {
    // SIGTERM is the orderly stop; the exit status or -1 is returned and daemon_ is cleared so
    // TearDown does not kill it again.
    kill(daemon_, SIGTERM);
    const auto status = reap(daemon_, 10000ms);
    daemon_ = 0;
    return status.value_or(-1);
  }

  pid_t daemon_ = 0;
  // Collects syslog lines for the checks that follow.
  SyslogCapture log;
};

TEST_F(Qorapid, StartsDetachedHoldingTheLockFile) {
  ASSERT_EQ(start(), 0);
  ASSERT_GT(daemon_, 1);
  EXPECT_EQ(readFile(kPidFile), std::to_string(daemon_) + "\n");

  const int file = open(kPidFile, O_RDWR);
  ASSERT_NE(file, -1);
  // A write-lock probe that F_GETLK reports as blocked carries the pid of the process holding the
  // conflicting lock.
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(file, F_GETLK, &probe), 0);
  close(file);
  EXPECT_EQ(probe.l_pid, daemon_) << "the daemon holds the lock";

  std::ifstream stat("/proc/" + std::to_string(daemon_) + "/stat");
  std::string pid, name, state;
  pid_t parent = 0, group = 0, session = 0;
  // The first six fields of /proc/<pid>/stat: pid, name, state, parent, process group and session.
  stat >> pid >> name >> state >> parent >> group >> session;
  // A session id equal to its pid means the daemon started a session of its own.
  EXPECT_EQ(session, daemon_) << "in a session of its own";

  const std::string directory = std::filesystem::path(QORAPID).parent_path();
  EXPECT_TRUE(log.waitFor(
      [&](const SyslogLine& line) {
        return line.ident == "Hestor_Daemon" &&
               line.message.find("Daemon REL starting up from " + directory) != std::string::npos;
      },
      1000ms));
}

TEST_F(Qorapid, ASecondInstanceLeavesTheRunningOneAlone) {
  ASSERT_EQ(start(), 0);
  const pid_t first = daemon_;
  // A client announced before the second instance starts shows afterwards that existing clients
  // are still served.
  auto client = Pair::announce(controlPairName());
  ASSERT_TRUE(client);

  constexpr char kTerminal[] = "/tmp/second.stderr";
  ChildProcess second([&] {
    // The second instance's stderr goes to a file so its message can be compared; 126 and 127 mark
    // failures of this setup, not of qorapid.
    const int terminal = open(kTerminal, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (terminal == -1 || dup2(terminal, STDERR_FILENO) == -1) return 126;
    execl(QORAPID, QORAPID, nullptr);
    return 127;
  });
  EXPECT_EQ(second.wait(5000ms), 1) << "its parent tells that it did not start";
  EXPECT_EQ(readFile(kTerminal), "qorapid: Could not lock PID lock file /tmp/daemon.pid, exiting\n")
      << "and why, on the terminal that started it";
  std::optional<int> secondStatus;
  // The second instance's detached process, adopted by this test, is reaped too; only an ended
  // process other than the running daemon counts.
  eventually([&] {
    int raw = 0;
    const pid_t ended = waitpid(-1, &raw, WNOHANG);
    if (ended <= 0 || ended == first) return false;
    secondStatus = WEXITSTATUS(raw);
    return true;
  });
  EXPECT_EQ(secondStatus, 1);
  EXPECT_TRUE(log.waitFor("Could not lock PID lock file /tmp/daemon.pid, exiting", 1000ms));

  // The lock file still names the first daemon.
  EXPECT_EQ(readFile(kPidFile), std::to_string(first) + "\n");
  EXPECT_TRUE(serverQueueExists());
  const auto answer = client->request(valueRequest(QOR_MSG_CONNECTION_TIMEOUT, 500));
  EXPECT_TRUE(answer) << "the running daemon still serves its clients";
  // A new client pair named after this process is also accepted.
  EXPECT_TRUE(Pair::announce("/Qor_API-" + std::to_string(getpid()) + "-1-1-1")) << "and new ones";
}

// Anything another user puts at the lock file's path, even locked, is replaced; no link is followed.
TEST_F(Qorapid, ReplacesWhatAnotherUserPutAtTheLockFilesPath) {
  ASSERT_EQ(geteuid(), 0u) << "runs as root in the sandbox, as the daemon does on a host";
  constexpr char kTarget[] = "/tmp/target";
  struct Case {
    const char* what;
    std::function<int()> plant;  // run as the other user; returns 0 once planted, and keeps a lock it took
    bool targetOfRoot;           // kTarget is a file of root that must stay as it is
  };
  // Each case plants something at the lock file's path as another user; the daemon must still
  // start and own a regular file there.
  const Case cases[] = {
      {"a file, locked",
       [] {
         const int file = open(kPidFile, O_RDWR | O_CREAT, 0644);
         // F_TLOCK takes the lock without waiting; the case counts as planted only with the file
         // open and locked.
         return file == -1 || lockf(file, F_TLOCK, 0) != 0 ? 1 : 0;
       },
       false},
      {"a dangling link", [&] { return symlink(kTarget, kPidFile); }, false},
      {"a link to a file of root", [&] { return symlink(kTarget, kPidFile); }, true},
      {"a fifo", [] { return mkfifo(kPidFile, 0666); }, false},
  };
  for (const Case& c : cases) {
    // Starts each case from an empty path and no target.
    unlink(kPidFile);
    unlink(kTarget);
    if (c.targetOfRoot) {
      ASSERT_TRUE(writeFile(kTarget, "root's\n"));
    }
    // The child reports through the pipe once it has planted, then pauses, keeping alive any lock
    // it took while the daemon starts.
    int planted[2];
    ASSERT_EQ(pipe(planted), 0);
    ChildProcess otherUser([&] {
      // The group is changed first; after setuid to a non-root user setgid would no longer be
      // allowed.
      if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) return 2;
      const char result = c.plant() == 0 ? 'y' : 'n';
      if (write(planted[1], &result, 1) != 1) return 1;
      pause();
      return 0;
    });
    char result = 0;
    ASSERT_EQ(read(planted[0], &result, 1), 1);
    close(planted[0]);
    close(planted[1]);
    ASSERT_EQ(result, 'y') << c.what;

    ASSERT_EQ(start(), 0) << c.what;
    struct stat status {};
    // lstat does not follow a link, so this sees what now sits at the path itself: a regular file
    // owned by root.
    ASSERT_EQ(lstat(kPidFile, &status), 0) << c.what;
    EXPECT_TRUE(S_ISREG(status.st_mode)) << c.what;
    EXPECT_EQ(status.st_uid, 0u) << c.what;
    EXPECT_EQ(readFile(kPidFile), std::to_string(daemon_) + "\n") << c.what;
    // The target is still absent, or still holds root's text: the daemon wrote through no link.
    EXPECT_EQ(readFile(kTarget), c.targetOfRoot ? std::optional<std::string>("root's\n") : std::nullopt) << c.what;
    // The daemon is stopped so the next case starts without a lock held.
    EXPECT_EQ(stop(), 0) << c.what;
  }
}

// A daemon that cannot create "/Qor_API" ends with a failure status (here the other user's queue memory is none).
TEST_F(Qorapid, ExitsWithAFailureWhenItCannotCreateItsQueue) {
  ChildProcess launcher([] {
    const rlimit none{0, 0};
    // With no queue memory allowed and running as the other user, the daemon cannot create its
    // server queue.
    if (setrlimit(RLIMIT_MSGQUEUE, &none) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) return 2;
    execl(QORAPID, QORAPID, nullptr);
    return 127;
  });
  // The launcher still exits 0, since the lock was taken before the queue.
  ASSERT_EQ(launcher.wait(5000ms), 0) << "it held the lock";
  // The pid is polled for, because the daemon writes it after the launcher has ended.
  ASSERT_TRUE(eventually([&] {
    std::istringstream(readFile(kPidFile).value_or("")) >> daemon_;
    return daemon_ > 0;
  }));
  EXPECT_EQ(reap(daemon_, 5000ms), 1);
  daemon_ = 0;
  EXPECT_TRUE(log.waitFor("Qor_Server_WaitForClients : Error create mq </Qor_API>", 1000ms));
}

TEST_F(Qorapid, RemovesTheQueuesOfEarlierRunsAtStart) {
  // A client pair of an earlier run, named after pid 4242, whose -W and -R queues lie in
  // /dev/mqueue.
  auto stale = Pair::create("/Qor_API-4242-1-1-1");
  ASSERT_TRUE(stale);
  mq_attr attributes{};
  attributes.mq_maxmsg = 1;
  attributes.mq_msgsize = 16;
  // A queue outside the daemon's naming, which the daemon must leave alone and only log.
  const mqd_t foreign = mq_open("/other", O_CREAT | O_RDONLY, 0600, &attributes);
  ASSERT_NE(foreign, -1);
  mq_close(foreign);

  ASSERT_EQ(start(), 0);
  EXPECT_FALSE(std::filesystem::exists("/dev/mqueue/Qor_API-4242-1-1-1-W"));
  EXPECT_FALSE(std::filesystem::exists("/dev/mqueue/Qor_API-4242-1-1-1-R"));
  EXPECT_TRUE(std::filesystem::exists("/dev/mqueue/other"));
  EXPECT_TRUE(log.waitFor("unlink_cb : /dev/mqueue/other no Qor_API file ?!", 1000ms));
  // The foreign queue is removed here, since the daemon keeps it.
  mq_unlink("/other");
}

TEST_F(Qorapid, TakesItsWordsInAnyOrderAndCase) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> logged;
  };
  // Words are matched without case and in any order; an unknown word is logged with its position,
  // and the recognised ones still take effect.
  const Case cases[] = {
      {{"USB", "Debug"}, {"dbg_mode 1 usb 1"}},
      {{"debug"}, {"dbg_mode 1 usb 0"}},
      {{"bogus", "usb", "ignored"}, {"unknown Par1 :  bogus", "dbg_mode 0 usb 1"}},
      {{"usb", "bogus"}, {"unknown Par2 :  bogus", "dbg_mode 0 usb 1"}},
  };
  for (const Case& c : cases) {
    // Each case starts a daemon of its own and stops it before the next.
    ASSERT_EQ(start(c.words), 0) << c.words.front();
    for (const std::string& line : c.logged) EXPECT_TRUE(log.waitFor(line, 1000ms)) << line;
    EXPECT_EQ(stop(), 0);
  }
}

TEST_F(Qorapid, SighupIsOnlyLogged) {
  ASSERT_EQ(start(), 0);
  kill(daemon_, SIGHUP);
  EXPECT_TRUE(log.waitFor("Received SIGHUP signal.", 2000ms));
  // The pair is announced after the signal, so serving goes on.
  EXPECT_TRUE(Pair::announce(controlPairName())) << "the daemon still serves";
}

TEST_F(Qorapid, SigtermStopsTheDaemonInOrder) {
  ASSERT_EQ(start(), 0);
  auto client = Pair::announce(controlPairName());
  ASSERT_TRUE(client);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(stop(), 0);
  // The orderly stop finishes within 5 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5000ms);
  EXPECT_TRUE(log.contains("qorapid stopped ..."));
  // The server queue is removed at the stop.
  EXPECT_FALSE(serverQueueExists());
}

TEST_F(Qorapid, ConnectsToAbsentDevicesFailCleanly) {
  ASSERT_EQ(start(), 0);
  auto pair = Pair::announce(controlPairName());
  ASSERT_TRUE(pair);
  const auto timeout = pair->request(valueRequest(QOR_MSG_CONNECTION_TIMEOUT, 800));
  ASSERT_TRUE(timeout && timeout->size() == sizeof(ConnectionTimeoutReply));
  // The reply carries 500 in bytes 12 and 13, low byte first, not the 800 asked for.
  EXPECT_EQ((*timeout)[12], 500 & 0xFF);
  EXPECT_EQ((*timeout)[13], 500 >> 8);

  struct Case {
    Qor_InterfaceInfo_t info;
    uint32_t code;
    const char* text;
  };
  // Type 18 at an address that refuses the connection fails with the socket's error text; type 20
  // is unknown and its text is the type number.
  const Case cases[] = {
      {descriptor(18, 1, 1, 0, 0, 0x0200007F), QOR_ERR_SERVER_DEVICE_NOT_CONNECTED,
       "connection attempt failed, socket error = 111 - Connection refused"},
      {descriptor(20, 1, 1, 1), QOR_ERR_SERVER_UNKNOWN_DEVICE_TYPE, "20"},
  };
  for (const Case& c : cases) {
    ConnectPortResponse answer;
    EXPECT_FALSE(Application::connect(c.info, answer));
    EXPECT_EQ(answer.header.error, c.code);
    // The last server error on the control pair repeats the failed connect's code and text.
    const auto last = pair->request(bareRequest(QOR_MSG_LAST_SERVER_ERROR));
    ASSERT_TRUE(last);
    EXPECT_EQ(headerOf(*last).error, c.code);
    EXPECT_EQ(reportText(*last), c.text);
  }
  // The client closes the pair: answered, and served no more.
  const CloseClientConnectionRequest close{{QOR_MSG_CLOSE_CLIENT_CONNECTION, 0, 0, 0, sizeof close},
                                           static_cast<uint32_t>(getpid())};
  const auto closed = pair->request(std::span(reinterpret_cast<const uint8_t*>(&close), sizeof close));
  ASSERT_TRUE(closed);
  EXPECT_EQ(headerOf(*closed).code, QOR_MSG_CLOSE_CLIENT_CONNECTION);
  EXPECT_EQ(headerOf(*closed).length, QOR_BARE_REPLY_LENGTH);
  // After the close, a request gets no answer within 300 ms.
  EXPECT_FALSE(pair->request(bareRequest(QOR_MSG_LAST_SERVER_ERROR), 300ms));
}

TEST_F(Qorapid, AControlThreadEndsWithItsClient) {
  ASSERT_EQ(start(), 0);
  int announced[2];
  ASSERT_EQ(pipe(announced), 0);
  // The client runs in a process of its own and pauses after announcing, so its pair stays open
  // until it is killed.
  ChildProcess client([&] {
    const auto pair = Pair::announce(controlPairName());
    const char done = pair ? 'y' : 'n';
    if (write(announced[1], &done, 1) != 1) return 1;
    pause();
    return 0;
  });
  char done = 0;
  ASSERT_EQ(read(announced[0], &done, 1), 1);
  ASSERT_EQ(done, 'y');
  EXPECT_TRUE(eventually([&] { return threadsOf(daemon_, "SrvCtrl-RequTh") == 1; })) << "one thread serves the pair";
  client.kill(SIGKILL);
  // Killing the client ends the thread that served its pair within 3 s.
  EXPECT_TRUE(eventually([&] { return threadsOf(daemon_, "SrvCtrl-RequTh") == 0; }, 3000ms));
  close(announced[0]);
  close(announced[1]);
}

}  // namespace
}  // namespace qor::test
