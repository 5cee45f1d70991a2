// The monitor on the whole road: what one node of the emulated K-Line sends reaches the other node's monitor, through
// the daemon and the core's monitor callback, into the library's ring.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kline_test_support.hpp"
#include "qor_emulator/kline/kline_line.hpp"

namespace qor::test {
namespace {

using namespace std::chrono_literals;
using emulator::Bytes;

// Consecutive monitored bytes lie this far apart in their time stamps: with 96000 ns per byte, the
// third byte of "abc" is stamped 2 * 96000 = 192000 ns.
constexpr uint64_t kNanosecondsPerByte = 240 * 400;  // the line's clock

// Copies up to the first zero byte, so it only serves for data without zero bytes, such as the
// four bytes fed in the advanced test.
std::string text(const char* bytes) { return std::string(bytes); }

// An advanced item reduced to the fields the tests compare. The defaulted equality lets a whole
// vector of them be checked with one EXPECT_EQ.
struct Advanced {
  uint16_t flags;
  uint64_t timeStamp;
  std::string data;
  bool operator==(const Advanced&) const = default;
};

class KLineMonitor : public KLineFixture {
 protected:
  // port_ is the monitored node and other_ the sending node, so what other_ writes reaches port_
  // only across the emulated line.
  void SetUp() override {
    KLineFixture::SetUp();
    line_ = emulator::KLineLine::attachTo(*device_);
    port_ = open(kKLineInterface);
    other_ = open(kOtherKLineInterface);
  }

  // Writes into the other node's transmit fifo. An ASSERT failing here returns from this helper
  // only, and the calling test goes on.
  void send(const std::string& bytes) {
    ASSERT_EQ(Qor_KLine_Fifo_Tx_Write(other_, static_cast<uint32_t>(bytes.size()),
                                      reinterpret_cast<const uint8_t*>(bytes.data())),
              0u)
        << Qor_GetLastErrorDescription();
  }

  // Reads regular items until `count` came or a while passed.
  std::vector<Qor_KLine_Monitor_RegularItem_t> regularItems(size_t count, uint32_t* code = nullptr) {
    std::vector<Qor_KLine_Monitor_RegularItem_t> items;
    // Bounds the wait, so a test that gets too few items returns early and fails on the size
    // instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    uint32_t last = 0;
    while (items.size() < count && std::chrono::steady_clock::now() < deadline) {
      // Asks only for the items still missing. got goes in as the room of read and comes back as
      // the number of items copied.
      std::vector<Qor_KLine_Monitor_RegularItem_t> read(count - items.size());
      uint32_t got = static_cast<uint32_t>(read.size());
      last = Qor_KLine_Monitor_GetItems_Regular(port_, &got, read.data());
      // kMoreData still counts as a good read: the copied items are valid and more are waiting.
      // Any other error ends the loop with what was gathered.
      if (last != 0 && last != kMoreData) break;
      items.insert(items.end(), read.begin(), read.begin() + got);
      // Sleeps only after an empty read, so items already waiting are taken at once.
      if (got == 0) std::this_thread::sleep_for(5ms);
    }
    // The code of the last call, e.g. 0 once a read has emptied the ring.
    if (code != nullptr) *code = last;
    return items;
  }

