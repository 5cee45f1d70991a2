// The data channel end to end on the generator model: properties, register accesses, I2C, SPI and UART transfers and
// the emulated I2C slave, byte-exact on the way out, each wait for the controller bounded, and every count the
// controller reports bounded by what arrived and by the caller's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "generator_road_fixture.hpp"
#include "qor_emulator/frame.hpp"
#include "qor_test/refused_calls.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;
using DataRoad = LvdsGeneratorRoad;

// Command under which every data channel request goes; lastParameters(kData) and the recorder
// frames filtered on this command read those requests back.
constexpr uint8_t kData = 0x60;

// Builds a transfer record from value-initialised fields, so reserved bytes stay zero unless a
// test sets them. txCount is narrowed to uint8_t and memcpy copies tx.size() bytes into txData, so
// callers keep tx within txData; the tests here pass at most 255 bytes.
Qor_Lvds_Data_Transfer_t transfer(uint8_t address, Bytes tx, uint8_t rx, uint32_t flags = 0) {
  Qor_Lvds_Data_Transfer_t request{};
  request.flags = flags;
  request.txCount = static_cast<uint8_t>(tx.size());
  request.rxCount = rx;
  request.address = address;
  std::memcpy(request.txData, tx.data(), tx.size());
  return request;
}

// Two stages: every call is first run on a port of the wrong type and on a closed port, then the
// LVDS port gets records that break one rule each. Afterwards the emulated channel must have
// received no request at all.
TEST_F(DataRoad, EveryFunctionChecksThePortAndItsRecordBeforeAnythingIsSent) {
  // Opened with interface type 2, so each data call must answer "LVDS Interface expected".
  const uint32_t can = open(2);
  const uint32_t port = open(1);
  Qor_Lvds_Data_RegisterWrite_t write{};
  Qor_Lvds_Data_RegisterRead_t read{};
  Qor_Lvds_Data_RegisterReadResult_t readResult{};
  Qor_Lvds_Data_Transfer_t request{};
  Qor_Lvds_Data_TransferResult_t result{};
  Qor_Lvds_Data_UartResult_t uartResult{};
  Qor_Lvds_Data_I2cSlaveDevice_t slave{};
  Qor_Lvds_Data_I2cSlaveRegister_t slaveRegister{};
  Qor_Lvds_Data_I2cSlaveRegisterDelete_t slaveRegisterDelete{};
  // The device delete takes four raw bytes: the address first, then reserved bytes that must be
  // zero (see the refusal with a 1 at index 2).
  uint8_t deleteRecord[4] = {};
  uint8_t value[4] = {};
  // In and out: the room in value before the call, the property's length after it.
  uint16_t length = sizeof value;
  // Each entry takes the port as its argument, so one table serves both the wrong-type port and
  // kClosedPort.
  const NamedCall calls[] = {
      {"property set", [&](uint32_t p) { return Qor_Lvds_Common_Data_Property_SetById(p, 0, 1, value); }},
      {"property get", [&](uint32_t p) { return Qor_Lvds_Common_Data_Property_GetById(p, 0, &length, value); }},
      {"register write", [&](uint32_t p) { return Qor_Lvds_Common_Data_Register_Write(p, &write); }},
      {"register read", [&](uint32_t p) { return Qor_Lvds_Common_Data_Register_Read(p, &read, &readResult); }},
      {"I2C", [&](uint32_t p) { return Qor_Lvds_Common_Data_I2cTransfer(p, &request, &result); }},
      {"I2C extended", [&](uint32_t p) { return Qor_Lvds_Common_Data_I2cTransferEx(p, &request, &result); }},
      {"SPI", [&](uint32_t p) { return Qor_Lvds_Common_Data_SpiTransfer(p, &request, &result); }},
      {"UART", [&](uint32_t p) { return Qor_Lvds_Common_Data_UartTransfer(p, &request, &uartResult); }},
      {"slave device", [&](uint32_t p) { return Qor_Lvds_Common_Data_I2cSlaveDevice_Define(p, &slave); }},
      {"slave device delete", [&](uint32_t p) { return Qor_Lvds_Common_Data_I2cSlaveDevice_Delete(p, deleteRecord); }},
      {"slave register", [&](uint32_t p) { return Qor_Lvds_Common_Data_I2cSlaveRegister_Define(p, &slaveRegister); }},
      {"slave register delete",
       [&](uint32_t p) { return Qor_Lvds_Common_Data_I2cSlaveRegister_Delete(p, &slaveRegisterDelete); }},
      {"cleanup", [&](uint32_t p) { return Qor_Lvds_Common_Data_Transfer_Cleanup(p); }},
  };
  expectEachRefusesOtherPorts(calls, {QOR_ERR_LVDS_WRONG_INTERFACE_TYPE, "LVDS Interface expected"}, can, kClosedPort);

  // Each entry names its call, the code it must return and the text the last error must contain.
  // The flag refusals give an empty text, so for them only the code is checked.
  const struct {
    const char* name;
    std::function<uint32_t()> call;
    uint32_t code;
    const char* text;
  } refusals[] = {
      {"an unknown property", [&] { return Qor_Lvds_Common_Data_Property_SetById(port, 14, 1, value); },
       QOR_ERR_LVDS_INVALID_PARAMETER, "property id is unknown"},
      {"a property longer than a record",
       [&] {
         // A property request carries 8 bytes before its value (see 256), so
         // kGeneratorParameterLength - 8 is the largest value; this is one byte more.
         std::vector<uint8_t> large(kGeneratorParameterLength - 7);
         return Qor_Lvds_Common_Data_Property_SetById(port, 3, uint16_t(large.size()), large.data());
       },
       QOR_ERR_LVDS_INVALID_PARAMETER, "too many data bytes"},
      {"a register write flag",
       [&] {
         Qor_Lvds_Data_RegisterWrite_t w{};
         // A flag bit the write refuses; the accepted writes below use 3 and DATA|1.
         w.flags = 16;
         return Qor_Lvds_Common_Data_Register_Write(port, &w);
       },
       QOR_ERR_LVDS_UNKNOWN_FLAG, ""},
      {"a data length of 256",
       [&] {
         Qor_Lvds_Data_RegisterWrite_t w{};
         w.flags = QOR_LVDS_REGISTER_FLAG_DATA;
         // With the data flag the length is checked: 256 is 0x100, and its set bit above the low
         // byte is refused as a reserved byte. Without the flag the length is not read (see 285).
         w.dataLength = 256;
         return Qor_Lvds_Common_Data_Register_Write(port, &w);
       },
       QOR_ERR_LVDS_INVALID_PARAMETER, "reserved bytes have to be zero"},
      {"a register read flag",
       [&] {
         // Field order is flags, register, device, length; flags 8 is refused.
         Qor_Lvds_Data_RegisterRead_t r{8, 0, 0, 0};
         return Qor_Lvds_Common_Data_Register_Read(port, &r, &readResult);
       },
       QOR_ERR_LVDS_UNKNOWN_FLAG, ""},
      {"nine I2C tx bytes",
       [&] {
         // Nine zero bytes, one over the eight the plain transfer takes; the extended one takes 20
         // (see 367).
         auto r = transfer(0x50, Bytes(9), 0);
         return Qor_Lvds_Common_Data_I2cTransfer(port, &r, &result);
       },
       QOR_ERR_LVDS_INVALID_PARAMETER, "max number of tx bytes = 8"},
      {"nine I2C rx bytes",
       [&] {
         auto r = transfer(0x50, Bytes(1), 9);
         return Qor_Lvds_Common_Data_I2cTransfer(port, &r, &result);
       },
       QOR_ERR_LVDS_INVALID_PARAMETER, "max number of rx bytes = 8"},
      {"the plain I2C's option flag",
       [&] {
         // Flag 1 is the option the extended transfer takes (see 369); the plain one refuses it.
         auto r = transfer(0x50, Bytes(1), 0, 1);
         return Qor_Lvds_Common_Data_I2cTransfer(port, &r, &result);
       },
       QOR_ERR_LVDS_UNKNOWN_FLAG, ""},
      {"the extended I2C's flag 2",
       [&] {
         // The extended transfer accepts flag 1 only, so 2 is refused.
         auto r = transfer(0x50, Bytes(1), 0, 2);
         return Qor_Lvds_Common_Data_I2cTransferEx(port, &r, &result);
       },
       QOR_ERR_LVDS_UNKNOWN_FLAG, ""},
      {"the I2C reserved byte",
       [&] {
         auto r = transfer(0x50, Bytes(1), 0);
         // Set after transfer(), which leaves the reserved byte zero.
         r.reserved = 1;
         return Qor_Lvds_Common_Data_I2cTransfer(port, &r, &result);
       },
       QOR_ERR_LVDS_INVALID_PARAMETER, "reserved bytes have to be zero"},
      {"nine SPI tx bytes",
       [&] {
         auto r = transfer(0, Bytes(9), 0);
         return Qor_Lvds_Common_Data_SpiTransfer(port, &r, &result);
       },
       QOR_ERR_LVDS_INVALID_PARAMETER, "max number of tx bytes = 8"},
      {"the SPI reserved bytes",
       [&] {
         // For SPI the address field counts as reserved: 1 is refused, while the SPI transfers
         // below pass 0.
         auto r = transfer(1, Bytes(1), 0);
         return Qor_Lvds_Common_Data_SpiTransfer(port, &r, &result);
       },
       QOR_ERR_LVDS_INVALID_PARAMETER, "reserved bytes have to be zero"},
      {"a UART flag",
       [&] {
         // UART takes flags 0 to 3 (see the modes at 407); 4 is refused.
         auto r = transfer(0, Bytes(1), 0, 4);
         return Qor_Lvds_Common_Data_UartTransfer(port, &r, &uartResult);
       },
       QOR_ERR_LVDS_UNKNOWN_FLAG, ""},
      {"a slave device flag",
       [&] {
         // Flags come first in this record; the accepted device at 327 uses 0x11, and 32 is
         // refused.
         Qor_Lvds_Data_I2cSlaveDevice_t d{32, 0x50, 0, 0};
         return Qor_Lvds_Common_Data_I2cSlaveDevice_Define(port, &d);
       },
       QOR_ERR_LVDS_UNKNOWN_FLAG, ""},
      {"a slave device delete's reserved byte",
       [&] {
         const uint8_t d[4] = {0x50, 0, 1, 0};
         return Qor_Lvds_Common_Data_I2cSlaveDevice_Delete(port, d);
       },
       QOR_ERR_LVDS_INVALID_PARAMETER, "reserved bytes have to be zero"},
      {"a slave register flag",
       [&] {
         // Flags 4 are refused; the accepted register at 330 uses 2.
         Qor_Lvds_Data_I2cSlaveRegister_t r{4, 0x50, {}, 1, 2};
         return Qor_Lvds_Common_Data_I2cSlaveRegister_Define(port, &r);
       },
       QOR_ERR_LVDS_UNKNOWN_FLAG, ""},
      {"a slave register delete's reserved byte",
       [&] {
         // Address, reserved byte, register: the 1 in the middle is refused, as {0x48, 0, 0x05} at
         // 355 is accepted.
         Qor_Lvds_Data_I2cSlaveRegisterDelete_t r{0x50, 1, 2};
         return Qor_Lvds_Common_Data_I2cSlaveRegister_Delete(port, &r);
       },
       QOR_ERR_LVDS_INVALID_PARAMETER, "reserved bytes have to be zero"},
      {"no record", [&] { return Qor_Lvds_Common_Data_Register_Write(port, nullptr); }, QOR_ERR_LVDS_INVALID_PARAMETER,
       "is NULL"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.call(), r.code);
    EXPECT_TRUE(lastErrorSays(r.text)) << lastError();
  }
  // Neither the port checks nor the record checks let a single request reach the channel.
  EXPECT_TRUE(data_->requests().empty());
}

