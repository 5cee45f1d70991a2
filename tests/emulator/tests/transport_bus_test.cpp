// Transport messages on the three kinds of bus, and the control unit as a node among the others: how a message is cut
// into frames that every node hears, that it comes back whole to its sender's address only, and that a lost frame
// drops the message it belonged to.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qor_emulator/device_services/control_unit.hpp"
#include "qor_emulator/device_services/recent_log.hpp"
#include "qor_emulator/device_services/transport_bus.hpp"

namespace qor::emulator {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kEthernetModel = 58;
constexpr uint16_t kTester = 0x0101;
constexpr uint8_t kTesterNode = 1, kMonitorNode = 2, kOtherTesterNode = 3;

Bytes request(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(0x10 + i * 31 + i / 251);
  return bytes;
}

// What one node heard, with a bounded wait for it.
struct Inbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<TransportMessage> messages;

  TransportBus::Receiver receiver() {
    return [this](const TransportMessage& message) {
      std::lock_guard lock(mutex);
      messages.push_back(message);
      changed.notify_all();
    };
  }
  bool waitFor(size_t count, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return messages.size() >= count; });
  }
};

class TransportBusTest : public ::testing::Test {
 protected:
  Device device_{DeviceConfig{.serialNumber = 1, .hostType = kEthernetModel}};
  CanBus can_;
  FlexRayCluster flexRay_;
  EthernetLink ethernet_;

  // A bus of each kind, with its frame count and the data bytes of its pieces.
  struct Bus {
    const char* name;
    TransportBus bus;
    std::function<uint64_t()> frames;
    size_t firstPieceBytes, nextPieceBytes;
  };
  std::vector<Bus> buses() {
    return {Bus{"CAN", TransportBus(can_), [this] { return can_.transmitted(); }, 52, 56},
            Bus{"FlexRay", TransportBus(flexRay_), [this] { return flexRay_.transmitted(); }, 242, 246},
            Bus{"Ethernet", TransportBus(ethernet_), [this] { return ethernet_.transmitted(); }, 1488, 1492}};
  }
};

TEST_F(TransportBusTest, ARequestReachesTheUnitWholeAndItsAnswerComesBackToTheSenderOnly) {
  for (const Bus& kind : buses()) {
    SCOPED_TRACE(kind.name);
    auto unit = std::make_shared<ControlUnit>();
    unit->plugInto(kind.bus);
    Inbox tester, monitor, otherTester;
    kind.bus.listen(device_, kTesterNode, tester.receiver());
    kind.bus.listen(device_, kMonitorNode, monitor.receiver());
    kind.bus.listen(device_, kOtherTesterNode, otherTester.receiver());
    const size_t sizes[] = {1,
                            kind.firstPieceBytes,
                            kind.firstPieceBytes + 1,
                            kind.firstPieceBytes + kind.nextPieceBytes,
                            kind.firstPieceBytes + kind.nextPieceBytes + 1,
                            66000};
    size_t answered = 0;
    for (size_t size : sizes) {
      SCOPED_TRACE(size);
      const Bytes sent = request(size);
      const uint64_t framesBefore = kind.frames();
      kind.bus.send(device_, kTesterNode, TransportMessage{kTester, kControlUnitAddress, sent});
      const size_t pieces = size <= kind.firstPieceBytes
                                ? 1
                                : 1 + (size - kind.firstPieceBytes + kind.nextPieceBytes - 1) / kind.nextPieceBytes;
      ASSERT_TRUE(tester.waitFor(++answered));
      EXPECT_EQ(kind.frames() - framesBefore, 2 * pieces) << "the request and its answer of the same length";
      EXPECT_EQ(tester.messages.back().data, positiveResponse(sent));
      EXPECT_EQ(tester.messages.back().source, kControlUnitAddress);
      EXPECT_EQ(tester.messages.back().target, kTester);
      EXPECT_EQ(unit->requests().back(), sent);
    }
    // Every other node hears the frames: a monitor sees requests and answers, whoever they are for.
    EXPECT_TRUE(monitor.waitFor(2 * answered));
    EXPECT_EQ(unit->requests().size(), answered);

    // A message for another address is not the unit's.
    kind.bus.send(device_, kTesterNode, TransportMessage{kTester, kControlUnitAddress + 1, request(3)});
    EXPECT_EQ(unit->requests().size(), answered);
  }
}

TEST_F(TransportBusTest, ALostFrameDropsItsMessageAndTheNextComesWhole) {
  auto unit = std::make_shared<ControlUnit>();
  const TransportBus bus(can_);
  unit->plugInto(bus);
  std::vector<CanFrame> frames;
  can_.attach(device_, kMonitorNode);
  can_.addListener(device_, kMonitorNode, [&](const CanFrame& frame, uint64_t) { frames.push_back(frame); });
  unit->silent();
  const Bytes first = request(200);
  bus.send(device_, kTesterNode, TransportMessage{kTester, kControlUnitAddress, first});
  ASSERT_EQ(frames.size(), 4u);
  ASSERT_EQ(unit->requests().size(), 1u);

  // The same frames again, from another node, without the third.
  can_.attach(device_, kOtherTesterNode);
  for (size_t index : {0, 1, 3}) can_.transmit(device_, kOtherTesterNode, frames[index]);
  EXPECT_EQ(unit->requests().size(), 1u);
  // A repeated frame breaks the message as well; a new first frame starts over.
  for (size_t index : {0, 1, 1, 2, 3, 0, 1, 2, 3}) can_.transmit(device_, kOtherTesterNode, frames[index]);
  ASSERT_EQ(unit->requests().size(), 2u);
  EXPECT_EQ(unit->requests().back(), first);
}

TEST_F(TransportBusTest, TheUnitKeepsTheLatestRequestsOnly) {
  auto unit = std::make_shared<ControlUnit>();
  const TransportBus bus(ethernet_);
  unit->plugInto(bus);
  unit->silent();
  for (size_t count = 1; count <= kRecentEntries + 6; ++count) {
    bus.send(device_, kTesterNode, TransportMessage{kTester, kControlUnitAddress, request(count)});
  }
  const std::vector<Bytes> requests = unit->requests();
  ASSERT_EQ(requests.size(), kRecentEntries);
  EXPECT_EQ(requests.front(), request(7));
  EXPECT_EQ(requests.back(), request(kRecentEntries + 6));
}

TEST_F(TransportBusTest, TheUnitAnswersAfterItsDelay) {
  auto unit = std::make_shared<ControlUnit>();
  const TransportBus bus(ethernet_);
  unit->plugInto(bus);
  unit->setDelay(100ms);
  Inbox tester;
  bus.listen(device_, kTesterNode, tester.receiver());
  const auto start = std::chrono::steady_clock::now();
  bus.send(device_, kTesterNode, TransportMessage{kTester, kControlUnitAddress, {0x3E, 0x00}});
  ASSERT_TRUE(tester.waitFor(1));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_EQ(tester.messages[0].data, (Bytes{0x7E, 0x00}));
}

}  // namespace
}  // namespace qor::emulator
