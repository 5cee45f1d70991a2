// SENT receivers and transmitters on the whole road: what the host sets is what the emulated controller holds, frames
// sent on one channel reach the monitors of the channel wired to it, a monitor read never hands out more than the
// caller has room for and marks what it had to drop, and bad arguments are refused before anything is sent.
#include <gtest/gtest.h>

#include <vector>

#include "io_serial_road.hpp"

namespace qor::test {
namespace {

using emulator::RecordBytes;

constexpr uint8_t kTransmitter = 1;
constexpr uint8_t kReceiver = 2;
constexpr uint8_t kMonitor = 3;
// Command codes of the receiver and transmitter records; nothingSent checks both after the
// refusals, and the scripted device in the last test expects kReceiverCommand.
constexpr uint8_t kReceiverCommand = 0x24;
constexpr uint8_t kTransmitterCommand = 0x23;

// Each field holds a distinct value so its place in the controller's record can be told apart in
// the first test.
constexpr Qor_Io_Sent_Receiver_Config_t kReceiverConfig{0x1F, 2, 2, 1, 0x77, 0x88888888, 0x1212, 0};
constexpr Qor_Io_Sent_Transmitter_Config_t kTransmitterConfig{0, 2, 1,    1,          1,          1,
                                                              1, 2, 0xBB, 0x0C0C0C0C, 0x10101010, 0x14141414};
// Its first field is the monitor's flags: 7 is accepted here while 8 is refused in the table
// below.
constexpr Qor_Io_Sent_Monitor_Config_t kMonitorConfig{7, 0xABCD};

class IoSentRoad : public IoSerialRoad {
 protected:
  // Transmitter 1 wired to receiver 2, both set up, the receiver enabled and its monitor started.
  void wireAndStart() {
    // Links transmitter 1 to receiver 2 on the same emulated controller so what one sends the
    // other hears; the receiver must also be enabled, since a disabled one records nothing.
    sent_->wire(kTransmitter, sent_, kReceiver);
    ASSERT_EQ(Qor_Io_Sent_Transmitter_Init(port_, kTransmitter, &kTransmitterConfig), 0u) << lastText();
    ASSERT_EQ(Qor_Io_Sent_Receiver_Init(port_, kReceiver, &kReceiverConfig), 0u) << lastText();
    ASSERT_EQ(Qor_Io_Sent_Receiver_Enable(port_, kReceiver), 0u) << lastText();
    ASSERT_EQ(Qor_Io_Sent_Receiver_Monitor_Init(port_, kReceiver, kMonitor, &kMonitorConfig), 0u) << lastText();
    ASSERT_EQ(Qor_Io_Sent_Receiver_Monitor_Start(port_, kReceiver, kMonitor), 0u) << lastText();
  }

  void sendData(uint8_t byte, uint32_t word, uint32_t flags = 0) {
    // The three middle bytes are reserved and have to be zero, or SendData refuses the call as the
    // 'data reserved' entry shows.
    const Qor_Io_Sent_Transmitter_Data_t data{flags, byte, {0, 0, 0}, word};
    ASSERT_EQ(Qor_Io_Sent_Transmitter_SendData(port_, kTransmitter, &data), 0u) << lastText();
  }

  // capacity goes in as the count and room sizes the buffer; the vector is cut to the count the
  // call hands back. With capacity 0 the frames test still receives both waiting items, so 0 does
  // not ask for none.
  std::vector<Qor_Io_Sent_Monitor_Item_t> read(uint32_t capacity, size_t room = QOR_IO_SENT_MONITOR_MOST_ITEMS) {
    std::vector<Qor_Io_Sent_Monitor_Item_t> items(room);
    uint32_t count = capacity;
    EXPECT_EQ(Qor_Io_Sent_Receiver_Monitor_Read(port_, kReceiver, kMonitor, &count, items.data()), 0u) << lastText();
    items.resize(count);
    return items;
  }

