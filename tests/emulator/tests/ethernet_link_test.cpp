// The emulated Ethernet link and the firmware pieces that listen on it, without a transport: who hears a frame,
// which frames the link refuses, and the receive FIFO's and monitor's records as the library's tests rely on them.
#include "qor_emulator/ethernet/ethernet_link.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "collecting_sink.hpp"
#include "qor_emulator/ethernet/ethernet_monitor_firmware.hpp"
#include "qor_emulator/ethernet/ethernet_rx_fifo_firmware.hpp"

namespace qor::emulator {
namespace {

// Node numbers on the link. The ask helper always addresses kReceiver, and frames in these tests
// are sent from kSender.
constexpr uint8_t kReceiver = 1;
constexpr uint8_t kSender = 2;
constexpr MacAddress kSenderMac{0x02, 0, 0, 0, 0, 0x02};
constexpr uint16_t kExperimentalType = 0x88B5;

// Fills the bytes seed, seed+1 and so on, wrapping modulo 256 through the cast. For example,
// payload(3, 0xFE) gives FE FF 00.
Bytes payload(size_t length, uint8_t seed) {
  Bytes bytes(length);
  for (size_t index = 0; index < length; ++index) bytes[index] = static_cast<uint8_t>(seed + index);
  return bytes;
}

class EthernetLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    // Both nodes belong to the one device, so a single Device can be both the sender and the
    // receiver of a frame.
    link_.attach(device_, kReceiver);
    link_.attach(device_, kSender);
  }

  // The one frame the device answered on the receiver's interface.
  Bytes ask(uint8_t command, const Bytes& parameters) {
    // Request header: '#', kind 1, a u16 length in bytes 2 and 3 (filled in below), kReceiver as
    // the interface in byte 5, 3 in byte 9 and the command in byte 11. The length covers the 12
    // header bytes as well; 24 parameter bytes give 36, 0.
    Bytes frame = {'#', 1, 0, 0, 1, kReceiver, 0, 0, 0, 3, 0, command};
    frame.insert(frame.end(), parameters.begin(), parameters.end());
    frame[2] = static_cast<uint8_t>(frame.size());
    frame[3] = static_cast<uint8_t>(frame.size() >> 8);
    auto sink = std::make_shared<CollectingSink>(1);
    EXPECT_TRUE(device_.receive(frame, sink));
    EXPECT_EQ(sink->sent.size(), 1u);
    // Strips the 12-byte header of the first sent frame. If nothing was sent, it returns empty
    // bytes, so the failed expectation above reports the problem instead of the index crashing.
    return sink->sent.empty() ? Bytes{} : Bytes(sink->sent[0].begin() + 12, sink->sent[0].end());
  }
  // Concatenates the words with RecordBytes::u32 into one parameter record. The firmware echoes
  // the first word as the operation in its answers.
  static Bytes record(std::initializer_list<uint32_t> words) {
    RecordBytes bytes;
    for (uint32_t word : words) bytes.u32(word);
    return bytes;
  }

  Device device_{DeviceConfig{.serialNumber = 1, .hostType = 58}};
  EthernetLink link_;
};

TEST_F(EthernetLinkTest, EveryOtherNodeHearsTheFrameAsSent) {
  // A third node is attached so the test can show that a frame reaches more than one other node.
  link_.attach(device_, 3);
  std::vector<std::pair<uint8_t, Bytes>> heard;
  for (uint8_t node : {kReceiver, kSender, uint8_t{3}}) {
    // Each listener captures its own node number by value, so every entry in heard names the node
    // whose listener fired.
    link_.addListener(device_, node, [&heard, node](std::span<const uint8_t> frame, uint64_t) {
      heard.emplace_back(node, Bytes(frame.begin(), frame.end()));
    });
  }
  const EthernetFrame frame = EthernetFrame::make(kBroadcastMac, kSenderMac, kExperimentalType, payload(10, 1));
  link_.transmit(device_, kSender, frame);
  // Two entries, not three: the sender's own listener is never called. The receiver comes before
  // node 3.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].first, kReceiver);
  EXPECT_EQ(heard[1].first, 3);
  EXPECT_EQ(heard[0].second, frame.bytes);
  // The 10-byte payload plus the 14-byte header is 24 bytes. make pads this to
  // kEthernetMinFrameBytes, and listeners receive the padded bytes.
  EXPECT_EQ(frame.bytes.size(), kEthernetMinFrameBytes) << "padded to the minimum frame";
  EXPECT_EQ(link_.transmitted(), 1u);
}

