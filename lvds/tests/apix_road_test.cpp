// The APIX link devices' and the VORA unit's functions end to end: the library of this process, the daemon as a
// process and emulated devices on loopback. The core's APIX access is not served by this system: the functions make
// their own checks and then end with the core's code (0x206000E) or the daemon's (0x1000002).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "qor_api.h"
#include "qor_emulator/lvds/lvds_data_channel.hpp"
#include "qor_lvds.h"
#include "qor_test/file_faults.hpp"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

// Model number given both to the fixture and to the emulated device, so the library sees the port
// as an APIX link device.
constexpr uint32_t kApixTransmitter = 53;
constexpr uint32_t kGeneratorModel = 39;
constexpr uint8_t kLvdsFirmwareCode = 18;
// The daemon's code, as the file's opening comment gives it, returned once Write and Read have
// passed their own checks.
constexpr uint32_t kCommandUndefined = 0x1000002;

std::string lastError() { return Qor_GetLastErrorDescription(); }
// True when the process's last error description contains the text; failed checks print the whole
// description.
bool lastErrorHas(const std::string& text) { return lastError().find(text) != std::string::npos; }

// An APIX link device: no firmware to identify, so the device gives an identity of no model.
class ApixDeviceRoad : public InterfaceFixture {
 protected:
  ApixDeviceRoad() : InterfaceFixture({kApixTransmitter, {}}) {}
  // Builds its own device with an empty Identity and does not call the fixture's SetUp; the steps
  // run in this order: device, listening front end, daemon, then the library's connection, and a
  // failed connection stops the test.
  void SetUp() override {
    device_ = std::make_unique<emulator::Device>(
        emulator::DeviceConfig{kDeviceSerial, kApixTransmitter, emulator::Identity{}});
    network_ = std::make_unique<emulator::TcpFrontEnd>(*device_, kDeviceAddress, kDevicePort);
    network_->start();
    startDaemon();
    ASSERT_TRUE(connectLibraryToDaemon());
  }

  // The ofstream is a temporary, so the file is closed and flushed at the end of the statement,
  // before the returned path reaches the library.
  std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = "/tmp/" + name;
    std::ofstream(path) << text;
    return path;
  }
};

class LvdsPortRoad : public InterfaceFixture {
 protected:
  // A generator model with LVDS firmware on interface 1 and CAN on interface 2; the tests open(1)
  // for the LVDS port and open(2) for the CAN one.
  LvdsPortRoad() : InterfaceFixture({kGeneratorModel, {{kLvdsFirmwareCode, 1}, {kCanFirmwareCode, 2}}}) {}
};