  // Assembles four head bytes little-endian: bytes 04 03 02 01 at offset 8 give 0x01020304. The
  // top byte is widened first so its shift by 24 stays unsigned.
  static uint32_t wordAt(const Qor_Io_Sent_Monitor_Item_t& item, size_t offset) {
    return item.head[offset] | item.head[offset + 1] << 8 | item.head[offset + 2] << 16 |
           static_cast<uint32_t>(item.head[offset + 3]) << 24;
  }
};

TEST_F(IoSentRoad, WhatTheHostSetsIsWhatTheControllerHolds) {
  ASSERT_EQ(Qor_Io_Sent_Receiver_Init(port_, kReceiver, &kReceiverConfig), 0u) << lastText();
  // The record opens with 1, the channel and a zero word; then come the config values, 0x1F set
  // apart from the rest by three zero bytes.
  EXPECT_EQ(sent_->receiverRecord(kReceiver), Bytes(RecordBytes()
                                                        .u8(1)
                                                        .u8(kReceiver)
                                                        .u16(0)
                                                        .u8(0x1F)
                                                        .u8(0)
                                                        .u16(0)
                                                        .u8(2)
                                                        .u8(2)
                                                        .u8(1)
                                                        .u8(0x77)
                                                        .u32(0x88888888)
                                                        .u16(0x1212)
                                                        .u16(0)));
  ASSERT_EQ(Qor_Io_Sent_Receiver_Enable(port_, kReceiver), 0u) << lastText();
  EXPECT_TRUE(sent_->receiverEnabled(kReceiver));
  // Every id from 0 to the highest gets its own value, 1000 + id, so a property stored under the
  // wrong id shows up in the read-back loop.
  for (uint16_t id = 0; id <= QOR_IO_SENT_RECEIVER_MOST_PROPERTY_ID; ++id) {
    ASSERT_EQ(Qor_Io_Sent_Receiver_Property_SetById(port_, kReceiver, id, 1000u + id), 0u) << lastText();
  }
  for (uint16_t id = 0; id <= QOR_IO_SENT_RECEIVER_MOST_PROPERTY_ID; ++id) {
    uint32_t value = 0;
    ASSERT_EQ(Qor_Io_Sent_Receiver_Property_GetById(port_, kReceiver, id, &value), 0u) << lastText();
    EXPECT_EQ(value, 1000u + id);
    // Checks both the value the host reads back and what the controller itself stores.
    EXPECT_EQ(sent_->receiverProperty(kReceiver, id), 1000u + id);
  }
  ASSERT_EQ(Qor_Io_Sent_Receiver_Monitor_Init(port_, kReceiver, kMonitor, &kMonitorConfig), 0u) << lastText();
  EXPECT_EQ(sent_->monitorSetup(kReceiver, kMonitor), (std::pair<uint8_t, uint32_t>{7, 0xABCD}));
  for (uint16_t id = 0; id <= QOR_IO_SENT_MONITOR_MOST_PROPERTY_ID; ++id) {
    ASSERT_EQ(Qor_Io_Sent_Receiver_Monitor_Property_SetById(port_, kReceiver, kMonitor, id, 50u + id), 0u)
        << lastText();
    uint32_t value = 0;
    ASSERT_EQ(Qor_Io_Sent_Receiver_Monitor_Property_GetById(port_, kReceiver, kMonitor, id, &value), 0u) << lastText();
    EXPECT_EQ(value, 50u + id);
    EXPECT_EQ(sent_->monitorProperty(kReceiver, kMonitor, id), 50u + id);
  }
  ASSERT_EQ(Qor_Io_Sent_Receiver_Disable(port_, kReceiver), 0u) << lastText();
  EXPECT_FALSE(sent_->receiverEnabled(kReceiver));
  ASSERT_EQ(Qor_Io_Sent_Receiver_Reset(port_, kReceiver), 0u) << lastText();
  // Reset leaves the controller with no record for the receiver at all.
  EXPECT_TRUE(sent_->receiverRecord(kReceiver).empty());

  ASSERT_EQ(Qor_Io_Sent_Transmitter_Init(port_, kTransmitter, &kTransmitterConfig), 0u) << lastText();
  // Six zero bytes follow the leading 1 and the channel; then come the config values after its
  // first field, in order, ending with the three 32-bit words.
  EXPECT_EQ(sent_->transmitterRecord(kTransmitter), Bytes(RecordBytes()
                                                              .u8(1)
                                                              .u8(kTransmitter)
                                                              .zeros(6)
                                                              .u8(2)
                                                              .u8(1)
                                                              .u8(1)
                                                              .u8(1)
                                                              .u8(1)
                                                              .u8(1)
                                                              .u8(2)
                                                              .u8(0xBB)
                                                              .u32(0x0C0C0C0C)
                                                              .u32(0x10101010)
                                                              .u32(0x14141414)));
  ASSERT_EQ(Qor_Io_Sent_Transmitter_Reset(port_, kTransmitter), 0u) << lastText();
  EXPECT_TRUE(sent_->transmitterRecord(kTransmitter).empty());
}

TEST_F(IoSentRoad, FramesOfOneChannelReachTheMonitorOfTheChannelWiredToIt) {
  wireAndStart();
  // The clock reads 1000 when the data frame goes out, which appears as the low time word at
  // offset 0 of the first item.
  clock_.advance(1000);
  sendData(0x5A, 0x01020304, 1);
  // Adding 2^32 carries into the high time word: the message goes out at 2^32 + 1000, so its item
  // has 1 at offset 4.
  clock_.advance(0x100000000ull);
  const Qor_Io_Sent_Transmitter_Msg_t message{0, 0x07, 0, 0xBEEF};
  ASSERT_EQ(Qor_Io_Sent_Transmitter_SendMsg(port_, kTransmitter, &message), 0u) << lastText();

  const std::vector<Qor_Io_Sent_Monitor_Item_t> items = read(0);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(wordAt(items[0], 0), 1000u);
  EXPECT_EQ(wordAt(items[0], 8), 0x01020304u);
  EXPECT_EQ(items[0].status, 0x02) << "a fast-channel frame sent with flag 1";
  EXPECT_EQ(items[0].tail[0], 0x5A);
  EXPECT_EQ(wordAt(items[1], 4), 1u) << "the time's high word";
  EXPECT_EQ(wordAt(items[1], 8), 0xBEEFu);
  EXPECT_EQ(items[1].status, 0x01) << "a serial message";
  EXPECT_EQ(items[1].tail[0], 0x07);
  EXPECT_EQ(items[1].tail[3], 1) << "the second frame the receiver heard";

  ASSERT_EQ(Qor_Io_Sent_Receiver_Disable(port_, kReceiver), 0u) << lastText();
  sendData(1, 1);
  EXPECT_TRUE(read(0).empty()) << "a disabled receiver hears nothing";
}

TEST_F(IoSentRoad, AReadUpToTheCapacityMarksItsLastItemWhenItemsHadToBeDropped) {
  wireAndStart();
  // Five data frames, bytes 0 to 4, wait in the monitor before a read with room for two.
  for (uint8_t i = 0; i < 5; ++i) sendData(i, i);
  const std::vector<Qor_Io_Sent_Monitor_Item_t> two = read(2, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].status & QOR_IO_SENT_MONITOR_ITEMS_DROPPED, 0);
  // Only the last item handed out carries the dropped mark; its tail byte 1 shows it is the second
  // frame sent, so the first two were kept and the other three dropped.
  EXPECT_EQ(two[1].status & QOR_IO_SENT_MONITOR_ITEMS_DROPPED, QOR_IO_SENT_MONITOR_ITEMS_DROPPED);
  EXPECT_EQ(two[1].tail[0], 1);
  EXPECT_EQ(sent_->itemsWaiting(kReceiver, kMonitor), 0u) << "the device gave all five out";