  // room is the byte size of the buffer for each call. Items are packed one after another in the
  // bytes the call reports in size.
  std::vector<Advanced> advancedItems(size_t count, uint32_t room = 4096) {
    std::vector<Advanced> items;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (items.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::vector<uint8_t> buffer(room);
      uint32_t size = room;
      const uint32_t code = Qor_KLine_Monitor_GetItems_Advanced(port_, &size, buffer.data());
      if (code != 0 && code != kMoreData) break;
      // Each item is a header followed by dataLength bytes, padded to a multiple of 4: "hello"
      // takes (16 + 5 + 3) & ~3 = 24 bytes and "6" takes (16 + 1 + 3) & ~3 = 20.
      for (size_t offset = 0; offset + sizeof(Qor_KLine_Monitor_AdvancedItem_t) <= size;) {
        Qor_KLine_Monitor_AdvancedItem_t head;
        // The header is copied out because an offset into a byte buffer need not suit the header's
        // alignment.
        std::memcpy(&head, buffer.data() + offset, sizeof head);
        const char* data = reinterpret_cast<const char*>(buffer.data() + offset + sizeof head);
        items.push_back({head.flags, head.timeStamp, std::string(data, head.dataLength)});
        EXPECT_EQ(head.itemSize, (16u + head.dataLength + 3) & ~3u);
        // An itemSize of 0 would never advance the offset, so the walk stops there.
        if (head.itemSize == 0) break;
        offset += head.itemSize;
      }
      if (size == 0) std::this_thread::sleep_for(5ms);
    }
    return items;
  }

  // ringSize 0 picks the default ring. Start must follow the configuration, since Start on an
  // unconfigured port returns kMonitorNotConfigured.
  void configureRegular(uint32_t ringSize = 0) {
    ASSERT_EQ(Qor_KLine_Monitor_Config_Regular(port_, 0, ringSize), 0u) << Qor_GetLastErrorDescription();
    ASSERT_EQ(Qor_KLine_Monitor_Start(port_), 0u) << Qor_GetLastErrorDescription();
  }

  // Through feed, the line's bytes can be injected with firmware flags, bypassing the sending
  // node.
  std::shared_ptr<emulator::KLineLine> line_;
  uint32_t port_ = QOR_NO_PORT;
  uint32_t other_ = QOR_NO_PORT;
};

TEST_F(KLineMonitor, EachByteOnTheLineIsARegularItem) {
  configureRegular();
  send("abc");
  // A fed byte carries firmware flags that the library turns into the item flags checked below.
  line_->feed(Bytes{0x55}, 0x96);
  const auto items = regularItems(4);
  ASSERT_EQ(items.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i].data, "abc"[i]);
    // Time stamps count from the first monitored byte: 0, 96000 and 192000 ns.
    EXPECT_EQ(uint64_t{items[i].timeStamp}, i * kNanosecondsPerByte);  // a copy: the field lies 4-aligned
    EXPECT_EQ(items[i].flags, 0u);
    EXPECT_EQ(items[i].reserved, 0u);
  }
  EXPECT_EQ(items[3].data, 0x55);
  EXPECT_EQ(items[3].flags, 0x0Fu);  // firmware bits 1, 2 and 4, and the overflow mark 7
  // Switches the monitor off, which also ends it for the port.
  EXPECT_EQ(Qor_KLine_Monitor_Config_Off(port_), 0u) << Qor_GetLastErrorDescription();
}

// Messages arrive as advanced items, also when the firmware cuts them across several frames.
TEST_F(KLineMonitor, EachMessageIsAnAdvancedItemWhereverTheFirmwareCutsIt) {
  // Advanced items with flags 0, zero values and size 0, which passes the minimum-size check that
  // refuses 31.
  ASSERT_EQ(Qor_KLine_Monitor_Config_Advanced(port_, 0, 0, 0, 0), 0u) << Qor_GetLastErrorDescription();
  ASSERT_EQ(Qor_KLine_Monitor_Start(port_), 0u);
  send("hello");
  // From here the emulated firmware splits monitor payloads at 7 bytes, so the 29-byte message
  // below arrives in several frames yet must come back as one item.
  line_->setMonitorPayloadLimit(7);
  send("a message longer than a frame");
  line_->feed(Bytes{1, 2, 3, 4}, 0x02);
  const auto items = advancedItems(3);
  // A message is stamped with its first byte: "hello" at 0, the long message after 5 bytes, and
  // the fed bytes after 5 + 29 = 34 bytes.
  const std::vector<Advanced> expected = {{0, 0, "hello"},
                                          {0, 5 * kNanosecondsPerByte, "a message longer than a frame"},
                                          {1, 34 * kNanosecondsPerByte, text("\x01\x02\x03\x04")}};
  EXPECT_EQ(items, expected);
}

