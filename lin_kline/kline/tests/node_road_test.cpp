// Node properties and diagnostic configurations on the whole road, against the request table of an emulated
// K-Line controller.
#include <functional>
#include <vector>

#include "kline_test_support.hpp"
#include "qor_test/refused_calls.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;

// The command numbers under which the emulated controller expects property and diagnostic
// requests.
constexpr uint8_t kPropertyCommand = 0x21;
constexpr uint8_t kDiagCommand = 0xA0;

using KLineNode = KLineFixture;

TEST_F(KLineNode, PropertiesByIdAreTheFirmwaresFromZero) {
  const uint32_t port = open(kKLineInterface);
  // Ids 1 to 3 map to firmware properties 0 to 2.
  for (uint16_t id : {1, 2, 3}) {
    const auto property = static_cast<uint8_t>(id - 1);
    // Set request: word 0, the property, then the value in little-endian order.
    device_->expect(kPropertyCommand, {0, 0, 0, 0, property, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}).answer({0, 0, 0, 0});
    // Get request: word 1 and the property. The answer's bytes 8 to 11 hold the value in
    // little-endian order, so id 2 reads as 0xA0000002.
    device_->expect(kPropertyCommand, {1, 0, 0, 0, property, 0, 0, 0})
        .answer({1, 0, 0, 0, property, 0, 0, 0, static_cast<uint8_t>(id), 0, 0, 0xA0});
    EXPECT_EQ(Qor_KLine_Node_Property_SetById(port, id, 0x12345678), 0u) << Qor_GetLastErrorDescription();
    uint32_t value = 0;
    EXPECT_EQ(Qor_KLine_Node_Property_GetById(port, id, &value), 0u) << Qor_GetLastErrorDescription();
    EXPECT_EQ(value, 0xA0000000u | id);
  }
}

TEST_F(KLineNode, AnUnknownIdSendsNothing) {
  const uint32_t port = open(kKLineInterface);
  uint32_t value = 7;
  // Only ids 1 to 3 are known, so 0, 4 and 0xFFFF are refused for both set and get.
  for (uint16_t id : {0, 4, 0xFFFF}) {
    EXPECT_EQ(Qor_KLine_Node_Property_SetById(port, id, 1), kUnknownId);
    EXPECT_EQ(Qor_KLine_Node_Property_GetById(port, id, &value), kUnknownId);
  }
  // The text shows the id in lowercase hex with four digits.
  EXPECT_TRUE(lastTextEndsWith("id '0xffff' is unknown"));
  // Refused gets leave the output alone.
  EXPECT_EQ(value, 7u);
}

TEST_F(KLineNode, AFailedOrShortPropertyAnswerLeavesTheValue) {
  const uint32_t port = open(kKLineInterface);
  // The first get fails in the firmware. The second gets 10 bytes, where the value needs 8 + 4 =
  // 12.
  device_->expect(kPropertyCommand, {1, 0, 0, 0, 2, 0, 0, 0}).fail(kFirmwareError, "no property");
  device_->expect(kPropertyCommand, {1, 0, 0, 0, 2, 0, 0, 0}).answer({1, 0, 0, 0, 2, 0, 0, 0, 9, 9});
  uint32_t value = 7;
  EXPECT_EQ(Qor_KLine_Node_Property_GetById(port, 3, &value), kFirmwareError);
  EXPECT_EQ(Qor_KLine_Node_Property_GetById(port, 3, &value), kInvalidParameter);
  EXPECT_TRUE(lastTextEndsWith("response of 10 bytes is too short"));
  // A null output is refused as an invalid parameter.
  EXPECT_EQ(Qor_KLine_Node_Property_GetById(port, 3, nullptr), kInvalidParameter);
  // None of the three failing calls wrote the value.
  EXPECT_EQ(value, 7u);
}