TEST_F(DataRoad, PropertiesGoAsSentAndComeBackBoundedByTheRoomAndWhatArrived) {
  const uint32_t port = open(1);
  // Fills the record exactly: kGeneratorParameterLength minus the 8 bytes of request word, id and
  // length.
  const std::vector<uint8_t> largest(kGeneratorParameterLength - 8, 0x5A);
  ASSERT_EQ(Qor_Lvds_Common_Data_Property_SetById(port, 13, uint16_t(largest.size()), largest.data()), 0u)
      << lastError();
  EXPECT_EQ(data_->property(13), largest);
  const uint8_t mode = 2;
  ASSERT_EQ(Qor_Lvds_Common_Data_Property_SetById(port, 0, 1, &mode), 0u) << lastError();
  // Worked: request word 2 in four bytes, id 0 in two, length 1 in two (low byte first), then the
  // value 2.
  EXPECT_EQ(lastParameters(kData), (Bytes{2, 0, 0, 0, 0, 0, 1, 0, 2}));

  // The stored value takes 3 bytes, so a room of 2 is refused before anything is copied; value[0]
  // keeps its 0xAA. The text is matched as the library prints it.
  data_->setProperty(5, {1, 2, 3});
  uint8_t value[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  uint16_t length = 2;
  EXPECT_EQ(Qor_Lvds_Common_Data_Property_GetById(port, 5, &length, value), QOR_ERR_LVDS_USER_BUFFER_TOO_SMALL);
  EXPECT_TRUE(lastErrorSays("the proeperty value needs 3 bytes")) << lastError();
  EXPECT_EQ(value[0], 0xAA);
  length = 4;
  ASSERT_EQ(Qor_Lvds_Common_Data_Property_GetById(port, 5, &length, value), 0u) << lastError();
  // Length becomes the 3 bytes copied, and the fourth byte of the room keeps 0xAA (see 267).
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(Bytes(value, value + 4), (Bytes{1, 2, 3, 0xAA}));
  // A get is request word 3, then the id in two bytes and two zero bytes.
  EXPECT_EQ(lastParameters(kData), (Bytes{3, 0, 0, 0, 5, 0, 0, 0}));

  // A controller that declares more than it sends gives no value.
  device_->expect(kData, {3, 0, 0, 0, 6, 0, 0, 0}).answer({3, 0, 0, 0, 6, 0, 200, 0, 1, 2});
  // The answer's length field says 200 but only two value bytes follow, so the call fails and
  // leaves length at the room it was given.
  length = 4;
  EXPECT_EQ(Qor_Lvds_Common_Data_Property_GetById(port, 6, &length, value), QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED);
  EXPECT_EQ(length, 4u);
}

TEST_F(DataRoad, RegisterWritesSendTheValueOrTheirDataAndWaitUntilTheControllerIsDone) {
  const uint32_t port = open(1);
  // The channel reports done on the third poll, so a write is one start request followed by three
  // polls.
  data_->setPollsUntilDone(3);
  Qor_Lvds_Data_RegisterWrite_t single{};
  // No data flag: the single value is written, and the flags are recorded as given (3).
  single.flags = 3;
  single.registerAddress = 0x1234;
  single.device = 0x50;
  single.value = 0x77;
  single.dataLength = 0xFFFFFF00;  // not looked at without data
  ASSERT_EQ(Qor_Lvds_Common_Data_Register_Write(port, &single), 0u) << lastError();
  // Request 4 starts the write and three polls of request 6 follow it.
  EXPECT_EQ(data_->requests(), (std::vector<uint32_t>{4, 6, 6, 6}));
  Qor_Lvds_Data_RegisterWrite_t block{};
  block.flags = QOR_LVDS_REGISTER_FLAG_DATA | 1;
  block.registerAddress = 0x10;
  block.device = 0x51;
  block.dataLength = 3;
  block.data[0] = 0xA1;
  block.data[1] = 0xA2;
  block.data[2] = 0xA3;
  ASSERT_EQ(Qor_Lvds_Common_Data_Register_Write(port, &block), 0u) << lastError();
  // The block's flags are recorded as 5, so DATA|1 is 4|1 here.
  EXPECT_EQ(data_->registerWrites(), (std::vector<emulator::LvdsDataChannel::RegisterWrite>{
                                         {3, 0x50, 0x1234, {0x77}}, {5, 0x51, 0x10, {0xA1, 0xA2, 0xA3}}}));
  // Three bytes from register 0x10 fill 0x10, 0x11 and 0x12, so 0x12 holds the last one, 0xA3.
  EXPECT_EQ(data_->registerValue(0x51, 0x12), 0xA3);
}

TEST_F(DataRoad, RegisterReadsGiveTheValueOrABlockNoLongerThanArrived) {
  const uint32_t port = open(1);
  // Device 0x40 gets registers 0x20..0x23 holding 0xB0..0xB3.
  for (uint16_t r = 0; r < 4; ++r) data_->setRegister(0x40, uint16_t(0x20 + r), uint8_t(0xB0 + r));
  Qor_Lvds_Data_RegisterReadResult_t result;
  // The 0xAA fill shows every byte the read does not write.
  std::memset(&result, 0xAA, sizeof result);
  // Without the data flag the length 9 is ignored; the single value comes back, and dataLength and
  // reserved are set to zero.
  Qor_Lvds_Data_RegisterRead_t request{0, 0x21, 0x40, 9};
  ASSERT_EQ(Qor_Lvds_Common_Data_Register_Read(port, &request, &result), 0u) << lastError();
  EXPECT_EQ(result.value, 0xB1);
  EXPECT_EQ(result.dataLength, 0u);
  EXPECT_EQ(result.reserved, 0u);
  EXPECT_EQ(lastParameters(kData), (Bytes{6, 0, 0, 0})) << "the poll";

  // Four bytes from register 0x20 give 0xB0..0xB3, and the fifth byte of data keeps its fill.
  request = {QOR_LVDS_REGISTER_FLAG_DATA, 0x20, 0x40, 4};
  ASSERT_EQ(Qor_Lvds_Common_Data_Register_Read(port, &request, &result), 0u) << lastError();
  EXPECT_EQ(result.dataLength, 4u);
  EXPECT_EQ(Bytes(result.data, result.data + 5), (Bytes{0xB0, 0xB1, 0xB2, 0xB3, 0xAA}));

  // The channel now reports 200 bytes and sends fewer, so the read fails and copies none of them.
  data_->reportCount(200);
  std::memset(&result, 0xAA, sizeof result);
  EXPECT_EQ(Qor_Lvds_Common_Data_Register_Read(port, &request, &result), QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED);
  EXPECT_EQ(result.data[0], 0xAA) << "nothing of an answer that lies about its count";
}

TEST_F(DataRoad, I2cTransfersReachTheEmulatedSlaveAndItsCountsAreBounded) {
  const uint32_t port = open(1);
  // Flags 0x11, address 0x48; the request at 329 sends the address before the flags.
  const Qor_Lvds_Data_I2cSlaveDevice_t device{0x11, 0x48, 3, 0};
  ASSERT_EQ(Qor_Lvds_Common_Data_I2cSlaveDevice_Define(port, &device), 0u) << lastError();
  EXPECT_EQ(lastParameters(kData), (Bytes{13, 0, 0, 0, 0x48, 0x11, 3, 0}));
  const Qor_Lvds_Data_I2cSlaveRegister_t slaveRegister{2, 0x48, {}, 0x05, 0x1234};
  ASSERT_EQ(Qor_Lvds_Common_Data_I2cSlaveRegister_Define(port, &slaveRegister), 0u) << lastError();
  // Worked: request 15, address, flags, two zero bytes, register 0x05 in two bytes, then the value
  // 0x1234 low byte first (0x34, 0x12).
  EXPECT_EQ(lastParameters(kData), (Bytes{15, 0, 0, 0, 0x48, 2, 0, 0, 0x05, 0, 0x34, 0x12}));

  // Register 5 of the slave, then the two written after it.
  auto request = transfer(0x48, {0x05, 0x00, 0x00, 0x7A, 0x7B}, 3);
  Qor_Lvds_Data_TransferResult_t result{};
  ASSERT_EQ(Qor_Lvds_Common_Data_I2cTransfer(port, &request, &result), 0u) << lastError();
  EXPECT_EQ(result.status, 0u);
  EXPECT_EQ(result.rxCount, 3u);
  EXPECT_EQ(Bytes(result.rxData, result.rxData + 3), (Bytes{0x00, 0x00, 0x7A}));
  // The last data frame is the poll (request 8), not the transfer's start.
  EXPECT_EQ(Bytes(lastParameters(kData)), (Bytes{8, 0, 0, 0})) << "the poll";

  // An address without a device is not acknowledged: the call succeeds with the status.
  request = transfer(0x49, {0x05}, 1);
  ASSERT_EQ(Qor_Lvds_Common_Data_I2cTransfer(port, &request, &result), 0u) << lastError();
  EXPECT_EQ(result.status, 1u);
  EXPECT_EQ(result.rxCount, 0u);

  // Twelve reported, eight taken.
  request = transfer(0x48, {0x05}, 8);
  data_->reportCount(12);
  ASSERT_EQ(Qor_Lvds_Common_Data_I2cTransfer(port, &request, &result), 0u) << lastError();
  // Twelve reported, but rxCount and the copy stop at the eight the plain transfer allows.
  EXPECT_EQ(result.rxCount, 8u);

  // Address 0x48, reserved 0, register 0x05.
  const Qor_Lvds_Data_I2cSlaveRegisterDelete_t gone{0x48, 0, 0x05};
  ASSERT_EQ(Qor_Lvds_Common_Data_I2cSlaveRegister_Delete(port, &gone), 0u) << lastError();
  EXPECT_FALSE(data_->slaveRegisters().contains({0x48, 0x05}));
  const uint8_t deviceGone[4] = {0x48, 0, 0, 0};
  ASSERT_EQ(Qor_Lvds_Common_Data_I2cSlaveDevice_Delete(port, deviceGone), 0u) << lastError();
  EXPECT_TRUE(data_->slaveDevices().empty());
}

TEST_F(DataRoad, TheExtendedI2cTransferSendsItsOptionAndCountsAcknowledgeBits) {
  const uint32_t port = open(1);
  const Qor_Lvds_Data_I2cSlaveDevice_t device{0, 0x48, 0, 0};
  ASSERT_EQ(Qor_Lvds_Common_Data_I2cSlaveDevice_Define(port, &device), 0u) << lastError();
  // Twenty tx bytes and twelve rx bytes, both above the plain transfer's bound of eight.
  Bytes tx(20);
  for (size_t i = 0; i < tx.size(); ++i) tx[i] = uint8_t(i);
  auto request = transfer(0x48, tx, 12, 1);
  // With kind 0 the library counts the set bits of the status: 0x0B is 1011 in binary, so 3. With
  // kind 1 the status is passed on as 0x0B.
  const struct { uint8_t status, kind, expected; } statuses[] = {{0x0B, 0, 3}, {0x0B, 1, 0x0B}};
  for (const auto& s : statuses) {
    data_->setI2cStatus(s.status, s.kind);
    Qor_Lvds_Data_TransferResult_t result{};
    ASSERT_EQ(Qor_Lvds_Common_Data_I2cTransferEx(port, &request, &result), 0u) << lastError();
    EXPECT_EQ(result.status, s.expected);
    EXPECT_EQ(result.rxCount, 12u) << "no limit of eight";
    // Each tx byte after the first went to the register before its own position.
    EXPECT_EQ(result.rxData[0], 1u);
    EXPECT_EQ(result.rxData[11], 12u);
  }
  const auto frames = device_->recorder().frames();
  // The transfer's start frame is the one whose first parameter word is 7.
  const auto start = std::find_if(frames.begin(), frames.end(),
                                  [](const auto& f) { return f.command() == kData && f.parameterWord(0) == 7; });
  ASSERT_NE(start, frames.end());
  // Request 7, tx count 20, rx count 12, address 0x48, flags 1, then the 20 tx bytes as sent.
  Bytes expected = {7, 0, 0, 0, 20, 12, 0x48, 1};
  expected.insert(expected.end(), tx.begin(), tx.end());
  EXPECT_EQ(Bytes(start->parameters().begin(), start->parameters().end()), expected);

  // More reported than the 12 asked for and than arrived: the call fails and rxData keeps its
  // fill.
  data_->reportCount(100);
  Qor_Lvds_Data_TransferResult_t result;
  std::memset(&result, 0xAA, sizeof result);
  EXPECT_EQ(Qor_Lvds_Common_Data_I2cTransferEx(port, &request, &result), QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED);
  EXPECT_EQ(result.rxData[0], 0xAA);
}

TEST_F(DataRoad, SpiAndUartTransfersCarryTheirBytesAndTimeStamps) {
  const uint32_t port = open(1);
  auto spi = transfer(0, {1, 2, 3}, 5);
  Qor_Lvds_Data_TransferResult_t result{};
  ASSERT_EQ(Qor_Lvds_Common_Data_SpiTransfer(port, &spi, &result), 0u) << lastError();
  EXPECT_EQ(result.rxCount, 5u);
  // Five bytes asked for, three sent: the emulated channel answers with the tx bytes again from
  // the start, 1,2,3,1,2.
  EXPECT_EQ(Bytes(result.rxData, result.rxData + 5), (Bytes{1, 2, 3, 1, 2}));

  const struct {
    uint32_t flags;
    uint8_t mode;
  } modes[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.flags);
    auto uart = transfer(0, {0x41, 0x42}, 2, m.flags);
    Qor_Lvds_Data_UartResult_t uartResult;
    std::memset(&uartResult, 0xAA, sizeof uartResult);
    ASSERT_EQ(Qor_Lvds_Common_Data_UartTransfer(port, &uart, &uartResult), 0u) << lastError();
    EXPECT_EQ(uartResult.rxCount, 2u);
    EXPECT_EQ(uartResult.status, 0u);
    // With time stamps the data starts with one 8-byte stamp for each received byte, before the
    // bytes themselves.
    const bool stamped = (m.flags & QOR_LVDS_UART_FLAG_TIME_STAMPS) != 0;
    if (stamped) {
      uint64_t stamps[2];
      std::memcpy(stamps, uartResult.data, sizeof stamps);
      EXPECT_EQ(stamps[0], emulator::LvdsDataChannel::timeStampOf(0));
      EXPECT_EQ(stamps[1], emulator::LvdsDataChannel::timeStampOf(1));
    }
    // Two received bytes: two 8-byte stamps take 16 bytes.
    const size_t at = stamped ? 16 : 0;
    EXPECT_EQ(Bytes(uartResult.data + at, uartResult.data + at + 3), (Bytes{0x41, 0x42, 0xAA}));
  }
  const auto frames = device_->recorder().frames();
  // Request 11, tx count 2, rx count 2, mode 3, a zero byte, then 0x41, 0x42. Only the flags-3
  // transfer sends mode 3, so exactly one frame matches.
  EXPECT_EQ(std::count_if(frames.begin(), frames.end(),
                          [](const auto& f) {
                            return f.command() == kData && Bytes(f.parameters().begin(), f.parameters().end()) ==
                                                               Bytes{11, 0, 0, 0, 2, 2, 3, 0, 0x41, 0x42};
                          }),
            1)
      << "the mode byte follows the flags";
  ASSERT_EQ(Qor_Lvds_Common_Data_Transfer_Cleanup(port), 0u) << lastError();
  // Cleanup sends only request 17 and no poll.
  EXPECT_EQ(lastParameters(kData), (Bytes{17, 0, 0, 0}));
}

