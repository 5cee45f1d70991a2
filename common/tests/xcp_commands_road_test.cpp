// XCP commands on the whole road against an emulated ECU: connecting to slaves of either byte order and every address
// granularity, seed & key with the caller's key, memory round trips packet by packet and in both block modes, a flash
// programming sequence, the slave's error packets, a slave that falls silent, and what is remembered per port.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_common_xcp.h"
#include "qor_common_xcp_commands.h"
#include "qor_emulator/xcp/xcp_ecu.hpp"
#include "qor_emulator/xcp/xcp_firmware.hpp"
#include "qor_test/interface_fixture.hpp"

namespace qor::common {
namespace {

using emulator::Bytes;
using emulator::EmulatedEcu;
using emulator::XcpEcuSettings;
using emulator::XcpFirmware;
using Clock = std::chrono::steady_clock;

// The only channel any test uses; plug() attaches each emulated slave here and every command
// targets it.
constexpr uint8_t kChannel = 4;
// In SET_MTA this address goes out as 00 41 00 00 in Intel order and as 00 00 41 00 in Motorola
// order, which is how the tests tell which byte order the library applied.
constexpr uint32_t kAddress = 0x4100;
// Result codes the API returns; for the same failure, the last error description starts with the
// same hex value (kSlaveError appears as "0x02010202 - COMMON - ...").
constexpr uint32_t kUnknownFlag = 0x02010004;
constexpr uint32_t kUnknownMode = 0x02010005;
constexpr uint32_t kBufferUndersized = 0x02010006;
constexpr uint32_t kInvalidParameter = 0x02010007;
constexpr uint32_t kInvalidResponseParameter = 0x02010009;
constexpr uint32_t kNoValidResponse = 0x02010201;
constexpr uint32_t kSlaveError = 0x02010202;
constexpr uint32_t kNoResponse = 0x02010203;
// Bits of COMM_MODE_BASIC as the emulated slave reports it: bit 0 is the byte order, bits 1 and 2
// the granularity code (read back as (basic >> 1) & 3), 0x40 slave block mode and 0x80 the
// optional communication mode.
constexpr uint8_t kBigEndian = 0x01;
constexpr uint8_t kWordGranularity = 0x02;
constexpr uint8_t kDoubleWordGranularity = 0x04;
constexpr uint8_t kSlaveBlockMode = 0x40;
constexpr uint8_t kOptional = 0x80;

// Copied into a std::string so it can be streamed after a failed check and compared with expected
// texts.
std::string lastText() { return Qor_GetLastErrorDescription(); }

// The application's key function: what the ECU's maker gave the tester, written down independently of the emulator.
Bytes keyFromSeed(const Bytes& seed) {
  Bytes key;
  // XORs each seed byte with 0x5A plus its index, wrapping at 8 bits: seed {0x30, 0x31} gives
  // {0x30 ^ 0x5A, 0x31 ^ 0x5B} = {0x6A, 0x6A}. UNLOCK succeeds only when this matches what the
  // emulated ECU expects, so a wrong byte anywhere shows as a slave error.
  for (size_t index = 0; index < seed.size(); ++index) key.push_back(seed[index] ^ static_cast<uint8_t>(0x5A + index));
  return key;
}

Bytes pattern(size_t size, uint8_t salt = 1) {
  Bytes bytes(size);
  // Byte i is i * 13 + salt modulo 256. Because 13 is odd, values repeat only after 256 bytes, so
  // a misplaced or dropped packet shows up as a mismatch. For example, size 3 with salt 1 gives
  // {1, 14, 27}.
  for (size_t index = 0; index < size; ++index) bytes[index] = static_cast<uint8_t>(index * 13 + salt);
  return bytes;
}

Qor_Common_Xcp_MemoryBlock_t memoryBlock(uint32_t address, size_t length) {
  // Every field between address and length stays zero, because the API refuses a memory block
  // whose reserved bytes are non-zero.
  return Qor_Common_Xcp_MemoryBlock_t{address, 0, {0, 0, 0}, static_cast<uint32_t>(length)};
}

// Each test gets a fresh interface from InterfaceFixture, the emulated XCP firmware attached to
// its device, and an open port. The port stays open across plug() calls, so one test can try
// several slaves in turn.
class XcpCommands : public test::InterfaceFixture {
 protected:
  void SetUp() override {
    InterfaceFixture::SetUp();
    firmware_ = XcpFirmware::attachTo(*device_);
    port_ = open();
  }

  void plug(XcpEcuSettings settings = {}) {
    // Replaces any earlier slave on kChannel, so each case of a table starts from a fresh ECU
    // whose command log is empty.
    ecu_ = std::make_shared<EmulatedEcu>(std::move(settings));
    firmware_->plugSlave(kChannel, ecu_);
  }

  Qor_Common_Xcp_ConnectInfo_t connect() {
    // A zero-initialised mode asks for the normal connect; EXPECT rather than ASSERT because
    // gtest's fatal assertions cannot be used in a function that returns a value.
    const Qor_Common_Xcp_ConnectMode_t mode{};
    Qor_Common_Xcp_ConnectInfo_t info{};
    EXPECT_EQ(Qor_Common_Xcp_Cmd_Connect(port_, kChannel, &mode, &info), 0u) << lastText();
    return info;
  }