  // A read whose capacity matches what is waiting drops nothing and marks no item.
  for (uint8_t i = 0; i < 5; ++i) sendData(i, i);
  const std::vector<Qor_Io_Sent_Monitor_Item_t> five = read(5, 5);
  ASSERT_EQ(five.size(), 5u);
  for (const Qor_Io_Sent_Monitor_Item_t& item : five) EXPECT_EQ(item.status & QOR_IO_SENT_MONITOR_ITEMS_DROPPED, 0);
}

TEST_F(IoSentRoad, BadArgumentsAreRefusedBeforeAnythingIsSent) {
  uint32_t value = 0;
  uint32_t count = 1;
  Qor_Io_Sent_Monitor_Item_t item{};
  // Each helper copies the valid config, lets the entry change a single field and calls Init on
  // the given port, so every refusal differs from an accepted call by that one field.
  const auto receiverInit = [&](uint32_t port, auto change) {
    Qor_Io_Sent_Receiver_Config_t config = kReceiverConfig;
    change(config);
    return Qor_Io_Sent_Receiver_Init(port, kReceiver, &config);
  };
  const auto transmitterInit = [&](uint32_t port, auto change) {
    Qor_Io_Sent_Transmitter_Config_t config = kTransmitterConfig;
    change(config);
    return Qor_Io_Sent_Transmitter_Init(port, kTransmitter, &config);
  };
  using Rx = Qor_Io_Sent_Receiver_Config_t;
  using Tx = Qor_Io_Sent_Transmitter_Config_t;
  // Each entry gives a label, the call to make, the code expected back and an expected text;
  // expectRefusals runs them all on port_.
  const Refusal refusals[] = {
      {"receiver flags", [&](uint32_t port) { return receiverInit(port, [](Rx& c) { c.flags = 0x20; }); },
       kIoUnknownFlag, ""},
      {"receiver reserved", [&](uint32_t port) { return receiverInit(port, [](Rx& c) { c.reserved = 1; }); },
       kIoInvalidParameter, "reserved bytes have to be zero"},
      {"serial message format", [&](uint32_t port) { return receiverInit(port, [](Rx& c) { c.serialMsgFormat = 3; }); },
       kIoUnknownMode, "value of 'SerialMsgFormat' is unknown"},
      {"CRC mode", [&](uint32_t port) { return receiverInit(port, [](Rx& c) { c.crcMode = 3; }); }, kIoUnknownMode,
       "value of 'CrcMode' is unknown"},
      {"pause mode", [&](uint32_t port) { return receiverInit(port, [](Rx& c) { c.pauseMode = 2; }); }, kIoUnknownMode,
       "value of 'PauseMode' is unknown"},
      {"no configuration", [&](uint32_t port) { return Qor_Io_Sent_Receiver_Init(port, kReceiver, nullptr); },
       kIoInvalidParameter, "'config' is NULL"},
      {"property id", [&](uint32_t port) { return Qor_Io_Sent_Receiver_Property_SetById(port, kReceiver, 5, 0); },
       kIoInvalidParameter, "property id value is unknown"},
      {"property id read",
       [&](uint32_t port) { return Qor_Io_Sent_Receiver_Property_GetById(port, kReceiver, 5, &value); },
       kIoInvalidParameter, "property id value is unknown"},
      {"monitor flags",
       [&](uint32_t port) {
         const Qor_Io_Sent_Monitor_Config_t config{8, 0};
         return Qor_Io_Sent_Receiver_Monitor_Init(port, kReceiver, kMonitor, &config);
       },
       kIoUnknownFlag, ""},
      {"monitor property id",
       [&](uint32_t port) {
         // Id 2 lies beyond the monitor ids that the first test sets and reads with success.
         return Qor_Io_Sent_Receiver_Monitor_Property_GetById(port, kReceiver, kMonitor, 2, &value);
       },
       kIoInvalidParameter, "monitor property id value is unknown"},
      {"no count",
       [&](uint32_t port) { return Qor_Io_Sent_Receiver_Monitor_Read(port, kReceiver, kMonitor, nullptr, &item); },
       kIoInvalidParameter, "'count' is NULL"},
      {"no items",
       [&](uint32_t port) { return Qor_Io_Sent_Receiver_Monitor_Read(port, kReceiver, kMonitor, &count, nullptr); },
       kIoInvalidParameter, "'items' is NULL"},
      {"transmitter flags", [&](uint32_t port) { return transmitterInit(port, [](Tx& c) { c.flags = 1; }); },
       kIoUnknownFlag, ""},
      {"pulse mode before pause mode",
       [&](uint32_t port) {
         // Both fields are out of range, yet the text names PulseMode, so pulse mode is the one
         // checked first.
         return transmitterInit(port, [](Tx& c) {
           c.pulseMode = 2;
           c.pauseMode = 3;
         });
       },
       kIoUnknownMode, "'PulseMode' value is unknown"},
      {"enhanced serial message",
       [&](uint32_t port) { return transmitterInit(port, [](Tx& c) { c.enhancedSerialMsgConfig = 2; }); },
       kIoUnknownMode, "'EnhancedSerialMsgConfig' value is unknown"},
      {"transmit pause mode", [&](uint32_t port) { return transmitterInit(port, [](Tx& c) { c.pauseMode = 3; }); },
       kIoUnknownMode, "'PauseMode' value is unknown"},
      {"data flags",
       [&](uint32_t port) {
         // Flag 1 is accepted by sendData in the frames test; 2 is not.
         const Qor_Io_Sent_Transmitter_Data_t data{2, 0, {0, 0, 0}, 0};
         return Qor_Io_Sent_Transmitter_SendData(port, kTransmitter, &data);
       },
       kIoUnknownFlag, ""},
      {"data reserved",
       [&](uint32_t port) {
         // Flag 1 is valid, so only the nonzero reserved byte can cause this refusal.
         const Qor_Io_Sent_Transmitter_Data_t data{1, 0, {0, 0, 1}, 0};
         return Qor_Io_Sent_Transmitter_SendData(port, kTransmitter, &data);
       },
       kIoInvalidParameter, "reserved bytes have to be zero"},
      {"message reserved",
       [&](uint32_t port) {
         // The third field is the reserved one here; a 1 there is enough to refuse the message.
         const Qor_Io_Sent_Transmitter_Msg_t message{0, 0, 1, 0};
         return Qor_Io_Sent_Transmitter_SendMsg(port, kTransmitter, &message);
       },
       kIoInvalidParameter, "reserved bytes have to be zero"},
  };
  expectRefusals(port_, refusals);
  // The 'no items' entry passed count = 1; the refused read leaves it at 0.
  EXPECT_EQ(count, 0u);
  // Not one receiver or transmitter command reached the device during all the refusals.
  EXPECT_TRUE(nothingSent(kReceiverCommand));
  EXPECT_TRUE(nothingSent(kTransmitterCommand));
  // A port opened on the sequence interface is the wrong one for SENT calls and is refused with
  // kIoWrongInterface.
  EXPECT_EQ(Qor_Io_Sent_Receiver_Reset(open(kSequenceInterface), kReceiver), kIoWrongInterface);
}

// Answers stated byte-exact: a count beyond the items that came, and an answer without its head.
using IoSentAnswers = IoRoad;

TEST_F(IoSentAnswers, AReadTakesOnlyTheItemsThatCame) {
  // The read request: 10, the receiver, the monitor and a zero byte; both scripted answers echo
  // it.
  const Bytes request{10, kReceiver, kMonitor, 0};
  device_->expect(kReceiverCommand, request)
      .answer(RecordBytes().u8(10).u8(kReceiver).u8(kMonitor).u8(0).u16(5).u16(0).bytes(Bytes(2 * 20 + 7, 0x33)));
  // This second answer stops after a 16-bit 1, where the first had two 16-bit fields before its
  // items; the read refuses it and sets count to 0.
  device_->expect(kReceiverCommand, request).answer({10, kReceiver, kMonitor, 0, 1, 0});
  std::vector<Qor_Io_Sent_Monitor_Item_t> items(QOR_IO_SENT_MONITOR_MOST_ITEMS);
  uint32_t count = 0;
  ASSERT_EQ(Qor_Io_Sent_Receiver_Monitor_Read(port_, kReceiver, kMonitor, &count, items.data()), 0u) << lastText();
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(items[1].status, 0x33) << "the last item that came, unmarked: none was dropped";
  count = 4;
  EXPECT_EQ(Qor_Io_Sent_Receiver_Monitor_Read(port_, kReceiver, kMonitor, &count, items.data()), kIoInvalidParameter);
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace qor::test