TEST_F(DataRoad, AnOperationTheControllerNeverFinishesEndsAfterTwoSecondsWithItsText) {
  const uint32_t port = open(1);
  // Zero polls means the channel never reports done, so each operation runs into the two-second
  // wait.
  data_->setPollsUntilDone(0);
  Qor_Lvds_Data_RegisterWrite_t write{};
  Qor_Lvds_Data_RegisterRead_t read{};
  Qor_Lvds_Data_RegisterReadResult_t readResult{};
  auto request = transfer(0x48, {1}, 1);
  Qor_Lvds_Data_TransferResult_t result{};
  Qor_Lvds_Data_UartResult_t uartResult{};
  const struct {
    const char* text;
    std::function<uint32_t()> call;
  } operations[] = {
      {"write operation did not finish within timeout",
       [&] { return Qor_Lvds_Common_Data_Register_Write(port, &write); }},
      {"read operation did not finish within timeout",
       [&] { return Qor_Lvds_Common_Data_Register_Read(port, &read, &readResult); }},
      {"I2C transfer did not finish within timeout",
       [&] { return Qor_Lvds_Common_Data_I2cTransfer(port, &request, &result); }},
      {"SPI transfer did not finish within timeout",
       [&] {
         auto spi = transfer(0, {1}, 1);
         return Qor_Lvds_Common_Data_SpiTransfer(port, &spi, &result);
       }},
      {"UART transfer did not finish within timeout",
       [&] {
         auto uart = transfer(0, {1}, 1);
         return Qor_Lvds_Common_Data_UartTransfer(port, &uart, &uartResult);
       }},
  };
  for (const auto& o : operations) {
    SCOPED_TRACE(o.text);
    // Measured on the steady clock, so a change of wall time cannot move the bounds.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(o.call(), QOR_ERR_LVDS_TIMEOUT);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(lastErrorSays(o.text)) << lastError();
    EXPECT_GE(took, std::chrono::milliseconds(2000));
    // The wait ends at the first answer after two seconds: one more exchange at most, within the port's time-out.
    EXPECT_LT(took, std::chrono::milliseconds(2000 + Qor_GetResponseTimeout(port) + 1000));
  }
}