  void commModeInfo() {
    Qor_Common_Xcp_CommModeInfo_t info{};
    // A fatal failure here returns only from this helper, and the calling test carries on. Tests
    // call it after CONNECT where the slave's optional communication mode parameters must be known
    // before a transfer.
    ASSERT_EQ(Qor_Common_Xcp_Cmd_GetCommModeInfo(port_, kChannel, &info), 0u) << lastText();
  }

  std::vector<Bytes> sent(uint8_t code) const {
    std::vector<Bytes> packets;
    // Keeps the packets whose first byte is the given command code, in the order they were sent;
    // the result is empty when none was sent. Tests look up 0xF6 SET_MTA, 0xF0 DOWNLOAD, 0xF8
    // GET_SEED, 0xF7 UNLOCK, 0xD0 PROGRAM and 0xD1 PROGRAM_CLEAR.
    for (Bytes& packet : ecu_->commands()) {
      if (packet[0] == code) packets.push_back(std::move(packet));
    }
    return packets;
  }

  Bytes upload(uint32_t address, size_t length) {
    const Qor_Common_Xcp_MemoryBlock_t block = memoryBlock(address, length);
    Bytes data(length + 8, 0xEE);  // room behind the data shows any byte written past it
    EXPECT_EQ(Qor_Common_Xcp_Cmd_Upload(port_, kChannel, &block, data.data()), 0u) << lastText();
    EXPECT_EQ(Bytes(data.begin() + static_cast<long>(length), data.end()), Bytes(8, 0xEE));
    // Drops the guard bytes so callers compare only the uploaded data.
    data.resize(length);
    return data;
  }

  uint32_t download(uint32_t address, const Bytes& data) {
    const Qor_Common_Xcp_MemoryBlock_t block = memoryBlock(address, data.size());
    // Returns the result code instead of asserting, so tests can expect both success and failure.
    return Qor_Common_Xcp_Cmd_Download(port_, kChannel, &block, data.data());
  }

  // Properties 1 and 3 as a block transfer must leave them.
  void setFifoProperties(uint32_t value) {
    // Both properties get the same value; the round-trip test later checks that each still reads 7
    // after the transfers.
    for (uint16_t id : {1, 3}) {
      const Qor_Common_Xcp_Property_t property{id, 0, value};
      ASSERT_EQ(Qor_Common_Xcp_Property_SetById(port_, kChannel, &property), 0u) << lastText();
    }
  }

  std::shared_ptr<XcpFirmware> firmware_;
  // Null until plug(); sent() and any ecu_ call dereference it, so a test must plug a slave first.
  std::shared_ptr<EmulatedEcu> ecu_;
  // Stays QOR_NO_PORT until SetUp opens the port; a test that closes the port must store the newly
  // opened one here.
  uint32_t port_ = QOR_NO_PORT;
};

TEST_F(XcpCommands, TheFirstCommandOfAChannelWorksWithTheDefaults) {
  plug();
  const Bytes data = pattern(13);
  // No CONNECT has been sent, so the library uses Intel order, byte granularity and 8-byte
  // packets. Each DOWNLOAD then carries the code, a count and 6 data bytes, so 13 bytes go out as
  // 6 + 6 + 1: two full packets and a third of three bytes.
  ASSERT_EQ(download(kAddress, data), 0u) << lastText();
  EXPECT_EQ(sent(0xF6), (std::vector<Bytes>{{0xF6, 0, 0, 0, 0x00, 0x41, 0, 0}}));
  EXPECT_EQ(sent(0xCC), (std::vector<Bytes>{{0xCC, 0, 13, 0}}));  // accepted outside a programming session
  const std::vector<Bytes> parts = sent(0xF0);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].size(), 8u);
  EXPECT_EQ(parts[1].size(), 8u);
  EXPECT_EQ(parts[2], (Bytes{0xF0, 1, data[12]}));
  EXPECT_EQ(ecu_->memory(kAddress, 13), data);
}

