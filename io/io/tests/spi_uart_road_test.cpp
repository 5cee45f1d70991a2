// SPI and UART channels of kind A on the whole road: the settings the emulated controller holds, what the other side
// of a bus or line sends reaching the monitors as the host asked for it, the monitor instance in the SPI records, and
// a firmware that answers with more items than asked for.
#include <gtest/gtest.h>

#include <vector>

#include "io_serial_road.hpp"
#include "qor_monitor.h"

namespace qor::test {
namespace {

using emulator::RecordBytes;

constexpr uint8_t kChannel = 1;
constexpr uint8_t kSpiCommand = 0x28;
constexpr uint8_t kUartCommand = 0x2B;
// Start and Stop take their flags by pointer; this zero keeps every monitor call without flags,
// while a null pointer is refused.
constexpr uint32_t kNoFlags = 0;

// 3, 4, 5 and 6 reappear as single bytes and 0x12345678 as the final word of the channel record
// checked in the first test.
constexpr Qor_Io_Spi_A_Config_t kSpiConfig{3, 4, 5, 6, 0, 0x12345678};
constexpr Qor_Io_Spi_A_Monitor_Config_t kSpiMonitorConfig{0, 0xCAFE, 9, {0, 0, 0}};
// 115200 comes back in result[0] and in the record; parity 7 reaches the firmware as 3.
constexpr Qor_Io_Uart_A_Config_t kUartConfig{0, 115200, 7, {0, 0, 0}};
// 3 and 0xF00D are what the emulated controller keeps as the monitor's setup; flags 4 would be
// refused.
constexpr Qor_Io_Uart_A_Monitor_Config_t kUartMonitorConfig{3, 0xF00D, 0};

class IoSpiUartRoad : public IoSerialRoad {
 protected:
  // Init, monitor init, then start, in that order, before any transfer is made.
  void startSpiMonitor() {
    ASSERT_EQ(Qor_Io_Spi_A_Init(port_, kChannel, &kSpiConfig), 0u) << lastText();
    ASSERT_EQ(Qor_Io_Spi_A_Monitor_Init(port_, kChannel, &kSpiMonitorConfig), 0u) << lastText();
    ASSERT_EQ(Qor_Io_Spi_A_Monitor_Start(port_, kChannel, &kNoFlags), 0u) << lastText();
  }
  void startUartMonitor() {
    // Init writes two values back: 115200 and the parity as translated for the firmware.
    uint32_t result[2] = {};
    ASSERT_EQ(Qor_Io_Uart_A_Init(port_, kChannel, &kUartConfig, result), 0u) << lastText();
    ASSERT_EQ(Qor_Io_Uart_A_Monitor_Init(port_, kChannel, &kUartMonitorConfig), 0u) << lastText();
    ASSERT_EQ(Qor_Io_Uart_A_Monitor_Start(port_, kChannel, &kNoFlags), 0u) << lastText();
  }
};

TEST_F(IoSpiUartRoad, SettingsAreWhatTheControllerHolds) {
  // Sets instance 2 on this port; the emulator keeps monitor setup and state per channel and
  // instance, which is why the lookups below use 2.
  ASSERT_EQ(Qor_Monitor_InstanceId_Set(port_, 2), 0u);
  startSpiMonitor();
  EXPECT_EQ(spi_->channelRecord(kChannel),
            Bytes(RecordBytes().u8(1).u8(kChannel).u16(0).u8(3).u8(0).u16(0).u8(4).u8(5).u8(6).u8(0).u32(0x12345678)));
  EXPECT_EQ(spi_->monitorSetup(kChannel, 2), (std::pair<uint32_t, uint8_t>{0xCAFE, 9}));
  EXPECT_TRUE(spi_->monitorStarted(kChannel, 2));
  ASSERT_EQ(Qor_Io_Spi_A_Monitor_Stop(port_, kChannel, &kNoFlags), 0u) << lastText();
  EXPECT_FALSE(spi_->monitorStarted(kChannel, 2));
  ASSERT_EQ(Qor_Io_Spi_A_Monitor_Reset(port_, kChannel), 0u) << lastText();
  // Reset removes the monitor setup entirely, not only its started state.
  EXPECT_EQ(spi_->monitorSetup(kChannel, 2), std::nullopt);

  uint32_t result[2] = {};
  ASSERT_EQ(Qor_Io_Uart_A_Init(port_, kChannel, &kUartConfig, result), 0u) << lastText();
  EXPECT_EQ(uart_->channelRecord(kChannel), Bytes(RecordBytes().u8(1).u8(kChannel).zeros(6).u32(115200).u8(3).zeros(3)))
      << "parity 7 goes as 3";
  EXPECT_EQ(result[0], 115200u);
  EXPECT_EQ(result[1], 3u);
  ASSERT_EQ(Qor_Io_Uart_A_Monitor_Init(port_, kChannel, &kUartMonitorConfig), 0u) << lastText();
  EXPECT_EQ(uart_->monitorSetup(kChannel), (std::pair<uint8_t, uint32_t>{3, 0xF00D}));
  ASSERT_EQ(Qor_Io_Uart_A_Reset(port_, kChannel), 0u) << lastText();
  EXPECT_TRUE(uart_->channelRecord(kChannel).empty());
}

TEST_F(IoSpiUartRoad, SpiTransfersReachTheMonitorInTheOrderTheyCame) {
  startSpiMonitor();
  clock_.advance(77);
  // The clock reads 77 for all three transfers; each carries two words, a bit count and a flag.
  spi_->transfer(kChannel, 0xA1A2A3A4, 0xB1B2B3B4, 32, true);
  spi_->transfer(kChannel, 2, 3, 8, false);
  spi_->transfer(kChannel, 4, 5, 16, true);

  std::vector<Qor_Io_Spi_A_Monitor_Item_t> items(2);
  for (Qor_Io_Spi_A_Monitor_Item_t& item : items) item.unused[0] = 0xEE;
  uint16_t count = 2;
  uint16_t status = 9;
  ASSERT_EQ(Qor_Io_Spi_A_Monitor_Read(port_, kChannel, 0, &count, &status, items.data()), 0u) << lastText();
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(status, 0u);
  // Traced from the first transfer: byte 0 is the low byte of time 77, bytes 8 to 11 hold
  // 0xA1A2A3A4 little-endian so byte 8 is 0xA4, byte 15 is the top byte of 0xB1B2B3B4, and byte 16
  // is the bit count 32.
  EXPECT_EQ(items[0].data[0], 77);
  EXPECT_EQ(items[0].data[8], 0xA4);
  EXPECT_EQ(items[0].data[15], 0xB1);
  EXPECT_EQ(items[0].data[16], 32);
  EXPECT_EQ(items[0].flag, 1) << "only bit 0 of the firmware's flags";
  EXPECT_EQ(items[1].flag, 0);
  // unused was prefilled with 0xEE to show the read leaves it alone.
  EXPECT_EQ(items[1].unused[0], 0xEE) << "not written";

  // The third transfer is still waiting, so with room for two the fourth fits beside it and the
  // fifth is dropped.
  spi_->setMonitorCapacity(2);
  spi_->transfer(kChannel, 6, 7, 8);
  spi_->transfer(kChannel, 8, 9, 8);
  items.resize(10);
  count = 10;
  ASSERT_EQ(Qor_Io_Spi_A_Monitor_Read(port_, kChannel, 0, &count, &status, items.data()), 0u) << lastText();
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(items[0].data[8], 4) << "the third transfer, then the fourth; the fifth found the monitor full";
  EXPECT_EQ(items[1].data[8], 6);
  EXPECT_EQ(status & 1, 1) << "the firmware says it dropped";
  count = 10;
  ASSERT_EQ(Qor_Io_Spi_A_Monitor_Read(port_, kChannel, 0, &count, &status, items.data()), 0u) << lastText();
  EXPECT_EQ(count, 0u) << "an empty monitor";
  EXPECT_EQ(status, 0u);
}

TEST_F(IoSpiUartRoad, UartItemsComeWithTheirTimeOnlyWhenAskedFor) {
  startUartMonitor();
  // 2^32 + 5 puts 5 in the low time word and 1 in the high one, which the second read reports
  // because it asks for the time.
  clock_.advance(0x100000005ull);
  const uint8_t bytes[] = {0x41, 0x42, 0x43};
  // Three bytes with status 0xFD; only bits 0 and 1 survive, giving 1.
  uart_->feed(kChannel, bytes, 0xFD);

  Qor_Io_Uart_A_Monitor_Item_t items[3];
  uint16_t count = 2;
  uint16_t status = 9;
  ASSERT_EQ(Qor_Io_Uart_A_Monitor_Read(port_, kChannel, 0, &count, &status, items), 0u) << lastText();
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(items[0].timeWord0, 0u);
  EXPECT_EQ(items[0].timeWord1, 0u);
  EXPECT_EQ(items[0].data, 0x41);
  EXPECT_EQ(items[0].status, 1) << "status bits 0 and 1 only";
  // The first read took two items, so of the three asked for only 0x43 remains.
  count = 3;
  ASSERT_EQ(Qor_Io_Uart_A_Monitor_Read(port_, kChannel, QOR_IO_UART_MONITOR_WITH_TIME, &count, &status, items), 0u)
      << lastText();
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(items[0].timeWord0, 5u);
  EXPECT_EQ(items[0].timeWord1, 1u);
  EXPECT_EQ(items[0].data, 0x43);
}

TEST_F(IoSpiUartRoad, BadArgumentsAreRefusedBeforeAnythingIsSent) {
  uint16_t count = 1;
  uint16_t status = 0;
  // Prefilled with 9 so the expected 0 in result[0] shows the refused UART Init writes it.
  uint32_t result[2] = {9, 9};
  const uint32_t oneFlag = 1;
  Qor_Io_Spi_A_Monitor_Item_t spiItem{};
  Qor_Io_Uart_A_Monitor_Item_t uartItem{};
  const Refusal refusals[] = {
      {"SPI flags",
       [&](uint32_t port) {
         Qor_Io_Spi_A_Config_t config = kSpiConfig;
         config.flags = 4;
         return Qor_Io_Spi_A_Init(port, kChannel, &config);
       },
       kIoUnknownFlag, ""},
      {"SPI reserved",
       [&](uint32_t port) {
         Qor_Io_Spi_A_Config_t config = kSpiConfig;
         config.reserved = 1;
         return Qor_Io_Spi_A_Init(port, kChannel, &config);
       },
       kIoInvalidParameter, "reserved bytes have to be 0"},
      {"SPI monitor flags",
       [&](uint32_t port) {
         Qor_Io_Spi_A_Monitor_Config_t config = kSpiMonitorConfig;
         config.flags = 1;
         return Qor_Io_Spi_A_Monitor_Init(port, kChannel, &config);
       },
       kIoUnknownFlag, ""},
      {"SPI monitor reserved",
       [&](uint32_t port) {
         Qor_Io_Spi_A_Monitor_Config_t config = kSpiMonitorConfig;
         config.reserved[2] = 1;
         return Qor_Io_Spi_A_Monitor_Init(port, kChannel, &config);
       },
       kIoInvalidParameter, "reserved bytes have to be 0"},
      {"SPI start without flags", [&](uint32_t port) { return Qor_Io_Spi_A_Monitor_Start(port, kChannel, nullptr); },
       kIoInvalidParameter, "'flags' is NULL"},
      {"SPI stop flags", [&](uint32_t port) { return Qor_Io_Spi_A_Monitor_Stop(port, kChannel, &oneFlag); },
       kIoUnknownFlag, ""},
      {"SPI read flags",
       [&](uint32_t port) { return Qor_Io_Spi_A_Monitor_Read(port, kChannel, 1, &count, &status, &spiItem); },
       kIoUnknownFlag, ""},
      {"SPI read without items",
       [&](uint32_t port) { return Qor_Io_Spi_A_Monitor_Read(port, kChannel, 0, &count, &status, nullptr); },
       kIoInvalidParameter, "'items' is NULL"},
      {"UART flags",
       [&](uint32_t port) {
         Qor_Io_Uart_A_Config_t config = kUartConfig;
         config.flags = 1;
         return Qor_Io_Uart_A_Init(port, kChannel, &config, result);
       },
       kIoUnknownFlag, ""},
      {"UART reserved",
       [&](uint32_t port) {
         Qor_Io_Uart_A_Config_t config = kUartConfig;
         config.reserved[0] = 1;
         return Qor_Io_Uart_A_Init(port, kChannel, &config, result);
       },
       kIoInvalidParameter, "reserved bytes have to be 0"},
      {"UART monitor flags",
       [&](uint32_t port) {
         Qor_Io_Uart_A_Monitor_Config_t config = kUartMonitorConfig;
         config.flags = 4;
         return Qor_Io_Uart_A_Monitor_Init(port, kChannel, &config);
       },
       kIoUnknownFlag, ""},
      {"UART monitor reserved",
       [&](uint32_t port) {
         Qor_Io_Uart_A_Monitor_Config_t config = kUartMonitorConfig;
         config.reserved = 1;
         return Qor_Io_Uart_A_Monitor_Init(port, kChannel, &config);
       },
       kIoInvalidParameter, "reserved bytes have to be 0"},
      {"UART start without flags", [&](uint32_t port) { return Qor_Io_Uart_A_Monitor_Start(port, kChannel, nullptr); },
       kIoInvalidParameter, "'flags' is NULL"},
      {"UART read flags",
       [&](uint32_t port) { return Qor_Io_Uart_A_Monitor_Read(port, kChannel, 2, &count, &status, &uartItem); },
       kIoUnknownFlag, ""},
      {"UART read without status",
       [&](uint32_t port) { return Qor_Io_Uart_A_Monitor_Read(port, kChannel, 0, &count, nullptr, &uartItem); },
       kIoInvalidParameter, "'status' is NULL"},
  };
  expectRefusals(port_, refusals);
  EXPECT_EQ(result[0], 0u);
  EXPECT_TRUE(nothingSent(kSpiCommand));
  EXPECT_TRUE(nothingSent(kUartCommand));
}

TEST(IoUartParity, ZeroToTwoStayEverythingElseIsThree) {
  // Pairs of API parity and the value expected for the firmware; negative and large inputs both
  // map to 3.
  const std::pair<int32_t, uint32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}, {-1, 3}, {255, 3}};
  for (const auto& [parity, firmware] : cases) {
    uint32_t translated = 99;
    EXPECT_EQ(Qor_Io_Uart_Translate_Parity_Api2Fw(parity, &translated), 0u);
    EXPECT_EQ(translated, firmware) << parity;
  }
  // A null output pointer still returns success.
  EXPECT_EQ(Qor_Io_Uart_Translate_Parity_Api2Fw(1, nullptr), 0u);
}