TEST_F(KLineMonitor, AFullRingKeepsTheNewestAndMarksTheLoss) {
  // 48 bytes is the regular minimum and holds 2 items of 24 bytes, so of "xyz" the x is lost.
  configureRegular(48);
  send("xyz");
  auto items = regularItems(2);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].data, 'y');
  // The oldest surviving item carries the overflow mark for the items lost before it.
  EXPECT_EQ(items[0].flags, QOR_KLINE_MONITOR_OVERFLOW);
  EXPECT_EQ(items[1].data, 'z');
  EXPECT_EQ(items[1].flags, 0u);
}

// Size 0 is a ring of 20000 bytes: 833 regular items.
TEST_F(KLineMonitor, TheDefaultRingHolds833RegularItems) {
  configureRegular();
  Bytes bytes(900);
  // Byte values repeat every 256, so item i holds i mod 256.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  line_->feed(bytes);
  // Lets all 900 bytes arrive and overwrite the oldest before reading starts; reading earlier
  // would take items the ring has not yet dropped.
  std::this_thread::sleep_for(300ms);  // every frame in
  uint32_t code = 0;
  // Reading exactly the 833 kept items empties the ring, so the last call returns 0, not
  // kMoreData.
  const auto items = regularItems(833, &code);
  EXPECT_EQ(code, 0u);
  ASSERT_EQ(items.size(), 833u);
  // The oldest kept byte is 900 - 833 = 67.
  EXPECT_EQ(items.front().data, static_cast<uint8_t>(900 - 833));
  EXPECT_EQ(items.back().data, static_cast<uint8_t>(899));
}

// One delivery carries both items: once the first is in, so is the second.
TEST_F(KLineMonitor, ReadsOfLessThanWaitsLeaveTheRest) {
  configureRegular();
  send("pq");
  Qor_KLine_Monitor_RegularItem_t item{};
  uint32_t count = 0;
  uint32_t code = 0;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Reads one item at a time until the first one is there. Since both arrive together, 'q' is then
  // waiting, hence kMoreData.
  for (; count == 0 && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
    count = 1;
    code = Qor_KLine_Monitor_GetItems_Regular(port_, &count, &item);
  }
  EXPECT_EQ(code, kMoreData);
  EXPECT_TRUE(lastTextEndsWith("not all monitor items could be read"));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(item.data, 'p');
  // Set to non-zero so that the 0 checked below must come from the helper.
  uint32_t last = 1;
  const auto rest = regularItems(1, &last);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].data, 'q');
  EXPECT_EQ(last, 0u);
}

TEST_F(KLineMonitor, AnAdvancedReadWithoutRoomTakesNothingAndTheMonitorGoesOn) {
  ASSERT_EQ(Qor_KLine_Monitor_Config_Advanced(port_, 0, 0, 0, 0), 0u);
  ASSERT_EQ(Qor_KLine_Monitor_Start(port_), 0u);
  send("12345");
  // "12345" needs a 24-byte item, one byte more than this buffer.
  uint8_t buffer[23];  // the item takes 24
  uint32_t size = 0;
  uint32_t code = 0;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Until the item arrives the call returns 0 with size 0, so the loop waits for the kMoreData
  // that reports an item too large for the room.
  for (; code != kMoreData && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
    size = sizeof buffer;
    code = Qor_KLine_Monitor_GetItems_Advanced(port_, &size, buffer);
  }
  EXPECT_EQ(code, kMoreData);
  // Nothing was copied and the item stays in the ring, as the read below shows.
  EXPECT_EQ(size, 0u);
  send("6");
  // 44 bytes are exactly 24 + 20 for both items.
  EXPECT_EQ(advancedItems(2, 44), (std::vector<Advanced>{{0, 0, "12345"}, {0, 5 * kNanosecondsPerByte, "6"}}));
}