TEST_F(XcpCommands, ConnectShapesThePacketsByByteOrderAndGranularity) {
  struct Case {
    const char* name;
    uint8_t commModeBasic;
    uint8_t maxCto;
    uint8_t granularity;
    Bytes setMta;           // of kAddress
    size_t downloadPacket;  // bytes of a full DOWNLOAD packet
  };
  // downloadPacket follows from MAX_CTO and the element size. For double words with MAX_CTO 12, a
  // packet is code, count, two alignment bytes and 8 data bytes. With words and MAX_CTO 9, 7 bytes
  // are left after the header, but only 3 whole words (6 bytes) fit, giving 8. Code 3 (0x06) is
  // treated as bytes.
  const Case cases[] = {
      {"Intel, bytes", 0, 8, 1, {0xF6, 0, 0, 0, 0x00, 0x41, 0, 0}, 8},
      {"Motorola, words", kBigEndian | kWordGranularity, 8, 2, {0xF6, 0, 0, 0, 0, 0, 0x41, 0x00}, 8},
      {"Motorola, double words", kBigEndian | kDoubleWordGranularity, 12, 4, {0xF6, 0, 0, 0, 0, 0, 0x41, 0x00}, 12},
      {"Intel, the fourth code as bytes", 0x06, 8, 1, {0xF6, 0, 0, 0, 0x00, 0x41, 0, 0}, 8},
      {"Intel, words, odd MAX_CTO", kWordGranularity, 9, 2, {0xF6, 0, 0, 0, 0x00, 0x41, 0, 0}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XcpEcuSettings settings;
    settings.slave.commModeBasic = c.commModeBasic;
    settings.slave.maxCto = c.maxCto;
    // Both bytes are non-zero, so a MAX_DTO decoded in the wrong byte order would read as 0x2301
    // and fail the check.
    settings.slave.maxDto = 0x0123;
    plug(settings);
    const Qor_Common_Xcp_ConnectInfo_t info = connect();
    // Byte order and granularity code are taken straight from the COMM_MODE_BASIC bits the slave
    // sent.
    EXPECT_EQ(info.byteOrder, c.commModeBasic & kBigEndian);
    EXPECT_EQ(info.granularityCode, (c.commModeBasic >> 1) & 3);
    EXPECT_EQ(info.maxDto, 0x0123);
    EXPECT_EQ(info.maxCto, c.maxCto);
    EXPECT_EQ(info.resources, uint32_t{QOR_COMMON_XCP_RESOURCE_CAL_PAG | QOR_COMMON_XCP_RESOURCE_DAQ |
                                       QOR_COMMON_XCP_RESOURCE_STIM | QOR_COMMON_XCP_RESOURCE_PGM});

    const Bytes data = pattern(40);
    ASSERT_EQ(download(kAddress, data), 0u) << lastText();
    EXPECT_EQ(sent(0xF6).front(), c.setMta);
    const std::vector<Bytes> parts = sent(0xF0);
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts.front().size(), c.downloadPacket);
    if (c.granularity == 4) {
      // A double-word DOWNLOAD has two alignment bytes after the count, so the data starts on a
      // 4-byte boundary.
      EXPECT_EQ(Bytes(parts.front().begin() + 2, parts.front().begin() + 4), (Bytes{0, 0}));
    }
    // Byte 1 counts elements, not bytes. It is the packet length minus the header (2 bytes, or 4
    // for double words), divided by the granularity. For double words with MAX_CTO 12 that is (12
    // - 4) / 4 = 2, so the 40 bytes go out as 5 packets.
    for (const Bytes& part : parts) EXPECT_EQ((part.size() - (c.granularity == 4 ? 4 : 2)) / c.granularity, part[1]);
    EXPECT_EQ(ecu_->memory(kAddress, 40), data);
    // The same memory must read back through UPLOAD, shaped by the same connect parameters.
    EXPECT_EQ(upload(kAddress, 40), data);
  }
}

TEST_F(XcpCommands, StatusAndCommunicationModeAreMapped) {
  XcpEcuSettings settings;
  settings.slave.commModeBasic = kBigEndian | kOptional;
  settings.slave.sessionStatus = 0xC1;  // resume, DAQ running, store CAL request
  settings.slave.sessionConfigurationId = 0x1234;
  settings.protectedResources = 0x11;  // CAL/PAG and PGM
  settings.commModeOptional = 0x03;
  settings.maxBs = 9;
  settings.minSt = 2;
  settings.queueSize = 5;
  plug(settings);
  // kOptional in COMM_MODE_BASIC is reported as the optional communication mode resource flag.
  EXPECT_EQ(connect().resources & QOR_COMMON_XCP_OPTIONAL_COMM_MODE, uint32_t{QOR_COMMON_XCP_OPTIONAL_COMM_MODE});
  Qor_Common_Xcp_Status_t status{};
  ASSERT_EQ(Qor_Common_Xcp_Cmd_GetStatus(port_, kChannel, &status), 0u) << lastText();
  // The expected word is how the library maps the bits set in sessionStatus 0xC1 and in
  // protectedResources 0x11 into one flags value.
  EXPECT_EQ(status.flags, (1u << 0) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 8));
  EXPECT_EQ(status.sessionConfigurationId, 0x1234);
  Qor_Common_Xcp_CommModeInfo_t info{};
  ASSERT_EQ(Qor_Common_Xcp_Cmd_GetCommModeInfo(port_, kChannel, &info), 0u) << lastText();
  // COMM_MODE_OPTIONAL 0x03 sets both of its low bits, which map to master block mode and
  // interleaved mode.
  EXPECT_EQ(info.flags, uint32_t{QOR_COMMON_XCP_MASTER_BLOCK_MODE | QOR_COMMON_XCP_INTERLEAVED_MODE});
  EXPECT_EQ(info.maxBs, 9);
  EXPECT_EQ(info.minSt, 2);
  EXPECT_EQ(info.queueSize, 5);
  EXPECT_EQ(info.driverVersion, 0x10);
}