// Every function refuses a port of another interface type, and a bad handle gives the core's code.
TEST_F(KLineNode, OtherInterfacesAreRefused) {
  // A CAN port serves as the port of another interface type.
  const uint32_t can = open(kCanInterface);
  uint32_t a = 0, b = 0, c = 0;
  uint8_t byte = 0;
  Qor_KLine_FifoConfig_t fifo{};
  Qor_KLine_Monitor_RegularItem_t item{};
  ExternalEvent event{};
  Qor_KLine_DiagConfigKw2000_t kw2000{};
  Qor_KLine_DiagConfigKw1281_t kw1281{};
  Qor_KLine_DiagConfigIso9141Ford_t iso{};
  Qor_KLine_DiagConfigWBus_t wbus{};
  // Each call has arguments that would otherwise pass, so a refusal can only come from the port.
  const PortCall calls[] = {
      [&](uint32_t p) { return Qor_KLine_Node_Property_SetById(p, 1, 0); },
      [&](uint32_t p) { return Qor_KLine_Node_Property_GetById(p, 1, &a); },
      [&](uint32_t p) { return Qor_KLine_Diag_Config_Kw2000(p, 0, 0, &kw2000); },
      [&](uint32_t p) { return Qor_KLine_Diag_Config_Kw1281(p, 0, 0, &kw1281); },
      [&](uint32_t p) { return Qor_KLine_Diag_Config_Iso9141Ford(p, 0, 0, &iso); },
      [&](uint32_t p) { return Qor_KLine_Diag_Config_WBus(p, 0, 0, &wbus); },
      [&](uint32_t p) { return Qor_KLine_Fifo_Reset(p); },
      [&](uint32_t p) { return Qor_KLine_Fifo_Init(p, 0, &fifo, &a); },
      [&](uint32_t p) { return Qor_KLine_Fifo_Tx_Write(p, 1, &byte); },
      [&](uint32_t p) { return Qor_KLine_Fifo_Tx_GetState(p, &a, &b, &c); },
      [&](uint32_t p) {
        // A count of 1, so the read would not fail on an empty request.
        b = 1;
        return Qor_KLine_Fifo_Rx_Read(p, &a, &b, &byte);
      },
      [&](uint32_t p) { return Qor_KLine_Fifo_Rx_GetState(p, &a, &b, &c); },
      [&](uint32_t p) { return Qor_KLine_Monitor_Config_Regular(p, 0, 0); },
      [&](uint32_t p) { return Qor_KLine_Monitor_Config_Advanced(p, 0, 0, 0, 0); },
      [&](uint32_t p) { return Qor_KLine_Monitor_Start(p); },
      [&](uint32_t p) { return Qor_KLine_Monitor_Stop(p); },
      [&](uint32_t p) { return Qor_KLine_Monitor_Config_Off(p); },
      [&](uint32_t p) { return Qor_KLine_Monitor_EnableEvent(p, &event); },
      [&](uint32_t p) { return Qor_KLine_Monitor_DisableEvent(p); },
      [&](uint32_t p) {
        b = 1;
        return Qor_KLine_Monitor_GetItems_Regular(p, &b, &item);
      },
      [&](uint32_t p) {
        b = 12;
        // 12 bytes of room; the item only serves as a buffer.
        return Qor_KLine_Monitor_GetItems_Advanced(p, &b, &item);
      },
  };
  // QOR_MAX_PORTS + 1 lies past the last port and is the bad handle.
  expectEachRefusesOtherPorts(calls, {kWrongInterface, "K-Line Interface expected!!!"}, can, QOR_MAX_PORTS + 1);
}