TEST_F(KLineMonitor, ConfigurationErrors) {
  uint32_t count = 1;
  Qor_KLine_Monitor_RegularItem_t item{};
  // Without a configuration Start is refused, while Stop succeeds.
  EXPECT_EQ(Qor_KLine_Monitor_Start(port_), kMonitorNotConfigured);
  EXPECT_EQ(Qor_KLine_Monitor_Stop(port_), 0u);
  EXPECT_EQ(Qor_KLine_Monitor_GetItems_Regular(port_, &count, &item), kMonitorNotConfigured);
  EXPECT_EQ(Qor_KLine_Monitor_Config_Regular(port_, 1, 0), kUnknownFlag);
  EXPECT_EQ(Qor_KLine_Monitor_Config_Advanced(port_, 8, 0, 0, 0), kUnknownFlag);
  EXPECT_TRUE(lastTextEndsWith("command flag value '0x0008' is unknown"));
  // 40 bytes are below the regular minimum of 48 (two items); 31 below is below the advanced
  // minimum of 32.
  EXPECT_EQ(Qor_KLine_Monitor_Config_Regular(port_, 0, 40), kInvalidParameter);
  EXPECT_TRUE(lastTextEndsWith("buffer size (40 byte) < minimum buffer size (48 byte)"));
  EXPECT_EQ(Qor_KLine_Monitor_Config_Advanced(port_, 0, 0, 0, 31), kInvalidParameter);
  EXPECT_TRUE(lastTextEndsWith("buffer size (31 byte) < minimum buffer size (32 byte)"));
  // The refused configurations left the port unconfigured.
  EXPECT_EQ(Qor_KLine_Monitor_Start(port_), kMonitorNotConfigured);

  ASSERT_EQ(Qor_KLine_Monitor_Config_Advanced(port_, 0, 0, 0, 32), 0u) << Qor_GetLastErrorDescription();
  // A second configuration is refused while one exists, even one of the other kind.
  EXPECT_EQ(Qor_KLine_Monitor_Config_Regular(port_, 0, 0), kMonitorAlreadyConfigured);
  // Reads before Start give the same code as an unconfigured monitor; only the text tells the
  // cases apart.
  EXPECT_EQ(Qor_KLine_Monitor_GetItems_Regular(port_, &count, &item), kMonitorNotConfigured);
  EXPECT_TRUE(lastTextEndsWith("monitor is not started"));
  ASSERT_EQ(Qor_KLine_Monitor_Start(port_), 0u);
  EXPECT_EQ(Qor_KLine_Monitor_GetItems_Regular(port_, &count, &item), kMonitorNotConfigured);
  EXPECT_TRUE(lastTextEndsWith("monitor is configurated for advanced items"));
  // A null count is refused with kInvalidParameter.
  EXPECT_EQ(Qor_KLine_Monitor_GetItems_Regular(port_, nullptr, &item), kInvalidParameter);
  EXPECT_EQ(Qor_KLine_Monitor_Stop(port_), 0u);
  // After Stop and Config_Off the port can be configured for regular items.
  EXPECT_EQ(Qor_KLine_Monitor_Config_Off(port_), 0u);
  ASSERT_EQ(Qor_KLine_Monitor_Config_Regular(port_, 0, 48), 0u) << Qor_GetLastErrorDescription();
  ASSERT_EQ(Qor_KLine_Monitor_Start(port_), 0u);
  uint32_t size = 100;
  uint8_t buffer[100];
  EXPECT_EQ(Qor_KLine_Monitor_GetItems_Advanced(port_, &size, buffer), kMonitorNotConfigured);
  EXPECT_TRUE(lastTextEndsWith("monitor is configurated for regular items"));
}

// The monitor goes with its port: a port opened again under the handle configures afresh.
TEST_F(KLineMonitor, AClosedPortTakesItsMonitorAlong) {
  configureRegular();
  send("a");
  // Closing drops the monitor with any item of "a" it held.
  ASSERT_EQ(Qor_CloseInterface(port_), 0u);
  port_ = open(kKLineInterface);
  uint32_t count = 1;
  Qor_KLine_Monitor_RegularItem_t item{};
  EXPECT_EQ(Qor_KLine_Monitor_Start(port_), kMonitorNotConfigured);
  EXPECT_EQ(Qor_KLine_Monitor_GetItems_Regular(port_, &count, &item), kMonitorNotConfigured);
  configureRegular();
  send("b");
  // Only 'b' comes back, so nothing from the closed port's monitor carried over.
  const auto items = regularItems(1);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].data, 'b');
}

