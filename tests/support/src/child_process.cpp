/*
 * Runs a function or a program in a forked child and follows it through a pidfd. The constructor
 * forks; the child runs the body and _exits with its return value, while the parent opens the
 * pidfd. wait polls the pidfd, reaps without blocking and caches the exit status. The destructor
 * kills and reaps a child whose end was never seen, then closes the pidfd.
 */
#include "qor_test/child_process.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <stdexcept>
#include <string>

namespace qor::test {
namespace {

int exitStatusOf(int waitStatus) {
  // A child ended by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
  return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

std::function<int()> execute(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The argument strings are captured by value, so they survive in the child. mutable is needed
  // because execvp wants non-const char pointers.
  return [argv]() mutable {
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
      pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    execvp(pointers[0], pointers.data());
    // This is reached only when execvp fails.
    return 127;
  };
}

}  // namespace

ChildProcess::ChildProcess(const std::function<int()>& body) {
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    // Nothing may unwind into the caller's code: the child would go on running the test program.
    try {
      _exit(body());
    } catch (...) {
      _exit(127);
    }
  }
  // The glibc wrapper lacks C linkage in this distribution's headers.
  pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  // The child is killed and reaped before throwing, so no unobserved process is left behind.
  if (pidFd_ < 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("pidfd_open failed");
  }
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
    : ChildProcess(execute(program, arguments)) {}

ChildProcess::~ChildProcess() {
  // status_ is set only by wait. The reap is retried while waitpid is interrupted by a signal.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close(pidFd_);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (!status_) {
    pollfd ended{pidFd_, POLLIN, 0};
    // A negative timeout becomes 0, which makes poll return at once; values above INT_MAX are cut
    // to INT_MAX.
    const auto bounded = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX);
    if (poll(&ended, 1, static_cast<int>(bounded)) <= 0) {
      return std::nullopt;
    }
    int waitStatus = 0;
    // When waitpid does not return the pid, status_ stays empty and the call returns nullopt.
    if (waitpid(pid_, &waitStatus, WNOHANG) == pid_) {
      status_ = exitStatusOf(waitStatus);
    }
  }
  return status_;
}

// Returns false once the status is known, so a reaped pid is never signalled.
bool ChildProcess::kill(int signal) { return !status_ && ::kill(pid_, signal) == 0; }

}  // namespace qor::test