// KWP2000 without flags in fast init: the defaults of the record tables, as the controller receives them.
TEST_F(KLineNode, ADiagnosticConfigurationGoesOutAsOneRecord) {
  const uint32_t port = open(kKLineInterface);
  Qor_KLine_DiagConfigKw2000_t config{};
  config.targetAddress = 0x33;
  // InitMode 1 is the fast init.
  config.InitMode = 1;
  Bytes record(84, 0);
  // Byte 0 carries the instance argument (5 here). Byte 1 carries the protocol: 1 to 4 for
  // KWP2000, KW1281, ISO 9141 Ford and W-Bus, as the expectations of the last test show.
  record[0] = 5, record[1] = 1;
  // Pairs of an offset and a 16-bit value stored little-endian, e.g. 10400 = 0x28A0 puts A0 28 at
  // offset 72. The target address 0x33 lands at 10, 30 and 42.
  const uint16_t fields[][2] = {
      {8, 0xF1},  {10, 0x33}, {14, 20},  {18, 1000},  {22, 5000},   {26, 20},     {28, 0xF1},  {30, 0x33}, {36, 1},
      {40, 0xF1}, {42, 0x33}, {44, 300}, {46, 300},   {48, 50},     {50, 50},     {52, 25},    {54, 25},   {58, 20},
      {62, 1000}, {66, 5000}, {70, 20},  {72, 10400}, {76, 0xFFFF}, {78, 0xFFFF}, {80, 0xFFFF}};
  for (const auto& [offset, value] : fields) {
    record[offset] = static_cast<uint8_t>(value);
    record[offset + 1] = static_cast<uint8_t>(value >> 8);
  }
  // The first request is accepted; the same record a second time fails with "busy".
  device_->expect(kDiagCommand, record);
  device_->expect(kDiagCommand, record).fail(kFirmwareError, "busy");
  EXPECT_EQ(Qor_KLine_Diag_Config_Kw2000(port, 5, 0, &config), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_KLine_Diag_Config_Kw2000(port, 5, 0, &config), kFirmwareError);
}

// The checks of the callers' records, in their order, before anything is sent.
TEST_F(KLineNode, RefusedConfigurationsSendNothing) {
  const uint32_t port = open(kKLineInterface);
  struct Case {
    const char* name;
    std::function<uint32_t()> call;
    uint32_t code;
    const char* text;
  };
  Qor_KLine_DiagConfigKw2000_t kw2000{};
  Qor_KLine_DiagConfigKw1281_t kw1281{};
  Qor_KLine_DiagConfigIso9141Ford_t iso{};
  Qor_KLine_DiagConfigWBus_t wbus{};
  // Each call starts from a zeroed record changed in one field, so cases do not leak into one
  // another. The flags decide which part gets checked: 0x20 tester present, 0x40 slow init, 0x80
  // the group with reserved94.
  auto kw2000With = [&](auto change, uint32_t flags) {
    return [&kw2000, change, flags, port] {
      Qor_KLine_DiagConfigKw2000_t config{};
      change(config);
      kw2000 = config;
      return Qor_KLine_Diag_Config_Kw2000(port, 0, flags, &kw2000);
    };
  };
  // The cases follow the order in which the checks run.
  const std::vector<Case> cases = {
      {"KWP2000 flag 8", kw2000With([](auto&) {}, 0x100), kUnknownFlag, "command flag value '0x0100' is unknown"},
      {"KWP2000 reserved 3", kw2000With([](auto& c) { c.reserved3 = 1; }, 0), kInvalidParameter,
       "reserved bytes have to be zero"},
      {"tester present 2", kw2000With([](auto& c) { c.testerPresentFlag = 2; }, 0x20), kUnknownFlag,
       "tester present flag value '0x02' is unknown"},
      {"reserved 27", kw2000With([](auto& c) { c.reserved27 = 1; }, 0x20), kInvalidParameter,
       "reserved bytes have to be zero"},
      {"InitMode 2", kw2000With([](auto& c) { c.InitMode = 2; }, 0), kInvalidParameter, "InitMode is unknown"},
      {"fast reserved 54", kw2000With([](auto& c) { c.InitMode = 1, c.reserved54 = 1; }, 0), kInvalidParameter,
       "reserved bytes have to be zero"},
      {"slow parity 2", kw2000With([](auto& c) { c.slowInitParity = 2; }, 0x40), kInvalidParameter,
       "init slow: parity value is unknown"},
      {"slow reserved 30", kw2000With([](auto& c) { c.reserved30 = 1; }, 0x40), kInvalidParameter,
       "reserved bytes have to be zero"},
      {"reserved 94", kw2000With([](auto& c) { c.reserved94 = 1; }, 0x80), kInvalidParameter,
       "reserved bytes have to be zero"},
      {"KWP2000 NULL", [&] { return Qor_KLine_Diag_Config_Kw2000(port, 0, 0, nullptr); }, kInvalidParameter,
       "'config' is NULL"},
      {"KW1281 flag 3", [&] { return Qor_KLine_Diag_Config_Kw1281(port, 0, 8, &kw1281); }, kUnknownFlag,
       "command flag value '0x0008' is unknown"},
      {"KW1281 parity 2",
       [&] {
         // kw1281 is shared between cases, so the next case resets the parity before setting its
         // reserved byte.
         kw1281.parity = 2;
         return Qor_KLine_Diag_Config_Kw1281(port, 0, 2, &kw1281);
       },
       kInvalidParameter, "init: parity value is unknown"},
      {"KW1281 reserved 18",
       [&] {
         kw1281.parity = 0, kw1281.reserved18 = 1;
         return Qor_KLine_Diag_Config_Kw1281(port, 0, 2, &kw1281);
       },
       kInvalidParameter, "reserved bytes have to be zero"},
      {"ISO 9141 flag 4", [&] { return Qor_KLine_Diag_Config_Iso9141Ford(port, 0, 0x10, &iso); }, kUnknownFlag,
       "command flag value '0x0010' is unknown"},
      {"ISO 9141 reserved 22",
       [&] {
         iso.reserved22 = 1;
         return Qor_KLine_Diag_Config_Iso9141Ford(port, 0, 8, &iso);
       },
       kInvalidParameter, "reserved bytes have to be zero"},
      {"W-Bus flag 6", [&] { return Qor_KLine_Diag_Config_WBus(port, 0, 0x40, &wbus); }, kUnknownFlag,
       "command flag value '0x0040' is unknown"},
      {"W-Bus option bit 2",
       [&] {
         wbus.optionBits = 4;
         return Qor_KLine_Diag_Config_WBus(port, 0, 0x20, &wbus);
       },
       kUnknownFlag, "reserved bytes have to be zero"},
  };
  // Each case must give both the code and the end of the error text.
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.code) << c.name;
    EXPECT_TRUE(lastTextEndsWith(c.text)) << c.name;
  }
}