TEST_F(KLineMonitor, EventsOfTheCoresMonitor) {
  configureRegular();
  ExternalEvent event{};
  // The test owns the mutex and condition; the core only signals through them.
  pthread_mutex_init(&event.mutex, nullptr);
  pthread_cond_init(&event.condition, nullptr);
  EXPECT_EQ(Qor_KLine_Monitor_EnableEvent(port_, &event), 0u) << Qor_GetLastErrorDescription();
  send("e");
  EXPECT_EQ(regularItems(1).size(), 1u);
  // One delivery signals the event once.
  EXPECT_EQ(event.signalled, 1u);
  // Disabled before the mutex and condition are destroyed, so no signal can reach destroyed
  // objects.
  EXPECT_EQ(Qor_KLine_Monitor_DisableEvent(port_), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_KLine_Monitor_Config_Off(port_), 0u);
  pthread_cond_destroy(&event.condition);
  pthread_mutex_destroy(&event.mutex);
}

// Without the line: the records byte-exact, and failures of the firmware.
using KLineMonitorRequests = KLineFixture;

TEST_F(KLineMonitorRequests, RecordsAndFailures) {
  const uint32_t port = open(kKLineInterface);
  // The expectations must match the requests in call order. The record is made of little-endian
  // words, so 0x12345678 travels as 78 56 34 12 and 0x12 as 12 00 00 00.
  device_->expect(0x54, {2, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0x12, 0, 0, 0, 0x78, 0x56, 0x34, 0x12})
      .answer({2, 0, 0, 0});
  device_->expect(0x54, {3, 0, 0, 0}).answer({3, 0, 0, 0});
  // This failing request comes from Config_Off. The record after it is still expected, and the
  // monitor closes anyway.
  device_->expect(0x54, {4, 0, 0, 0}).fail(kFirmwareError, "cannot stop");
  device_->expect(0x54, {0, 0, 0, 0}).answer({0, 0, 0, 0});  // the core's stop as the monitor closes
  // The refused regular configuration is followed by another record of word 0 before the call
  // returns kFirmwareError.
  device_->expect(0x54, {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}).fail(kFirmwareError, "no monitor");
  device_->expect(0x54, {0, 0, 0, 0}).answer({0, 0, 0, 0});
  device_->expect(0x54, {2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0x12, 0, 0, 0, 0, 0, 0, 0}).answer({2, 0, 0, 0});
  device_->expect(0x54, {0, 0, 0, 0}).answer({0, 0, 0, 0});
  // Flags 7 go out as 15 in the record's second word. In the last call, flags 1 go out as 3.
  EXPECT_EQ(Qor_KLine_Monitor_Config_Advanced(port, 7, 0x12, 0x12345678, 0), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_KLine_Monitor_Start(port), 0u);
  // A stop that fails still closes the monitor.
  EXPECT_EQ(Qor_KLine_Monitor_Config_Off(port), kFirmwareError);
  EXPECT_EQ(Qor_KLine_Monitor_Start(port), kMonitorNotConfigured);
  // A configuration that the firmware refuses leaves no monitor behind.
  EXPECT_EQ(Qor_KLine_Monitor_Config_Regular(port, 0, 0), kFirmwareError);
  EXPECT_EQ(Qor_KLine_Monitor_Start(port), kMonitorNotConfigured);
  // After both failures a new configuration goes through with its own record.
  EXPECT_EQ(Qor_KLine_Monitor_Config_Advanced(port, 1, 0x12, 0x12345678, 0), 0u) << Qor_GetLastErrorDescription();
}

}  // namespace
}  // namespace qor::test