TEST_F(XcpCommands, SeedAndKeyUnlockWithTheCallersKey) {
  struct Case {
    size_t seedBytes;
    std::vector<uint8_t> seedRequestsModes;
    std::vector<uint8_t> unlockRemaining;
  };
  // With default 8-byte packets, a GET_SEED answer carries 6 seed bytes. A 14-byte seed therefore
  // needs mode 0 then mode 1 twice (6 + 6 + 2). UNLOCK sends the key 6 bytes at a time, and byte 1
  // holds the key bytes still to send: 14, 8, 2. A 6-byte seed fits in a single request each way.
  const Case cases[] = {{14, {0, 1, 1}, {14, 8, 2}}, {13, {0, 1, 1}, {13, 7, 1}}, {6, {0}, {6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seedBytes);
    XcpEcuSettings settings;
    settings.protectedResources = 0x01;
    settings.seed = pattern(c.seedBytes, 0x30);
    plug(settings);
    connect();
    // A zero-length upload succeeds even while CAL/PAG is protected.
    EXPECT_EQ(upload(kAddress, 0).size(), 0u);
    const Qor_Common_Xcp_MemoryBlock_t block = memoryBlock(kAddress, 4);
    uint8_t data[4];
    // A real read of 4 bytes reaches the slave and is refused with its error code 0x25.
    EXPECT_EQ(Qor_Common_Xcp_Cmd_Upload(port_, kChannel, &block, data), kSlaveError);
    EXPECT_EQ(lastText(),
              "0x02010202 - COMMON - xcp error - the slave returned error code 0x25 - Access denied, Seed & Key is "
              "required");

    Bytes seed(255, 0);
    // On input, length is the room in seed; on output, it is the seed length the slave reported.
    uint32_t length = static_cast<uint32_t>(seed.size());
    ASSERT_EQ(Qor_Common_Xcp_Cmd_GetSeed(port_, kChannel, QOR_COMMON_XCP_SEED_CAL_PAG, &length, seed.data()), 0u)
        << lastText();
    ASSERT_EQ(length, c.seedBytes);
    seed.resize(length);
    EXPECT_EQ(seed, settings.seed);
    std::vector<uint8_t> modes;
    for (const Bytes& packet : sent(0xF8)) modes.push_back(packet[1]);
    EXPECT_EQ(modes, c.seedRequestsModes);

    const Bytes key = keyFromSeed(seed);
    ASSERT_EQ(Qor_Common_Xcp_Cmd_Unlock(port_, kChannel, static_cast<uint8_t>(key.size()), key.data()), 0u)
        << lastText();
    std::vector<uint8_t> remaining;
    for (const Bytes& packet : sent(0xF7)) remaining.push_back(packet[1]);
    EXPECT_EQ(remaining, c.unlockRemaining);
    // After a correct key the slave lifts every protection it had set.
    EXPECT_EQ(ecu_->protection(), 0);
    EXPECT_EQ(upload(kAddress, 4).size(), 4u);
  }
}

TEST_F(XcpCommands, SeedRoomTooSmallOrAWrongKeyIsReported) {
  XcpEcuSettings settings;
  settings.protectedResources = 0x10;
  settings.seed = pattern(14);
  plug(settings);
  Bytes seed(13);
  // One byte short. The library asks once (mode 0, resource 0x10), learns from the answer that the
  // seed is 14 bytes, and stops before asking for the rest, as the single recorded GET_SEED shows.
  uint32_t length = 13;
  EXPECT_EQ(Qor_Common_Xcp_Cmd_GetSeed(port_, kChannel, QOR_COMMON_XCP_SEED_PGM, &length, seed.data()),
            kBufferUndersized);
  EXPECT_EQ(lastText(), "0x02010006 - COMMON - response buffer undersized - 14 bytes are needed for the seed");
  EXPECT_EQ(sent(0xF8), (std::vector<Bytes>{{0xF8, 0, 0x10}}));

  seed.resize(14);
  length = 14;
  ASSERT_EQ(Qor_Common_Xcp_Cmd_GetSeed(port_, kChannel, QOR_COMMON_XCP_SEED_PGM, &length, seed.data()), 0u);
  Bytes wrongKey = keyFromSeed(seed);
  // Flipping one bit of the last key byte is enough for the slave to refuse, and the PGM
  // protection 0x10 stays set.
  wrongKey.back() ^= 1;
  EXPECT_EQ(Qor_Common_Xcp_Cmd_Unlock(port_, kChannel, 14, wrongKey.data()), kSlaveError);
  EXPECT_EQ(ecu_->protection(), 0x10);
  // Resource 4 is not one the library accepts for GET_SEED, so the call is refused before anything
  // is sent.
  EXPECT_EQ(Qor_Common_Xcp_Cmd_GetSeed(port_, kChannel, 4, &length, seed.data()), kInvalidParameter);
  EXPECT_EQ(lastText(), "0x02010007 - COMMON - invalid parameter - 'resource' value is unknown");
}

TEST_F(XcpCommands, SeedPartsNeverPassTheAnnouncedLength) {
  plug();
  // The slave announces 10 bytes, then claims far more in fuller parts than it announced.
  ecu_->answerNext({{0xFF, 10, 1, 2, 3, 4, 5, 6}});
  // The second answer claims 0xFF remaining and carries 6 bytes, but only 4 (10 - 6) are copied.
  // The guard bytes from index 10 on stay 0xEE.
  ecu_->answerNext({{0xFF, 0xFF, 7, 8, 9, 10, 11, 12}});
  Bytes seed(18, 0xEE);
  uint32_t length = 10;
  ASSERT_EQ(Qor_Common_Xcp_Cmd_GetSeed(port_, kChannel, 0, &length, seed.data()), 0u) << lastText();
  EXPECT_EQ(seed, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));

  // A further part without bytes would never end.
  ecu_->answerNext({{0xFF, 10, 1, 2, 3, 4, 5, 6}});
  // A part that claims 4 bytes remaining but carries none is reported as an invalid response
  // instead of leading to endless further requests.
  ecu_->answerNext({{0xFF, 4}});
  EXPECT_EQ(Qor_Common_Xcp_Cmd_GetSeed(port_, kChannel, 0, &length, seed.data()), kInvalidResponseParameter);
}

