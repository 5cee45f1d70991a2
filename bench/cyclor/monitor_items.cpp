// COM signal monitor items per second on the road (library, daemon, emulated rest-bus firmware on loopback): the
// device queues an item per change of a monitored signal (a U32 with its time stamp, taken as its Float64 physical
// value), and the application takes them one by one with Qor_Cyclor_Com_SignalMonitor_GetSignalData until none is
// left. The floor is the same answers on the same road: the items commands (command 33, sub-function 32) sent bare,
// counting the items each answer carries. Floor and product alternate in rounds of the same number of items; median
// and range of the rounds are printed. Every item is checked for its value: lost and wrong ones are counted. Runs
// inside qor_sandbox.
#include <cstdio>
#include <cstring>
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
constexpr uint32_t kItems = 40000;
constexpr int kRounds = 21;
constexpr uint32_t kItemsCommand = 32;

// The device's queue of kItems changes, values first to first + kItems - 1.
void queueChanges(qor::emulator::RestBusFirmware& firmware, uint32_t first) {
  for (uint32_t i = 0; i < kItems; ++i) {
    const uint32_t value = first + i;
    firmware.setSignal(kSignal, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
  }
}

// Items per second by bare items commands until an answer carries none; the items counted from the answers.
double floorRate(uint32_t port, uint32_t monitorId, uint64_t& items) {
  const uint32_t request[] = {kItemsCommand, 0, monitorId};
  std::vector<uint8_t> answer(QOR_RESPONSE_CAPACITY);
  items = 0;
  const auto start = Clock::now();
  for (;;) {
    uint32_t size = static_cast<uint32_t>(answer.size());
    if (Qor_CommandWithResponseEx(port, 0, qor::restbus::kComRunTimeCommand, 1, request, sizeof request, answer.data(),
                                  &size) != 0) {
      return 0;
    }
    uint32_t count = 0;
    if (size >= 16) std::memcpy(&count, answer.data() + 12, sizeof count);
    if (count == 0) break;
    items += count;
  }
  return static_cast<double>(items) / seconds(Clock::now() - start);
}

// Items per second through the library, each checked: its physical value is half the raw value, one after another.
double productRate(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Handle_t& handle, uint32_t first, uint64_t& items,
                   uint64_t& wrong) {
  items = 0;
  const auto start = Clock::now();
  for (;;) {
    Qor_Cyclor_Com_SignalMonitor_DataHeader_t header{};
    double value = 0;
    uint32_t size = sizeof value;
    const uint32_t code = Qor_Cyclor_Com_SignalMonitor_GetSignalData(port, &handle, &header, &size, &value);
    if (code == QOR_CYCLOR_ERR_NO_DATA) break;
    if (code != 0) return 0;
    if (value != (first + items) * 0.5 || (header.status & 0x8) == 0) ++wrong;
    ++items;
  }
  return static_cast<double>(items) / seconds(Clock::now() - start);
}

}  // namespace

int main() {
  EmulatedInterface interface = startInterface(0, InterfaceKind{58, 61, kRestBusFirmwareCode});
  const auto firmware = qor::emulator::RestBusFirmware::attachTo(*interface.device);
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  if (!openInterface(interface)) return 1;
  const uint32_t port = interface.port;
  if (configureSpeedSignal(port) != 0) return 1;
  const Qor_Cyclor_Com_SignalMonitor_Config_t config{0, 0, 0, 0, 1, 0};
  const Qor_Cyclor_Com_SignalMonitor_Entry_t signal{kSignal, 0, 0x3};  // time stamp, physical value
  Qor_Cyclor_Com_SignalMonitor_Handle_t handle{0, 0};
  if (Qor_Cyclor_Com_SignalMonitor_Config(port, &config, &signal, &handle.monitorId) != 0) return 1;
  uint32_t words[4];
  if (Qor_Cyclor_Com_SignalMonitor_Start(port, &handle, words) != 0) return 1;

  std::vector<double> floors, products, ratios;
  uint64_t lost = 0, wrong = 0;
  uint32_t first = 0;
  for (int round = 0; round < kRounds; ++round) {
    uint64_t items = 0;
    queueChanges(*firmware, first);
    const double floor = floorRate(port, handle.monitorId, items);
    lost += kItems - items;
    first += kItems;
    queueChanges(*firmware, first);
    const double product = productRate(port, handle, first, items, wrong);
    lost += kItems - items;
    first += kItems;
    floors.push_back(floor);
    products.push_back(product);
    ratios.push_back(floor > 0 ? product / floor : 0);
  }
  Qor_Cyclor_Com_SignalMonitor_Delete(port, &handle);

  const Spread floor = spreadOf(floors), product = spreadOf(products), ratio = spreadOf(ratios);
  std::printf(
      "COM signal monitor items on the road (library, daemon, emulated firmware on loopback), %d rounds of "
      "%u items\n",
      kRounds, kItems);
  std::printf("  floor: bare items commands      %10.0f items/s  (%.0f-%.0f)\n", floor.median, floor.low, floor.high);
  std::printf("  Qor_Cyclor_Com_SignalMonitor    %10.0f items/s  (%.0f-%.0f)  = %.2f x floor  (%.2f-%.2f)\n",
              product.median, product.low, product.high, ratio.median, ratio.low, ratio.high);
  std::printf("  %llu items lost, %llu wrong\n", static_cast<unsigned long long>(lost),
              static_cast<unsigned long long>(wrong));
  return lost == 0 && wrong == 0 ? 0 : 1;
}
