// The transmit FIFOs from the library through the daemon to an emulated Ethernet controller: configurations and
// writes byte-exact, writes cut by the parameter length and the free slots, and refusals that send nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "ethernet_frames.hpp"
#include "ethernet_road.hpp"
#include "qor_ethernet_tx_fifo.h"

namespace qor::test {
namespace {

// Each test registers, with device_->expect or onCommand, the record a library call has to send
// and the emulated controller's answer, then checks the call's result and output. A configure
// record is a 20-byte head plus a part specific to the type, and its answer returns the FIFO id
// and a second value. A write first sends an empty write to learn the number of free slots. It
// then sends chunks of at most that many frames, limited further by what a record holds, and takes
// each chunk's answer as the new count. When that count is 0, it polls again with empty writes,
// for up to about a second. kTxFifo is the command byte every expectation uses, and kFifo is the
// FIFO id.
constexpr uint8_t kTxFifo = 0x23;
constexpr uint32_t kFifo = 0x51;

// An 8-byte write answer: u32 2 and the number of free slots.
Bytes freeSlotsAnswer(uint32_t freeSlots) { return Record().u32(2).u32(freeSlots); }
// A write record with no frames. The library sends it to learn the free slots before writing and
// while waiting.
Bytes emptyWrite() { return Record().u32(2).u32(kFifo); }

// A write record of these frames.
Bytes writeOf(const std::vector<Bytes>& frames) {
  Record record;
  record.u32(2).u32(kFifo);
  // Each frame gets a 4-byte head (u16 length, u16 zero) before its bytes. This is the layout the
  // onCommand handler below walks.
  for (const Bytes& frame : frames) record.u16(frame.size()).u16(0).bytes(frame);
  return record;
}

// The entries point into the frames' buffers, so frames must outlive the entries.
// Value-initialisation leaves every reserved byte zero.
std::vector<Qor_Ethernet_TxFifo_Entry_t> entriesOf(const std::vector<Bytes>& frames) {
  std::vector<Qor_Ethernet_TxFifo_Entry_t> entries(frames.size());
  for (size_t index = 0; index < frames.size(); ++index) {
    entries[index].length = static_cast<uint16_t>(frames[index].size());
    entries[index].data = frames[index].data();
  }
  return entries;
}

std::vector<Bytes> framesOf(size_t count, uint16_t payloadBytes) {
  std::vector<Bytes> frames;
  // Seeding each frame with its index makes the frames differ, so a chunk that sent the wrong
  // frames or the wrong order would not match.
  for (size_t index = 0; index < count; ++index) frames.push_back(udpFrame(static_cast<uint8_t>(index), payloadBytes));
  return frames;
}

std::vector<Bytes> slice(const std::vector<Bytes>& frames, size_t first, size_t count) {
  return std::vector<Bytes>(frames.begin() + first, frames.begin() + first + count);
}

using TxFifoRoad = EthernetRoad;

const uint8_t kAddress1[16] = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
const uint8_t kAddress2[16] = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02};
const uint8_t kBlock[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

Bytes bytesOf(const uint8_t* data, size_t count) { return Bytes(data, data + count); }

// The configure record's head for these caller flags and type.
Record configureHead(uint32_t flag, uint8_t type) {
  // 20 bytes: u32 0, the caller flag word, the three head values from head(), the type byte and a
  // zero byte. In every case below, this word carries bit 0 of the caller's flags, and the options
  // byte after the head takes the other bits, mapped per type.
  return Record().u32(0).u32(flag).u32(0x11111111).u32(0x22222222).u16(0x3333).u8(type).u8(0);
}

// The values match those configureHead writes, and the reserved field is 0.
Qor_Ethernet_TxFifo_ConfigHead_t head(uint32_t flags) { return {flags, 0x11111111, 0x22222222, 0x3333, 0}; }

TEST_F(TxFifoRoad, EachKindOfConfigurationGoesOutByteExact) {
  struct Case {
    const char* name;
    std::function<uint32_t(uint32_t, Qor_Ethernet_TxFifo_ConfigResult_t*)> call;
    Bytes record;
  };
  const Case cases[] = {
      {"raw",
       [](uint32_t p, Qor_Ethernet_TxFifo_ConfigResult_t* r) {
         const Qor_Ethernet_TxFifo_Config_Raw_t c{head(1)};
         return Qor_Ethernet_TxFifo_Config_Raw(p, &c, r);
       },
       configureHead(1, 0)},
      {"ICMPv6 with the value",
       [](uint32_t p, Qor_Ethernet_TxFifo_ConfigResult_t* r) {
         // Flags 0x07 give flag word 1 and options 0x03. The trailing value goes out after the two
         // addresses.
         Qor_Ethernet_TxFifo_Config_Icmp6_t c{head(0x07), {}, {}, 0xA1A2A3A4};
         std::copy(kAddress1, kAddress1 + 16, c.address1);
         std::copy(kAddress2, kAddress2 + 16, c.address2);
         return Qor_Ethernet_TxFifo_Config_Icmp6(p, &c, r);
       },
       configureHead(1, 1)
           .u8(0x03)
           .zeros(3)
           .bytes(bytesOf(kAddress1, 16))
           .bytes(bytesOf(kAddress2, 16))
           .u32(0xA1A2A3A4)},
      {"UDP over IPv6, every optional field",
       [](uint32_t p, Qor_Ethernet_TxFifo_ConfigResult_t* r) {
         // Flags 0x3E give options 0x1F. Every optional field goes out, and the byte between 0xC1
         // and 0xD1D2 is the reserved one, which is 0 here.
         Qor_Ethernet_TxFifo_Config_Udp6_t c{head(0x3E), {}, {}, 30000, 30490, 0xB1B2B3B4, 0xC1, 0, 0xD1D2, {}};
         std::copy(kAddress1, kAddress1 + 16, c.address1);
         std::copy(kAddress2, kAddress2 + 16, c.address2);
         std::copy(kBlock, kBlock + 16, c.block);
         return Qor_Ethernet_TxFifo_Config_Udp6(p, &c, r);
       },
       configureHead(0, 2)
           .u8(0x1F)
           .zeros(3)
           .bytes(bytesOf(kAddress1, 16))
           .bytes(bytesOf(kAddress2, 16))
           .u16(30000)
           .u16(30490)
           .u32(0xB1B2B3B4)
           .u8(0xC1)
           .u8(0)
           .u16(0xD1D2)
           .bytes(bytesOf(kBlock, 16))},
      {"UDP over IPv6, flag 3 alone: options bit 1, no optional field, the reserved byte unread",
       [](uint32_t p, Qor_Ethernet_TxFifo_ConfigResult_t* r) {
         // With flags 0x08, the record carries zeros for the addresses, ports 1 and 2, and 24
         // zeros where the value, byte, word and block would be, even though the struct fills
         // them.
         Qor_Ethernet_TxFifo_Config_Udp6_t c{head(0x08), {}, {}, 1, 2, 0xB1B2B3B4, 0xC1, 0, 0xD1D2, {}};
         std::copy(kBlock, kBlock + 16, c.block);
         return Qor_Ethernet_TxFifo_Config_Udp6(p, &c, r);
       },
       configureHead(0, 2).u8(0x02).zeros(3).zeros(32).u16(1).u16(2).zeros(24)},
      {"TCP over IPv6",
       [](uint32_t p, Qor_Ethernet_TxFifo_ConfigResult_t* r) {
         // The trailing value 0xE1E2E3E4 is sent as 0 under flags 0x0B.
         Qor_Ethernet_TxFifo_Config_Tcp6_t c{head(0x0B), {}, {}, 7, 8, 0xE1E2E3E4};
         return Qor_Ethernet_TxFifo_Config_Tcp6(p, &c, r);
       },
       configureHead(1, 3).u8(0x05).zeros(3).zeros(32).u16(7).u16(8).u32(0)},
      {"UDP over IPv4, flags 0x10: options 0x08 and the u8 value at 16",
       [](uint32_t p, Qor_Ethernet_TxFifo_ConfigResult_t* r) {
         const Qor_Ethernet_TxFifo_Config_Udp4_t c{
             head(0x10), {192, 168, 0, 1}, {192, 168, 0, 2}, 30000, 30490, 0x5A, 0, 0};
         return Qor_Ethernet_TxFifo_Config_Udp4(p, &c, r);
       },
       configureHead(0, 4)
           .u8(0x08)
           .zeros(3)
           .bytes({192, 168, 0, 1})
           .bytes({192, 168, 0, 2})
           .u16(30000)
           .u16(30490)
           .u8(0x5A)
           .zeros(3)},
      {"TCP over IPv4",
       [](uint32_t p, Qor_Ethernet_TxFifo_ConfigResult_t* r) {
         // Flags 0x06 give options 0x03, and the record ends with a zero u32.
         const Qor_Ethernet_TxFifo_Config_Tcp4_t c{head(0x06), {10, 0, 0, 1}, {10, 0, 0, 2}, 80, 8080};
         return Qor_Ethernet_TxFifo_Config_Tcp4(p, &c, r);
       },
       configureHead(0, 5).u8(0x03).zeros(3).bytes({10, 0, 0, 1}).bytes({10, 0, 0, 2}).u16(80).u16(8080).u32(0)},
  };
  // Each answer hands out a different FIFO id, so each result must come from its own answer.
  uint32_t fifo = 0x40;
  for (const Case& c : cases) {
    // A 12-byte answer: u32 0, the FIFO id, the u16 second value and a zero u16. The call must
    // write that zero into result.reserved, which was prefilled with 0xEEEE.
    device_->expect(kTxFifo, c.record).answer(Record().u32(0).u32(fifo).u16(0x7788).u16(0));
    Qor_Ethernet_TxFifo_ConfigResult_t result{0, 0, 0xEEEE};
    EXPECT_EQ(c.call(port_, &result), 0u) << c.name << ": " << lastText();
    EXPECT_EQ(result.fifoId, fifo) << c.name;
    EXPECT_EQ(result.secondValue, 0x7788) << c.name;
    EXPECT_EQ(result.reserved, 0) << c.name;
    ++fifo;
  }

  const uint8_t protocol[] = {9, 8, 7};
  // The generic call appends the protocol bytes after the head as they are (type 4, three bytes).
  // A 10-byte answer is enough, while the 9 bytes below are not.
  device_->expect(kTxFifo, configureHead(1, 4).bytes({9, 8, 7})).answer(Record().u32(0).u32(0x99).u16(0x1234));
  uint32_t fifoId = 0;
  uint16_t secondValue = 0;
  EXPECT_EQ(Qor_Ethernet_TxFifo_Config(port_, 1, 0x11111111, 0x22222222, 0x3333, Ethernet_TxFifo_Type_Udp4, 3, protocol,
                                       &fifoId, &secondValue),
            0u)
      << lastText();
  EXPECT_EQ(fifoId, 0x99u);
  EXPECT_EQ(secondValue, 0x1234);
}

TEST_F(TxFifoRoad, ConfigurationRefusalsSendNothingAndAShortAnswerWritesNothing) {
  Qor_Ethernet_TxFifo_ConfigResult_t result{0xEE, 0xEE, 0xEE};
  const Refusal cases[] = {
      {"UDP over IPv4 flags 0x20",
       [&](uint32_t p) {
         // Flag bit 5 is unknown for UDP over IPv4, while it passes for UDP over IPv6 (0x3E
         // above). Raw accepts only bit 0.
         const Qor_Ethernet_TxFifo_Config_Udp4_t c{head(0x20), {}, {}, 0, 0, 0, 0, 0};
         return Qor_Ethernet_TxFifo_Config_Udp4(p, &c, &result);
       },
       kUnknownFlag, nullptr},
      {"raw flags 2",
       [&](uint32_t p) {
         const Qor_Ethernet_TxFifo_Config_Raw_t c{head(2)};
         return Qor_Ethernet_TxFifo_Config_Raw(p, &c, &result);
       },
       kUnknownFlag, nullptr},
      {"head reserved",
       [&](uint32_t p) {
         Qor_Ethernet_TxFifo_Config_Tcp4_t c{head(0), {}, {}, 0, 0};
         c.head.reserved = 1;
         return Qor_Ethernet_TxFifo_Config_Tcp4(p, &c, &result);
       },
       kInvalidParameter, "reserved bytes have to be zero"},
      {"UDP over IPv6 reserved byte with flag 5",
       [&](uint32_t p) {
         // With flag 0x20, the reserved byte of UDP over IPv6 is checked and refused. With 0x04 it
         // is not, as the call below shows.
         const Qor_Ethernet_TxFifo_Config_Udp6_t c{head(0x20), {}, {}, 0, 0, 0, 0, 1, 0, {}};
         return Qor_Ethernet_TxFifo_Config_Udp6(p, &c, &result);
       },
       kInvalidParameter, "reserved bytes have to be zero"},
      {"UDP over IPv4 reserved byte with flag 2",
       [&](uint32_t p) {
         // With flags 0x04, the reserved byte of UDP over IPv4 is checked.
         const Qor_Ethernet_TxFifo_Config_Udp4_t c{head(0x04), {}, {}, 0, 0, 0, 1, 0};
         return Qor_Ethernet_TxFifo_Config_Udp4(p, &c, &result);
       },
       kInvalidParameter, "reserved bytes have to be zero"},
      {"no configuration", [&](uint32_t p) { return Qor_Ethernet_TxFifo_Config_Icmp6(p, nullptr, &result); },
       kInvalidParameter, "'config' is NULL"},
      {"unknown type",
       [&](uint32_t p) {
         uint32_t fifoId = 0;
         uint16_t second = 0;
         return Qor_Ethernet_TxFifo_Config(p, 0, 0, 0, 0, static_cast<Ethernet_Param_TxFifo_Type_t>(6), 0, nullptr,
                                           &fifoId, &second);
       },
       kInvalidParameter, "unknown FIFO type 6"},
  };
  expectRefusals(port_, cases);

  // The reserved byte of UDP over IPv6 counts only with flag bits 3 to 5.
  device_->expect(kTxFifo, configureHead(0, 2).u8(0x04).zeros(3).zeros(32).u16(0).u16(0).zeros(24))
      .answer(Record().u32(0).u32(3).u16(0));
  const Qor_Ethernet_TxFifo_Config_Udp6_t unread{head(0x04), {}, {}, 0, 0, 0, 0, 1, 0, {}};
  EXPECT_EQ(Qor_Ethernet_TxFifo_Config_Udp6(port_, &unread, &result), 0u) << lastText();

  // A 9-byte answer is refused, and the prefilled fifoId stays 0xEE.
  device_->expect(kTxFifo, configureHead(1, 0)).answer(Record().u32(0).u32(0x77).u8(1));
  result = {0xEE, 0xEE, 0xEE};
  const Qor_Ethernet_TxFifo_Config_Raw_t raw{head(1)};
  EXPECT_EQ(Qor_Ethernet_TxFifo_Config_Raw(port_, &raw, &result), kInvalidParameter);
  EXPECT_TRUE(saysSo("response of 9 bytes, 10 expected")) << lastText();
  EXPECT_EQ(result.fifoId, 0xEEu);

  const uint32_t canPort = open(2);
  // A port opened with 2 is not an Ethernet port, which kWrongInterfaceType reports.
  EXPECT_EQ(Qor_Ethernet_TxFifo_Config_Raw(canPort, &raw, &result), kWrongInterfaceType);
}

TEST_F(TxFifoRoad, DeleteConnectDisconnectAndStateGoOutByteExact) {
  // Delete sends u32 1, its flags (1 here) and the FIFO id. Connect and Disconnect send u32 3 or
  // 4, the FIFO id and a zero u32.
  device_->expect(kTxFifo, Record().u32(1).u32(1).u32(kFifo)).answer(Record().u32(1));
  device_->expect(kTxFifo, Record().u32(3).u32(kFifo).u32(0)).answer(Record().u32(3));
  device_->expect(kTxFifo, Record().u32(4).u32(kFifo).u32(0)).answer(Record().u32(4));
  const Qor_Ethernet_TxFifo_DeleteKey_t deleteKey{1, kFifo};
  const Qor_Ethernet_TxFifo_Key_t key{0, kFifo};
  EXPECT_EQ(Qor_Ethernet_TxFifo_Delete(port_, &deleteKey), 0u) << lastText();
  EXPECT_EQ(Qor_Ethernet_TxFifo_Connect(port_, &key), 0u) << lastText();
  EXPECT_EQ(Qor_Ethernet_TxFifo_Disconnect(port_, &key), 0u) << lastText();

  // The firmware's u32 state maps to the reported state: 0→1, 3→4, 4→0, and an unlisted value such
  // as 9→0.
  const struct {
    uint32_t firmware;
    uint8_t state;
  } states[] = {{0, 1}, {3, 4}, {4, 0}, {9, 0}};
  for (const auto& s : states) {
    device_->expect(kTxFifo, Record().u32(5).u32(kFifo).u32(0)).answer(Record().u32(5).u32(s.firmware));
    Qor_Ethernet_TxFifo_State_t state{0xEE, {0xEE, 0xEE, 0xEE}};
    EXPECT_EQ(Qor_Ethernet_TxFifo_GetState(port_, &key, &state), 0u) << lastText();
    EXPECT_EQ(state.state, s.state) << s.firmware;
    EXPECT_EQ(state.reserved[2], 0);
  }
  // A 6-byte answer is refused, and the state keeps its prefilled 0xEE.
  device_->expect(kTxFifo, Record().u32(5).u32(kFifo).u32(0)).answer(Record().u32(5).u16(3));
  Qor_Ethernet_TxFifo_State_t state{0xEE, {}};
  EXPECT_EQ(Qor_Ethernet_TxFifo_GetState(port_, &key, &state), kInvalidParameter);
  EXPECT_EQ(state.state, 0xEE);

  // Delete accepts flags 1 but refuses 2. The key functions refuse flags 1.
  const Qor_Ethernet_TxFifo_DeleteKey_t deleteFlags{2, kFifo};
  const Qor_Ethernet_TxFifo_Key_t keyFlags{1, kFifo};
  EXPECT_EQ(Qor_Ethernet_TxFifo_Delete(port_, &deleteFlags), kUnknownFlag);
  EXPECT_EQ(Qor_Ethernet_TxFifo_Connect(port_, &keyFlags), kUnknownFlag);
  EXPECT_EQ(Qor_Ethernet_TxFifo_Disconnect(port_, &keyFlags), kUnknownFlag);
  EXPECT_EQ(Qor_Ethernet_TxFifo_GetState(port_, &keyFlags, &state), kUnknownFlag);
  EXPECT_EQ(Qor_Ethernet_TxFifo_GetState(port_, &key, nullptr), kInvalidParameter);
}

// Three free slots take three frames; the chunk's answer says none is left, so the library asks until one is.
TEST_F(TxFifoRoad, AWriteFollowsTheFreeSlotsEachAnswerReports) {
  // Traced: the empty write reports 3 free slots, and frames 0 to 2 go out. The answer reports 0,
  // so two polls follow until 4 are free, and then the last two frames go out.
  const std::vector<Bytes> frames = framesOf(5, 18);
  device_->expect(kTxFifo, emptyWrite()).answer(freeSlotsAnswer(3));
  device_->expect(kTxFifo, writeOf(slice(frames, 0, 3))).answer(freeSlotsAnswer(0));
  device_->expect(kTxFifo, emptyWrite()).answer(freeSlotsAnswer(0));
  device_->expect(kTxFifo, emptyWrite()).answer(freeSlotsAnswer(4));
  device_->expect(kTxFifo, writeOf(slice(frames, 3, 2))).answer(freeSlotsAnswer(2));
  const std::vector<Qor_Ethernet_TxFifo_Entry_t> entries = entriesOf(frames);
  EXPECT_EQ(Qor_Ethernet_TxFifo_Write(port_, 0, kFifo, 5, entries.data()), 0u) << lastText();

  // Nothing to write still waits for a slot, then reports the empty write's result.
  device_->expect(kTxFifo, emptyWrite()).answer(freeSlotsAnswer(6));
  // The second empty write is the zero-frame write itself, sent once the first reported a free
  // slot.
  device_->expect(kTxFifo, emptyWrite()).answer(freeSlotsAnswer(6));
  EXPECT_EQ(Qor_Ethernet_TxFifo_Write(port_, 0, kFifo, 0, nullptr), 0u) << lastText();

  // WaitForFreeSlots polls with empty writes until a count is non-zero and stores that count.
  device_->expect(kTxFifo, emptyWrite()).answer(freeSlotsAnswer(0));
  device_->expect(kTxFifo, emptyWrite()).answer(freeSlotsAnswer(9));
  uint32_t freeSlots = 0;
  EXPECT_EQ(Qor_Ethernet_TxFifo_WaitForFreeSlots(port_, kFifo, &freeSlots), 0u) << lastText();
  EXPECT_EQ(freeSlots, 9u);
}

// 4084 - 8 bytes hold two full frames of 1514 bytes and their heads (2 x 1518), not three.
TEST_F(TxFifoRoad, FullSizeFramesGoTwoToAWrite) {
  const std::vector<Bytes> frames = framesOf(5, 1472);
  ASSERT_EQ(frames[0].size(), 1514u);
  // With 100 slots free, only the record size limits the chunks. Each answer stays non-zero, so no
  // poll falls between them.
  device_->expect(kTxFifo, emptyWrite()).answer(freeSlotsAnswer(100));
  device_->expect(kTxFifo, writeOf(slice(frames, 0, 2))).answer(freeSlotsAnswer(98));
  device_->expect(kTxFifo, writeOf(slice(frames, 2, 2))).answer(freeSlotsAnswer(96));
  device_->expect(kTxFifo, writeOf(slice(frames, 4, 1))).answer(freeSlotsAnswer(95));
  const std::vector<Qor_Ethernet_TxFifo_Entry_t> entries = entriesOf(frames);
  EXPECT_EQ(Qor_Ethernet_TxFifo_Write(port_, 0, kFifo, 5, entries.data()), 0u) << lastText();
}

// A bad entry anywhere in the call is found before the first chunk leaves, so nothing is queued twice on a retry; an
// entry that no write can hold is refused up front instead of failing after earlier chunks went out.
TEST_F(TxFifoRoad, WriteRefusalsSendNothing) {
  const std::vector<Bytes> frames = framesOf(5, 1472);
  std::vector<Qor_Ethernet_TxFifo_Entry_t> entries = entriesOf(frames);
  // Only the last entry is bad, but the call is still refused before any chunk goes out.
  entries[4].reserved[5] = 1;
  EXPECT_EQ(Qor_Ethernet_TxFifo_Write(port_, 0, kFifo, 5, entries.data()), kInvalidParameter);
  EXPECT_TRUE(saysSo("reserved bytes in entry with index 4 are not zero")) << lastText();

  // 4073 bytes is one byte more than the 4072 left after the 4-byte frame head in a 4076-byte
  // record.
  const Bytes huge = udpFrame(7, 4031);  // a jumbo frame of 4073 bytes
  entries = entriesOf(frames);
  entries[3].length = static_cast<uint16_t>(huge.size());
  entries[3].data = huge.data();
  EXPECT_EQ(Qor_Ethernet_TxFifo_Write(port_, 0, kFifo, 5, entries.data()), kInvalidParameter);
  EXPECT_TRUE(saysSo("entry with index 3: 4073 bytes exceed the 4072 that a write holds")) << lastText();

  entries = entriesOf(frames);
  entries[2].data = nullptr;
  EXPECT_EQ(Qor_Ethernet_TxFifo_Write(port_, 0, kFifo, 5, entries.data()), kInvalidParameter);
  EXPECT_TRUE(saysSo("'data' of entry with index 2 is NULL")) << lastText();

  // Write accepts flags 0 only. A null entry pointer with a count of 5, and a null freeSlots
  // pointer, are refused.
  EXPECT_EQ(Qor_Ethernet_TxFifo_Write(port_, 1, kFifo, 5, entries.data()), kUnknownFlag);
  EXPECT_EQ(Qor_Ethernet_TxFifo_Write(port_, 0, kFifo, 5, nullptr), kInvalidParameter);
  EXPECT_EQ(Qor_Ethernet_TxFifo_WaitForFreeSlots(port_, kFifo, nullptr), kInvalidParameter);

  // The largest entry that fits goes out alone.
  device_->expect(kTxFifo, emptyWrite()).answer(freeSlotsAnswer(1));
  // Payload 4030 gives a frame of 4072 bytes, exactly what a write holds.
  const Bytes largestFrame = udpFrame(7, 4030);
  device_->expect(kTxFifo, writeOf({largestFrame})).answer(freeSlotsAnswer(0));
  const Qor_Ethernet_TxFifo_Entry_t largest{4072, {}, largestFrame.data()};
  EXPECT_EQ(Qor_Ethernet_TxFifo_Write(port_, 0, kFifo, 1, &largest), 0u) << lastText();
}

TEST_F(TxFifoRoad, AShortWriteAnswerIsRefused) {
  const std::vector<Bytes> frames = framesOf(1, 18);
  // A 6-byte answer to the empty write is refused before any frame goes out.
  device_->expect(kTxFifo, emptyWrite()).answer(Record().u32(2).u16(1));
  const std::vector<Qor_Ethernet_TxFifo_Entry_t> entries = entriesOf(frames);
  EXPECT_EQ(Qor_Ethernet_TxFifo_Write(port_, 0, kFifo, 1, entries.data()), kInvalidParameter);
  EXPECT_TRUE(saysSo("response of 6 bytes, 8 expected")) << lastText();
}

// A FIFO that the firmware keeps full: each wait ends after its second with the last count asked, and what went
// out before stays queued.
TEST_F(TxFifoRoad, AFifoThatStaysFullEndsTheWaitAfterASecond) {
  uint32_t freeSlots = 2;
  uint32_t framesQueued = 0;
  // Walks the write's frames from byte 8, just past u32 2 and the FIFO id. Each frame is skipped
  // by 4 plus its little-endian length, and each one counts as queued and takes a slot. Starting
  // with 2 slots, the first chunk holds two frames and leaves 0, so the third frame never gets a
  // slot.
  device_->onCommand(kTxFifo, [&](const emulator::ReceivedFrame& frame) -> emulator::Reply {
    const auto parameters = frame.parameters();
    for (size_t offset = 8; offset + 4 <= parameters.size();
         offset += 4 + (parameters[offset] | parameters[offset + 1] << 8)) {
      ++framesQueued;
      --freeSlots;
    }
    return frame.response(freeSlotsAnswer(freeSlots));
  });
  const std::vector<Bytes> frames = framesOf(3, 18);
  const std::vector<Qor_Ethernet_TxFifo_Entry_t> entries = entriesOf(frames);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Qor_Ethernet_TxFifo_Write(port_, 0, kFifo, 3, entries.data()), kTxFifoError);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(saysSo("no free slots available")) << lastText();
  // The wait lasts at least a full second before the call gives up with kTxFifoError.
  EXPECT_GE(took, std::chrono::milliseconds(1000));
  EXPECT_LT(took, std::chrono::milliseconds(3000)) << "the second and one poll, with room for a loaded machine";
  // The two frames sent before the wait stay counted, and nothing goes out again.
  EXPECT_EQ(framesQueued, 2u);

  uint32_t lastCount = 0xEE;
  // After the wait times out, lastCount holds the last count the firmware reported, which is 0. It
  // was prefilled with 0xEE to show it was written.
  EXPECT_EQ(Qor_Ethernet_TxFifo_WaitForFreeSlots(port_, kFifo, &lastCount), kTxFifoError);
  EXPECT_EQ(lastCount, 0u);
}

}  // namespace
}  // namespace qor::test