TEST_F(EthernetLinkTest, OnlyWellFormedFramesGoOut) {
  // Fills a frame with 0x11 and writes the type big-endian at typeOffset. For example, 0x0800
  // becomes 08 00.
  const auto withType = [](size_t length, uint16_t type, size_t typeOffset = 12) {
    Bytes frame(length, 0x11);
    frame[typeOffset] = static_cast<uint8_t>(type >> 8);
    frame[typeOffset + 1] = static_cast<uint8_t>(type);
    return frame;
  };
  // 1518 bytes is the 1514-byte maximum plus a 4-byte VLAN tag. The inner type 0x0800 then sits at
  // bytes 16 and 17, behind the tag.
  Bytes tagged = withType(1518, kVlanEtherType);
  tagged[16] = 0x08;
  tagged[17] = 0x00;
  struct Case {
    const char* name;
    Bytes frame;
    bool wellFormed;
  };
  // The limits are 60 to 1514 bytes. A type below 0x0600 is read as an 802.3 length: 60 - 14 = 46
  // payload bytes, so 46 fits and 47 does not.
  const Case cases[] = {
      {"minimum", withType(60, 0x0800), true},
      {"shorter than the minimum", withType(59, 0x0800), false},
      {"largest", withType(1514, 0x0800), true},
      {"beyond the largest", withType(1515, 0x0800), false},
      {"largest with a VLAN tag", tagged, true},
      {"802.3 length that fits", withType(60, 46), true},
      {"802.3 length beyond the frame", withType(60, 47), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wellFormedEthernetFrame(c.frame), c.wellFormed) << c.name;
    if (!c.wellFormed) {
      // Only ill-formed frames are sent, to show that transmit refuses them with invalid_argument.
      EXPECT_THROW(link_.transmit(device_, kSender, EthernetFrame{c.frame}), std::invalid_argument) << c.name;
    }
  }
  // A 1501-byte payload exceeds what make accepts. Node 9 was never attached, so transmit refuses
  // it.
  EXPECT_THROW(EthernetFrame::make(kBroadcastMac, kSenderMac, 0x0800, payload(1501, 0)), std::invalid_argument);
  EXPECT_THROW(link_.transmit(device_, 9, EthernetFrame{withType(60, 0x0800)}), std::invalid_argument);
}

