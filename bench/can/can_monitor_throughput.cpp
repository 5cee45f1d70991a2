// CAN monitor items per second from an emulated bus to the application through libqor_api_can: node 2 transmits,
// the emulated firmware's monitor of node 1 sends its items in frames as full as they go, and the library converts
// them into the application's ring or callback: classic frames as compact items (firmware of parameter width 32) and
// as API items (width 64), CAN FD frames of 64 bytes as large items (the ring) and as API items of their first 8
// bytes (the callback). Every item carries its serial in its identifier and is checked for it: lost and wrong items
// are counted. The emulated bus and firmware run in a process of their own, so that this process holds only the
// library's side: its processor time per item is given beside the rate, and the share of the time the emulated side
// spent sending. Printed against the monitor floor of the same run (the same frames through one queue hop and one
// TCP hop, in alternating blocks) and against the bus limits; then the library's conversions alone, in this process.
// Blocks are long enough that the reader's pauses of 200 us on an empty ring do not weigh in. Runs inside
// qor_sandbox.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "client_processes.hpp"
#include "emulated_interfaces.hpp"
#include "monitor_items.hpp"
#include "monitor_large_ring.hpp"
#include "qor_can_monitor.h"
#include "qor_emulator/can/can_bus.hpp"
#include "qor_emulator/can/can_monitor_firmware.hpp"
#include "qor_test/daemon_process.hpp"

namespace {

using namespace qor::bench;
using qor::emulator::CanBus;
using qor::emulator::CanFrame;
using qor::emulator::CanMonitorFirmware;

constexpr double kSaturatedCanFramesPerSecond = 21000;    // 1 Mbit/s, DLC 0
constexpr double kSaturatedCanFdFramesPerSecond = 13000;  // 8 Mbit/s data phase, 64 bytes
constexpr uint32_t kIdentifierMask = 0x1FFFFFFF;
constexpr int kBlocks = 3;
constexpr size_t kFirmwareFrameHead = 12 + 8;  // frame header, {14, instance, u16 0, u32 count}
constexpr uint32_t kClassicBlock = 300000;
constexpr uint32_t kFdBlock = 150000;
// A read takes the whole ring or nothing: the buffer holds a whole block.
constexpr size_t kReadItems = kClassicBlock;

enum class Road { Ring, Callback, LargeItemRing };

struct Configuration {
  const char* name;
  int node;  // 0: width 32, 1: width 64
  Road road;
  size_t dataBytes;
  size_t itemBytes;  // as the firmware sends them
  uint32_t itemsPerBlock;
  double busLimit;
};

// The identifiers seen, in order: serial n has identifier n.
class SerialCheck {
 public:
  void take(uint32_t identifier) {
    if (identifier < next_) {
      ++wrong_;
      return;
    }
    lost_ += identifier - next_;
    next_ = identifier + 1;
    ++items_;
  }
  uint64_t items() const { return items_; }
  uint64_t wrong() const { return wrong_; }
  uint64_t lost(uint64_t sent) const { return lost_ + (sent - std::min<uint64_t>(sent, next_)); }

 private:
  uint64_t next_ = 0, items_ = 0, lost_ = 0, wrong_ = 0;
};

std::mutex gCallbackLock;
SerialCheck* gCallbackCheck = nullptr;

void takeItems(uint32_t, uint32_t count, const Qor_Can_Monitor_Item_t* items) {
  std::lock_guard lock(gCallbackLock);
  if (gCallbackCheck == nullptr) return;
  for (uint32_t index = 0; index < count; ++index) gCallbackCheck->take(items[index].identifier);
}

// The emulated side: both interfaces as nodes of one emulated bus, each with its monitor firmware, in a process of
// its own started before the library. Asked for a block, node 2 of an interface transmits it and the side answers
// with the seconds the sending took.
class EmulatedCanSide {
 public:
  static constexpr InterfaceKind kKinds[2] = {{58, 61, 2}, {22, 35, 2}};

