// Wake-ups while nothing happens, thread by thread: the daemon alone, then with 1 and 4 ports open (each by its own
// application in this process), with every library of the system loaded into this process. A wake-up is a voluntary
// context switch of a thread (/proc/<pid>/task/<tid>/status); the floor of an idle system is none, so the figures are
// absolute, per second over a window of 10 s that begins once the threads have settled. The devices are served by a
// process of their own and are not counted, nor is this program's main thread, which sleeps through the window.
// Runs inside qor_sandbox; exits 1 when an open failed.
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "emulated_interfaces.hpp"
#include "qor_api.h"
#include "qor_test/daemon_process.hpp"

namespace {

using namespace qor::bench;

constexpr uint8_t kCommand = 0x42;
constexpr int kMaxPorts = 4;
// Longer than any wait a thread takes after its last work before it sleeps for good.
constexpr auto kSettle = std::chrono::seconds(3);
constexpr auto kWindow = std::chrono::seconds(10);

struct Thread {
  std::string name;
  uint64_t wakeUps = 0;
};

// The threads of a process by id, with their wake-ups so far.
std::map<pid_t, Thread> threadsOf(pid_t process) {
  std::map<pid_t, Thread> threads;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
    Thread thread;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Name:", 0) == 0) thread.name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) thread.wakeUps = std::stoull(line.substr(line.find(':') + 1));
    }
    threads[static_cast<pid_t>(std::stol(task.path().filename().string()))] = thread;
  }
  return threads;
}

// Prints each thread that woke during the window, per second, and the sum; threads that began during the window
// count from their start. Returns the sum per second.
double printWakeUps(const char* side, const std::map<pid_t, Thread>& before, const std::map<pid_t, Thread>& after,
                    double seconds, pid_t skipped) {
  double total = 0;
  size_t quiet = 0;
  for (const auto& [tid, thread] : after) {
    if (tid == skipped) continue;
    const auto earlier = before.find(tid);
    const uint64_t woke = thread.wakeUps - (earlier == before.end() ? 0 : earlier->second.wakeUps);
    if (woke == 0) {
      ++quiet;
      continue;
    }
    total += static_cast<double>(woke) / seconds;
    std::printf("      %-8s %-16s thread %-7d %7.2f /s\n", side, thread.name.c_str(), static_cast<int>(tid),
                static_cast<double>(woke) / seconds);
  }
  std::printf("      %-8s %7.2f /s in all; %zu thread(s) without a wake-up\n", side, total, quiet);
  return total;
}

// The daemon's and the library's wake-ups per second over the window, after the threads have settled.
void idleRates(const char* label, pid_t daemon, size_t ports) {
  std::this_thread::sleep_for(kSettle);
  const auto daemonBefore = threadsOf(daemon), libraryBefore = threadsOf(getpid());
  const auto start = Clock::now();
  std::this_thread::sleep_for(kWindow);
  const double elapsed = seconds(Clock::now() - start);
  const auto daemonAfter = threadsOf(daemon), libraryAfter = threadsOf(getpid());
  std::printf("  %s\n", label);
  const double daemonRate = printWakeUps("daemon", daemonBefore, daemonAfter, elapsed, 0);
  const double libraryRate = printWakeUps("library", libraryBefore, libraryAfter, elapsed, getpid());
  if (ports > 0) {
    std::printf("      per port: daemon %.2f /s, library %.2f /s\n", daemonRate / static_cast<double>(ports),
                libraryRate / static_cast<double>(ports));
  }
}

}  // namespace

int main() {
  const EchoDevices devices(kMaxPorts, kCommand);
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  std::printf("wake-ups while idle, per thread (voluntary context switches over %lld s, every library loaded)\n",
              static_cast<long long>(kWindow.count()));
  idleRates("no port open", daemon.pid(), 0);
  std::vector<uint32_t> ports;
  int failures = 0;
  for (size_t count : {size_t{1}, size_t{kMaxPorts}}) {
    while (ports.size() < count) {
      const Qor_InterfaceInfo_t info = interfaceInfo("127.0.0." + std::to_string(2 + ports.size()));
      uint32_t port = QOR_NO_PORT;
      if (Qor_OpenInterface(&info, &port) != 0) {
        std::printf("open failed: %s\n", Qor_GetLastErrorDescription());
        ++failures;
        break;
      }
      // Each port has carried a command, as ports that were used and then left alone have.
      if (!echoRound(port, kCommand, 8, ports.size())) ++failures;
      ports.push_back(port);
    }
    idleRates((std::to_string(ports.size()) + " port(s) open and idle").c_str(), daemon.pid(), ports.size());
  }
  for (uint32_t port : ports) Qor_CloseInterface(port);
  return failures == 0 ? 0 : 1;
}
