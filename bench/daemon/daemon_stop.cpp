// The daemon's stop on SIGTERM: the time until its accept loop has ended (it removes "/Qor_API" then), until the
// stop's work is done (every thread but the main one has ended) and until the process has ended, which it does one
// second after the stop, as it should; with no port
// open and with 4 ports open by applications of this process, which keeps them through the SIGTERM the daemon sends
// it, so that the daemon closes them itself. The floor: a process that waits for SIGTERM and then exits at once. Each
// case runs with a daemon of its own, several times; median and range. Runs inside qor_sandbox; exits 1 when a daemon
// did not end in order.
#include <mqueue.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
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
constexpr int kStops = 5;  // per case
constexpr auto kQueuePoll = std::chrono::microseconds(100);
constexpr auto kExitBound = std::chrono::seconds(20);

size_t threadCount(pid_t process) {
  std::error_code error;
  const std::filesystem::directory_iterator tasks("/proc/" + std::to_string(process) + "/task", error);
  return error ? 0 : static_cast<size_t>(std::distance(tasks, std::filesystem::directory_iterator{}));
}

bool serverQueueExists() {
  const mqd_t queue = mq_open(QOR_SERVER_QUEUE_NAME, O_WRONLY);
  if (queue == -1) return false;
  mq_close(queue);
  return true;
}

struct Stop {
  double acceptLoopEndedMs = 0;
  double stopDoneMs = 0;
  double exitedMs = 0;
  bool orderly = false;  // exit status 0
};

// One daemon with ports ports open, stopped by SIGTERM.
Stop stopWithPorts(int ports, uint64_t& failures) {
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  std::vector<uint32_t> opened;
  for (int i = 0; i < ports; ++i) {
    const Qor_InterfaceInfo_t info = interfaceInfo("127.0.0." + std::to_string(2 + i));
    uint32_t port = QOR_NO_PORT;
    if (Qor_OpenInterface(&info, &port) != 0 || !echoRound(port, kCommand, 8, static_cast<uint64_t>(i))) ++failures;
    opened.push_back(port);
  }
  // Settled: the ports' threads wait for work.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, daemon.pid(), 0));
  Stop stop;
  const auto start = Clock::now();
  kill(daemon.pid(), SIGTERM);
  while (serverQueueExists() && Clock::now() - start < kExitBound) std::this_thread::sleep_for(kQueuePoll);
  stop.acceptLoopEndedMs = seconds(Clock::now() - start) * 1e3;
  while (threadCount(daemon.pid()) > 1 && Clock::now() - start < kExitBound) std::this_thread::sleep_for(kQueuePoll);
  stop.stopDoneMs = seconds(Clock::now() - start) * 1e3;
  pollfd exited{ended, POLLIN, 0};
  poll(&exited, 1, static_cast<int>(std::chrono::milliseconds(kExitBound).count()));
  stop.exitedMs = seconds(Clock::now() - start) * 1e3;
  close(ended);
  stop.orderly = daemon.stop(std::chrono::seconds(1)) == 0;
  if (!stop.orderly) ++failures;
  for (uint32_t port : opened) Qor_CloseInterface(port);
  return stop;
}

void printSpread(const char* what, std::vector<double> figures) {
  const Spread spread = spreadOf(std::move(figures));
  std::printf("    %-44s %9.1f ms  (%.1f-%.1f)\n", what, spread.median, spread.low, spread.high);
}

}  // namespace

int main() {
  // Blocked before any thread starts, so in all of them: the daemon's SIGTERM stays pending here.
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
  const EchoDevices devices(4, kCommand);
  std::vector<double> floor;
  for (int i = 0; i < kStops; ++i) floor.push_back(terminationSeconds() * 1e3);
  std::printf("the daemon's stop on SIGTERM (%d stops per case)\n", kStops);
  printSpread("floor: a process that ends on SIGTERM", floor);
  uint64_t failures = 0;
  for (int ports : {0, 4}) {
    std::vector<double> acceptLoop, done, exit;
    for (int i = 0; i < kStops; ++i) {
      const Stop stop = stopWithPorts(ports, failures);
      acceptLoop.push_back(stop.acceptLoopEndedMs);
      done.push_back(stop.stopDoneMs);
      exit.push_back(stop.exitedMs);
    }
    std::printf("  %d port(s) open\n", ports);
    printSpread("accept loop ended (\"/Qor_API\" removed)", acceptLoop);
    printSpread("stop done (only the main thread left)", done);
    printSpread("process ended (one second after the stop)", exit);
  }
  std::printf("  daemons that did not end with status 0, opens that failed: %llu\n",
              static_cast<unsigned long long>(failures));
  return failures == 0 ? 0 : 1;
}
