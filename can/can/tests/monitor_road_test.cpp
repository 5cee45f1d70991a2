// The CAN monitor end to end: node 2 of an emulated bus transmits, the emulated firmware's monitor of node 1 turns
// what it hears into items with the bus time, and the library hands them over through the daemon: in the ring, read
// directly, to callbacks and in list mode, on firmware of both parameter widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "qor_api.h"
#include "qor_can_monitor.h"
#include "qor_emulator/can/can_bus.hpp"
#include "qor_emulator/can/can_monitor_firmware.hpp"
#include "qor_emulator/frame.hpp"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

using namespace std::chrono_literals;
using emulator::Bytes;
using emulator::CanFrame;
using Item = Qor_Can_Monitor_Item_t;
using LargeItem = Can_Param_Monitor_Buffer64_LargeItem_t;

constexpr uint32_t kUnknownFlag = 0x02020004;
constexpr uint32_t kUnknownMode = 0x02020005;
constexpr uint32_t kBufferUndersized = 0x02020006;
constexpr uint32_t kInvalidParameter = 0x02020007;
constexpr uint32_t kInvalidDataLength = 0x02020002;
constexpr uint32_t kAsyncNotEnabled = 0x0202000C;
constexpr uint32_t kMonitorNotStarted = 0x02020600;
constexpr uint32_t kWideModel = 22;  // parameter width 64, maximum parameter length 4084
constexpr uint8_t kMonitorCommand = 0x50;
// Compact items stamp time in 400 ns units here, so expected times are the bus time rounded down
// to a multiple of 400. A frame sent at 1000123 ns is expected at 1000000 ns.
constexpr uint32_t kCompactUnitNs = 400;

uint8_t dlcOf(size_t bytes) {
  // The CAN FD data lengths above 8, in DLC order from 9.
  constexpr uint8_t kFdBytes[] = {12, 16, 20, 24, 32, 48, 64};
  if (bytes <= 8) return static_cast<uint8_t>(bytes);
  // A length found at index i of kFdBytes gives DLC 9 + i; for example, 20 bytes gives 11. A
  // length in neither range gives 16.
  return static_cast<uint8_t>(9 + (std::find(std::begin(kFdBytes), std::end(kFdBytes), bytes) - std::begin(kFdBytes)));
}

Bytes pattern(size_t count, uint8_t first) {
  Bytes bytes(count);
  // Counting bytes from first, wrapping past 255.
  for (size_t index = 0; index < count; ++index) bytes[index] = static_cast<uint8_t>(first + index);
  return bytes;
}

// Copies DLC bytes from the item, never more than 8.
Bytes dataOf(const Item& item) { return Bytes(item.data, item.data + std::min<size_t>(item.dlc, 8)); }

class CanMonitorRoad : public InterfaceFixture {
 protected:
  explicit CanMonitorRoad(EmulatedModel model = ethernetController()) : InterfaceFixture(std::move(model)) {}

  void SetUp() override {
    InterfaceFixture::SetUp();
    // Nodes 1 and 2 share the emulated bus on the same device. Node 2 transmits and node 1's
    // monitor hears it.
    bus_.attach(*device_, 1);
    bus_.attach(*device_, 2);
    // The monitor firmware is attached for both nodes. firmware_ is kept so tests can ask how many
    // items wait in it.
    firmware_ = emulator::CanMonitorFirmware::attachTo(*device_, bus_, {1, 2});
  }

  // From node 2; the bus time it went out.
  uint64_t transmit(uint32_t identifier, const Bytes& data, uint8_t flags = 0) {
    // The DLC comes from the data length through dlcOf. The returned bus time is what compact
    // items round and wide items carry exactly.
    return bus_.transmit(*device_, 2, CanFrame{identifier, flags, dlcOf(data.size()), data});
  }

  // Returns once the monitor data sent so far are in the library: the answer to a command comes behind them.
  static void behindMonitorData(uint32_t port) {
    uint32_t flag = 0;
    uint64_t first = 0, second = 0;
    // ASSERT in a void helper ends only the helper, so a caller continues after a failure here.
    ASSERT_EQ(Qor_Can_Monitor_MonitorTime_Get(port, &flag, &first, &second), 0u) << Qor_GetLastErrorDescription();
  }

  // Reads until count items came or three seconds passed.
  static std::vector<Item> readItems(uint32_t port, size_t count, uint32_t bufferItems = 64) {
    std::vector<Item> all;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    // Stops after three seconds even with fewer items, leaving the size check to the caller.
    while (all.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::vector<Item> buffer(bufferItems);
      uint32_t read = 0;
      // The buffer size is given in bytes, bufferItems × sizeof(Item).
      EXPECT_EQ(Qor_Can_Monitor_BufferMode_GetItems(port, bufferItems * sizeof(Item), &read, buffer.data()), 0u)
          << Qor_GetLastErrorDescription();
      all.insert(all.end(), buffer.begin(), buffer.begin() + read);
      // Sleeps only after an empty read, so a steady stream is drained without pauses.
      if (read == 0) std::this_thread::sleep_for(2ms);
    }
    return all;
  }