TEST_F(EthernetLinkTest, TheReceiveFifoCutsFramesIntoFragmentsAndHandsThemOutByRoom) {
  auto firmware = EthernetRxFifoFirmware::attachTo(device_, link_, {kReceiver});
  // Room for 250 answer bytes. A 12-byte record head plus two fragments of 104 bytes (a 4-byte
  // head and 100 data bytes) comes to 220, while a third fragment would make 324. So each read
  // hands out two fragments.
  firmware->setAnswerRoom(250);
  Bytes configure = record({0, 0, 1, 2, 3});
  configure.insert(configure.end(), {100, 0, 0, 0});  // fragments of at most 100 data bytes
  const Bytes configured = ask(0x27, configure);
  ASSERT_EQ(configured, record({0, 1}));
  const EthernetFrame frame = EthernetFrame::make(kBroadcastMac, kSenderMac, kExperimentalType, payload(336, 5));
  // The 336-byte payload plus the 14-byte header is 350 bytes, which cut at 100 gives 100, 100,
  // 100 and 50.
  link_.transmit(device_, kSender, frame);  // 350 bytes: 100, 100, 100, 50
  EXPECT_EQ(firmware->waitingFragments(kReceiver, 1), 4u);

  Bytes first = ask(0x27, record({2, 1, 0}));
  ASSERT_EQ(first.size(), 12u + 2 * 104);
  // The answer echoes operation 2 and gives 2 fragments, with 2 left waiting. The second read
  // below reports 2 and 0.
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 12), record({2, 2, 2}));
  EXPECT_EQ(Bytes(first.begin() + 12, first.begin() + 16), (Bytes{100, 0, 0, 1}));
  EXPECT_TRUE(std::equal(frame.bytes.begin(), frame.bytes.begin() + 100, first.begin() + 16));
  Bytes second = ask(0x27, record({2, 1, 0}));
  EXPECT_EQ(Bytes(second.begin(), second.begin() + 12), record({2, 2, 0}));
  // The second fragment's head sits at 12 + 104 = 116. Its length byte is 50, and its fourth byte
  // is 0 where the first fragment had 1.
  EXPECT_EQ(Bytes(second.begin() + 116, second.begin() + 120), (Bytes{50, 0, 0, 0}));

  // Operation 1 deletes the FIFO. Afterwards a read's answer no longer starts with the operation
  // 2.
  EXPECT_EQ(ask(0x27, record({1, 0, 1})), record({1}));
  EXPECT_NE(ask(0x27, record({2, 1, 0}))[0], 2) << "a deleted FIFO is refused";
}

TEST_F(EthernetLinkTest, TheMonitorKeepsItemsForReadsWithTheLinkTime) {
  auto firmware = EthernetMonitorFirmware::attachTo(device_, link_, {kReceiver});
  // Each monitor operation is answered with its own number as the first word.
  EXPECT_EQ(ask(0x50, record({0, 0x03})), record({0}));
  EXPECT_EQ(ask(0x50, record({1})), record({1}));
  const EthernetFrame frame = EthernetFrame::make(kBroadcastMac, kSenderMac, kExperimentalType, payload(100, 9));
  const uint64_t sentAt = link_.transmit(device_, kSender, frame);
  EXPECT_EQ(firmware->storedItems(kReceiver), 1u);

  const Bytes block = ask(0x50, record({3}));
  // The answer is an 8-byte head (operation 3, then 1 item), a 12-byte item head, and the frame
  // bytes starting at offset 20.
  ASSERT_EQ(block.size(), 8u + 12 + frame.bytes.size());
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 8), (Bytes{3, 0, 0, 0, 1, 0, 0, 0}));
  // The item's length, u16 little-endian at bytes 8 and 9, counts its 12-byte head as well.
  EXPECT_EQ(block[8] | block[9] << 8, static_cast<int>(12 + frame.bytes.size()));
  uint64_t stamp = 0;
  // Builds the little-endian 64-bit stamp from bytes 12 to 19. It must equal the link time that
  // transmit returned.
  for (size_t index = 0; index < 8; ++index) stamp |= uint64_t{block[12 + index]} << (8 * index);
  EXPECT_EQ(stamp, sentAt);
  EXPECT_TRUE(std::equal(frame.bytes.begin(), frame.bytes.end(), block.begin() + 20));

  // Operation 6 sets property 2 to 77, and operation 7 reads it back as 7, 0, 77. The raw 8, 0, 0,
  // 0 is answered unchanged.
  EXPECT_EQ(ask(0x50, record({6, 2, 77})), record({6}));
  EXPECT_EQ(ask(0x50, record({7, 2})), record({7, 0, 77}));
  EXPECT_EQ(ask(0x50, {8, 0, 0, 0}), (Bytes{8, 0, 0, 0}));
  EXPECT_NE(ask(0x50, record({7, 3}))[0], 7) << "property 3 is refused";
}

}  // namespace
}  // namespace qor::emulator
