// The emulated FlexRay cluster and its nodes' firmware without a transport: a frame one node transmits reaches the
// receive buffers and monitors of the others on its channels, and requests the firmware cannot serve are refused.
#include "qor_emulator/flexray/flexray_firmware.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "collecting_sink.hpp"
#include "qor_emulator/device.hpp"
#include "qor_emulator/flexray/flexray_cluster.hpp"

namespace {

using namespace qor::emulator;

// Command bytes, placed in byte 11 of a request. The monitor's own frames carry kMonitor there as
// well.
constexpr uint8_t kController = 0x20;
constexpr uint8_t kMonitor = 0x21;
// kSender and kReceiver are the firmware's nodes, used as the interface in byte 5. kApplication
// goes in byte 9.
constexpr uint8_t kSender = 1, kReceiver = 2, kApplication = 3;

class FlexRayFirmwareTest : public testing::Test {
 protected:
  // The firmware is attached in the initializer list. This relies on device_ and cluster_ being
  // declared before firmware_, so that both are constructed before attachTo uses them.
  FlexRayFirmwareTest() : firmware_(FlexRayFirmware::attachTo(device_, cluster_, {kSender, kReceiver})) {}

  // Every frame the device sends back for a command of kind 1 on the interface, the answer first.
  std::vector<Bytes> ask(uint8_t interfaceNumber, uint8_t command, const Bytes& parameters) {
    Bytes frame = {'#', 1, 0, 0, 1, interfaceNumber, 0, 0, 0, kApplication, 0, command};
    frame.insert(frame.end(), parameters.begin(), parameters.end());
    frame[2] = static_cast<uint8_t>(frame.size());
    frame[3] = static_cast<uint8_t>(frame.size() >> 8);
    // The sink is shared between requests, so it is cleared first to return only this request's
    // frames.
    sink_->sent.clear();
    EXPECT_TRUE(device_.receive(frame, sink_));
    return sink_->sent;
  }
  // The data of the last answer frame, or none for a negative acknowledge.
  std::optional<Bytes> answer(uint8_t interfaceNumber, uint8_t command, const Bytes& parameters) {
    const std::vector<Bytes> frames = ask(interfaceNumber, command, parameters);
    // Byte 8 is the frame type. No frames at all, or a last frame of any type other than
    // QOR_FRAME_RESPONSE, is treated as refused.
    if (frames.empty() || frames.back()[8] != QOR_FRAME_RESPONSE) return std::nullopt;
    return Bytes(frames.back().begin() + 12, frames.back().end());
  }
  uint32_t handleOf(const std::optional<Bytes>& data) {
    EXPECT_TRUE(data && data->size() >= 8);
    // The handle is the little-endian u32 in data bytes 4 to 7. For example, 0A 00 00 00 05 00 00
    // 00 gives 5. Data that is too short fails the expectation and yields 0.
    return data && data->size() >= 8 ? ((*data)[4] | (*data)[5] << 8 | (*data)[6] << 16 | (*data)[7] << 24) : 0;
  }