  emulator::CanBus bus_;
  std::shared_ptr<emulator::CanMonitorFirmware> firmware_;
};

class WideCanMonitorRoad : public CanMonitorRoad {
 protected:
  // The wide model with a CAN firmware code on interfaces 1 and 2.
  WideCanMonitorRoad() : CanMonitorRoad({kWideModel, {{kCanFirmwareCode, 1}, {kCanFirmwareCode, 2}}}) {}
};

// ---------------------------------------------------------------- firmware of width 32: compact items

TEST_F(CanMonitorRoad, CompactItemsArriveAsApiItemsWithTheBusTime) {
  const uint32_t port = open();
  uint32_t width = 0;
  ASSERT_EQ(Qor_GetPropertyById(port, QOR_PROPERTY_PARAMETER_WIDTH, &width), 0u);
  ASSERT_EQ(width, 32u) << "the default model's firmware sends compact items";
  // Buffer mode 0 and size 0 start the monitor with the library's ring.
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Start(port, 0, 0), 0u) << Qor_GetLastErrorDescription();
  const uint64_t first = transmit(0x123, {0xAA, 0xBB});
  const uint64_t second = transmit(0x1ABCDEF, pattern(8, 1), 0x01);
  const std::vector<Item> items = readItems(port, 2);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].identifier, 0x123u);
  // Compact items lose the remainder below 400 ns of the bus time.
  EXPECT_EQ(items[0].timeStampNs, first / kCompactUnitNs * kCompactUnitNs);
  EXPECT_EQ(items[0].dlc, 2);
  EXPECT_EQ(items[0].dlcCopy, 2);
  EXPECT_EQ(dataOf(items[0]), (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(items[0].flags, 0);
  EXPECT_EQ(items[1].identifier, 0x1ABCDEFu);
  EXPECT_EQ(items[1].timeStampNs, second / kCompactUnitNs * kCompactUnitNs);
  // Flag bit 0 given to the transmit comes back as the item flag 0x01.
  EXPECT_EQ(items[1].flags, 0x01);
  EXPECT_EQ(dataOf(items[1]), pattern(8, 1));
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Stop(port), 0u);
  EXPECT_EQ(Qor_IsMonitorEnabled(port), 0u);
}

TEST_F(CanMonitorRoad, ABufferOfTenItemsAsksForTenCompactItemsAndKeepsTheirOrder) {
  const uint32_t port = open();
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Start(port, 0, 0), 0u);
  for (uint32_t id = 0; id < 10; ++id) transmit(id, {static_cast<uint8_t>(id)});
  // All ten in the ring first: a read takes the whole ring or nothing.
  behindMonitorData(port);
  std::vector<Item> items(11);
  uint32_t count = 0;
  // 240 bytes give room for ten items; the eleventh element of items would show if more than ten
  // were written.
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_GetItems(port, 240, &count, items.data()), 0u) << Qor_GetLastErrorDescription();
  ASSERT_EQ(count, 10u);
  for (uint32_t id = 0; id < 10; ++id) {
    EXPECT_EQ(items[id].identifier, id);
    EXPECT_EQ(dataOf(items[id]), Bytes{static_cast<uint8_t>(id)});
  }
  // More items in the ring than the buffer takes: the core refuses the read and keeps them for a larger one.
  transmit(20, {});
  transmit(21, {});
  behindMonitorData(port);
  // Two items wait, and 24 bytes is too little for them.
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_GetItems(port, 24, &count, items.data()), QOR_ERR_API_RESPONSE_BUFFER_TOO_SMALL);
  // A refused read reports zero items.
  EXPECT_EQ(count, 0u);
  // The two kept items come out through readItems with its 64-item buffer.
  EXPECT_EQ(readItems(port, 2).size(), 2u);
}

