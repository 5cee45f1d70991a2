// Rest-bus signals on the road (library, daemon, emulated rest-bus firmware on loopback): signal writes per second
// (command 34, sent without waiting, counted when the device holds them) and update callbacks per second that the
// core's callback ring delivers without dropping (the device sends paced bursts; the fastest pace without a loss is
// reported). Each layer is set against the one below it in the same run, round by round: the library's writes
// against the same frames sent by the core alone, and the core's against the same frames through the bare hops (one
// queue hop and one TCP hop between processes, as the road's); the library's updates against the same updates
// through the core alone (its ring and callback thread, with a callback that only counts), and the core's against
// the same frames through the bare hops. Median and range of the rounds are printed. Every write and update is
// counted; losses are printed, never hidden. An update lost is one that found the core's callback ring (255 frames)
// full, which drops it by design when the callback thread falls behind (a loaded machine): printed as the ring's
// drops, not a failure; a write that does not arrive is one. Runs inside qor_sandbox.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "emulated_interfaces.hpp"
#include "qor_api.h"
#include "qor_cyclor.h"
#include "qor_emulator/cyclor/restbus_firmware.hpp"
#include "qor_protocol.h"
#include "qor_shared/restbus_commands.hpp"
#include "qor_test/daemon_process.hpp"
#include "speed_signal.hpp"

namespace {

using namespace qor::bench;

constexpr uint8_t kRestBusFirmwareCode = 21;
constexpr int kWrites = 10000;
constexpr int kUpdatesPerBurst = 5000;
constexpr int kWriteRounds = 9;
constexpr int kUpdateRounds = 5;

std::atomic<uint64_t> gUpdates{0};

void counted(uint32_t, uint8_t, uint16_t, uint32_t, uint32_t, void*) { ++gUpdates; }

// The frames of the benchmark's writes: a firmware frame's head and the write's record, a signal id, a length and
// the U32 value.
constexpr size_t kFrameHead = QOR_FRAME_HEADER_SIZE;
constexpr size_t kRequestHead = 8;
constexpr size_t kWriteFrameBytes = kFrameHead + 4 + sizeof(uint32_t);
// The device's update: the signal, its length and four value bytes behind a frame's head.
constexpr uint8_t kUpdate[] = {0, kSignal, 0, 4, 0, 1, 2, 3, 4};
constexpr size_t kUpdateFrameBytes = kFrameHead + sizeof kUpdate;

// The writes' records as the library makes them for the values 0 to kWrites - 1 (the device holds half of each
// physical value), built ahead for the core's sends.
std::vector<Qor_Cyclor_Signal_AssemblyBuffer_Fw_t> writeRecords() {
  std::vector<Qor_Cyclor_Signal_AssemblyBuffer_Fw_t> records(kWrites);
  for (uint32_t i = 0; i < kWrites; ++i) {
    records[i].signalId = kSignal;
    records[i].length = sizeof(uint32_t);
    const uint32_t internal = 2 * i;
    std::memcpy(records[i].value, &internal, sizeof internal);
  }
  return records;
}

// Writes per second from send until the device holds the last; 0 when a send failed. Missing writes are added up.
template <class Send>
double writeRate(const qor::emulator::RestBusFirmware& firmware, uint64_t& missing, Send send) {
  const uint64_t before = firmware.signalWrites();
  const auto start = Clock::now();
  for (int i = 0; i < kWrites; ++i) {
    if (!send(i)) return 0;
  }
  const auto end =
      awaitArrivals([&] { return firmware.signalWrites() - before; }, kWrites, std::chrono::milliseconds(1));
  const uint64_t written = firmware.signalWrites() - before;
  missing += kWrites - written;
  return static_cast<double>(written) / seconds(end - start);
}

// The fastest of rising paces at which a burst of updates from the device all reach their callbacks (gUpdates).
struct PaceResult {
  double pace = 0;       // 0: unpaced
  double rate = 0;       // callbacks per second at that pace
  double lossPace = -1;  // the pace that lost updates (0: unpaced), -1 when none did
  uint64_t lost = 0;
};

PaceResult fastestPaceWithoutLoss(qor::emulator::Device& device, uint8_t application) {
  PaceResult result;
  for (const double pace :
       {1000.0, 2000.0, 5000.0, 10000.0, 15000.0, 20000.0, 30000.0, 40000.0, 50000.0, 70000.0, 100000.0, 0.0}) {
    gUpdates = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kUpdatesPerBurst; ++i) {
      device.sendToApplication(application, qor::restbus::kUpdateCommand, kUpdate);
      if (pace > 0) std::this_thread::sleep_until(start + std::chrono::duration<double>((i + 1) / pace));
    }
    const auto end = awaitArrivals([] { return gUpdates.load(); }, kUpdatesPerBurst, std::chrono::milliseconds(1));
    const uint64_t delivered = gUpdates;
    if (delivered < kUpdatesPerBurst) {
      result.lossPace = pace;
      result.lost = kUpdatesPerBurst - delivered;
      break;
    }
    result.pace = pace;
    result.rate = static_cast<double>(delivered) / seconds(end - start);
    if (pace == 0) break;
  }
  return result;
}

