// Signal blocks on the whole road: a block configured in the device, samples read directly and by a poller into the
// ring, converted per signal, and the poller stopped and joined whenever the ring goes.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "restbus_road.hpp"

namespace qor::test {
namespace {

using namespace std::chrono_literals;

using BlockRoad = RestBusRoad;

class Block {
 public:
  ~Block() { Qor_Cyclor_SignalBlock_Delete(port, 0, &block); }
  uint32_t port = QOR_NO_PORT;
  Qor_Cyclor_SignalBlock_t* block = nullptr;
};

void configureSignals(uint32_t port) {
  Qor_Cyclor_Signal_Config_t records[2] = {};
  snprintf(records[0].name, sizeof records[0].name, "scaled");
  records[0].signalId = 1;
  records[0].transmissionMode = 1;
  records[0].internalType = 7;  // U16
  records[0].physicalType = 2;  // Float64
  records[0].factor = 0.5;
  records[0].offset = 10;
  records[0].physicalMaxValue = 1e9;
  snprintf(records[1].name, sizeof records[1].name, "bytes");
  records[1].signalId = 2;
  records[1].transmissionMode = 1;
  records[1].internalType = 10;  // dynamic
  records[1].physicalType = 10;
  ASSERT_EQ(Qor_Cyclor_Signal_Config2(port, 0, 2, records), 0u) << lastText();
}

TEST_F(BlockRoad, SamplesReadDirectlyAndThroughThePolledRing) {
  configureSignals(port_);
  firmware_->setSignal(1, {20, 0});
  firmware_->setSignal(2, {7, 8, 9});
  const Qor_Cyclor_SignalBlock_Signal_t signals[] = {{1, 0, 0x2}, {2, 0, 0x1 | 0x4}};  // time stamp; raw dynamic
  Block block{port_};
  ASSERT_EQ(Qor_Cyclor_SignalBlock_Config(port_, 0, &block.block, 2, signals), 0u) << lastText();
  std::vector<uint8_t> out(QOR_CYCLOR_SIGNALBLOCK_SAMPLE_ROOM(2));
  ASSERT_EQ(Qor_Cyclor_SignalBlock_Read(port_, block.block, out.data()), 0u) << lastText();
  uint64_t stamp = 0;
  double physical = 0;
  memcpy(&stamp, out.data(), 8);
  memcpy(&physical, out.data() + 8, 8);
  EXPECT_EQ(stamp, 1'000'000u);  // the device's first sample, 1 ms of emulated time
  EXPECT_EQ(physical, 20.0);     // 20 * 0.5 + 10
  EXPECT_EQ(Bytes(out.begin() + 16, out.begin() + 20), (Bytes{3, 7, 8, 9}));

  // Polled every millisecond into a ring; a direct read is refused meanwhile.
  const Qor_Cyclor_SignalBlock_Buffer_Config_t config{1, 0, 1};
  ASSERT_EQ(Qor_Cyclor_SignalBlock_Buffer_Config(port_, block.block, &config), 0u) << lastText();
  EXPECT_EQ(block.block->signalCount, 2u);
  EXPECT_EQ(QOR_CYCLOR_SIGNALBLOCK_SIGNALS(block.block)[1].signalId, 2u);
  EXPECT_EQ(block.block->bufferSize, 10'485'760u);
  EXPECT_EQ(block.block->ringEnd - block.block->ringStart, 10'485'760);
  EXPECT_EQ(block.block->pollingPeriodMs, 1u);
  EXPECT_EQ(Qor_Cyclor_SignalBlock_Read(port_, block.block, out.data()), QOR_CYCLOR_ERR_CONFIGURATION);
  EXPECT_TRUE(lastTextHas("read operation not possible while signal block buffer is running"));
  while (firmware_->blockReads() < 20) std::this_thread::sleep_for(5ms);
  uint64_t last = stamp;
  for (int i = 0; i < 10; ++i) {
    uint32_t status = 0;
    ASSERT_EQ(Qor_Cyclor_SignalBlock_Buffer_Read(port_, block.block, 0, &status, out.data()), 0u) << lastText();
    EXPECT_EQ(status & 0x1, 0u);
    EXPECT_EQ(status & 0x2, 0x2u);
    memcpy(&stamp, out.data(), 8);
    EXPECT_EQ(stamp, last + 1'000'000u);  // one after the other, none lost
    last = stamp;
  }
  Qor_EnterCriticalSection(&block.block->lock);
  EXPECT_EQ(block.block->bufferState, QOR_CYCLOR_SIGNALBLOCK_RING_CONFIGURED | QOR_CYCLOR_SIGNALBLOCK_POLLING);
  EXPECT_GE(block.block->sampleCount, 5u);
  Qor_LeaveCriticalSection(&block.block->lock);
  ASSERT_EQ(Qor_Cyclor_SignalBlock_Buffer_Reset(port_, block.block), 0u);
  EXPECT_EQ(block.block->bufferState, 0u);
  EXPECT_EQ(block.block->ringStart, nullptr);
  const uint64_t reads = firmware_->blockReads();
  std::this_thread::sleep_for(50ms);
  EXPECT_LE(firmware_->blockReads(), reads + 1);  // the poller has stopped
  ASSERT_EQ(Qor_Cyclor_SignalBlock_Read(port_, block.block, out.data()), 0u) << lastText();
  uint32_t status = 0;
  EXPECT_EQ(Qor_Cyclor_SignalBlock_Buffer_Read(port_, block.block, 0, &status, out.data()),
            QOR_CYCLOR_ERR_CONFIGURATION);
  EXPECT_TRUE(lastTextHas("signal block buffer not initialized"));
}

TEST_F(BlockRoad, RefusalsAndDeletion) {
  configureSignals(port_);
  Qor_Cyclor_SignalBlock_t* block = nullptr;
  const Qor_Cyclor_SignalBlock_Signal_t unknown[] = {{1, 0, 0}, {3, 0, 0}};
  EXPECT_EQ(Qor_Cyclor_SignalBlock_Config(port_, 0, &block, 2, unknown), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_EQ(block, nullptr);
  const Qor_Cyclor_SignalBlock_Signal_t badFlag[] = {{1, 0, 0x8}};
  EXPECT_EQ(Qor_Cyclor_SignalBlock_Config(port_, 0, &block, 1, badFlag), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
  EXPECT_TRUE(lastTextHas("unknown signal flag in signal with index 0"));
  EXPECT_EQ(Qor_Cyclor_SignalBlock_Config(port_, 1, &block, 1, badFlag), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
  EXPECT_TRUE(lastTextHas("unknown command flag"));
  const Qor_Cyclor_SignalBlock_Signal_t one[] = {{1, 0, 0}};
  ASSERT_EQ(Qor_Cyclor_SignalBlock_Config(port_, 0, &block, 1, one), 0u) << lastText();
  const Qor_Cyclor_SignalBlock_Buffer_Config_t small{0, 32751, 0};
  EXPECT_EQ(Qor_Cyclor_SignalBlock_Buffer_Config(port_, block, &small), QOR_CYCLOR_ERR_CONFIGURATION);
  EXPECT_TRUE(lastTextHas("minimum buffer size is 32752 bytes"));
  const Qor_Cyclor_SignalBlock_Buffer_Config_t smallest{1, 32752, 0};
  ASSERT_EQ(Qor_Cyclor_SignalBlock_Buffer_Config(port_, block, &smallest), 0u);
  EXPECT_EQ(block->bufferSize, 32752u);
  EXPECT_EQ(block->pollingPeriodMs, 5u);  // the default period
  // A record the library did not make is refused, not followed.
  Qor_Cyclor_SignalBlock_t stranger{};
  EXPECT_EQ(Qor_Cyclor_SignalBlock_Buffer_Reset(port_, &stranger), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(lastTextHas("signal block is unknown"));
  // Deleting a polled block stops and joins its poller first.
  ASSERT_EQ(Qor_Cyclor_SignalBlock_Delete(port_, 0, &block), 0u) << lastText();
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(Qor_Cyclor_SignalBlock_Delete(port_, 0, &block), 0u);
}

TEST_F(BlockRoad, RingFlagsAndPollingPeriods) {
  configureSignals(port_);
  const Qor_Cyclor_SignalBlock_Signal_t one[] = {{1, 0, 0}};
  Block block{port_};
  ASSERT_EQ(Qor_Cyclor_SignalBlock_Config(port_, 0, &block.block, 1, one), 0u) << lastText();
  // Flags beyond "start the poller" are refused with the code's own text alone, and leave no ring.
  const Qor_Cyclor_SignalBlock_Buffer_Config_t unknownFlag{2, 0, 0};
  EXPECT_EQ(Qor_Cyclor_SignalBlock_Buffer_Config(port_, block.block, &unknownFlag), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
  EXPECT_EQ(lastText(), "0x020A0006 - CYCLOR - unknown flag");
  EXPECT_EQ(block.block->bufferState, 0u);
  // Every period is taken as given, 0 as 5 ms, also without a poller; a new configuration replaces the ring.
  const struct {
    uint32_t flags, periodMs, expected;
  } periods[] = {{0, 0, 5}, {0, 1, 1}, {1, 10, 10}, {1, 0xFFFFFFFF, 0xFFFFFFFF}, {1, 0, 5}};
  for (const auto& p : periods) {
    const Qor_Cyclor_SignalBlock_Buffer_Config_t config{p.flags, 0, p.periodMs};
    const uint64_t reads = firmware_->blockReads();
    ASSERT_EQ(Qor_Cyclor_SignalBlock_Buffer_Config(port_, block.block, &config), 0u) << lastText();
    EXPECT_EQ(block.block->pollingPeriodMs, p.expected);
    EXPECT_EQ(block.block->bufferState & QOR_CYCLOR_SIGNALBLOCK_POLLING, p.flags != 0 ? 0x2u : 0u) << p.periodMs;
    if (p.flags != 0) {
      while (firmware_->blockReads() == reads) std::this_thread::sleep_for(1ms);  // the first poll comes at once
    }
  }
  // A poller waiting a period of 49 days still stops at once.
  const Qor_Cyclor_SignalBlock_Buffer_Config_t longest{1, 0, 0xFFFFFFFF};
  ASSERT_EQ(Qor_Cyclor_SignalBlock_Buffer_Config(port_, block.block, &longest), 0u) << lastText();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Qor_Cyclor_SignalBlock_Buffer_Reset(port_, block.block), 0u) << lastText();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(block.block->bufferState, 0u);
}

// An application that drains the ring on one thread while others reconfigure, reset and at last delete the block:
// each read finds the ring whole or none at all ("not initialized"), never one half gone; two threads that control
// one block take turns; after the deletion the block is unknown.
TEST_F(BlockRoad, ARingIsReadWhileOtherThreadsResetReconfigureAndDeleteIt) {
  configureSignals(port_);
  firmware_->setSignal(1, {20, 0});
  const Qor_Cyclor_SignalBlock_Signal_t stamped[] = {{1, 0, 0x2}};
  Qor_Cyclor_SignalBlock_t* block = nullptr;
  ASSERT_EQ(Qor_Cyclor_SignalBlock_Config(port_, 0, &block, 1, stamped), 0u) << lastText();
  Qor_Cyclor_SignalBlock_t* const shared = block;
  std::atomic<int> samples{0}, withoutRing{0}, unexpected{0};
  std::thread reader([&] {
    std::vector<uint8_t> out(QOR_CYCLOR_SIGNALBLOCK_SAMPLE_ROOM(1));
    for (;;) {
      uint32_t status = 0;
      out[0] = 0;
      const uint32_t code = Qor_Cyclor_SignalBlock_Buffer_Read(port_, shared, 0, &status, out.data());
      if (code == QOR_CYCLOR_ERR_INVALID_PARAMETER) return;  // deleted
      if (code == 0 && out[0] != 0) ++samples;
      if (code == QOR_CYCLOR_ERR_CONFIGURATION) ++withoutRing;
      if (code != 0 && code != QOR_CYCLOR_ERR_CONFIGURATION) ++unexpected;
    }
  });
  const Qor_Cyclor_SignalBlock_Buffer_Config_t polled{1, 32752, 1};
  std::atomic<int> failedControls{0};
  // One control thread: each ring polled a few times, then reset or replaced by the next.
  for (int round = 0; round < 60; ++round) {
    if (Qor_Cyclor_SignalBlock_Buffer_Config(port_, shared, &polled) != 0) ++failedControls;
    const uint64_t reads = firmware_->blockReads();
    while (firmware_->blockReads() < reads + 3) std::this_thread::sleep_for(1ms);
    if (round % 2 == 0 && Qor_Cyclor_SignalBlock_Buffer_Reset(port_, shared) != 0) ++failedControls;
  }
  // Two control threads on the one block.
  std::thread resetter([&] {
    for (int round = 0; round < 60; ++round) {
      if (Qor_Cyclor_SignalBlock_Buffer_Reset(port_, shared) != 0) ++failedControls;
    }
  });
  for (int round = 0; round < 60; ++round) {
    if (Qor_Cyclor_SignalBlock_Buffer_Config(port_, shared, &polled) != 0) ++failedControls;
  }
  resetter.join();
  EXPECT_EQ(Qor_Cyclor_SignalBlock_Delete(port_, 0, &block), 0u) << lastText();
  reader.join();
  EXPECT_EQ(failedControls, 0);
  EXPECT_EQ(unexpected, 0);
  EXPECT_GT(samples, 0);
  EXPECT_GT(withoutRing, 0);
}

TEST_F(BlockRoad, APollerSendsNothingOnceItsPortCloses) {
  configureSignals(port_);
  const Qor_Cyclor_SignalBlock_Signal_t one[] = {{1, 0, 0}};
  Qor_Cyclor_SignalBlock_t* block = nullptr;
  ASSERT_EQ(Qor_Cyclor_SignalBlock_Config(port_, 0, &block, 1, one), 0u) << lastText();
  const Qor_Cyclor_SignalBlock_Buffer_Config_t config{1, 0, 1};
  ASSERT_EQ(Qor_Cyclor_SignalBlock_Buffer_Config(port_, block, &config), 0u) << lastText();
  while (firmware_->blockReads() < 5) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(Qor_CloseInterface(port_), 0u);
  const uint32_t reopened = open(kRestBusInterface);  // may get the same handle
  const uint64_t reads = firmware_->blockReads();
  std::this_thread::sleep_for(50ms);
  EXPECT_LE(firmware_->blockReads(), reads + 1);  // at most the poll that was under way
  port_ = reopened;
}

}  // namespace
}  // namespace qor::test