TEST_F(CanMonitorRoad, DirectReadingFillsTheBufferAndMarksItsLastItem) {
  const uint32_t port = open();
  // Direct reading with 16 buffered items: items stay in the firmware until a read asks for them.
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Start2(port, QOR_CAN_MONITOR_DIRECT_READING, 16), 0u)
      << Qor_GetLastErrorDescription();
  for (uint32_t id = 1; id <= 5; ++id) transmit(id, {1, 2, 3});
  ASSERT_EQ(firmware_->storedItems(1, 0), 5u) << "the items wait in the firmware";
  Item items[3];
  uint32_t count = 0;
  // 23 bytes is refused as undersized, and nothing is taken from the firmware.
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_GetItems(port, 23, &count, items), kBufferUndersized);
  // The buffer takes three of the five waiting items.
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_GetItems(port, sizeof items, &count, items), 0u);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(items[0].identifier, 1u);
  EXPECT_EQ(items[2].identifier, 3u);
  EXPECT_EQ(items[1].flags, 0);
  EXPECT_EQ(items[2].flags, QOR_CAN_MONITOR_BUFFER_FILLED) << "the rest of the answer was dropped";
  // The firmware's store is empty after the read, so the two items that did not fit are gone.
  EXPECT_EQ(firmware_->storedItems(1, 0), 0u);
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_GetItems(port, sizeof items, &count, items), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Stop(port), 0u);
}

TEST_F(CanMonitorRoad, StartsAndReadsAreRefusedBeforeAnythingIsSent) {
  const uint32_t port = open();
  // The smallest buffer size the library reports for this port, reused by the start cases below.
  const uint32_t minimum = Qor_GetMinimumMonitorBufferSize(port);
  Item items[2];
  uint32_t count = 7;
  struct Case {
    const char* name;
    uint32_t result;
    uint32_t expected;
  };
  // Every call runs while the array is initialised, in the listed order, so the first one, the
  // read, is the one that sets count.
  const Case cases[] = {
      {"read before any start", Qor_Can_Monitor_BufferMode_GetItems(port, sizeof items, &count, items),
       kMonitorNotStarted},
      {"buffer mode 8", Qor_Can_Monitor_BufferMode_Start(port, 8, 0), kUnknownMode},
      {"a buffer one byte short", Qor_Can_Monitor_BufferMode_Start(port, 0, minimum - 1),
       QOR_ERR_API_MONITOR_BUFFER_TOO_SMALL},
      {"start flag 0x40", Qor_Can_Monitor_BufferMode_Start2(port, 0x40, 10), kUnknownFlag},
      {"large items on width 32", Qor_Can_Monitor_BufferMode_Start2(port, QOR_CAN_MONITOR_LARGE_ITEMS, 10),
       kInvalidParameter},
      {"CAN FD on width 32", Qor_Can_Monitor_BufferMode_Start2(port, QOR_CAN_MONITOR_CAN_FD, 10), kInvalidParameter},
      {"async without asynchronous communication",
       Qor_Can_Monitor_BufferMode_Async_Start(port, 0, [](uint32_t, uint32_t, const Item*) {}), kAsyncNotEnabled},
      {"no slots given", Qor_Can_Monitor_BufferMode_GetItems_Large(port, &count, &count, nullptr), kInvalidParameter},
      {"filter mode 5", Qor_Can_Monitor_DefineFilter(port, 5, 0, 0), kUnknownMode},
      {"eight user event bytes", Qor_Can_Monitor_WriteUserEvent(port, 1, 8, pattern(8, 0).data()), kInvalidDataLength},
      {"a port handle beyond the table", Qor_Can_Monitor_BufferMode_Stop(QOR_MAX_PORTS + 3),
       QOR_ERR_API_INVALID_PORT_HANDLE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  // The refused read before any start reset count from 7 to 0.
  EXPECT_EQ(count, 0u);
  // Repeated so the last description belongs to this refusal, and it names the minimum in bytes.
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Start(port, 0, minimum - 1), QOR_ERR_API_MONITOR_BUFFER_TOO_SMALL);
  EXPECT_EQ(
      std::string(Qor_GetLastErrorDescription()).find("minimum monitor buffer size = " + std::to_string(minimum)) !=
          std::string::npos,
      true)
      << Qor_GetLastErrorDescription();
  LargeItem slot;
  uint32_t flags = 9, slots = 1;
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_GetItems_Large(port, &flags, &slots, &slot), kMonitorNotStarted);
  // Even a refused large read clears the flags, here from 9.
  EXPECT_EQ(flags, 0u);
  // With a wait of 0 ms, the check shows only that no 0x50 command was recorded by this point.
  EXPECT_FALSE(device_->recorder().waitForCommand(kMonitorCommand, 0ms)) << "no start reached the firmware";
}