TEST_F(XcpCommands, MemoryRoundTripsInEveryMode) {
  struct Case {
    const char* name;
    uint8_t commModeBasic;
    uint8_t commModeOptional;
    uint8_t maxBs;
    uint8_t minSt;
    size_t bytes;
  };
  // With 8-byte packets, each DOWNLOAD carries 6 data bytes, so with MAX_BS 4 a master block holds
  // 24 bytes: 6 is one packet, 7 needs two, and 25 starts a second block. For double words, each
  // packet carries a single 4-byte element, so 64 bytes take 16 packets in blocks of 3.
  const Case cases[] = {
      {"packets, one byte", 0, 0, 4, 0, 1},
      {"packets, one full packet", 0, 0, 4, 0, 6},
      {"packets, one more", 0, 0, 4, 0, 7},
      {"master block, one block exactly", 0, 1, 4, 0, 24},
      {"master block, one byte into the next block", 0, 1, 4, 0, 25},
      {"master block, MIN_ST, double words", kDoubleWordGranularity | kBigEndian, 1, 3, 1, 64},
      {"master block, the largest block", 0, 1, 255, 0, 255},
      {"slave block, 255 elements", kSlaveBlockMode, 0, 4, 0, 255},
      {"slave block, several blocks of words", kSlaveBlockMode | kWordGranularity, 0, 4, 0, 1200},
      {"both block modes", kSlaveBlockMode | kBigEndian, 1, 8, 0, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XcpEcuSettings settings;
    // kOptional is always set, so commModeInfo() gets an answer carrying the case's MAX_BS, MIN_ST
    // and optional mode.
    settings.slave.commModeBasic = static_cast<uint8_t>(c.commModeBasic | kOptional);
    settings.commModeOptional = c.commModeOptional;
    settings.maxBs = c.maxBs;
    settings.minSt = c.minSt;
    plug(settings);
    connect();
    commModeInfo();
    setFifoProperties(7);
    // The salt is the case's size, so no two cases write the same data.
    const Bytes data = pattern(c.bytes, static_cast<uint8_t>(c.bytes));
    ASSERT_EQ(download(kAddress, data), 0u) << lastText();
    EXPECT_EQ(ecu_->memory(kAddress, static_cast<uint32_t>(c.bytes)), data);
    EXPECT_EQ(upload(kAddress, c.bytes), data);
    EXPECT_EQ(firmware_->property(kChannel, 1), 7u);
    EXPECT_EQ(firmware_->property(kChannel, 3), 7u);
    // Only the cases using master block mode are expected to leave entries in the firmware's
    // transmitted-commands record.
    if (c.commModeOptional != 0) {
      EXPECT_FALSE(firmware_->transmittedCommands(kChannel).empty());
    }

    const Qor_Common_Xcp_MemoryBlock_t start = memoryBlock(kAddress, 0);
    ASSERT_EQ(Qor_Common_Xcp_Cmd_SetMta(port_, kChannel, &start), 0u) << lastText();
    // The block length is 0 because SET_MTA uses only its address. Type 0x03 is XCP's ADD_14,
    // which adds each byte into a 32-bit sum; std::accumulate with an unsigned 0 reproduces it.
    const Qor_Common_Xcp_ChecksumRequest_t request{static_cast<uint32_t>(c.bytes), 0};
    Qor_Common_Xcp_Checksum_t checksum{};
    ASSERT_EQ(Qor_Common_Xcp_Cmd_BuildChecksum(port_, kChannel, &request, &checksum), 0u) << lastText();
    EXPECT_EQ(checksum.type, 0x03);
    EXPECT_EQ(checksum.checksum, std::accumulate(data.begin(), data.end(), 0u));
  }
}

TEST_F(XcpCommands, AFlashIsProgrammed) {
  XcpEcuSettings settings;
  settings.protectedResources = 0x10;
  settings.pgmCommMode = 1;
  settings.maxCtoPgm = 16;
  settings.maxBsPgm = 3;
  settings.seed = pattern(5);
  plug(settings);
  connect();
  Bytes seed(5);
  uint32_t length = 5;
  // PROGRAM needs the PGM resource unlocked first; this seed and key clear protection 0x10.
  ASSERT_EQ(Qor_Common_Xcp_Cmd_GetSeed(port_, kChannel, QOR_COMMON_XCP_SEED_PGM, &length, seed.data()), 0u);
  const Bytes key = keyFromSeed(seed);
  ASSERT_EQ(Qor_Common_Xcp_Cmd_Unlock(port_, kChannel, 5, key.data()), 0u) << lastText();

  Qor_Common_Xcp_PgmProcessorInfo_t processor{};
  ASSERT_EQ(Qor_Common_Xcp_Cmd_GetPgmProcessorInfo(port_, kChannel, &processor), 0u) << lastText();
  EXPECT_EQ(processor.properties, 1u);
  EXPECT_EQ(processor.maxSector, 2);
  // Sector number 1, the second of the two the processor reports; the reserved bytes stay zero.
  const Qor_Common_Xcp_SectorRequest_t second{1, {0, 0, 0}};
  Qor_Common_Xcp_SectorInfo_t sector{};
  ASSERT_EQ(Qor_Common_Xcp_Cmd_GetSectorInfo(port_, kChannel, &second, &sector), 0u) << lastText();
  EXPECT_EQ(sector.clearSequence, 3);
  EXPECT_EQ(sector.programSequence, 4);
  EXPECT_EQ(sector.nameLength, 6);
  EXPECT_EQ(sector.startAddress, 0x4800u);
  EXPECT_EQ(sector.length, 0x800u);

  const Bytes image = pattern(200, 9);
  // Filling the sector with 0x77 makes the later clear visible as 0xFF.
  ecu_->setMemory(sector.startAddress, pattern(256, 0x77));
  const Qor_Common_Xcp_ProgramBlock_t block{0, memoryBlock(sector.startAddress, image.size())};
  ASSERT_EQ(Qor_Common_Xcp_Cmd_Program(port_, kChannel, &block, image.data()), 0u) << lastText();  // opens the session
  const Qor_Common_Xcp_MemoryBlock_t start = memoryBlock(sector.startAddress, 0);
  ASSERT_EQ(Qor_Common_Xcp_Cmd_SetMta(port_, kChannel, &start), 0u);
  // An absolute clear of 256 bytes, starting at the MTA just set to the sector start.
  const Qor_Common_Xcp_ClearRange_t clear{QOR_COMMON_XCP_CLEAR_ABSOLUTE, {0, 0, 0}, 0, {0, 0, 0}, 256, 0};
  ASSERT_EQ(Qor_Common_Xcp_Cmd_ProgramClear(port_, kChannel, &clear), 0u) << lastText();
  EXPECT_EQ(ecu_->memory(sector.startAddress, 256), Bytes(256, 0xFF));
  ASSERT_EQ(Qor_Common_Xcp_Cmd_Program(port_, kChannel, &block, image.data()), 0u) << lastText();
  EXPECT_EQ(ecu_->memory(sector.startAddress, 200), image);
  // Bytes 200 to 255 are still 0xFF from the clear, so PROGRAM wrote exactly 200 bytes.
  EXPECT_EQ(ecu_->memory(sector.startAddress + 200, 56), Bytes(56, 0xFF));
  EXPECT_TRUE(ecu_->programming());
  // Blocks of MAX_BS_PGM packets of 14 bytes: 42, 42, 42, 42, 32.
  EXPECT_EQ(sent(0xD0).size(), 10u);
  EXPECT_EQ(sent(0xD0).back()[1], 32);
  ASSERT_EQ(Qor_Common_Xcp_Cmd_ProgramReset(port_, kChannel), 0u) << lastText();
  EXPECT_FALSE(ecu_->programming());

  const Qor_Common_Xcp_ClearRange_t functional{
      QOR_COMMON_XCP_CLEAR_FUNCTIONAL, {0, 0, 0}, 0x05, {9, 9, 9}, 0, 0x12345678};
  EXPECT_EQ(Qor_Common_Xcp_Cmd_ProgramClear(port_, kChannel, &functional), kSlaveError);  // outside a session
  // Bytes 4 to 7 are 0x05 followed by 0x56, 0x34, 0x12, which are the upper three bytes of
  // 0x12345678 in Intel order.
  EXPECT_EQ(sent(0xD1).back(), (Bytes{0xD1, 1, 0, 0, 0x05, 0x56, 0x34, 0x12}));
}

TEST_F(XcpCommands, ErrorPacketsOfTheSlaveComeWithTheirTexts) {
  plug();
  struct Case {
    uint8_t code;
    const char* text;
  };
  const Case cases[] = {{0x10, "Command was not executed"},
                        {0x22, "Command syntax valid but command parameter(s) out of range"},
                        {0x29, "Sequence error"},
                        {0x33, "Access to the requested resource is temporary not possible"},
                        {0x7E, ""}};
  for (const Case& c : cases) {
    ecu_->failNext(c.code);
    Qor_Common_Xcp_Status_t status{};
    EXPECT_EQ(Qor_Common_Xcp_Cmd_GetStatus(port_, kChannel, &status), kSlaveError);
    // Large enough for the longest expected text in the table.
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "0x02010202 - COMMON - xcp error - the slave returned error code 0x%02x - %s", c.code, c.text);
    EXPECT_EQ(lastText(), expected);
  }
  // An error within a multi-packet command ends it: the third DOWNLOAD packet is not sent.
  const size_t before = ecu_->commands().size();
  ecu_->answerNext({{0xFF}});
  ecu_->answerNext({{0xFF}});
  // The first two answers are positive and the third is an error packet with code 0x24. The
  // command count then shows the transfer stopped at that error.
  ecu_->answerNext({{0xFE, 0x24}});
  EXPECT_EQ(download(kAddress, pattern(18)), kSlaveError);
  EXPECT_EQ(ecu_->commands().size(), before + 3);
}