// The fields that a clear flag leaves out are not checked: their values are not sent.
TEST_F(KLineNode, FieldsOfClearFlagsAreNotChecked) {
  const uint32_t port = open(kKLineInterface);
  // One request per protocol, in call order, each with instance 0.
  device_->expectStartingWith(kDiagCommand, {0, 1});
  device_->expectStartingWith(kDiagCommand, {0, 2});
  device_->expectStartingWith(kDiagCommand, {0, 3});
  device_->expectStartingWith(kDiagCommand, {0, 4});
  Qor_KLine_DiagConfigKw2000_t kw2000{};
  // Each of these values is refused elsewhere when its flag is set. With flags 0 they are neither
  // checked nor sent.
  kw2000.testerPresentFlag = 9, kw2000.reserved27 = 1, kw2000.slowInitParity = 5, kw2000.reserved94 = 1;
  Qor_KLine_DiagConfigKw1281_t kw1281{};
  kw1281.parity = 3, kw1281.reserved17 = 1;
  Qor_KLine_DiagConfigIso9141Ford_t iso{};
  iso.reserved22 = 1;
  Qor_KLine_DiagConfigWBus_t wbus{};
  wbus.optionBits = 0xFF;
  EXPECT_EQ(Qor_KLine_Diag_Config_Kw2000(port, 0, 0, &kw2000), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_KLine_Diag_Config_Kw1281(port, 0, 0, &kw1281), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_KLine_Diag_Config_Iso9141Ford(port, 0, 0, &iso), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_KLine_Diag_Config_WBus(port, 0, 0, &wbus), 0u) << Qor_GetLastErrorDescription();
}

}  // namespace
}  // namespace qor::test