// The library hands the core compact-item sizes: the smallest buffers the port allows still start, and hold items.
TEST_F(CanMonitorRoad, TheReportedMinimumAndFewBufferedItemsStart) {
  const uint32_t port = open();
  const uint32_t minimum = Qor_GetMinimumMonitorBufferSize(port);
  const struct {
    const char* name;
    // A plain function pointer that takes the minimum, so each lambda must be captureless.
    uint32_t (*start)(uint32_t port, uint32_t minimum);
  } starts[] = {
      {"the reported minimum", [](uint32_t p, uint32_t m) { return Qor_Can_Monitor_BufferMode_Start(p, 0, m); }},
      {"one byte above it", [](uint32_t p, uint32_t m) { return Qor_Can_Monitor_BufferMode_Start(p, 0, m + 1); }},
      {"ten buffered items", [](uint32_t p, uint32_t) { return Qor_Can_Monitor_BufferMode_Start2(p, 0, 10); }},
      {"one buffered item", [](uint32_t p, uint32_t) { return Qor_Can_Monitor_BufferMode_Start2(p, 0, 1); }},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    // Each pass starts, moves one frame through the monitor and stops again, so the next start
    // begins from a stopped monitor.
    ASSERT_EQ(start.start(port, minimum), 0u) << Qor_GetLastErrorDescription();
    transmit(0x321, {0x5A});
    const std::vector<Item> items = readItems(port, 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].identifier, 0x321u);
    EXPECT_EQ(Qor_Can_Monitor_BufferMode_Stop(port), 0u);
  }
}

TEST_F(CanMonitorRoad, APortOfAnotherBusIsRefusedBeforeAnyCommand) {
  // open(3) gives a port on another bus. Every monitor call on it is refused with kWrongInterface.
  const uint32_t restBus = open(3);
  constexpr uint32_t kWrongInterface = 0x02020001;
  Item item;
  uint32_t count = 1, flag = 0;
  uint64_t time = 0, other = 0;
  uint8_t dlc = 0, data[8];
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Start2(restBus, 0, 4), kWrongInterface);
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_GetItems(restBus, sizeof item, &count, &item), kWrongInterface);
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Async_Stop(restBus), kWrongInterface) << "its command 0x50 means other things";
  EXPECT_EQ(Qor_Can_Monitor_MonitorTime_Get(restBus, &flag, &time, &other), kWrongInterface);
  EXPECT_EQ(Qor_Can_Monitor_ListMode_GetItem(restBus, 1, &time, &count, &flag, &dlc, data), kWrongInterface);
  // None of the refused calls sent a monitor command.
  EXPECT_FALSE(device_->recorder().waitForCommand(kMonitorCommand, 0ms));
}

TEST_F(CanMonitorRoad, TheReaderGoesWithTheMonitorHoweverItEnds) {
  const uint32_t port = open();
  Item items[4];
  uint32_t count = 0;
  // Closed by the application through the core.
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Start(port, 0, 0), 0u);
  // Closing the monitor through the core also ends the CAN reader.
  ASSERT_EQ(Qor_CloseMonitor(port), 0u);
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_GetItems(port, sizeof items, &count, items), kMonitorNotStarted);
  // Forgotten by the library's init.
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Start2(port, QOR_CAN_MONITOR_DIRECT_READING, 4), 0u);
  // Init discards the reader while the direct-reading monitor was started.
  ASSERT_EQ(Qor_Can_Monitor_Init(), 0u);
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_GetItems(port, sizeof items, &count, items), kMonitorNotStarted);
  // Ended with the port: the next port of the handle has no reader.
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Start2(port, QOR_CAN_MONITOR_DIRECT_READING, 4), 0u);
  // Closing the interface ends the reader with the port.
  ASSERT_EQ(Qor_CloseInterface(port), 0u);
  const uint32_t again = open();
  // The next open reuses the same handle, so a reader left behind would be found by it.
  ASSERT_EQ(again, port);
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_GetItems(again, sizeof items, &count, items), kMonitorNotStarted);
}

TEST_F(CanMonitorRoad, InstancesKeepTheirOwnReaders) {
  const uint32_t port = open();
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Start(port, 0, 0), 0u);
  // Later calls address instance 2 until the instance is set back.
  ASSERT_EQ(Qor_Monitor_InstanceId_Set(port, 2), 0u);
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Start2(port, QOR_CAN_MONITOR_DIRECT_READING, 4), 0u);
  // One frame reaches both instances. Instance 2 reads it directly from the firmware, and instance
  // 0 holds it in its ring.
  transmit(0x55, {5});
  EXPECT_EQ(readItems(port, 1).at(0).identifier, 0x55u) << "instance 2 reads from the firmware";
  ASSERT_EQ(Qor_Monitor_InstanceId_Set(port, 0), 0u);
  EXPECT_EQ(readItems(port, 1).at(0).identifier, 0x55u) << "instance 0 from its ring";
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Stop(port), 0u);
  // Instance 2 is selected again to check it survived the stop of instance 0, then stopped.
  ASSERT_EQ(Qor_Monitor_InstanceId_Set(port, 2), 0u);
  EXPECT_EQ(Qor_IsMonitorEnabled(port), 1u) << "stopping instance 0 left instance 2 running";
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Stop(port), 0u);
}