std::string paceText(double pace) {
  char text[48];
  if (pace > 0) {
    std::snprintf(text, sizeof text, "paced at %.0f /s", pace);
  } else {
    std::snprintf(text, sizeof text, "sent unpaced");
  }
  return text;
}

void printSpread(const char* what, const Spread& rate, const char* floor, const Spread& ratio) {
  std::printf("  %-30s %10.0f /s  (%.0f-%.0f)  = %.2f x %s  (%.2f-%.2f)\n", what, rate.median, rate.low, rate.high,
              ratio.median, floor, ratio.low, ratio.high);
}

// Rounds of a layer and of its floor: the rates, their ratios and, for paced updates, the paces and losses.
struct Rounds {
  std::vector<double> floor, rate, ratio;
  std::vector<PaceResult> paces;

  void add(double floorRate, double productRate) {
    floor.push_back(floorRate);
    rate.push_back(productRate);
    ratio.push_back(floorRate > 0 ? productRate / floorRate : 0);
  }
  void print(const char* what, const char* floorName) const {
    printSpread(what, spreadOf(rate), floorName, spreadOf(ratio));
    for (const PaceResult& pace : paces) {
      if (pace.rate > 0) {
        std::printf("    all %d delivered %s", kUpdatesPerBurst, paceText(pace.pace).c_str());
      } else {
        std::printf("    no pace delivered all %d", kUpdatesPerBurst);
      }
      if (pace.lossPace >= 0) {
        std::printf("; %s the full callback ring dropped %llu", paceText(pace.lossPace).c_str(),
                    static_cast<unsigned long long>(pace.lost));
      }
      std::printf("\n");
    }
  }
};

}  // namespace

int main() {
  EmulatedInterface interface = startInterface(0, InterfaceKind{58, 61, kRestBusFirmwareCode});
  const auto firmware = qor::emulator::RestBusFirmware::attachTo(*interface.device);
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  if (!openInterface(interface)) return 1;
  const uint32_t port = interface.port;
  if (configureSpeedSignal(port) != 0) return 1;

  // Writes: physical values converted and sent without waiting; done when the device holds the last.
  const std::vector<Qor_Cyclor_Signal_AssemblyBuffer_Fw_t> records = writeRecords();
  Rounds libraryWrites, coreWrites;
  uint64_t missing = 0;
  for (int round = 0; round < kWriteRounds; ++round) {
    const double bareRate = kWrites / streamFloorSeconds(kRequestHead, kWriteFrameBytes, kWrites);
    const double coreRate = writeRate(*firmware, missing, [&](int i) {
      const auto& record = records[static_cast<size_t>(i)];
      return Qor_Cyclor_WriteSignal(port, reinterpret_cast<const uint8_t*>(&record), record.length + 4u) == 0;
    });
    const double libraryRate = writeRate(*firmware, missing, [&](int i) {
      const double value = i;
      return Qor_Cyclor_Signal_Write(port, 1, 0, kSignal, sizeof value, &value) == 0;
    });
    coreWrites.add(bareRate, coreRate);
    libraryWrites.add(coreRate, libraryRate);
  }

  // Updates: bursts from the device at rising paces until the ring drops one, through the library's dispatcher and
  // converter, then through the core's routing alone (its ring and callback thread, with a callback that only counts).
  const uint8_t application = applicationOf(port);
  Rounds libraryUpdates, coreUpdates;
  for (int round = 0; round < kUpdateRounds; ++round) {
    const double bareRate = kUpdatesPerBurst / monitorFloorSeconds(kUpdateFrameBytes, kUpdatesPerBurst);
    if (Qor_AsyncCommunication_Enable(port, nullptr) != 0) return 1;
    if (Qor_Cyclor_UpdateCallback_Set(port, [](uint32_t, void*, const uint8_t*, uint32_t) { ++gUpdates; }) != 0) {
      return 1;
    }
    coreUpdates.paces.push_back(fastestPaceWithoutLoss(*interface.device, application));
    coreUpdates.add(bareRate, coreUpdates.paces.back().rate);
    Qor_Cyclor_UpdateCallback_Reset(port);
    Qor_AsyncCommunication_Disable(port);
    if (Qor_Cyclor_Signal_UpdateCallback_Set(port, 1, 0, kSignal, counted) != 0) return 1;
    libraryUpdates.paces.push_back(fastestPaceWithoutLoss(*interface.device, application));
    libraryUpdates.add(coreUpdates.rate.back(), libraryUpdates.paces.back().rate);
    if (Qor_Cyclor_Signal_UpdateCallback_Reset(port, kSignal) != 0) return 1;
  }

  std::printf(
      "Rest-bus signals on the road (library, daemon, emulated firmware on loopback), %d rounds of writes, %d of "
      "updates\n",
      kWriteRounds, kUpdateRounds);
  libraryWrites.print("signal writes (library)", "core");
  coreWrites.print("signal writes (core alone)", "bare hops");
  std::printf("    %llu of %d x 2 x %d writes did not arrive\n", static_cast<unsigned long long>(missing), kWriteRounds,
              kWrites);
  libraryUpdates.print("update callbacks (library)", "core");
  coreUpdates.print("update callbacks (core alone)", "bare hops");
  return missing == 0 ? 0 : 1;
}