  EmulatedCanSide() {
    int requests[2], answers[2];
    if (pipe2(requests, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) return;
    process_ = fork();
    if (process_ == 0) {
      close(requests[1]);
      close(answers[0]);
      _exit(serve(requests[0], answers[1]));
    }
    close(requests[0]);
    close(answers[1]);
    requests_ = requests[1];
    answers_ = answers[0];
    uint8_t ready = 0;
    if (!readWhole(answers_, &ready, 1)) process_ = -1;
  }
  ~EmulatedCanSide() {
    close(requests_);
    close(answers_);
    if (process_ > 0) waitpid(process_, nullptr, 0);
  }
  EmulatedCanSide(const EmulatedCanSide&) = delete;
  EmulatedCanSide& operator=(const EmulatedCanSide&) = delete;

  bool running() const { return process_ > 0; }
  pid_t pid() const { return process_; }

  // The seconds the block took to send, negative when the side did not answer.
  double send(int node, size_t dataBytes, uint32_t count) {
    const Block block{node, static_cast<uint32_t>(dataBytes), count};
    double sending = -1;
    if (!writeWhole(requests_, &block, sizeof block) || !readWhole(answers_, &sending, sizeof sending)) return -1;
    return sending;
  }

 private:
  struct Block {
    int32_t node;
    uint32_t dataBytes;
    uint32_t count;
  };

  static int serve(int requests, int answers) {
    CanBus bus;
    EmulatedInterface interfaces[2] = {startInterface(0, kKinds[0]), startInterface(1, kKinds[1])};
    std::shared_ptr<CanMonitorFirmware> firmware[2];
    for (int node = 0; node < 2; ++node) {
      bus.attach(*interfaces[node].device, 1);
      bus.attach(*interfaces[node].device, 2);
      firmware[node] = CanMonitorFirmware::attachTo(*interfaces[node].device, bus, {1});
      firmware[node]->setItemsPerFrame(1000);
    }
    const uint8_t ready = 1;
    if (!writeWhole(answers, &ready, 1)) return 1;
    Block block{};
    while (readWhole(requests, &block, sizeof block)) {
      if (block.node < 0 || block.node > 1 || block.dataBytes > 64) return 1;
      CanFrame frame{0, 0, static_cast<uint8_t>(block.dataBytes == 64 ? 15 : block.dataBytes),
                     std::vector<uint8_t>(block.dataBytes, 0x5A)};
      const auto begin = Clock::now();
      for (uint32_t serial = 0; serial < block.count; ++serial) {
        frame.identifier = serial & kIdentifierMask;
        bus.transmit(*interfaces[block.node].device, 2, frame);
      }
      firmware[block.node]->flush();
      const double sending = seconds(Clock::now() - begin);
      if (!writeWhole(answers, &sending, sizeof sending)) return 1;
    }
    return 0;
  }

  pid_t process_ = -1;
  int requests_ = -1, answers_ = -1;
};

struct Result {
  double seconds = 0;
  double sendingSeconds = 0;     // of the emulated side
  double libraryCpuSeconds = 0;  // of this process: the library's threads and the reader
  uint64_t items = 0, lost = 0, wrong = 0;
};

uint32_t start(uint32_t port, const Configuration& c) {
  switch (c.road) {
    case Road::Ring:
      return Qor_Can_Monitor_BufferMode_Start2(port, 0, c.itemsPerBlock);
    case Road::Callback:
      return Qor_Can_Monitor_BufferMode_Async_Start(port, 0, takeItems);
    case Road::LargeItemRing:
      return Qor_Can_Monitor_BufferMode_Start2(port, QOR_CAN_MONITOR_LARGE_ITEMS | QOR_CAN_MONITOR_CAN_FD,
                                               c.itemsPerBlock);
  }
  return 1;
}

// Reads what the ring holds into check; the items read.
uint32_t readRing(uint32_t port, Road road, SerialCheck& check) {
  static std::vector<Qor_Can_Monitor_Item_t> items(kReadItems);
  static std::vector<Can_Param_Monitor_Buffer64_LargeItem_t> slots(kReadItems);
  uint32_t count = kReadItems;
  if (road == Road::LargeItemRing) {
    uint32_t flags = 0;
    if (Qor_Can_Monitor_BufferMode_GetItems_Large(port, &flags, &count, slots.data()) != 0) return 0;
    for (uint32_t index = 0; index < count; ++index) check.take(slots[index].identifier);
  } else {
    if (Qor_Can_Monitor_BufferMode_GetItems(port, kReadItems * sizeof(Qor_Can_Monitor_Item_t), &count, items.data()) !=
        0) {
      return 0;
    }
    for (uint32_t index = 0; index < count; ++index) check.take(items[index].identifier);
  }
  return count;
}

Result measure(EmulatedCanSide& side, uint32_t port, const Configuration& c) {
  SerialCheck check;
  std::atomic<uint64_t> arrived{0};
  if (c.road == Road::Callback) {
    std::lock_guard lock(gCallbackLock);
    gCallbackCheck = &check;
  }
  if (start(port, c) != 0) {
    std::printf("  start failed: %s\n", Qor_GetLastErrorDescription());
    return {};
  }
  std::atomic<bool> reading{c.road != Road::Callback};
  std::thread reader([&] {
    while (reading) {
      if (readRing(port, c.road, check) != 0) {
        arrived = check.items() + check.wrong();
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
  });
  const auto seen = [&]() -> uint64_t {
    if (c.road != Road::Callback) return arrived.load();
    std::lock_guard lock(gCallbackLock);
    return check.items() + check.wrong();
  };
  const pid_t self[] = {getpid()};
  const ProcessCounters before = processCounters(self);
  const auto begin = Clock::now();
  const double sending = side.send(c.node, c.dataBytes, c.itemsPerBlock);
  const auto last = awaitArrivals([&] { return uint64_t{seen()}; }, c.itemsPerBlock, std::chrono::microseconds(200));
  reading = false;
  reader.join();
  const ProcessCounters after = processCounters(self);
  if (c.road == Road::Callback) {
    Qor_Can_Monitor_BufferMode_Async_Stop(port);
  } else {
    Qor_Can_Monitor_BufferMode_Stop(port);
  }
  std::lock_guard lock(gCallbackLock);
  gCallbackCheck = nullptr;
  return {seconds(last - begin),       sending,      after.cpuSeconds - before.cpuSeconds, check.items(),
          check.lost(c.itemsPerBlock), check.wrong()};
}

bool run(EmulatedCanSide& side, uint32_t port, const Configuration& c) {
  const size_t itemsPerFrame = 4000 / c.itemBytes;  // the emulated firmware's frames hold up to 4000 bytes of items
  const size_t frames = (c.itemsPerBlock + itemsPerFrame - 1) / itemsPerFrame;
  double floorTime = 0;
  Result total;
  for (int block = 0; block < kBlocks; ++block) {
    floorTime += monitorFloorSeconds(kFirmwareFrameHead + itemsPerFrame * c.itemBytes, frames);
    const Result result = measure(side, port, c);
    total.seconds += result.seconds;
    total.sendingSeconds += result.sendingSeconds;
    total.libraryCpuSeconds += result.libraryCpuSeconds;
    total.items += result.items;
    total.lost += result.lost;
    total.wrong += result.wrong;
  }
  const double floorItems = static_cast<double>(kBlocks) * c.itemsPerBlock / floorTime;
  const double items = total.seconds > 0 ? static_cast<double>(total.items) / total.seconds : 0;
  // What the library's side alone could take: items per second of its processor time.
  const double libraryItems =
      total.libraryCpuSeconds > 0 ? static_cast<double>(total.items) / total.libraryCpuSeconds : 0;
  std::printf(
      "  %-44s %9.0f items/s  %6.1f x bus limit  floor %9.0f items/s  %5.2f x floor  library's side alone "
      "%9.0f items per processor second  %5.2f x floor  (emulated side sending %2.0f%% of the time)  lost "
      "%llu, wrong %llu\n",
      c.name, items, items / c.busLimit, floorItems, items / floorItems, libraryItems, libraryItems / floorItems,
      total.seconds > 0 ? 100 * total.sendingSeconds / total.seconds : 0, static_cast<unsigned long long>(total.lost),
      static_cast<unsigned long long>(total.wrong));
  return total.lost == 0 && total.wrong == 0 && total.items > 0;
}

// The library's conversions alone: compact items into API items in place, and large items into the ring and out.
void conversionsAlone() {
  constexpr size_t kItems = 100000;
  constexpr int kRounds = 20;
  std::vector<uint8_t> compact(kItems * qor::can::kCompactItemBytes, 0x11);
  std::vector<uint8_t> buffer(kItems * qor::can::kItemBytes);
  auto begin = Clock::now();
  for (int round = 0; round < kRounds; ++round) {
    std::memcpy(buffer.data(), compact.data(), compact.size());
    qor::can::convertInPlace(buffer.data(), kItems);
  }
  const double converted = kRounds * kItems / seconds(Clock::now() - begin);

  std::vector<uint8_t> block;
  for (size_t index = 0; index < 48; ++index) {
    std::vector<uint8_t> item(80, 0x22);
    item[12] = 0;
    item[13] = 0;
    item[15] = 64;
    block.insert(block.end(), item.begin(), item.end());
  }
  qor::can::LargeItemRing ring(kItems);
  std::vector<Can_Param_Monitor_Buffer64_LargeItem_t> out(kItems);
  size_t moved = 0;
  begin = Clock::now();
  for (int round = 0; round < kRounds; ++round) {
    for (size_t fed = 0; fed + 48 <= kItems; fed += 48) ring.deliver(0, block);
    moved += ring.read(out.data(), kItems).count;
  }
  const double large = static_cast<double>(moved) / seconds(Clock::now() - begin);
  std::printf(
      "  conversion alone: compact to API items %.1f M items/s (%.0f x a saturated bus); large items into the "
      "ring and out %.1f M items/s (%.0f x CAN FD)\n",
      converted / 1e6, converted / kSaturatedCanFramesPerSecond, large / 1e6, large / kSaturatedCanFdFramesPerSecond);
}

}  // namespace

int main() {
  // First: it forks, before the library starts threads.
  EmulatedCanSide side;
  if (!side.running()) return 1;
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  uint32_t ports[2] = {QOR_NO_PORT, QOR_NO_PORT};
  for (int node = 0; node < 2; ++node) {
    const Qor_InterfaceInfo_t info =
        interfaceInfo("127.0.0." + std::to_string(2 + node), EmulatedCanSide::kKinds[node]);
    if (Qor_OpenInterface(&info, &ports[node]) != 0) {
      std::printf("open failed: %s\n", Qor_GetLastErrorDescription());
      return 1;
    }
    if (Qor_AsyncCommunication_Enable(ports[node], nullptr) != 0) return 1;
  }

  std::printf("CAN monitor throughput, emulated bus to application through libqor_api_can (%d blocks)\n", kBlocks);
  std::printf("  bus limits: saturated 1 Mbit/s CAN %.0f frames/s; CAN FD at 8 Mbit/s %.0f frames of 64 bytes/s\n",
              kSaturatedCanFramesPerSecond, kSaturatedCanFdFramesPerSecond);
  const Configuration configurations[] = {
      {"classic, compact items into the ring", 0, Road::Ring, 8, 20, kClassicBlock, kSaturatedCanFramesPerSecond},
      {"classic, compact items to the callback", 0, Road::Callback, 8, 20, kClassicBlock, kSaturatedCanFramesPerSecond},
      {"classic, API items into the ring", 1, Road::Ring, 8, 24, kClassicBlock, kSaturatedCanFramesPerSecond},
      {"classic, API items to the callback", 1, Road::Callback, 8, 24, kClassicBlock, kSaturatedCanFramesPerSecond},
      {"CAN FD 64 bytes, large items into the ring", 1, Road::LargeItemRing, 64, 80, kFdBlock,
       kSaturatedCanFdFramesPerSecond},
      {"CAN FD 64 bytes, API items to the callback", 1, Road::Callback, 64, 24, kFdBlock,
       kSaturatedCanFdFramesPerSecond},
  };
  bool whole = true;
  for (const Configuration& c : configurations) whole = run(side, ports[c.node], c) && whole;
  conversionsAlone();
  return whole ? 0 : 1;
}