// The callbacks of the asynchronous cases: one test at a time.
struct Delivered {
  // Guards items and blocks, which take fills from the callback while the test reads them.
  std::mutex mutex;
  std::vector<Item> items;
  // One entry per callback call, holding that call's item count.
  std::vector<uint32_t> blocks;

  // A function-local static, because take is passed as a plain function pointer and cannot carry
  // an object.
  static Delivered& instance() {
    static Delivered delivered;
    return delivered;
  }
  // Appends the delivered items in order. count items are read from the array the library passes.
  static void take(uint32_t, uint32_t count, const Item* items) {
    std::lock_guard lock(instance().mutex);
    instance().items.insert(instance().items.end(), items, items + count);
    instance().blocks.push_back(count);
  }
  // Returns a copy once enough items arrived, or whatever came within three seconds.
  std::vector<Item> waitFor(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(mutex);
        if (items.size() >= count) return items;
      }
      std::this_thread::sleep_for(2ms);
    }
    std::lock_guard lock(mutex);
    return items;
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return items.size();
  }
  // The instance outlives each test, so each asynchronous test clears it first.
  void clear() {
    std::lock_guard lock(mutex);
    items.clear();
    blocks.clear();
  }
};

TEST_F(CanMonitorRoad, TheCallbackGetsApiItemsAndTheStopEndsTheFirmwaresMonitor) {
  const uint32_t port = open();
  Delivered::instance().clear();
  // Asynchronous communication must be on before an asynchronous start. A null error callback is
  // accepted here.
  ASSERT_EQ(Qor_AsyncCommunication_Enable(port, nullptr), 0u);
  // A null item callback is refused.
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Async_Start(port, 0, nullptr), kInvalidParameter);
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Async_Start(port, 3, Delivered::take), 0u) << Qor_GetLastErrorDescription();
  const auto configure = device_->recorder().waitForCommand(kMonitorCommand, 1s);
  ASSERT_TRUE(configure);
  EXPECT_EQ(Bytes(configure->parameters().begin(), configure->parameters().end()),
            (Bytes{8, 0, 0, 0, 3, 7, 0, 0, 0, 0, 0, 0}))
      << "width 32, the buffer mode as option bits, mode bits 7";
  // The callback sees the frame stamped in 400 ns units, like a ring read.
  const uint64_t sent = transmit(0x321, {9, 8, 7});
  const std::vector<Item> items = Delivered::instance().waitFor(1);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].identifier, 0x321u);
  EXPECT_EQ(items[0].timeStampNs, sent / kCompactUnitNs * kCompactUnitNs);
  EXPECT_EQ(dataOf(items[0]), (Bytes{9, 8, 7}));
  // A buffer mode above 7 is refused before the running monitor is touched.
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Async_Start(port, 8, Delivered::take), kUnknownMode);
  // The refused start left the running monitor enabled.
  EXPECT_EQ(Qor_IsMonitorEnabled(port), 1u);
  // Clears the recorder so the next wait finds the stop command rather than the earlier
  // configuration.
  device_->recorder().clear();
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Async_Stop(port), 0u);
  EXPECT_EQ(Qor_IsMonitorEnabled(port), 0u);
  const auto stop = device_->recorder().waitForCommand(kMonitorCommand, 1s);
  ASSERT_TRUE(stop);
  // The stop is sub-function 7 and its three zero bytes.
  EXPECT_EQ(Bytes(stop->parameters().begin(), stop->parameters().end()), (Bytes{7, 0, 0, 0}));
  transmit(0x322, {});
  // After the stop, the firmware stores nothing of the next frame.
  EXPECT_EQ(firmware_->storedItems(1, 0), 0u);
  // Gives a late callback time to show up before the count is checked.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Delivered::instance().count(), 1u) << "nothing after the stop";
}

TEST_F(CanMonitorRoad, MixedTimeUnitsInOneBlockEachCountForTheirOwnItem) {
  // Compact items of units 0 (10 us) and 1 (400 ns) in one block, as the firmware sends when it changes its unit.
  const uint32_t port = open();
  Delivered::instance().clear();
  ASSERT_EQ(Qor_AsyncCommunication_Enable(port, nullptr), 0u);
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Async_Start(port, 0, Delivered::take), 0u);
  // 1000 units with unit byte 0, so 1000 × 10 us = 10000000 ns.
  const Bytes compact0 = emulator::words({1000, 0x10}, {0, 1, 0, 0, 0xA0, 0, 0, 0, 0, 0, 0, 0});
  // 1000 units with unit byte 1, so 1000 × 400 ns = 400000 ns. Firmware flags 0xFF translate to
  // the API flags checked below.
  const Bytes compact1 = emulator::words({1000, 0x11}, {0xFF, 1, 1, 0, 0xA1, 0, 0, 0, 0, 0, 0, 0});
  // Sub-function 14 as the head word, then the count of two items.
  Bytes block = emulator::words({14, 2});
  block.insert(block.end(), compact0.begin(), compact0.end());
  block.insert(block.end(), compact1.begin(), compact1.end());
  // Sent as an answer to the monitor command that no request asked for, as firmware delivers
  // monitor data.
  sendUnsolicited(port, QOR_FRAME_RESPONSE, kMonitorCommand, block);
  const std::vector<Item> items = Delivered::instance().waitFor(2);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].timeStampNs, 10000000u);
  EXPECT_EQ(items[1].timeStampNs, 400000u);
  EXPECT_EQ(items[1].flags, 0x97) << "firmware flag bits 0, 1, 2, 4 and 7";
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Async_Stop(port), 0u);
}

