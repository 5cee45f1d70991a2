// Opens and closes: 1, 2 and 16 client processes each open a port, send one command with response and close the port
// again, as often as they can, against their floor (the same hops of an open, a command and a close, and the same
// hand-offs between threads, each done the minimal way in the same process layout with the same emulated device) in
// alternating blocks that all clients run together. Clients share four interfaces, one of them per client while there
// are few. Cycles per second (one open each), and the medians of the open and of the close; every answer is checked,
// and failed cycles are counted. Each client is this program run again (--client). Runs inside qor_sandbox; exits 1
// when a cycle failed.
//   qor_bench_open_close [--block-ms M]
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "client_processes.hpp"
#include "emulated_interfaces.hpp"
#include "open_close_floor.hpp"
#include "qor_api.h"
#include "qor_shared/host_types.hpp"
#include "qor_test/daemon_process.hpp"

namespace {

using namespace qor::bench;

constexpr uint8_t kCommand = 0x42;
constexpr size_t kParameterBytes = 8;
constexpr int kClientCounts[] = {1, 2, 16};
constexpr int kInterfaces = 4;
// The message size of the application queues of the emulated interfaces' model.
const size_t kApplicationQueueBytes = qor::sizeGroupOf(InterfaceKind{}.model)->queueMessageSize;
constexpr int kBlocks = 3;  // per kind and client count
constexpr int kDefaultBlockMs = 1000;

enum class Kind : uint32_t { Floor, Road };

struct Phase {
  Kind kind = Kind::Floor;
  uint32_t milliseconds = 0;
};

struct Result {
  uint64_t cycles = 0;    // opened, answered with the right data and closed
  uint64_t failures = 0;  // cycles of which a step failed
  double seconds = 0;
  double openMedian = 0;  // us
  double closeMedian = 0;
};

std::string addressOf(int interface) { return "127.0.0." + std::to_string(2 + interface); }

// ---- the client process ----

// Times one step into samples; its success.
template <class Step>
bool timed(std::vector<double>& samples, Step step) {
  const auto start = Clock::now();
  const bool done = step();
  samples.push_back(microseconds(Clock::now() - start));
  return done;
}

int clientMain(int id) {
  signal(SIGPIPE, SIG_IGN);
  const int interface = id % kInterfaces;
  OpenCloseFloor floor(OpenCloseFloorRelay::queueName(getppid()), interface, kApplicationQueueBytes, kCommand);
  const Qor_InterfaceInfo_t info = interfaceInfo(addressOf(interface));
  uint64_t serial = static_cast<uint64_t>(id) << 40;
  const bool floorWorks = floor.open() && floor.command(++serial) && floor.close();
  if (!reportReady(floorWorks)) {
    std::fprintf(stderr, "client %d: its floor does not answer\n", id);
    return 1;
  }
  Phase phase;
  while (readWhole(STDIN_FILENO, &phase, sizeof phase)) {
    Result result;
    std::vector<double> opens, closes;
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(phase.milliseconds);
    while (Clock::now() < end) {
      bool whole = false;
      if (phase.kind == Kind::Floor) {
        whole = timed(opens, [&] { return floor.open(); }) && floor.command(++serial);
        whole = timed(closes, [&] { return floor.close(); }) && whole;
      } else {
        uint32_t port = QOR_NO_PORT;
        if (timed(opens, [&] { return Qor_OpenInterface(&info, &port) == 0; })) {
          whole = echoRound(port, kCommand, kParameterBytes, ++serial);
          whole = timed(closes, [&] { return Qor_CloseInterface(port) == 0; }) && whole;
        }
      }
      ++(whole ? result.cycles : result.failures);
    }
    result.seconds = seconds(Clock::now() - start);
    result.openMedian = summarise(opens).median;
    result.closeMedian = summarise(closes).median;
    if (!writeWhole(STDOUT_FILENO, &result, sizeof result)) break;
  }
  return 0;
}

// ---- the controller ----

struct Totals {
  uint64_t cycles = 0;
  uint64_t failures = 0;
  double seconds = 0;  // summed over blocks, each the longest client's
  std::vector<double> openMedians, closeMedians;

  void take(const Result& result) {
    cycles += result.cycles;
    failures += result.failures;
    openMedians.push_back(result.openMedian);
    closeMedians.push_back(result.closeMedian);
  }
  double perSecond() const { return seconds > 0 ? static_cast<double>(cycles) / seconds : 0; }
  double openMedian() const { return spreadOf(openMedians).median; }
  double closeMedian() const { return spreadOf(closeMedians).median; }
};

}  // namespace

int main(int argc, char** argv) {
  const BenchCommandLine line = readCommandLine(argc, argv, kDefaultBlockMs, clientMain);
  if (line.clientExitStatus) return *line.clientExitStatus;
  const int blockMs = line.blockMs;
  prepareController();
  const EchoDevices devices(kInterfaces, kCommand);
  std::vector<FloorDevice> floorDevices;
  for (int interface = 0; interface < kInterfaces; ++interface) {
    floorDevices.push_back(floorDeviceAt(addressOf(interface), kCommand));
  }
  const OpenCloseFloorRelay relay(floorDevices, kApplicationQueueBytes);
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);

  std::printf("open, command and close from client processes on %d interfaces (%d blocks of %d ms per kind)\n",
              kInterfaces, kBlocks, blockMs);
  std::printf(
      "  clients (ready of asked) | floor: cycles/s  open  close us | road: cycles/s  open  close us | "
      "road/floor: rate  open  close | failed cycles\n");
  uint64_t allFailures = 0;
  for (int count : kClientCounts) {
    size_t notReady = 0;
    Clients clients = readyClients(count, notReady);
    allFailures += notReady;
    Totals floor, road;
    for (int block = 0; block < kBlocks; ++block) {
      const auto milliseconds = static_cast<uint32_t>(blockMs);
      if (!runBlock<Result>(clients, Phase{Kind::Floor, milliseconds}, floor) ||
          !runBlock<Result>(clients, Phase{Kind::Road, milliseconds}, road)) {
        std::printf("  a client did not answer\n");
        return 1;
      }
    }
    std::printf("  %7zu of %2d %12.0f %7.1f %7.1f | %14.0f %7.1f %7.1f | %16.3f %7.1f %7.1f | %llu floor, %llu road\n",
                clients.size(), count, floor.perSecond(), floor.openMedian(), floor.closeMedian(), road.perSecond(),
                road.openMedian(), road.closeMedian(), road.perSecond() / floor.perSecond(),
                road.openMedian() / floor.openMedian(), road.closeMedian() / floor.closeMedian(),
                static_cast<unsigned long long>(floor.failures), static_cast<unsigned long long>(road.failures));
    std::fflush(stdout);
    allFailures += floor.failures + road.failures;
    allFailures += endClients(clients);
  }
  return allFailures == 0 ? 0 : 1;
}
