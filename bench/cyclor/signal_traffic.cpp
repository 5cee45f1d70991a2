// Rest-bus signals on the road (library, daemon, emulated rest-bus firmware on loopback): signal writes per second
// (command 34, sent without waiting, counted when the device holds them) and update callbacks per second that the
// core's callback ring delivers without dropping (the device sends paced bursts; the fastest pace without a loss is
// reported), each against the floor of the same run: bare command round trips on the same port. Every write and
// update is counted; losses are printed, never hidden. Runs inside qor_sandbox.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_support.hpp"
#include "emulated_interfaces.hpp"
#include "qor_api.h"
#include "qor_cyclor.h"
#include "qor_emulator/restbus/restbus_firmware.hpp"
#include "qor_test/daemon_process.hpp"

namespace {

using namespace qor::bench;

constexpr uint8_t kRestBusFirmwareCode = 21;
constexpr uint16_t kSignal = 1;
constexpr int kWrites = 20000;
constexpr int kRoundTrips = 2000;
constexpr int kUpdatesPerBurst = 5000;

std::atomic<uint64_t> gUpdates{0};

void counted(uint32_t, uint8_t, uint16_t, uint32_t, uint32_t, void*) { ++gUpdates; }

// Bare round trips of command 33 with a sub-function the firmware only echoes, per second.
double roundTripRate(uint32_t port) {
  const uint32_t sub = 0xFF;
  uint8_t answer[64];
  const auto start = Clock::now();
  for (int i = 0; i < kRoundTrips; ++i) {
    uint32_t size = sizeof answer;
    if (Qor_CommandWithResponseEx(port, 0, 0x21, 1, &sub, sizeof sub, answer, &size) != 0) return 0;
  }
  return kRoundTrips / seconds(Clock::now() - start);
}

}  // namespace

int main() {
  EmulatedInterface interface = startInterface(0, InterfaceKind{58, 61, kRestBusFirmwareCode});
  const auto firmware = qor::emulator::RestBusFirmware::attachTo(*interface.device);
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  if (!openInterface(interface)) return 1;
  const uint32_t port = interface.port;
  Qor_Cyclor_Signal_Config_t record{};
  std::snprintf(record.name, sizeof record.name, "speed");
  record.signalId = kSignal;
  record.transmissionMode = 1;
  record.internalType = 8;  // U32
  record.physicalType = 2;  // Float64
  record.factor = 0.5;
  record.internalMaxValue = 0xFFFFFFFF;
  record.physicalMaxValue = 1e12;
  if (Qor_Cyclor_Signal_Config2(port, 0, 1, &record) != 0) return 1;

  const double floorRate = roundTripRate(port);

  // Writes: physical values converted and sent without waiting; done when the device holds the last.
  const auto writesStart = Clock::now();
  for (int i = 0; i < kWrites; ++i) {
    const double value = i;
    if (Qor_Cyclor_Signal_Write(port, 1, 0, kSignal, sizeof value, &value) != 0) return 1;
  }
  const auto writesEnd = awaitArrivals([&] { return firmware->signalWrites(); }, kWrites, std::chrono::milliseconds(1));
  const uint64_t written = firmware->signalWrites();
  const double writeRate = static_cast<double>(written) / seconds(writesEnd - writesStart);

  // Updates: bursts from the device at rising paces until the ring drops one.
  if (Qor_Cyclor_Signal_UpdateCallback_Set(port, 1, 0, kSignal, counted) != 0) return 1;
  const uint8_t application = applicationOf(port);
  const uint8_t update[] = {0, kSignal, 0, 4, 0, 1, 2, 3, 4};
  double bestPace = 0;
  double bestRate = 0;
  uint64_t firstLoss = 0;
  double lossPace = 0;
  for (const double pace : {2000.0, 5000.0, 10000.0, 20000.0, 50000.0, 100000.0, 0.0}) {
    gUpdates = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kUpdatesPerBurst; ++i) {
      interface.device->sendToApplication(application, 0x23, update);
      if (pace > 0) std::this_thread::sleep_until(start + std::chrono::duration<double>((i + 1) / pace));
    }
    const auto end = awaitArrivals([] { return gUpdates.load(); }, kUpdatesPerBurst, std::chrono::milliseconds(1));
    const uint64_t delivered = gUpdates;
    if (delivered < kUpdatesPerBurst) {
      firstLoss = kUpdatesPerBurst - delivered;
      lossPace = pace;
      break;
    }
    bestPace = pace;
    bestRate = delivered / seconds(end - start);
    if (pace == 0) break;
  }
  Qor_Cyclor_Signal_UpdateCallback_Reset(port, kSignal);

  std::printf("Rest-bus signals on the road (library, daemon, emulated firmware on loopback)\n");
  std::printf("  floor: bare command round trips       %10.0f /s\n", floorRate);
  std::printf("  signal writes (held by the device)    %10.0f /s  = %.2f x floor  (%llu of %d arrived)\n", writeRate,
              writeRate / floorRate, static_cast<unsigned long long>(written), kWrites);
  if (bestPace == 0 && bestRate > 0) {
    std::printf("  update callbacks, unpaced, no loss    %10.0f /s  = %.2f x floor\n", bestRate, bestRate / floorRate);
  } else {
    std::printf("  update callbacks without loss         %10.0f /s  = %.2f x floor  (paced at %.0f /s)\n", bestRate,
                bestRate / floorRate, bestPace);
  }
  if (firstLoss != 0) {
    std::printf("  the callback ring dropped %llu of %d updates sent %s\n", static_cast<unsigned long long>(firstLoss),
                kUpdatesPerBurst, lossPace > 0 ? "at the next pace" : "unpaced");
  }
  return written == static_cast<uint64_t>(kWrites) ? 0 : 1;
}