TEST_F(CanMonitorRoad, ListModeKeepsTheLastFrameOfEachIdentifier) {
  const uint32_t port = open();
  ASSERT_EQ(Qor_Can_Monitor_ListMode_Start(port), 0u);
  transmit(0x100, {1, 2});
  // The second frame of 0x100 replaces the first: the list keeps its time, flags and data, and
  // counts both frames.
  const uint64_t last = transmit(0x100, {3, 4, 5}, 0x02);
  transmit(0x200, {6});
  uint64_t time = 0;
  uint32_t count = 0, flags = 0;
  uint8_t dlc = 0;
  // 0xEE marks bytes the read leaves alone.
  uint8_t data[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_EQ(Qor_Can_Monitor_ListMode_GetItem(port, 0x100, &time, &count, &flags, &dlc, data), 0u)
      << Qor_GetLastErrorDescription();
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(time, last / kCompactUnitNs * kCompactUnitNs);
  EXPECT_EQ(flags, 0x02u);
  EXPECT_EQ(dlc, 3);
  // The fourth byte keeps 0xEE, because DLC 3 copies three bytes.
  EXPECT_EQ(Bytes(data, data + 4), (Bytes{3, 4, 5, 0xEE})) << "as many bytes as the DLC";
  uint8_t untouched[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_EQ(Qor_Can_Monitor_ListMode_GetItem(port, 0x300, &time, &count, &flags, &dlc, untouched), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Bytes(untouched, untouched + 8), Bytes(8, 0xEE)) << "a frame never seen copies no data";

  // Statics and atomics, because the callback is a captureless lambda run by the library while the
  // test polls.
  static std::atomic<uint32_t> seenIdentifier{0};
  static std::atomic<uint32_t> seenCount{0};
  static std::atomic<uint8_t> seenByte{0};
  ASSERT_EQ(Qor_AsyncCommunication_Enable(port, nullptr), 0u);
  ASSERT_EQ(
      Qor_Can_Monitor_ListMode_GetItem_Async_AddCallback(
          port,
          [](uint32_t, uint32_t identifier, uint64_t, uint32_t itemCount, uint32_t, uint8_t, const uint8_t* itemData) {
            // Reads the first data byte; 0x200 was sent with one byte, 6.
            seenByte = itemData[0];
            seenCount = itemCount;
            seenIdentifier = identifier;
          }),
      0u);
  // The answer arrives through the callback. The loop below polls for up to three seconds until
  // the identifier changes from 0.
  ASSERT_EQ(Qor_Can_Monitor_ListMode_GetItem_Async(port, 0x200), 0u);
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (seenIdentifier == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(seenIdentifier, 0x200u);
  EXPECT_EQ(seenCount, 1u);
  EXPECT_EQ(seenByte, 6);
  EXPECT_EQ(Qor_Can_Monitor_ListMode_GetItem_Async_RemoveCallback(port), 0u);
  EXPECT_EQ(Qor_Can_Monitor_ListMode_Stop(port), 0u);
}

TEST_F(CanMonitorRoad, MonitorTimeUserEventsAndTheArrivalEvent) {
  const uint32_t port = open();
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Start(port, 0, 0), 0u);
  uint32_t flag = 0;
  uint64_t first = 0, second = 0;
  ASSERT_EQ(Qor_Can_Monitor_MonitorTime_Get(port, &flag, &first, &second), 0u) << Qor_GetLastErrorDescription();
  // On the default model the flag comes back as 1. first lies on a 400 ns boundary, and second is
  // no later than the bus's present time plus one unit.
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(first % kCompactUnitNs, 0u);
  EXPECT_LE(first, second);
  EXPECT_LT(second, bus_.now() + kCompactUnitNs);
  device_->recorder().clear();
  const uint8_t eventData[3] = {0xD1, 0xD2, 0xD3};
  // Three data bytes are accepted, where the refusal test shows eight are not.
  ASSERT_EQ(Qor_Can_Monitor_WriteUserEvent(port, 0x42, 3, eventData), 0u);
  const auto event = device_->recorder().waitForCommand(kMonitorCommand, 1s);
  ASSERT_TRUE(event);
  // Sub-function 6, then 0x42 and 3, each followed by a zero byte, the three data bytes, and four
  // zero bytes.
  EXPECT_EQ(Bytes(event->parameters().begin(), event->parameters().end()),
            (Bytes{6, 0, 0, 0, 0x42, 0, 3, 0, 0xD1, 0xD2, 0xD3, 0, 0, 0, 0}));
  // Items wake the application's event.
  ExternalEvent arrived;
  // The event is allocated, enabled for buffer mode, waited on, disabled, and freed only after the
  // monitor stops.
  ASSERT_EQ(Qor_Events_AllocateEvent(port, 0, &arrived), 0u);
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_EnableEvent(port, &arrived), 0u);
  transmit(0x99, {});
  // A single frame is enough to wake the event within 3000.
  EXPECT_EQ(Qor_Events_WaitForSingleEvent(port, &arrived, 3000), 0u);
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_DisableEvent(port), 0u);
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Stop(port), 0u);
  EXPECT_EQ(Qor_Events_DeallocateEvent(port, &arrived), 0u);
}