TEST_F(DataRoad, ARefusedPollAndACutAnswerEndTheWaitWithTheirCodes) {
  const uint32_t port = open(1);
  Qor_Lvds_Data_RegisterWrite_t write{};
  // The next poll (request 6) is refused with 0x1F, and the write returns that code unchanged.
  data_->refuseNext(6, 0x1F);
  EXPECT_EQ(Qor_Lvds_Common_Data_Register_Write(port, &write), 0x1Fu);
  data_->refuseNext(4, 0x20);
  EXPECT_EQ(Qor_Lvds_Common_Data_Register_Write(port, &write), 0x20u);
  // The first write made a start and a refused poll; the second, whose start was refused, made a
  // start only.
  EXPECT_EQ(data_->requests(), (std::vector<uint32_t>{4, 6, 4})) << "no poll after a refused start";
  // Poll answers are cut to 4 bytes, too short for the library to read a result from.
  data_->cutPollAnswers(4);
  EXPECT_EQ(Qor_Lvds_Common_Data_Register_Write(port, &write), QOR_ERR_LVDS_RESPONSE_BUFFER_UNDERSIZED);
}

// The same road on kComboModel, the model the next test calls the second generation.
class ComboDataRoad : public LvdsGeneratorRoad {
 protected:
  ComboDataRoad() : LvdsGeneratorRoad(kComboModel) {}
};

