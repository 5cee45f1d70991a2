// The round trip of one command with its response: library, application queues, daemon, TCP, emulated device and
// back, against its floor (the same hops between processes of the same layout, passing bytes on and nothing else),
// in alternating blocks of one run, as the machine runs them and again with every process pinned to one processor,
// with the processor time per round. Every answer is checked; a missing or wrong one is counted, never hidden. Runs
// inside qor_sandbox (fixed queue names, loopback devices).
#include <cstring>
#include <vector>

#include "bench_support.hpp"
#include "emulated_interfaces.hpp"
#include "qor_api.h"
#include "qor_test/daemon_process.hpp"

namespace {

using namespace qor::bench;

constexpr uint8_t kCommand = 0x42;
constexpr int kBlocks = 20;
constexpr int kRoundsPerBlock = 1000;
constexpr size_t kParameterBytes = 8;

}  // namespace

int main() {
  RoundTripFloor floor(kParameterBytes);
  const EchoDevices device(1, kCommand);
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  uint32_t port = QOR_NO_PORT;
  const Qor_InterfaceInfo_t info = interfaceInfo("127.0.0.2");
  if (Qor_OpenInterface(&info, &port) != 0) {
    std::printf("open failed: %s\n", Qor_GetLastErrorDescription());
    return 1;
  }

  // The processes between the client and the device's answer: the floor's relay and echo, the daemon and the
  // emulated device. Each set works only in its own rounds.
  const RoundProcesses processes{floor.processes(), {daemon.pid(), device.pid()}};
  uint64_t serial = 0;
  const RoundTripFigures figures = compareRoundTrips(
      kBlocks, kRoundsPerBlock, [&] { return floor.round(kParameterBytes, ++serial); },
      [&] { return echoRound(port, kCommand, kParameterBytes, ++serial); }, processes);
  std::printf("command round trip, one client (%d blocks of %d rounds each per run, %zu parameter bytes)\n", kBlocks,
              kRoundsPerBlock, kParameterBytes);
  printRoundTrips(figures, "floor (the same hops, bare)", "command with response");
  return figures.failures() == 0 ? 0 : 1;
}