// ---------------------------------------------------------------- firmware of width 64: API and large items

TEST_F(WideCanMonitorRoad, ApiItemsComeAsTheFirmwareStampedThem) {
  const uint32_t port = open();
  uint32_t width = 0;
  ASSERT_EQ(Qor_GetPropertyById(port, QOR_PROPERTY_PARAMETER_WIDTH, &width), 0u);
  ASSERT_EQ(width, 64u);
  // Start2 with no flags and 100 items uses the ring with API items.
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Start2(port, 0, 100), 0u) << Qor_GetLastErrorDescription();
  const uint64_t sent = transmit(0x7FF, pattern(8, 0x10), 0x01);
  const std::vector<Item> items = readItems(port, 1);
  ASSERT_EQ(items.size(), 1u);
  // On the wide model the item carries the bus time unrounded.
  EXPECT_EQ(items[0].timeStampNs, sent);
  EXPECT_EQ(items[0].identifier, 0x7FFu);
  EXPECT_EQ(items[0].flags, 0x01);
  EXPECT_EQ(dataOf(items[0]), pattern(8, 0x10));
  uint32_t flag = 0;
  uint64_t first = 0, second = 0;
  ASSERT_EQ(Qor_Can_Monitor_MonitorTime_Get(port, &flag, &first, &second), 0u);
  EXPECT_EQ(flag, 1u);
  // The monitor time brackets the frame's time.
  EXPECT_LE(first, sent);
  EXPECT_GE(second, sent);
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Stop(port), 0u);
}

TEST_F(WideCanMonitorRoad, AFullLargeItemRingDropsNewItemsAndMarksTheNewestStored) {
  const uint32_t port = open();
  // A ring of large items needs at least one slot.
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Start2(port, QOR_CAN_MONITOR_LARGE_ITEMS, 0), kInvalidParameter)
      << "a ring without slots";
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Start2(port, QOR_CAN_MONITOR_LARGE_ITEMS | QOR_CAN_MONITOR_CAN_FD, 4), 0u)
      << Qor_GetLastErrorDescription();
  const auto configure = device_->recorder().waitForCommand(kMonitorCommand, 1s);
  ASSERT_TRUE(configure);
  EXPECT_EQ(Bytes(configure->parameters().begin(), configure->parameters().end()),
            (Bytes{9, 0, 0, 0, 0x08, 6 + 1 + 8, 0, 0, 0, 0, 0, 0}))
      << "CAN FD option, host-buffered large items";
  // Six frames for four slots, covering 0 and 64 data bytes. The first four are stored, the last
  // two dropped, and the fourth is marked as the newest stored before the drop.
  const size_t lengths[] = {64, 12, 0, 8, 20, 64};
  std::vector<uint64_t> times;
  for (size_t index = 0; index < std::size(lengths); ++index) {
    times.push_back(
        transmit(0x100 + static_cast<uint32_t>(index), pattern(lengths[index], static_cast<uint8_t>(index))));
  }
  behindMonitorData(port);
  LargeItem slots[6] = {};
  // Reads two of the four. The flags say more items wait.
  uint32_t flags = 9, count = 2;
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_GetItems_Large(port, &flags, &count, slots), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(flags, QOR_CAN_MONITOR_MORE_ITEMS);
  count = 6;
  // Reads the rest into slots + 2, so all four lie in one array, and the flags come back 0.
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_GetItems_Large(port, &flags, &count, slots + 2), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(flags, 0u);
  for (size_t index = 0; index < 4; ++index) {
    EXPECT_EQ(slots[index].identifier, 0x100 + index);
    EXPECT_EQ(slots[index].timeStampNs, times[index]);
    EXPECT_EQ(slots[index].dataLength, lengths[index]);
    // The DLC is derived from the length, as dlcOf gives it; for example, 20 bytes gives 11.
    EXPECT_EQ(slots[index].dlc, dlcOf(lengths[index]));
    EXPECT_EQ(Bytes(slots[index].data, slots[index].data + lengths[index]),
              pattern(lengths[index], static_cast<uint8_t>(index)));
    EXPECT_EQ(slots[index].flags, index == 3 ? QOR_CAN_MONITOR_LARGE_ITEMS_DROPPED : 0u) << index;
  }
  uint32_t items = 1;
  Item item;
  // While large items fill the ring, the API-item read has no reader and is refused.
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_GetItems(port, sizeof item, &items, &item), kMonitorNotStarted)
      << "the ring of large items has no reader of API items";
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Stop(port), 0u);
}