TEST_F(XcpCommands, ASlaveThatStopsAnsweringIsGivenUpInTime) {
  XcpEcuSettings settings;
  settings.slave.commModeBasic = kSlaveBlockMode;
  settings.commModeOptional = 1;
  plug(settings);
  connect();
  commModeInfo();

  // An empty answer list leaves the slave silent, so DISCONNECT gets no response and must fail
  // within 2 seconds.
  ecu_->answerNext({});
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(Qor_Common_Xcp_Cmd_Disconnect(port_, kChannel), kNoValidResponse);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));

  // Slave block mode: one packet of the block comes, the others never do.
  ecu_->answerNext({{0xFF}});                       // SET_MTA
  ecu_->answerNext({{0xFF, 1, 2, 3, 4, 5, 6, 7}});  // the first of three packets
  // In slave block mode with 8-byte packets, each answer carries 7 data bytes, so 20 bytes arrive
  // as 7 + 7 + 6. Only the first one is queued here.
  const Qor_Common_Xcp_MemoryBlock_t block = memoryBlock(kAddress, 20);
  Bytes data(20);
  const Clock::time_point blockStart = Clock::now();
  EXPECT_EQ(Qor_Common_Xcp_Cmd_Upload(port_, kChannel, &block, data.data()), kNoResponse);
  EXPECT_EQ(lastText(), "0x02010203 - COMMON - xcp response timeout - not all data was received within timeout");
  EXPECT_LT(Clock::now() - blockStart, std::chrono::seconds(7));

  // Master block mode: a transmit FIFO that never drains.
  firmware_->setStateFlags(kChannel, 0x08);
  const Clock::time_point drainStart = Clock::now();
  EXPECT_EQ(download(kAddress, pattern(30)), kNoResponse);
  EXPECT_LT(Clock::now() - drainStart, std::chrono::seconds(3));
}