// Records stated byte-exact.
using IoSpiUartRecords = IoRoad;

TEST_F(IoSpiUartRecords, SpiMonitorRecordsCarryThePortsInstance) {
  ASSERT_EQ(Qor_Monitor_InstanceId_Set(port_, 2), 0u);
  // The start record goes out with instance 2 as its sixth byte; the expected bytes have to match
  // exactly.
  device_->expect(kSpiCommand, {2, kChannel, 0, 0, 2, 2, 0, 0}).answer({2, kChannel, 0, 0, 2, 2, 0, 0});
  // The read asks for 3 items, the 16-bit 3 at the end, and carries the instance too; the answer
  // reports 0 items and status 0x8001.
  device_->expect(kSpiCommand, {2, kChannel, 0, 0, 4, 2, 0, 0, 3, 0, 0, 0})
      .answer(RecordBytes().u8(2).u8(kChannel).u16(0).u8(4).u8(2).u16(0).u16(0).u16(0x8001));
  ASSERT_EQ(Qor_Io_Spi_A_Monitor_Start(port_, kChannel, &kNoFlags), 0u) << lastText();
  Qor_Io_Spi_A_Monitor_Item_t items[3];
  uint16_t count = 3;
  uint16_t status = 0;
  ASSERT_EQ(Qor_Io_Spi_A_Monitor_Read(port_, kChannel, 0, &count, &status, items), 0u) << lastText();
  EXPECT_EQ(count, 0u);
  // The firmware's status word is handed back as it came.
  EXPECT_EQ(status, 0x8001u);
}