TEST_F(WideCanMonitorRoad, DirectReadingOfLargeItemsTakesNoMoreThanTheBufferHolds) {
  const uint32_t port = open();
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Start2(port, QOR_CAN_MONITOR_LARGE_ITEMS | QOR_CAN_MONITOR_DIRECT_READING, 8),
            0u);
  for (uint32_t index = 0; index < 3; ++index) transmit(index, pattern(48, static_cast<uint8_t>(index)));
  ASSERT_EQ(firmware_->storedItems(1, 0), 3u);
  // Room for ten items by the count, for one by the size: one comes, marked as the last before a drop.
  std::vector<LargeItem> slots(10);
  uint32_t count = 10;
  // 79 bytes is refused as undersized even though the count allows ten.
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_GetItems(port, 79, &count, slots.data()), kBufferUndersized);
  count = 10;
  // sizeof(LargeItem) bytes hold one item. It comes marked, and items 1 and 2 are gone: the next
  // read starts with identifier 10.
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_GetItems(port, sizeof(LargeItem), &count, slots.data()), 0u);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(slots[0].dataLength, 48);
  EXPECT_EQ(slots[0].flags, QOR_CAN_MONITOR_LARGE_ITEMS_DROPPED);
  // The zero-initialised second slot is left as it was.
  EXPECT_EQ(slots[1].dataLength, 0) << "nothing beyond the size";
  for (uint32_t index = 0; index < 2; ++index) transmit(10 + index, pattern(12, 0));
  // The large read ignores the 5 given and returns fresh flags; both new items come out unmarked.
  uint32_t flags = 5;
  count = 10;
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_GetItems_Large(port, &flags, &count, slots.data()), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(slots[1].identifier, 11u);
  EXPECT_EQ(slots[1].flags, 0);
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Stop(port), 0u);
}

TEST_F(WideCanMonitorRoad, DirectApiItemsAndTheCallbackOnWidth64) {
  const uint32_t port = open();
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Start2(port, QOR_CAN_MONITOR_DIRECT_READING, 8), 0u);
  const uint64_t sent = transmit(0x42, {1});
  const std::vector<Item> direct = readItems(port, 1);
  ASSERT_EQ(direct.size(), 1u);
  // Direct reading on the wide model also carries the bus time exactly.
  EXPECT_EQ(direct[0].timeStampNs, sent);
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Stop(port), 0u);

  Delivered::instance().clear();
  ASSERT_EQ(Qor_AsyncCommunication_Enable(port, nullptr), 0u);
  // Buffer mode 1 with the callback. Both items arrive in transmit order.
  ASSERT_EQ(Qor_Can_Monitor_BufferMode_Async_Start(port, 1, Delivered::take), 0u);
  const uint64_t first = transmit(0x43, {2, 3});
  transmit(0x44, {});
  const std::vector<Item> items = Delivered::instance().waitFor(2);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].timeStampNs, first);
  EXPECT_EQ(items[0].identifier, 0x43u);
  EXPECT_EQ(items[1].identifier, 0x44u);
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Async_Stop(port), 0u);
}

TEST_F(WideCanMonitorRoad, ItemCountsThatDoNotFitABufferAreRefused) {
  const uint32_t port = open();
  // A slot count of 0x7FFFFFFF is refused with kInvalidParameter before any monitor command is
  // sent, and the monitor stays off.
  EXPECT_EQ(Qor_Can_Monitor_BufferMode_Start2(port, QOR_CAN_MONITOR_LARGE_ITEMS, 0x7FFFFFFF), kInvalidParameter);
  EXPECT_FALSE(device_->recorder().waitForCommand(kMonitorCommand, 0ms));
  EXPECT_EQ(Qor_IsMonitorEnabled(port), 0u);
}

}  // namespace
}  // namespace qor::test
