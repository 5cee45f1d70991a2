// Saving and restoring an LVDS device's whole configuration on the road (library, daemon, emulated controller on
// loopback): the firmware exchanges of one save (Qor_Lvds_Common_Config_Get) and of one restore
// (Qor_Lvds_Common_Config_Set) of a maximal configuration, and the time of each against the floor of the same number
// of round trips on the same port (a bare command through the same daemon to the same device), in alternating
// blocks of one run. Two controllers: a grabber whose 16 channels are configured one by one, and a controller of both
// roles with 512 SerDes registers, whose chip takes a second to settle after they are written (part of each of its
// restores, as on the device). A call that fails is counted, never hidden. Runs inside qor_sandbox.
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "alternating_blocks.hpp"
#include "bench_support.hpp"
#include "config/config_file.hpp"
#include "config_records.hpp"
#include "emulated_interfaces.hpp"
#include "qor_emulator/lvds/lvds_controller.hpp"
#include "qor_lvds.h"
#include "qor_shared/host_types.hpp"
#include "qor_test/daemon_process.hpp"
#include "qor_test/files.hpp"

namespace {

using namespace qor::bench;
using namespace qor::lvds::config;

constexpr uint8_t kLvdsFirmwareCode = 18;
constexpr uint8_t kApixSerdes = 32;

struct Controller {
  const char* name;
  uint32_t model;
  int blocks;
  int roundsPerBlock;
  double settleMicroseconds;  // what the device's chip waits within a restore, as on the device
};

// Every setting made: 16 channels for the grabber that configures them, both roles and 512 registers for the other.
Record maximalRecord(uint32_t model) {
  const bool combo = qor::findHostType(model)->lvds.grabsAndGenerates();
  Record record = qor::test::baseRecord(combo ? kGeneratorAndGrabber : kGrabber, combo ? kMaxRegisters : 0);
  record.serdesType = 34;
  qor::test::fillGenerator(record);
  qor::test::fillGrabber(record, combo ? 0 : kCsi2 | kCsi2Vcx, combo ? 1 : kMaxChannels);
  return record;
}

// The exchanges that one call sends the device.
template <class Call>
size_t exchangesOf(qor::emulator::Device& device, Call call) {
  device.recorder().setEnabled(true);
  device.recorder().clear();
  call();
  const size_t count = device.recorder().count();
  device.recorder().setEnabled(false);
  return count;
}

// One bare round trip: the parts query, which the controller answers at once.
bool roundTrip(uint32_t port) {
  const uint8_t query[8] = {4, 0, 0, 0, 1, 0, 0, 0};
  uint8_t answer[64];
  uint32_t size = sizeof answer;
  return Qor_CommandWithResponseEx(port, 0, 0x21, 1, query, sizeof query, answer, &size) == 0;
}

// A call's time and the floor's from the blocks' rates: the median per call, and the call's time over the floor's
// per block with its median and range.
void printCallFigures(const char* how, const lvds::BlockFigures& figures, double settleMicroseconds) {
  const auto perCall = [](double rate) { return 1e6 / rate; };
  // The time ratio is the inverse of the rate ratio: its range runs from the inverse of the rate ratio's high.
  const Spread ratio{1 / figures.ratio.median, 1 / figures.ratio.high, 1 / figures.ratio.low};
  std::printf(
      "  %-37s floor %10.1f us  call %10.1f us  call/floor %6.2f (%5.2f to %5.2f)  processor ms per call: floor "
      "%6.2f, call %6.2f%s\n",
      how, perCall(figures.floorRate.median), perCall(figures.productRate.median), ratio.median, ratio.low, ratio.high,
      figures.floorCpuMs, figures.productCpuMs, figures.failures != 0 ? "  FAILURES" : "");
  if (settleMicroseconds != 0) {
    std::printf("  %-37s call less the chip's settle time over the floor: %5.2f\n", "",
                (perCall(figures.productRate.median) - settleMicroseconds) / perCall(figures.floorRate.median));
  }
}

bool measure(const Controller& controller, int index, const std::string& directory, pid_t daemon) {
  const qor::HostType* host = qor::findHostType(controller.model);
  EmulatedInterface interface =
      startInterface(index, InterfaceKind{controller.model, host->firmwareDeviceCodes[0], kLvdsFirmwareCode});
  qor::emulator::LvdsController device(*interface.device);
  device.settings.setRoles(true, host->lvds.grabsAndGenerates());
  device.grabber.setDeviceInformation(0, kApixSerdes);
  if (!openInterface(interface)) return false;
  const uint32_t port = interface.port;
  const std::string maximal = directory + "/maximal.xml";
  const std::string saved = directory + "/saved.xml";
  if (writeFile(port, maximalRecord(controller.model), Schema::V110, maximal.c_str()) != 0 ||
      Qor_Lvds_Common_Config_Set(port, 0, maximal.c_str()) != 0) {
    std::printf("  %s: no configuration: %s\n", controller.name, Qor_GetLastErrorDescription());
    return false;
  }
  const auto save = [&] { return Qor_Lvds_Common_Config_Get(port, 0, saved.c_str()) == 0; };
  const auto restore = [&] { return Qor_Lvds_Common_Config_Set(port, 0, maximal.c_str()) == 0; };
  const size_t saveExchanges = exchangesOf(*interface.device, save);
  const size_t restoreExchanges = exchangesOf(*interface.device, restore);

  std::printf("%s (host type %u)\n", controller.name, controller.model);
  uint64_t failures = 0;
  const RoundProcesses processes{{daemon}, {daemon}};
  for (const auto& [what, exchanges, call] : {std::tuple<const char*, size_t, std::function<bool()>>{
                                                  "save (Qor_Lvds_Common_Config_Get)", saveExchanges, save},
                                              std::tuple<const char*, size_t, std::function<bool()>>{
                                                  "restore (Qor_Lvds_Common_Config_Set)", restoreExchanges, restore}}) {
    const auto floor = [&, count = exchanges] {
      bool all = true;
      for (size_t i = 0; i < count; ++i) all = roundTrip(port) && all;
      return all;
    };
    std::printf(" %s: %zu exchanges\n", what, exchanges);
    const double settle = std::string(what).starts_with("restore") ? controller.settleMicroseconds : 0;
    const auto run = [&](const char* how) {
      const lvds::BlockFigures figures =
          lvds::alternateBlocks(controller.blocks, controller.roundsPerBlock, floor, call, processes.floor);
      printCallFigures(how, figures, settle);
      failures += figures.failures;
    };
    run("as the machine runs them");
    const PinnedToOneProcessor pinned(processes);
    run("every process pinned to one processor");
  }
  // The file alone: the document built and the file replaced (written, on disk, renamed), then read back whole.
  Record record;
  std::vector<double> writes, reads;
  for (int i = 0; i < 20; ++i) {
    auto start = Clock::now();
    if (writeFile(port, maximalRecord(controller.model), Schema::V110, saved.c_str()) != 0) ++failures;
    writes.push_back(microseconds(Clock::now() - start));
    start = Clock::now();
    if (readFile(port, saved.c_str(), Schema::V110, controller.model, record) != 0) ++failures;
    reads.push_back(microseconds(Clock::now() - start));
  }
  std::printf("  the maximal file alone: write median %9.1f us, read median %9.1f us\n", summarise(writes).median,
              summarise(reads).median);
  Qor_CloseInterface(port);
  return failures == 0;
}

}  // namespace

int main() {
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  const qor::test::TemporaryDirectory directory;
  std::printf(
      "LVDS configuration save and restore against the floor of as many bare round trips, in alternating blocks "
      "(one\nof each first, untimed): time per call at the median block, the call's time over the floor's per block "
      "with\nits median and range, processor time of this process and the daemon per call\n");
  const Controller controllers[] = {
      {"grabber of 16 channels", 80, 11, 5, 0},
      {"controller of both roles with 512 SerDes registers", 55, 5, 1, 1e6},
  };
  bool passed = true;
  int index = 0;
  for (const Controller& controller : controllers)
    passed = measure(controller, index++, directory.path(), daemon.pid()) && passed;
  return passed ? 0 : 1;
}
