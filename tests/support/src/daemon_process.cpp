/*
 * Starts the daemon program and waits until it serves. The launched process must exit with 0, and
 * then the server message queue must open and /tmp/daemon.pid must hold a positive pid, each
 * within 20 s. stop sends SIGTERM and polls for the exit, and the destructor falls back to
 * SIGKILL.
 */
#include "qor_test/daemon_process.hpp"

#include <mqueue.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "qor_protocol.h"
#include "qor_test/child_process.hpp"

namespace qor::test {
namespace {

using namespace std::chrono_literals;

bool serverQueueExists() {
  const mqd_t queue = mq_open(QOR_SERVER_QUEUE_NAME, O_WRONLY);
  if (queue == -1) return false;
  mq_close(queue);
  return true;
}

pid_t pidFromLockFile() {
  pid_t pid = -1;
  std::ifstream("/tmp/daemon.pid") >> pid;
  return pid;
}

// A sanitized daemon starting on a loaded machine may take seconds; one that cannot start says so at once.
constexpr auto kStartBound = 20s;

}  // namespace

DaemonProcess::DaemonProcess(const std::string& program, const std::vector<std::string>& words) {
  // As a child subreaper, this process inherits the detached daemon when its launcher exits, so
  // waitpid and waitid here can see the daemon.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  ChildProcess parent(program, words);
  // A timeout (nullopt) and a nonzero exit both throw.
  if (parent.wait(kStartBound) != 0) throw std::runtime_error("qorapid did not detach");
  const auto deadline = std::chrono::steady_clock::now() + kStartBound;
  // Because of short-circuiting, pid_ is read from the lock file only once the queue exists.
  while (!serverQueueExists() || (pid_ = pidFromLockFile()) <= 0) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("qorapid does not serve /Qor_API");
    std::this_thread::sleep_for(5ms);
  }
}

DaemonProcess::~DaemonProcess() {
  if (pid_ > 0 && stop(10s) < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool DaemonProcess::running() const {
  if (pid_ <= 0) return false;
  siginfo_t ended{};
  // WNOWAIT leaves an exited daemon unreaped for stop. si_pid stays 0 while the daemon has not
  // exited.
  return waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == 0;
}

int DaemonProcess::stop(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    // On timeout pid_ is kept, so the destructor can still SIGKILL and reap the daemon.
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace qor::test
