// Resistor decades the firmware sets, on the whole road: this process's library, the daemon as a process and an
// emulated resistor device (its I/O interface opens as a resistor interface) whose decades a test reads.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_emulator/frame.hpp"
#include "qor_emulator/io/resistor_decades_firmware.hpp"
#include "qor_resistors.h"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;

// Interface 1 runs the IO firmware and opens as the resistor interface, and interface 2 runs the
// CAN firmware. The two codes are the library's module 0x10 with its errors 3 and 4.
constexpr uint32_t kResistorModel = 76;
constexpr uint8_t kIoFirmwareCode = 12;
constexpr uint8_t kDecadesCommand = 0x27;
constexpr uint32_t kWrongInterface = 0x02100003;
constexpr uint32_t kInvalidParameter = 0x02100004;

bool lastTextHas(const std::string& text) {
  return std::string(Qor_GetLastErrorDescription()).find(text) != std::string::npos;
}

class ResistorsFirmwareRoad : public InterfaceFixture {
 protected:
  ResistorsFirmwareRoad() : InterfaceFixture({kResistorModel, {{kIoFirmwareCode, 1}, {kCanFirmwareCode, 2}}}) {}

  void SetUp() override {
    InterfaceFixture::SetUp();
    // The emulated firmware holds the decade values that the tests read directly through decades_.
    decades_ = emulator::ResistorDecadesFirmware::attachTo(*device_, 2);
    port_ = open(1);
  }

  size_t commandsSent() const {
    // Only decades commands are counted, so a test can show that a refusal happened before
    // anything reached the firmware.
    size_t sent = 0;
    for (const auto& frame : device_->recorder().frames()) sent += frame.command() == kDecadesCommand ? 1 : 0;
    return sent;
  }

  std::shared_ptr<emulator::ResistorDecadesFirmware> decades_;
  uint32_t port_ = QOR_NO_PORT;
};

TEST_F(ResistorsFirmwareRoad, ValuesSetAreTheDevicesAndReadBack) {
  EXPECT_EQ(Qor_Resistors_GetNumberOfResistors(port_), 2u);
  const uint32_t indexes[] = {1, 0};
  // 4294967295 is far above the FPGA road's value limit, yet it goes through, because this road
  // makes no local value check.
  const uint32_t values[] = {4'294'967'295u, 1234};
  ASSERT_EQ(Qor_Resistors_Values_Set(port_, 2, indexes, values), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(decades_->value(0), 1234u);
  EXPECT_EQ(decades_->value(1), 4'294'967'295u) << "the firmware judges the values";

  const auto set = device_->recorder().waitForCommand(kDecadesCommand, std::chrono::seconds(1));
  ASSERT_TRUE(set);
  // After an 8-byte head whose second word is 2, each entry takes 12 bytes in the caller's order:
  // the index, the value in little-endian (0xFFFFFFFF, then 1234 = 0x04D2), and four zero bytes.
  EXPECT_EQ(Bytes(set->parameters().begin(), set->parameters().end()),
            (Bytes{3, 0, 0, 0, 2, 0, 0, 0, 1,    0,    0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                   0, 0, 0, 0, 0, 0, 0, 0, 0xD2, 0x04, 0, 0, 0,    0,    0,    0}));

  uint32_t read[2] = {};
  ASSERT_EQ(Qor_Resistors_Values_Get(port_, 2, indexes, read), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(std::vector<uint32_t>(read, read + 2), (std::vector<uint32_t>{4'294'967'295u, 1234}));

  const uint32_t one[] = {1};
  // Resetting decade 1 zeroes only decade 1; decade 0 keeps 1234.
  ASSERT_EQ(Qor_Resistors_Reset(port_, 1, one), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(decades_->value(1), 0u);
  EXPECT_EQ(decades_->value(0), 1234u);

  // A count of 0 with null arrays passes the local checks and succeeds.
  EXPECT_EQ(Qor_Resistors_Values_Get(port_, 0, nullptr, nullptr), 0u) << "the head alone";
}

TEST_F(ResistorsFirmwareRoad, TheFirmwareJudgesIndexesAndItsRefusalComesBack) {
  const uint32_t indexes[] = {2};
  const uint32_t values[] = {500};
  // Index 2 is not checked locally on this road, so the firmware's own refusal code comes back
  // unchanged after one command.
  EXPECT_EQ(Qor_Resistors_Values_Set(port_, 1, indexes, values), emulator::kResistorsFirmwareRefusal);
  EXPECT_EQ(commandsSent(), 1u) << "sent to the firmware";
}

TEST_F(ResistorsFirmwareRoad, WhatTheRecordOrTheAnswerCannotCarryIsRefused) {
  struct Case {
    const char* what;
    uint32_t count;
    bool nullIndexes;
    uint32_t index;
    const char* text;
  };
  // Each case is refused locally with invalid parameter. 4094 values exceed one answer; 0x10001 is
  // 65537, which does not fit a u16 index; and null indexes come with count 1.
  const Case cases[] = {
      {"more values than one answer holds", 4094, false, 0, "invalid count '4094'"},
      {"an index the record's u16 would cut", 1, false, 0x10001, "invalid resistor index '65537'"},
      {"null indexes with a count", 1, true, 0, "indexes"},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> indexes(c.count, c.index);
    std::vector<uint32_t> values(c.count, 0);
    EXPECT_EQ(Qor_Resistors_Values_Get(port_, c.count, c.nullIndexes ? nullptr : indexes.data(), values.data()),
              kInvalidParameter)
        << c.what;
    EXPECT_TRUE(lastTextHas(c.text)) << c.what << ": " << Qor_GetLastErrorDescription();
  }
  // This count covers all three cases together.
  EXPECT_EQ(commandsSent(), 0u) << "nothing sent";
}

TEST_F(ResistorsFirmwareRoad, AnAnswerWithFewerValuesThanAskedIsRefused) {
  // The emulator answers each Get with one value fewer than asked. The call must fail and leave
  // the second output as the caller set it.
  decades_->shortenGetAnswersBy(1);
  const uint32_t indexes[] = {0, 1};
  uint32_t values[2] = {7, 7};
  EXPECT_EQ(Qor_Resistors_Values_Get(port_, 2, indexes, values), kInvalidParameter);
  EXPECT_EQ(values[1], 7u) << "nothing read from bytes that never came";
}

TEST_F(ResistorsFirmwareRoad, OnlyAResistorInterfaceIsServed) {
  const uint32_t can = open(2);
  // Interface 2 is the CAN interface, so the interface check refuses it with the wrong-interface
  // code and its text.
  EXPECT_EQ(Qor_Resistors_Reset(can, 0, nullptr), kWrongInterface);
  EXPECT_TRUE(lastTextHas("RESISTORS Interface expected")) << Qor_GetLastErrorDescription();
  const uint32_t badHandle = Qor_CheckPortHandle(QOR_MAX_PORTS + 1);
  // An out-of-range handle returns exactly what Qor_CheckPortHandle reports for it, and neither
  // call sends a command.
  EXPECT_EQ(Qor_Resistors_Reset(QOR_MAX_PORTS + 1, 0, nullptr), badHandle);
  EXPECT_EQ(commandsSent(), 0u);
}

}  // namespace
}  // namespace qor::test