TEST_F(IoSpiUartRecords, ItemsBeyondTheCountAskedForAreDroppedAndTheReadSaysSo) {
  // Twenty bytes per SPI item, the last one set apart from the others as 0xFF.
  Bytes item(20, 0x11);
  item[19] = 0xFF;
  // The UART answer claims 3 items of two bytes each, data then status: 0x61 with 0xFF, 0x62 with
  // 0, 0x63 with 0.
  device_->expectStartingWith(kUartCommand, {2, kChannel, 0, 0, 4})
      .answer(RecordBytes().u8(2).u8(kChannel).u16(0).u8(4).u8(0).u16(0).u16(3).u16(0).bytes(
          {0x61, 0xFF, 0x62, 0, 0x63, 0}));
  device_->expectStartingWith(kSpiCommand, {2, kChannel, 0, 0, 4})
      .answer(RecordBytes().u8(2).u8(kChannel).u16(0).u8(4).u8(0).u16(0).u16(2).u16(0).bytes(item).bytes(item));
  Qor_Io_Uart_A_Monitor_Item_t uartItems[1];
  uint16_t count = 1;
  uint16_t status = 0;
  // Only one item fits, so the read fills it, reports count 1 and fails with kIoBufferTooSmall,
  // naming the two it dropped.
  EXPECT_EQ(Qor_Io_Uart_A_Monitor_Read(port_, kChannel, 0, &count, &status, uartItems), kIoBufferTooSmall);
  EXPECT_TRUE(lastTextHas("2 items beyond the 1 asked for were dropped")) << lastText();
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(uartItems[0].data, 0x61);
  // Status 0xFF is cut to bits 0 and 1, giving 3.
  EXPECT_EQ(uartItems[0].status, 3);
  Qor_Io_Spi_A_Monitor_Item_t spiItems[1];
  count = 1;
  // The same holds for SPI: two items came and one was asked for.
  EXPECT_EQ(Qor_Io_Spi_A_Monitor_Read(port_, kChannel, 0, &count, &status, spiItems), kIoBufferTooSmall);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(spiItems[0].data[18], 0x11);
  EXPECT_EQ(spiItems[0].flag, 1);
}

}  // namespace
}  // namespace qor::test