TEST_F(ApixDeviceRoad, TheLinkFunctionsCheckTheirArgumentsThenEndWithTheCoresCodes) {
  // Each length limit is tried one byte over: Write takes at most 39 bytes and the two command
  // forms 33, and a read flag of 1 is refused before anything is sent.
  const uint32_t port = open(1);
  uint8_t data[40] = {};
  uint32_t size = sizeof data;
  EXPECT_EQ(Qor_Lvds_Apix_Write(port, 0, 40, data), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("max length is 39 bytes")) << lastError();
  EXPECT_EQ(Qor_Lvds_Apix_Command(port, 0, 1, 34, data), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("max length is 33 bytes")) << lastError();
  EXPECT_EQ(Qor_Lvds_Apix_CommandWithResponse(port, 0, 1, 34, data, data, &size), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_EQ(Qor_Lvds_Apix_Read(port, 1, &size, data), QOR_ERR_LVDS_UNKNOWN_FLAG);

  // At their limits Write and Read pass every check of their own and reach the daemon, which does
  // not serve them; the two command forms end with the core's feature code instead.
  EXPECT_EQ(Qor_Lvds_Apix_Write(port, 0, 39, data), kCommandUndefined) << lastError();
  EXPECT_EQ(Qor_Lvds_Apix_Read(port, 0, &size, data), kCommandUndefined) << lastError();
  EXPECT_EQ(Qor_Lvds_Apix_Command(port, 0, 1, 33, data), QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE);
  EXPECT_EQ(Qor_Lvds_Apix_CommandWithResponse(port, 0, 1, 33, data, data, &size), QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE);
  // The link device reports a single channel.
  EXPECT_EQ(Qor_Lvds_Internal_GetNumberOfChannels(port), 1u);
}

TEST_F(ApixDeviceRoad, AConfigurationFileIsCheckedWholeBeforeItsFirstValueIsSent) {
  const uint32_t port = open(1);
  // A missing file fails on open, and the message carries both the quoted path, spaces included,
  // and the system's reason.
  EXPECT_EQ(Qor_Lvds_Apix_ConfigByFile(port, 0, "/tmp/no such file"), QOR_ERR_LVDS_FILE_ERROR);
  EXPECT_TRUE(lastErrorHas("failed to open file '/tmp/no such file' - No such file or directory")) << lastError();
  // A file holding only the receiver's section has no TX_HEX: section, and 1FF does not fit a
  // byte; both are file errors, each with its own text.
  EXPECT_EQ(Qor_Lvds_Apix_ConfigByFile(port, 0, writeFile("receiver", "RX0_HEX:\n1, 2\n").c_str()),
            QOR_ERR_LVDS_FILE_ERROR);
  EXPECT_TRUE(lastErrorHas("could not find configuration data in file")) << lastError();
  EXPECT_EQ(Qor_Lvds_Apix_ConfigByFile(port, 0, writeFile("wide", "TX_HEX:\n1, 2, 1FF\n").c_str()),
            QOR_ERR_LVDS_FILE_ERROR);
  EXPECT_TRUE(lastErrorHas("invalid data format")) << lastError();
  // A flag of 1 is refused even with a good file, while a good file with flag 0 passes every check
  // and ends with the core's code.
  EXPECT_EQ(Qor_Lvds_Apix_ConfigByFile(port, 1, writeFile("flags", "TX_HEX:\n1\n").c_str()), QOR_ERR_LVDS_UNKNOWN_FLAG);
  EXPECT_EQ(Qor_Lvds_Apix_ConfigByFile(port, 0, writeFile("good", "TX_HEX:\n1, 2\n").c_str()),
            QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE);
}

// A FIFO kept the call waiting for ever and /dev/zero made it read a line of gigabytes: only a regular file of at most
// 16 MiB is read, and anything else is known at once.
TEST_F(ApixDeviceRoad, AConfigurationFileThatIsNoRegularFileOfItsSizeIsRefusedAtOnce) {
  const uint32_t port = open(1);
  // Built with 1 << 30, which is 1 GiB; the file whose path ends in huge must be refused for its
  // size and every other one for not being a regular file.
  const UntakeableFiles untakeable(uint64_t{1} << 30);
  for (const UntakeableFile& file : untakeable.all()) {
    SCOPED_TRACE(file.what);
    EXPECT_EQ(returnsAtAll(file.what, [&] { return Qor_Lvds_Apix_ConfigByFile(port, 0, file.path.c_str()); }),
              QOR_ERR_LVDS_FILE_ERROR);
    // 16777216 bytes is 16 MiB, the largest file that is read.
    const std::string why = file.path.ends_with("huge") ? "larger than 16777216 bytes" : "no regular file";
    EXPECT_TRUE(lastErrorHas("failed to open file '" + file.path + "' - " + why)) << lastError();
  }
}

TEST_F(LvdsPortRoad, TheLinkFunctionsRefuseOtherModelsAndInterfaces) {
  const uint32_t lvds = open(1);
  const uint32_t can = open(2);
  uint8_t data[4] = {};
  uint32_t size = sizeof data;
  // Every APIX link function, each called on three ports: the unopened handle 200, the LVDS port
  // of a generator model, and its CAN port.
  const std::function<uint32_t(uint32_t)> calls[] = {
      [&](uint32_t p) { return Qor_Lvds_Apix_Read(p, 0, &size, data); },
      [&](uint32_t p) { return Qor_Lvds_Apix_Write(p, 0, 1, data); },
      [&](uint32_t p) { return Qor_Lvds_Apix_Command(p, 0, 1, 1, data); },
      [&](uint32_t p) { return Qor_Lvds_Apix_CommandWithResponse(p, 0, 1, 1, data, data, &size); },
      [&](uint32_t p) { return Qor_Lvds_Apix_ConfigByFile(p, 0, "/tmp/x"); },
  };
  for (const auto& call : calls) {
    // The handle is checked first, so 200 gets the port handle code; both ports of the generator
    // model are refused as the wrong host device, since it is no APIX link device.
    EXPECT_EQ(call(200), QOR_ERR_API_INVALID_PORT_HANDLE);
    EXPECT_EQ(call(lvds), QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE);
    EXPECT_TRUE(lastErrorHas("LVDS Apix device expected")) << lastError();
    EXPECT_EQ(call(can), QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE);
  }
}

TEST_F(LvdsPortRoad, AVoraSequenceChecksItsRecordsThenEndsWithTheCoresCodeAndSaysItIsNotStopped) {
  const uint32_t port = open(1);
  const uint32_t can = open(2);
  // The head's own sector array holds one record; the two in more follow it in the same object, so
  // that a sectorCount of 3 has its second and third sectors there.
  struct {
    Qor_Lvds_Vora_Sequence_Config_t head;
    Qor_Lvds_Vora_Sector_t more[2];
  } config{{10, 1, 5, 3, 0, 0, {{10, 1, 200}}}, {{10, 0, 100}, {20, 0, 300}}};
  // The sector with index 2 is more[1]; it is refused until its acceleration is set to 100, and
  // each later check is reached only after the earlier fault is cleared.
  EXPECT_EQ(Qor_Lvds_Vora_Sequence_Config(port, &config.head), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("invalid acceleration value in sector with index 2")) << lastError();
  config.more[1].acceleration = 100;
  // Edge detection 2 is unknown; 1 is taken.
  config.head.edgeDetection = 2;
  EXPECT_EQ(Qor_Lvds_Vora_Sequence_Config(port, &config.head), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("unknown edge detection value")) << lastError();
  config.head.edgeDetection = 1;
  config.head.reserved2 = 1;
  EXPECT_EQ(Qor_Lvds_Vora_Sequence_Config(port, &config.head), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("reserved bytes have to be zero")) << lastError();
  config.head.reserved2 = 0;

  // Every field set to 1, so a call that filled nothing would show: with no record for the port,
  // GetState still succeeds and gives zeros.
  Qor_Lvds_Vora_Sequence_GetState_t state{1, 1, 1, 1, 1, 1, 1};
  ASSERT_EQ(Qor_Lvds_Vora_Sequence_GetState(port, &state), 0u);
  EXPECT_EQ(state.state + state.baseSpeed + state.offset + state.sectorCount + state.currentSpeed, 0) << "no record";
  EXPECT_EQ(Qor_Lvds_Vora_Sequence_GetState(300, &state), QOR_ERR_API_INVALID_PORT_HANDLE);
  // Start before any config is refused as not initialized, while Stop with no sequence succeeds.
  Qor_Lvds_Vora_Sequence_Start_t start{0, 0, 1, 0};
  EXPECT_EQ(Qor_Lvds_Vora_Sequence_Start(port, &start), QOR_ERR_LVDS_NOT_INITIALIZED);
  EXPECT_TRUE(lastErrorHas("sequence not initialized")) << lastError();
  EXPECT_EQ(Qor_Lvds_Vora_Sequence_Stop(port), 0u) << "nothing to stop";

  // The config, now valid, is taken without anything sent to the device, which TearDown checks; it
  // only records the sequence for the port.
  ASSERT_EQ(Qor_Lvds_Vora_Sequence_Config(port, &config.head), 0u) << lastError();
  start = {1, 0, 1, 0};
  // A first field of 1 is an unknown flag and a second field of 2 an unknown vora type; the valid
  // start gets past both and reaches the core, which fails it.
  EXPECT_EQ(Qor_Lvds_Vora_Sequence_Start(port, &start), QOR_ERR_LVDS_UNKNOWN_FLAG);
  start = {0, 2, 1, 0};
  EXPECT_EQ(Qor_Lvds_Vora_Sequence_Start(port, &start), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("unknown vora type")) << lastError();
  start = {0, 0, 1, 0};
  EXPECT_EQ(Qor_Lvds_Vora_Sequence_Start(port, &start), QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE);
  // The failed start leaves the record in place, with base speed 10, offset 5 and sector count 3
  // as configured.
  ASSERT_EQ(Qor_Lvds_Vora_Sequence_GetState(port, &state), 0u);
  // The motor's stop could not be written either: the sequence does not claim to be stopped.
  EXPECT_EQ(state.state, QOR_LVDS_VORA_SEQUENCE_STARTING);
  EXPECT_EQ(state.baseSpeed, 10);
  EXPECT_EQ(state.offset, 5);
  EXPECT_EQ(state.sectorCount, 3);
  // Stop now has a sequence, so it reaches the core and returns its code.
  EXPECT_EQ(Qor_Lvds_Vora_Sequence_Stop(port), QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE);

  // value starts at 7 so the failed read is seen to clear it to 0.
  uint32_t value = 7;
  EXPECT_EQ(Qor_Lvds_Vora_Write(port, 0x400, 2, 0x4100), QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE);
  EXPECT_EQ(Qor_Lvds_Vora_Read(port, 0x15000, 2, &value), QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE);
  EXPECT_EQ(value, 0u);
  // Mode 3 is refused as unknown and the CAN port as the wrong interface, both before the core;
  // Config checks its handle as well.
  EXPECT_EQ(Qor_Lvds_Vora_Write(port, 0x400, 3, 0), QOR_ERR_LVDS_UNKNOWN_MODE);
  EXPECT_EQ(Qor_Lvds_Vora_Write(can, 0x400, 2, 0), QOR_ERR_LVDS_WRONG_INTERFACE_TYPE);
  EXPECT_EQ(Qor_Lvds_Vora_Sequence_Config(300, &config.head), QOR_ERR_API_INVALID_PORT_HANDLE);

  // What the library's loading runs empties the table: the port's sequence is gone.
  Qor_Lvds_Vora_Init();
  // After Init, GetState gives zeros again and Start needs a new config.
  state = {1, 1, 1, 1, 1, 1, 1};
  ASSERT_EQ(Qor_Lvds_Vora_Sequence_GetState(port, &state), 0u);
  EXPECT_EQ(state.state + state.baseSpeed + state.offset + state.sectorCount + state.currentSpeed, 0) << "no record";
  EXPECT_EQ(Qor_Lvds_Vora_Sequence_Start(port, &start), QOR_ERR_LVDS_NOT_INITIALIZED);
  // TearDown fails the test for any request the device received.
}

using emulator::Bytes;

// An SPI transfer of an AShell frame as the data channel carries it: the start with the frame, and the poll that
// reports it done with the rx bytes.
void expectFrame(emulator::Device& device, const Bytes& frame, const Bytes& rx = {}) {
  // The start request carries 9, the frame length 8, then 8 or 0 as rx bytes are expected or not,
  // then the frame; the device answers 9 alone.
  Bytes start{9, 0, 0, 0, 8, uint8_t(rx.empty() ? 0 : 8), 0, 0};
  start.insert(start.end(), frame.begin(), frame.end());
  device.expect(0x60, start).answer({9, 0, 0, 0});
  // The poll carries 10 and is answered with 10, 1, the rx count and the rx bytes; both requests
  // use 0x60 and are expected in the order they are queued.
  Bytes done{10, 0, 0, 0, 1, uint8_t(rx.size()), 0, 0};
  done.insert(done.end(), rx.begin(), rx.end());
  device.expect(0x60, {10, 0, 0, 0}).answer(done);
}

TEST_F(LvdsPortRoad, AnAShellWriteAboveTwentyBitsSetsTheBaseAndPutsItBackEvenWhenTheWriteFails) {
  const uint32_t port = open(1);
  // The saved base 0x500000, the message's base 0x11300000 (data bytes 0x13, 0x01), the write, the saved base again.
  expectFrame(*device_, {0, 0, 0, 0, 0x10, 0x20, 0x82, 0}, {0x05, 0, 0, 0, 0x10, 0x20, 0x82, 0});
  expectFrame(*device_, {0x13, 0x01, 0, 0, 0x10, 0x20, 0x92, 0});
  // The data bytes 1 to 4 go out with the address's low bytes 0x45 and 0x23.
  expectFrame(*device_, {1, 2, 3, 4, 0x45, 0x23, 0xB1, 0});
  // The saved base, read back in the first frame's answer, is written back last.
  expectFrame(*device_, {0x05, 0, 0, 0, 0x10, 0x20, 0x92, 0});
  Qor_Lvds_Apix_AShellMsg_t message{
      0x11312345,  QOR_LVDS_ASHELL_LONG_ADDRESS | QOR_LVDS_ASHELL_KEEP_BASE, QOR_LVDS_APIX_ASHELL_MSG_SIZE_32, 0, 0,
      {1, 2, 3, 4}};
  ASSERT_EQ(Qor_Lvds_Apix_AShellMsg_Write(port, &message), 0u) << lastError();

  expectFrame(*device_, {0, 0, 0, 0, 0x10, 0x20, 0x82, 0}, {0x05, 0, 0, 0, 0x10, 0x20, 0x82, 0});
  expectFrame(*device_, {0x13, 0x01, 0, 0, 0x10, 0x20, 0x92, 0});
  // The write itself fails on the device with 0x1F; the saved base is still put back, and the call
  // returns the device's code.
  device_->expect(0x60, {9, 0, 0, 0, 8, 0, 0, 0, 1, 2, 3, 4, 0x45, 0x23, 0xB1, 0}).fail(0x1F, "busy");
  expectFrame(*device_, {0x05, 0, 0, 0, 0x10, 0x20, 0x92, 0});
  EXPECT_EQ(Qor_Lvds_Apix_AShellMsg_Write(port, &message), 0x1Fu);

  // Only bits 20, 21, 24 and 28 set: data bytes 0x13 and 0x01 to the read base register.
  expectFrame(*device_, {0x13, 0x01, 0, 0, 0x14, 0x20, 0x92, 0});
  // A single frame: setting the base neither reads nor restores anything.
  const Qor_Lvds_Apix_AShellMsg_BaseAddress_t base{0x11300000, 0, {}};
  EXPECT_EQ(Qor_Lvds_Apix_AShellMsg_SetBaseAddress(port, &base), 0u) << lastError();
}

TEST_F(LvdsPortRoad, AShellRecordsAreCheckedBeforeAnythingIsSent) {
  const uint32_t port = open(1);
  const uint32_t can = open(2);
  // No frame is expected in this test, so any frame sent would fail it at TearDown and each
  // refusal here comes before sending; 0x100000 sets bit 20, too large with flags 0.
  Qor_Lvds_Apix_AShellMsg_t message{0x100000, 0, 0, 0, 0, {}};
  Qor_Lvds_Apix_AShellMsg_Result_t result{};
  EXPECT_EQ(Qor_Lvds_Apix_AShellMsg_Read(port, &message, &result), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("address to large")) << lastError();
  // Flag 8 is unknown, size 3 is too large, and a nonzero fourth or fifth field is a reserved byte
  // that must be zero.
  message = {0x10, 8, 0, 0, 0, {}};
  EXPECT_EQ(Qor_Lvds_Apix_AShellMsg_Write(port, &message), QOR_ERR_LVDS_UNKNOWN_FLAG);
  message = {0x10, 0, 3, 0, 0, {}};
  EXPECT_EQ(Qor_Lvds_Apix_AShellMsg_Write(port, &message), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("message size to large")) << lastError();
  message = {0x10, 0, 0, 1, 0, {}};
  EXPECT_EQ(Qor_Lvds_Apix_AShellMsg_Write(port, &message), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("reserved bytes have to be zero")) << lastError();
  message = {0x10, 0, 0, 0, 1, {}};
  EXPECT_EQ(Qor_Lvds_Apix_AShellMsg_Read(port, &message, &result), QOR_ERR_LVDS_INVALID_PARAMETER);
  // 0x11301000 has bit 12 set, inside the low 20 bits that must be zero.
  const Qor_Lvds_Apix_AShellMsg_BaseAddress_t base{0x11301000, 0, {}};
  EXPECT_EQ(Qor_Lvds_Apix_AShellMsg_SetBaseAddress(port, &base), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorHas("BaseAddress wrong, last 20 bits has to be zero")) << lastError();
  // A selector of 2 is an unknown flag; 1 is taken in the read test.
  const uint8_t selector[4] = {2, 0, 0, 0};
  uint32_t out[2] = {};
  EXPECT_EQ(Qor_Lvds_Apix_AShellMsg_GetBaseAddress(port, selector, out), QOR_ERR_LVDS_UNKNOWN_FLAG);
  message = {0x10, 0, 0, 0, 0, {}};
  EXPECT_EQ(Qor_Lvds_Apix_AShellMsg_Write(can, &message), QOR_ERR_LVDS_WRONG_INTERFACE_TYPE);
  EXPECT_EQ(Qor_Lvds_Apix_AShellMsg_Write(200, &message), QOR_ERR_API_INVALID_PORT_HANDLE);
}

TEST_F(LvdsPortRoad, AnAShellReadTakesTheChipsAnswerBySizeAndReportsABusError) {
  emulator::LvdsDataChannel channel(*device_);  // SPI loops back: the chip answers the frame it got
  const uint32_t port = open(1);
  Qor_Lvds_Apix_AShellMsg_t message{0x1234, QOR_LVDS_ASHELL_SHORT_ADDRESS, QOR_LVDS_APIX_ASHELL_MSG_SIZE_8, 0x5A, 0,
                                    {}};
  Qor_Lvds_Apix_AShellMsg_Result_t result{};
  // Since the chip echoes the frame, the result repeats the request: address 0x1234 split into
  // 0x12 and 0x34, and the message's 0x5A as the last data byte.
  ASSERT_EQ(Qor_Lvds_Apix_AShellMsg_Read(port, &message, &result), 0u) << lastError();
  EXPECT_EQ(result.flags, 1);
  EXPECT_EQ(result.size, 0);
  EXPECT_EQ(result.addressHigh, 0x12);
  EXPECT_EQ(result.addressLow, 0x34);
  EXPECT_EQ(Bytes(result.data, result.data + 4), (Bytes{0, 0, 0, 0x5A}));

  // Address bit 19 and size 2 come back as byte 6 = 0x88: the chip's bus error.
  message = {0x80000, 0, QOR_LVDS_APIX_ASHELL_MSG_SIZE_32, 0, 0, {}};
  EXPECT_EQ(Qor_Lvds_Apix_AShellMsg_Read(port, &message, &result), QOR_ERR_LVDS_CHIP_BUS_ERROR);

  const uint8_t selector[4] = {1, 0, 0, 0};
  // out starts at 7 so the call is seen to write 0 into out[1].
  uint32_t out[2] = {7, 7};
  ASSERT_EQ(Qor_Lvds_Apix_AShellMsg_GetBaseAddress(port, selector, out), 0u) << lastError();
  EXPECT_EQ(out[1], 0u);
}

}  // namespace
}  // namespace qor::test