  Device device_{DeviceConfig{.serialNumber = 1, .hostType = 58}};
  FlexRayCluster cluster_;
  std::shared_ptr<FlexRayFirmware> firmware_;
  std::shared_ptr<CollectingSink> sink_ = std::make_shared<CollectingSink>(1);
};

TEST_F(FlexRayFirmwareTest, ATransmittedFrameReachesTheOtherNodesBuffersAndMonitorOnItsChannel) {
  const uint32_t tx =
      handleOf(answer(kSender, kController,
                      RecordBytes().u32(9).u16(0x25).u8(4).u8(0).u8(kFlexRayChannelA).u8(1).u16(0).u32(0).u16(0)));
  // Receive buffers are made with sub-function 10: on the receiver on channels A and B, and one on
  // the sender on A to show that a node does not hear its own frame.
  const uint32_t onA = handleOf(
      answer(kReceiver, kController, RecordBytes().u32(10).u16(0x25).u8(0).u8(0).u8(kFlexRayChannelA).zeros(3)));
  const uint32_t onB = handleOf(
      answer(kReceiver, kController, RecordBytes().u32(10).u16(0x25).u8(0).u8(0).u8(kFlexRayChannelB).zeros(3)));
  const uint32_t own =
      handleOf(answer(kSender, kController, RecordBytes().u32(10).u16(0x25).u8(0).u8(0).u8(kFlexRayChannelA).zeros(3)));
  // Only whether the monitor record gets a response is checked; its data is not.
  ASSERT_TRUE(answer(kReceiver, kMonitor, {1, 2, 0, 0}));

  // Sub-function 13 transmits 0xDDCCBBAA from the tx buffer. Both nodes belong to one device, so
  // the receiver's monitor frame comes out through the same sink, ahead of the answer.
  const std::vector<Bytes> frames =
      ask(kSender, kController, RecordBytes().u32(13).u32(tx).u8(2).zeros(7).u32(0xDDCCBBAA));
  ASSERT_EQ(frames.size(), 2u) << "the receiver's monitor frame, then the answer";
  const Bytes monitorData(frames[0].begin() + 12, frames[0].end());
  EXPECT_EQ(frames[0][11], kMonitor);
  EXPECT_EQ(frames[0][5], kReceiver);
  // The monitor data is an 8-byte head plus one 24-byte entry, whose head gives length 24 and kind
  // kFlexRayReceivedEntry. Bytes 12 to 19 of the data are not compared.
  ASSERT_EQ(monitorData.size(), 8u + 24u);
  EXPECT_EQ(Bytes(monitorData.begin(), monitorData.begin() + 8),
            RecordBytes().u8(3).u8(2).u16(0).u32(1).operator Bytes());
  EXPECT_EQ(Bytes(monitorData.begin() + 8, monitorData.begin() + 12),
            RecordBytes().u16(24).u16(kFlexRayReceivedEntry).operator Bytes());
  EXPECT_EQ(Bytes(monitorData.begin() + 20, monitorData.end()),
            RecordBytes().u16(0x25).u8(4).u8(kFlexRayChannelA).u8(2).zeros(3).u32(0xDDCCBBAA).operator Bytes());

  const Bytes read = RecordBytes().u32(14).u32(onA).u32(0);
  const Bytes heard =
      RecordBytes().u32(14).u16(0x25).u8(4).u8(kFlexRayChannelA).u8(2).zeros(3).u8(1).zeros(3).u32(0xDDCCBBAA);
  EXPECT_EQ(answer(kReceiver, kController, read), heard);
  Bytes again = heard;
  // Byte 12 of the read answer is 1 on the first read and 0 on the next. The frame's bytes are
  // still returned the second time.
  again[12] = 0;
  EXPECT_EQ(answer(kReceiver, kController, read), again) << "read once";
  // Buffers that heard nothing answer with 0x25 and ten zero bytes: the one on channel B, and the
  // sender's own buffer.
  EXPECT_EQ(answer(kReceiver, kController, RecordBytes().u32(14).u32(onB).u32(0)),
            RecordBytes().u32(14).u16(0x25).zeros(10).operator Bytes())
      << "not on channel B";
  EXPECT_EQ(answer(kSender, kController, RecordBytes().u32(14).u32(own).u32(0)),
            RecordBytes().u32(14).u16(0x25).zeros(10).operator Bytes())
      << "a node does not hear itself";
  EXPECT_EQ(cluster_.transmitted(), 1u);
}

TEST_F(FlexRayFirmwareTest, RequestsItCannotServeAreRefused) {
  const Bytes refused[] = {
      RecordBytes().u16(9),                                 // no sub-function
      RecordBytes().u32(9).u16(1).u8(0).u8(0).u8(1).u8(2),  // a transmit buffer without its data
      RecordBytes().u32(13).u32(77).u8(0).zeros(7),         // an unknown handle
      RecordBytes().u32(11).u32(77),
  };
  // Each of these records must get something other than a response: a head too short to hold a
  // sub-function, a transmit buffer without its data, and handle 77, which was never created.
  for (const Bytes& record : refused) EXPECT_FALSE(answer(kSender, kController, record));
  EXPECT_FALSE(answer(kSender, kMonitor, {1, 4, 0, 0})) << "instance 4";
  EXPECT_FALSE(answer(kSender, kMonitor, {5, 0, 0, 0, 1, 0, 9, 0, 1})) << "user event data cut";
  // The third field is the channel. Channel 0, a one-byte payload, and node 7, which was never
  // attached, are each refused by the cluster itself.
  EXPECT_THROW(cluster_.transmit(device_, kSender, FlexRayFrame{1, 0, 0, {}}), std::invalid_argument);
  EXPECT_THROW(cluster_.transmit(device_, kSender, FlexRayFrame{1, 0, kFlexRayChannelA, {1}}), std::invalid_argument);
  EXPECT_THROW(cluster_.transmit(device_, 7, FlexRayFrame{1, 0, kFlexRayChannelA, {}}), std::invalid_argument);
}

// Entries are visited only whole: a length below the head (zero included) or past the data ends the walk.
TEST(FlexRayEntries, AWalkVisitsWholeEntriesOnly) {
  // The first entry is 13 bytes: a 12-byte head and 0xAA. The second entry starts at offset 16,
  // after three zero bytes, and the walk must find it there.
  const Bytes good = RecordBytes().u16(13).u16(1).u64(5).u8(0xAA).zeros(3).u16(12).u16(16).u64(6);
  std::vector<uint16_t> kinds;
  const auto collect = [&](const FlexRayEntry& entry) { kinds.push_back(entry.kind); };
  EXPECT_TRUE(walkFlexRayEntries(good, collect));
  EXPECT_EQ(kinds, (std::vector<uint16_t>{1, 16}));
  const Bytes broken[] = {
      RecordBytes().u16(0).u16(1).u64(5),                  // zero length
      RecordBytes().u16(11).u16(1).u64(5),                 // shorter than its head
      RecordBytes().u16(12).u16(1).u64(5).u16(40).u16(2),  // the second runs past the data
      RecordBytes().u16(12).u16(1).u32(5),                 // a cut head
  };
  for (const Bytes& data : broken) {
    kinds.clear();
    EXPECT_FALSE(walkFlexRayEntries(data, collect));
    // At most one entry is visited before the walk gives up. The third broken case visits its
    // first entry and then fails on the second.
    EXPECT_LE(kinds.size(), 1u);
  }
}

}  // namespace
