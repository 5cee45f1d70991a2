// Commands with response from 1, 4, 16 and 32 client processes at once, with payloads of 0 to 4,000 bytes, each
// client on an interface of its own. Each client alternates with its floor (the same hops between processes of
// the same layout, passing bytes on and nothing else) in short blocks that all clients run together, so that the
// product and its floor meet the same machine. Every answer is checked for its content; wrong and missing answers
// are counted. Each client is this program run again (--client), so that the library loads in a process of its
// own. Runs inside qor_sandbox; exits 1 when an answer failed.
//   qor_bench_road_scaling [--block-ms M]
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "client_processes.hpp"
#include "emulated_interfaces.hpp"
#include "qor_api.h"
#include "qor_test/daemon_process.hpp"

namespace {

using namespace qor::bench;

constexpr uint8_t kCommand = 0x42;
constexpr int kClientCounts[] = {1, 4, 16, 32};
constexpr int kMaxClients = 32;
constexpr size_t kPayloads[] = {0, 256, 1000, 4000};
constexpr size_t kMaxPayload = 4000;
constexpr int kBlocks = 3;  // per kind, payload and client count
constexpr int kDefaultBlockMs = 300;
constexpr int kOpenAttempts = 5;

enum class Kind : uint32_t { Floor, Road, Quit };

// What the controller asks of every client, and what each answers; written whole to pipes (far below PIPE_BUF).
struct Phase {
  Kind kind = Kind::Quit;
  uint32_t payload = 0;
  uint32_t milliseconds = 0;
};

struct Result {
  uint64_t rounds = 0;    // answered with the right data
  uint64_t failures = 0;  // codes, missing and wrong answers
  double seconds = 0;
  double median = 0;  // us
  double p99 = 0;
};

// ---- the client process ----

bool command(uint32_t port, size_t payload, uint64_t serial) {
  uint8_t parameters[kMaxPayload];
  uint8_t response[kMaxPayload];
  fillPattern({parameters, payload}, serial);
  uint32_t size = sizeof response;
  const uint8_t control = payload == 0 ? 0 : 1;
  const uint32_t code = Qor_CommandWithResponseEx(port, 0, kCommand, control, payload == 0 ? nullptr : parameters,
                                                  static_cast<uint32_t>(payload), response, &size);
  return code == 0 && size == payload && hasPattern({response, size}, serial);
}

int clientMain(int id) {
  signal(SIGPIPE, SIG_IGN);
  // Before the library starts its threads: the floor's processes are forked from this one.
  RoundTripFloor floor(kMaxPayload);
  const Qor_InterfaceInfo_t info = interfaceInfo("127.0.0." + std::to_string(2 + id));
  uint32_t port = QOR_NO_PORT;
  // Many clients connecting at once on a loaded machine may outlast a connection time-out: a few attempts.
  for (int attempt = 0; attempt < kOpenAttempts && Qor_OpenInterface(&info, &port) != 0; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  uint64_t serial = static_cast<uint64_t>(id) << 40;
  // The floor's queues need the same queue memory: a client whose floor does not answer takes no part either.
  if (!reportReady(port != QOR_NO_PORT && floor.round(0, ++serial))) {
    std::fprintf(stderr, "client %d: open failed: %s\n", id,
                 port == QOR_NO_PORT ? Qor_GetLastErrorDescription() : "its floor does not answer");
    return 1;
  }
  Phase phase;
  while (readWhole(STDIN_FILENO, &phase, sizeof phase) && phase.kind != Kind::Quit) {
    Result result;
    std::vector<double> samples;
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(phase.milliseconds);
    while (Clock::now() < end) {
      const auto begun = Clock::now();
      const bool answered =
          phase.kind == Kind::Floor ? floor.round(phase.payload, ++serial) : command(port, phase.payload, ++serial);
      samples.push_back(microseconds(Clock::now() - begun));
      ++(answered ? result.rounds : result.failures);
    }
    result.seconds = seconds(Clock::now() - start);
    const Latencies latencies = summarise(samples);
    result.median = latencies.median;
    result.p99 = latencies.p99;
    if (write(STDOUT_FILENO, &result, sizeof result) != static_cast<ssize_t>(sizeof result)) break;
  }
  Qor_CloseInterface(port);
  return 0;
}

// ---- the controller ----

struct Totals {
  uint64_t rounds = 0;
  uint64_t failures = 0;
  double seconds = 0;  // summed over blocks, each the longest client's
  std::vector<double> medians, p99s;

  void take(const Result& result) {
    rounds += result.rounds;
    failures += result.failures;
    medians.push_back(result.median);
    p99s.push_back(result.p99);
  }
  double perSecond() const { return seconds > 0 ? static_cast<double>(rounds) / seconds : 0; }
  double median() const { return summarise(medians).median; }
  double p99() const { return summarise(p99s).median; }
};

}  // namespace

int main(int argc, char** argv) {
  const BenchCommandLine line = readCommandLine(argc, argv, kDefaultBlockMs, clientMain);
  if (line.clientExitStatus) return *line.clientExitStatus;
  const int blockMs = line.blockMs;
  prepareController();
  const EchoDevices devices(kMaxClients, kCommand);
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);

  std::printf("commands with response from client processes, each on its own interface (%d blocks of %d ms per kind)\n",
              kBlocks, blockMs);
  std::printf(
      "  clients (opened of asked) payload | floor: cmds/s  median  p99 us | road: cmds/s  median  p99 us | "
      "road/floor: rate  median  p99 | failures\n");
  uint64_t allFailures = 0;
  for (int count : kClientCounts) {
    // A client that cannot open its port or its floor (the queue memory of one user runs out first) is counted and
    // left out; each row says how many of the clients asked for take part.
    size_t notOpened = 0;
    Clients clients = readyClients(count, notOpened);
    if (notOpened != 0) {
      std::printf("  %zu of %d clients could not open their ports or floors\n", notOpened, count);
      ++allFailures;
    }
    std::vector<double> rateRatios;
    for (size_t payload : kPayloads) {
      Totals floor, road;
      for (int block = 0; block < kBlocks; ++block) {
        const auto milliseconds = static_cast<uint32_t>(blockMs);
        if (!runBlock<Result>(clients, Phase{Kind::Floor, static_cast<uint32_t>(payload), milliseconds}, floor) ||
            !runBlock<Result>(clients, Phase{Kind::Road, static_cast<uint32_t>(payload), milliseconds}, road)) {
          std::printf("  a client did not answer\n");
          return 1;
        }
      }
      rateRatios.push_back(road.perSecond() / floor.perSecond());
      std::printf(
          "  %7zu of %2d %7zu | %12.0f %7.1f %7.1f | %11.0f %7.1f %7.1f | %15.2f %7.2f %5.2f | %llu floor, %llu road\n",
          clients.size(), count, payload, floor.perSecond(), floor.median(), floor.p99(), road.perSecond(),
          road.median(), road.p99(), rateRatios.back(), road.median() / floor.median(), road.p99() / floor.p99(),
          static_cast<unsigned long long>(floor.failures), static_cast<unsigned long long>(road.failures));
      std::fflush(stdout);
      allFailures += floor.failures + road.failures;
    }
    const Spread spread = spreadOf(rateRatios);
    std::printf("  %7zu of %2d clients: road/floor rate over payloads %zu to %zu: median %.2f (%.2f to %.2f)\n",
                clients.size(), count, kPayloads[0], kMaxPayload, spread.median, spread.low, spread.high);
    for (auto& client : clients) client->ask(Phase{});
    allFailures += endClients(clients);
  }
  return allFailures == 0 ? 0 : 1;
}