TEST_F(ComboDataRoad, TheLargestCountsFitTheRecordsOnTheSecondGeneration) {
  const uint32_t port = open(1);
  Qor_Lvds_Data_RegisterWrite_t block{};
  block.flags = QOR_LVDS_REGISTER_FLAG_DATA_ALT;
  block.registerAddress = 0x100;
  block.device = 0x52;
  block.dataLength = QOR_LVDS_DATA_MAX_BYTES;
  // XOR with 0x5A makes each byte differ from its index.
  for (uint32_t i = 0; i < QOR_LVDS_DATA_MAX_BYTES; ++i) block.data[i] = uint8_t(i ^ 0x5A);
  ASSERT_EQ(Qor_Lvds_Common_Data_Register_Write(port, &block), 0u) << lastError();
  const Qor_Lvds_Data_RegisterRead_t request{QOR_LVDS_REGISTER_FLAG_DATA, 0x100, 0x52, 255};
  Qor_Lvds_Data_RegisterReadResult_t result{};
  ASSERT_EQ(Qor_Lvds_Common_Data_Register_Read(port, &request, &result), 0u) << lastError();
  EXPECT_EQ(result.dataLength, 255u);
  EXPECT_EQ(0, std::memcmp(result.data, block.data, 255));

  Bytes tx(255);
  for (size_t i = 0; i < tx.size(); ++i) tx[i] = uint8_t(i);
  auto uart = transfer(0, tx, 255, QOR_LVDS_UART_FLAG_TIME_STAMPS);
  Qor_Lvds_Data_UartResult_t uartResult{};
  ASSERT_EQ(Qor_Lvds_Common_Data_UartTransfer(port, &uart, &uartResult), 0u) << lastError();
  EXPECT_EQ(uartResult.rxCount, 255u);
  uint64_t lastStamp = 0;
  // With 255 stamps of 8 bytes each, the last stamp starts at 254 * 8 = 2032.
  std::memcpy(&lastStamp, uartResult.data + 254 * 8, sizeof lastStamp);
  EXPECT_EQ(lastStamp, emulator::LvdsDataChannel::timeStampOf(254));
  // The stamps take 255 * 8 = 2040 bytes, so data byte 254 is at 2040 + 254 = 2294 and holds tx
  // byte 254.
  EXPECT_EQ(uartResult.data[255 * 8 + 254], 254u) << "the bytes after the 255 stamps fill the record";

  const Qor_Lvds_Data_I2cSlaveDevice_t device{0, 0x30, 0, 0};
  ASSERT_EQ(Qor_Lvds_Common_Data_I2cSlaveDevice_Define(port, &device), 0u) << lastError();
  auto i2c = transfer(0x30, tx, 255);
  Qor_Lvds_Data_TransferResult_t i2cResult{};
  ASSERT_EQ(Qor_Lvds_Common_Data_I2cTransferEx(port, &i2c, &i2cResult), 0u) << lastError();
  EXPECT_EQ(i2cResult.rxCount, 255u);
  // As at 378, rx byte i holds tx byte i + 1: byte 253 is 254.
  EXPECT_EQ(i2cResult.rxData[253], 254u);
}

}  // namespace
}  // namespace qor::test
