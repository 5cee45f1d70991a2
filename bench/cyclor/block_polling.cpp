// Signal-block pollers on the road (library, daemon, emulated rest-bus firmware on loopback): the period the device
// sees between one block's reads and its jitter, at 1, 5 and 10 ms with 0, 1, 3 and 4 further pollers on the same
// port (1, 2, 4 and 5 in all), and the delay they add to the application's own command (a bare round trip on that
// port, median and 99th percentile) against the same command without pollers, measured right before (floor and
// product alternate). Each
// setting runs a few rounds; median and range of the rounds are printed. Runs inside qor_sandbox.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "emulated_interfaces.hpp"
#include "qor_api.h"
#include "qor_cyclor.h"
#include "qor_emulator/cyclor/restbus_firmware.hpp"
#include "qor_shared/restbus_commands.hpp"
#include "qor_test/daemon_process.hpp"

namespace {

using namespace qor::bench;

constexpr uint8_t kRestBusFirmwareCode = 21;
constexpr auto kRun = std::chrono::milliseconds(1500);
constexpr int kCommands = 300;
constexpr int kRounds = 5;

// Owns the signal blocks of one round and deletes each when it goes out of scope, so every round's
// floor is measured with no blocks left from the round before.
struct Blocks {
  uint32_t port;
  std::vector<Qor_Cyclor_SignalBlock_t*> blocks;
  ~Blocks() {
    for (auto*& block : blocks) Qor_Cyclor_SignalBlock_Delete(port, 0, &block);
  }
};

// Runs kCommands back-to-back round trips of the run-time command with sub-function 0xFF and
// returns their median and 99th percentile in microseconds; every call is timed as a sample
// whatever its result code.
Latencies commandLatencies(uint32_t port) {
  const uint32_t sub = 0xFF;
  uint8_t answer[64];
  std::vector<double> samples;
  for (int i = 0; i < kCommands; ++i) {
    // Reset on each call, since the call takes the answer's size in and gives the returned length
    // back.
    uint32_t size = sizeof answer;
    const auto start = Clock::now();
    Qor_CommandWithResponseEx(port, 0, qor::restbus::kComRunTimeCommand, 1, &sub, sizeof sub, answer, &size);
    samples.push_back(microseconds(Clock::now() - start));
  }
  return summarise(std::move(samples));
}

}  // namespace

int main() {
  EmulatedInterface interface = startInterface(0, InterfaceKind{58, 61, kRestBusFirmwareCode});
  const auto firmware = qor::emulator::RestBusFirmware::attachTo(*interface.device);
  firmware->setSignal(1, {1, 2});
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  if (!openInterface(interface)) return 1;
  const uint32_t port = interface.port;
  Qor_Cyclor_Signal_Config_t record{};
  record.signalId = 1;
  record.transmissionMode = 1;
  record.internalType = 7;
  record.physicalType = 7;
  if (Qor_Cyclor_Signal_Config2(port, 0, 1, &record) != 0) return 1;
  const Qor_Cyclor_SignalBlock_Signal_t signal{1, 0, 0x2};

  std::printf("Signal-block pollers on one port (library, daemon, emulated firmware on loopback), %d rounds each\n",
              kRounds);
  std::printf("  %-7s %-7s %-22s %-22s %-22s %-22s %s\n", "period", "pollers", "mean period ms", "jitter (sd) ms",
              "worst gap ms", "command median us", "command / floor");
  for (const uint32_t period : {1u, 5u, 10u}) {
    for (const int others : {0, 1, 3, 4}) {
      std::vector<double> means, deviations, worsts, floors, commands, ratios, p99s;
      for (int round = 0; round < kRounds; ++round) {
        // Measured first, while no block of this round exists yet: this is the round's floor.
        const Latencies alone = commandLatencies(port);
        Blocks polled{port, {}};
        // The bound is inclusive, so there are others + 1 pollers: 1, 2, 4 or 5.
        for (int i = 0; i <= others; ++i) {
          Qor_Cyclor_SignalBlock_t* block = nullptr;
          if (Qor_Cyclor_SignalBlock_Config(port, 0, &block, 1, &signal) != 0) return 1;
          polled.blocks.push_back(block);
        }
        // Only the first block's reads are timed; its firmware id selects its read times on the
        // device.
        const uint32_t measured = polled.blocks.front()->firmwareId;
        // The same period in milliseconds is given to every block, so all pollers run at one rate.
        const Qor_Cyclor_SignalBlock_Buffer_Config_t config{1, 0, period};
        for (auto* block : polled.blocks) {
          if (Qor_Cyclor_SignalBlock_Buffer_Config(port, block, &config) != 0) return 1;
        }
        // Lets the pollers run for kRun; at a 1 ms period that is roughly 1500 reads of the
        // measured block.
        std::this_thread::sleep_for(kRun);
        // Measured while the pollers still run, since the blocks are deleted only when the round's
        // scope ends.
        const Latencies withPollers = commandLatencies(port);
        const auto times = firmware->blockReadTimes(measured);
        std::vector<double> gaps;
        // Gaps are in milliseconds: two reads 1000 us apart give 1.0.
        for (size_t i = 1; i < times.size(); ++i) gaps.push_back(microseconds(times[i] - times[i - 1]) / 1000.0);
        double mean = 0, deviation = 0, worst = 0;
        for (double gap : gaps) mean += gap;
        // With fewer than two read times there are no gaps, and mean, deviation and worst gap all
        // stay 0.
        mean = gaps.empty() ? 0 : mean / static_cast<double>(gaps.size());
        for (double gap : gaps) {
          deviation += (gap - mean) * (gap - mean);
          worst = std::max(worst, gap);
        }
        // A population deviation, dividing by the number of gaps: gaps of 1.0 and 1.2 ms give a
        // mean of 1.1 and a deviation of 0.1.
        deviation = gaps.empty() ? 0 : std::sqrt(deviation / static_cast<double>(gaps.size()));
        means.push_back(mean);
        deviations.push_back(deviation);
        worsts.push_back(worst);
        floors.push_back(alone.median);
        commands.push_back(withPollers.median);
        p99s.push_back(withPollers.p99);
        // Each ratio uses the floor of its own round, so the printed range is of per-round ratios,
        // not a ratio of ranges.
        ratios.push_back(withPollers.median / alone.median);
      }
      // Formats the median with its low and high over the rounds; text longer than 63 characters
      // is cut off by snprintf.
      const auto cell = [](const std::vector<double>& figures, const char* format) {
        const Spread spread = spreadOf(figures);
        char text[64];
        std::snprintf(text, sizeof text, format, spread.median, spread.low, spread.high);
        return std::string(text);
      };
      std::printf("  %3u ms  %-7d %-22s %-22s %-22s %-22s %s  (floor %s, p99 %s)\n", period, others + 1,
                  cell(means, "%.3f (%.3f-%.3f)").c_str(), cell(deviations, "%.3f (%.3f-%.3f)").c_str(),
                  cell(worsts, "%.2f (%.2f-%.2f)").c_str(), cell(commands, "%.1f (%.1f-%.1f)").c_str(),
                  cell(ratios, "%.2f (%.2f-%.2f)").c_str(), cell(floors, "%.1f us (%.1f-%.1f)").c_str(),
                  cell(p99s, "%.1f us (%.1f-%.1f)").c_str());
    }
  }
  return 0;
}