TEST_F(XcpCommands, SlaveParametersThatCannotWorkAreRefused) {
  struct Case {
    const char* name;
    XcpEcuSettings settings;
    std::function<uint32_t()> call;
  };
  // Each slave is refused at a different point: MAX_CTO 2 at CONNECT, master block mode with
  // MAX_BS 0 at GET_COMM_MODE_INFO, and MAX_CTO_PGM 3 at PROGRAM.
  XcpEcuSettings smallCto;
  smallCto.slave.maxCto = 2;
  XcpEcuSettings noBlocks;
  noBlocks.commModeOptional = 1;
  noBlocks.maxBs = 0;
  XcpEcuSettings smallPgmCto;
  smallPgmCto.maxCtoPgm = 3;
  const Case cases[] = {
      {"MAX_CTO below 8", smallCto,
       [this] {
         const Qor_Common_Xcp_ConnectMode_t mode{};
         Qor_Common_Xcp_ConnectInfo_t info{};
         return Qor_Common_Xcp_Cmd_Connect(port_, kChannel, &mode, &info);
       }},
      {"master block mode with MAX_BS 0", noBlocks,
       [this] {
         Qor_Common_Xcp_CommModeInfo_t info{};
         return Qor_Common_Xcp_Cmd_GetCommModeInfo(port_, kChannel, &info);
       }},
      {"MAX_CTO_PGM below 8", smallPgmCto,
       [this] {
         const uint8_t data[4] = {};
         const Qor_Common_Xcp_ProgramBlock_t block{0, memoryBlock(kAddress, 4)};
         return Qor_Common_Xcp_Cmd_Program(port_, kChannel, &block, data);
       }},
      {"UPLOAD answered without data",
       {},
       [this] {
         // Four queued answers that carry only the positive response code and no data bytes.
         for (int answer = 0; answer < 3; ++answer) ecu_->answerNext({{0xFF}});
         ecu_->answerNext({{0xFF}});
         uint8_t data[4] = {};
         const Qor_Common_Xcp_MemoryBlock_t block = memoryBlock(kAddress, 4);
         return Qor_Common_Xcp_Cmd_Upload(port_, kChannel, &block, data);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plug(c.settings);
    // Each case must fail with the same invalid-response code, whatever command revealed the bad
    // parameter.
    EXPECT_EQ(c.call(), kInvalidResponseParameter) << lastText();
  }
  // A refused CONNECT left the defaults: the next packets are still of 8 bytes at most.
  plug();
  ASSERT_EQ(download(kAddress, pattern(12)), 0u) << lastText();
  // 12 bytes in two DOWNLOAD packets means 6 data bytes each, so packets are still at most 8
  // bytes.
  EXPECT_EQ(sent(0xF0).size(), 2u);
}

TEST_F(XcpCommands, CallersRecordsAreCheckedBeforeAnythingIsSent) {
  plug();
  const Qor_Common_Xcp_ConnectMode_t badReserved{0, {0, 1, 0}};
  const Qor_Common_Xcp_ConnectMode_t userMode{2, {0, 0, 0}};
  Qor_Common_Xcp_ConnectInfo_t info{};
  Qor_Common_Xcp_MemoryBlock_t reservedBlock = memoryBlock(kAddress, 4);
  reservedBlock.reserved5[2] = 1;
  const Qor_Common_Xcp_ProgramBlock_t flaggedProgram{1, memoryBlock(kAddress, 4)};
  const Qor_Common_Xcp_ClearRange_t badFlags{QOR_COMMON_XCP_CLEAR_FUNCTIONAL, {0, 0, 0}, 0x08, {0, 0, 0}, 0, 0};
  const Qor_Common_Xcp_ClearRange_t badMode{2, {0, 0, 0}, 0, {0, 0, 0}, 0, 0};
  const Qor_Common_Xcp_ChecksumRequest_t badChecksum{4, 1};
  const Qor_Common_Xcp_SectorRequest_t badSector{0, {1, 0, 0}};
  Qor_Common_Xcp_Checksum_t checksum{};
  Qor_Common_Xcp_SectorInfo_t sector{};
  uint8_t data[8] = {};
  struct Case {
    const char* name;
    std::function<uint32_t()> call;
    uint32_t code;
    const char* text;
  };
  // The lambdas capture everything by reference; this local copy gives them the port value.
  const uint32_t port = port_;
  const Case cases[] = {
      {"reserved bytes of the connect mode",
       [&] { return Qor_Common_Xcp_Cmd_Connect(port, kChannel, &badReserved, &info); }, kInvalidParameter,
       "reserved bytes have to be zero"},
      {"connect mode", [&] { return Qor_Common_Xcp_Cmd_Connect(port, kChannel, &userMode, &info); }, kUnknownMode, ""},
      {"no connect info", [&] { return Qor_Common_Xcp_Cmd_Connect(port, kChannel, &userMode, nullptr); },
       kInvalidParameter, "'info' is NULL"},
      {"handle of 255", [&] { return Qor_Common_Xcp_Cmd_Disconnect(255, kChannel); }, kInvalidParameter,
       "invalid 'portHandle'"},
      {"channel 255", [&] { return Qor_Common_Xcp_Cmd_Disconnect(port, 255); }, kInvalidParameter, "invalid 'channel'"},
      {"reserved bytes of a memory block",
       [&] { return Qor_Common_Xcp_Cmd_Upload(port, kChannel, &reservedBlock, data); }, kInvalidParameter,
       "reserved bytes have to be zero"},
      {"no data to download",
       [&] {
         const Qor_Common_Xcp_MemoryBlock_t block = memoryBlock(kAddress, 4);
         return Qor_Common_Xcp_Cmd_Download(port, kChannel, &block, nullptr);
       },
       kInvalidParameter, "'data' is NULL"},
      {"program flags", [&] { return Qor_Common_Xcp_Cmd_Program(port, kChannel, &flaggedProgram, data); }, kUnknownFlag,
       ""},
      {"functional clear flags", [&] { return Qor_Common_Xcp_Cmd_ProgramClear(port, kChannel, &badFlags); },
       kUnknownFlag, ""},
      {"clear mode", [&] { return Qor_Common_Xcp_Cmd_ProgramClear(port, kChannel, &badMode); }, kUnknownMode, ""},
      {"checksum reserved word",
       [&] { return Qor_Common_Xcp_Cmd_BuildChecksum(port, kChannel, &badChecksum, &checksum); }, kInvalidParameter,
       "reserved bytes have to be zero"},
      {"sector reserved bytes", [&] { return Qor_Common_Xcp_Cmd_GetSectorInfo(port, kChannel, &badSector, &sector); },
       kInvalidParameter, "reserved bytes have to be zero"},
      {"no key", [&] { return Qor_Common_Xcp_Cmd_Unlock(port, kChannel, 4, nullptr); }, kInvalidParameter,
       "'key' is NULL"},
      {"no room for the seed",
       [&] {
         // Room for 4 bytes is claimed but no buffer is given; this is refused before any GET_SEED
         // goes out.
         uint32_t length = 4;
         return Qor_Common_Xcp_Cmd_GetSeed(port, kChannel, 0, &length, nullptr);
       },
       kInvalidParameter, "'seed' is NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.code);
    const std::string text = lastText();
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
  // Every refused call was stopped inside the library: the slave received nothing at all.
  EXPECT_TRUE(ecu_->commands().empty());
}

TEST_F(XcpCommands, LengthsOfPartElementsAreRefused) {
  XcpEcuSettings settings;
  settings.slave.commModeBasic = kDoubleWordGranularity;
  settings.checksumType = 10;
  plug(settings);
  connect();
  const size_t before = ecu_->commands().size();
  // With 4-byte elements, 6 bytes and 10 bytes are not whole elements, so both calls are refused
  // before any packet is sent.
  EXPECT_EQ(download(kAddress, pattern(6)), kInvalidParameter);
  EXPECT_EQ(lastText(), "0x02010007 - COMMON - invalid parameter - length 6 is not a whole number of 4-byte elements");
  Bytes data(10);
  const Qor_Common_Xcp_MemoryBlock_t block = memoryBlock(kAddress, 10);
  EXPECT_EQ(Qor_Common_Xcp_Cmd_Upload(port_, kChannel, &block, data.data()), kInvalidParameter);
  EXPECT_EQ(ecu_->commands().size(), before);

  // A checksum type XCP does not name is reported as 0.
  const Qor_Common_Xcp_MemoryBlock_t start = memoryBlock(kAddress, 0);
  ASSERT_EQ(Qor_Common_Xcp_Cmd_SetMta(port_, kChannel, &start), 0u) << lastText();
  // 4 bytes is one whole double-word element, and the second value is the reserved word, which
  // must be zero.
  const Qor_Common_Xcp_ChecksumRequest_t request{4, 0};
  Qor_Common_Xcp_Checksum_t checksum{};
  ASSERT_EQ(Qor_Common_Xcp_Cmd_BuildChecksum(port_, kChannel, &request, &checksum), 0u) << lastText();
  EXPECT_EQ(checksum.type, 0);
}

TEST_F(XcpCommands, WhatTheSlaveToldIsDroppedWhenThePortCloses) {
  XcpEcuSettings settings;
  settings.slave.commModeBasic = kBigEndian | kDoubleWordGranularity;
  plug(settings);
  connect();
  const Qor_Common_Xcp_MemoryBlock_t block = memoryBlock(kAddress, 0);
  ASSERT_EQ(Qor_Common_Xcp_Cmd_SetMta(port_, kChannel, &block), 0u) << lastText();
  EXPECT_EQ(sent(0xF6).back(), (Bytes{0xF6, 0, 0, 0, 0, 0, 0x41, 0x00}));

  // Closing the port drops what CONNECT reported, so the reopened port starts from the defaults
  // again.
  ASSERT_EQ(Qor_CloseInterface(port_), 0u);
  port_ = open();
  ASSERT_EQ(Qor_Common_Xcp_Cmd_SetMta(port_, kChannel, &block), 0u) << lastText();
  EXPECT_EQ(sent(0xF6).back(), (Bytes{0xF6, 0, 0, 0, 0x00, 0x41, 0, 0}));  // little endian again, as before CONNECT
}

}  // namespace
}  // namespace qor::common
