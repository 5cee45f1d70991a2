// The UART FIFO on the whole road: a block written into one channel arrives whole and in order at the channel its
// cable leads to, however small the firmware's FIFO; the writer waits while the firmware has no room and says when
// its time is up; a read never loses a byte, whether the firmware answers with more than asked for, fails half-way
// or stops bringing bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "io_serial_road.hpp"

namespace qor::test {
namespace {

using emulator::RecordBytes;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Command byte of the UART FIFO records, which the refusal and poll checks look for in the
// recorder.
constexpr uint8_t kFifoCommand = 0x29;
// kSender and kReceiver are the two channels that SetUp joins by one cable, so bytes written to
// kSender arrive at kReceiver.
constexpr uint8_t kSender = 1;
constexpr uint8_t kReceiver = 2;
// A firmware code the device returns in failure cases; the library hands it back to the caller
// unchanged.
constexpr uint32_t kFirmwareBusy = 0x1F;
constexpr size_t kSmallFifo = 1000;

// i * 7 alone repeats every 256 bytes, and the i / 251 term shifts later runs so a chunk moved by
// 256 shows: byte 256 is (1792 + 1) mod 256 = 1, byte 0 is 0.
std::vector<uint8_t> pattern(size_t count, uint8_t seed = 0) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251 + seed);
  return bytes;
}

class IoUartFifoRoad : public IoSerialRoad {
 protected:
  // Channels 1 and 2 on one cable, with transmit FIFOs of kSmallFifo bytes: far less than one command carries.
  void SetUp() override {
    IoSerialRoad::SetUp();
    // Transmit FIFOs get kSmallFifo bytes and receive FIFOs 65536, the two sizes Init later
    // reports in its result.
    uart_->setFifoSizes(kSmallFifo, 65536);
    uart_->connect(kSender, uart_, kReceiver);
    for (uint8_t channel : {kSender, kReceiver}) {
      // Both channels must be initialised before writes and reads; the sizes Init returns are not
      // needed here.
      const Qor_Io_Uart_Fifo_Config_t config{0, channel, 0, 0, 9600, 0, 0};
      uint32_t result[2] = {};
      ASSERT_EQ(Qor_Io_Uart_Fifo_Init(port_, &config, result), 0u) << lastText();
    }
  }

  uint32_t write(uint8_t channel, const std::vector<uint8_t>& bytes, uint32_t limitMs) {
    const Qor_Io_Uart_Fifo_TxRequest_t request{0, channel, {0, 0, 0}, limitMs, static_cast<uint32_t>(bytes.size())};
    return Qor_Io_Uart_Fifo_TxFifo_Write(port_, &request, bytes.data());
  }

  // Everything the channel's receive FIFO holds, read in pieces of `piece` bytes.
  std::vector<uint8_t> readAll(uint8_t channel, uint32_t piece) {
    std::vector<uint8_t> all;
    std::vector<uint8_t> buffer(piece);
    for (;;) {
      const Qor_Io_Uart_Fifo_RxRequest_t request{0, channel, {0, 0, 0}, piece};
      uint32_t received = 0;
      uint32_t left = 0;
      EXPECT_EQ(Qor_Io_Uart_Fifo_RxFifo_Read(port_, &request, &received, &left, buffer.data()), 0u) << lastText();
      all.insert(all.end(), buffer.begin(), buffer.begin() + received);
      // Stopping on received == 0 as well as left == 0 keeps a firmware that reports bytes left
      // but brings none from holding this loop forever.
      if (left == 0 || received == 0) return all;
    }
  }
};

TEST_F(IoUartFifoRoad, ABlockLargerThanTheFirmwaresFifoArrivesWholeAndInOrder) {
  const std::vector<uint8_t> block = pattern(20000);
  // 20000 bytes through a 1000-byte FIFO take at least 20 chunks, each no larger than the room the
  // firmware reported, within the 5000 ms limit.
  ASSERT_EQ(write(kSender, block, 5000), 0u) << lastText();
  EXPECT_EQ(uart_->transmitOverflow(kSender), 0u) << "no chunk was larger than the room the firmware reported";
  EXPECT_EQ(readAll(kReceiver, 30000), block);
  const std::vector<uint8_t> small = pattern(777, 3);
  // With the FIFO drained by the read, 777 bytes fit at once, so a limit of 0 still succeeds.
  ASSERT_EQ(write(kSender, small, 0), 0u) << lastText();
  EXPECT_EQ(readAll(kReceiver, 100), small);
}

TEST_F(IoUartFifoRoad, WithoutRoomTheWriterWaitsAndThenSaysItsTimeIsUp) {
  // With the line held nothing leaves the transmit FIFO, so after the first 1000 bytes the writer
  // only polls for room until its 200 ms run out.
  uart_->holdLine(kSender, true);
  const std::vector<uint8_t> block = pattern(3000);
  const auto start = Clock::now();
  EXPECT_EQ(write(kSender, block, 200), kIoTimeout);
  const auto took = Clock::now() - start;
  EXPECT_TRUE(lastTextHas("could not write all data within time limit")) << lastText();
  EXPECT_GE(took, milliseconds(200));
  EXPECT_LT(took, milliseconds(2000));
  EXPECT_EQ(uart_->transmitWaiting(kSender), kSmallFifo) << "the FIFO filled, and no more was offered";
  EXPECT_EQ(uart_->transmitOverflow(kSender), 0u);
  size_t polls = 0;
  while (device_->recorder().waitForCommand(kFifoCommand, milliseconds(0), polls)) ++polls;
  // The bound comes to 31 FIFO commands, which a writer polling much faster than every 10 ms would
  // pass.
  EXPECT_LT(polls, 2 + 4 + 200 / 10 + 5) << "init twice, the room, the first chunk, a poll every 10 ms";

  // What went in is on its way: the line released, the rest written, all of it arrives in order.
  uart_->holdLine(kSender, false);
  // The first kSmallFifo bytes went in before the timeout, so only the rest is written again and
  // the receiver gets the block exactly once.
  ASSERT_EQ(write(kSender, std::vector<uint8_t>(block.begin() + kSmallFifo, block.end()), 1000), 0u) << lastText();
  EXPECT_EQ(readAll(kReceiver, 4096), block);
}

TEST_F(IoUartFifoRoad, RoomThatReturnsWhileTheWriterWaitsLetsItFinish) {
  uart_->holdLine(kSender, true);
  // Releasing the line after 100 ms, well inside the 5000 ms limit, lets the waiting writer find
  // room again and finish.
  std::thread release([this] {
    std::this_thread::sleep_for(milliseconds(100));
    uart_->holdLine(kSender, false);
  });
  const std::vector<uint8_t> block = pattern(5000);
  EXPECT_EQ(write(kSender, block, 5000), 0u) << lastText();
  release.join();
  EXPECT_EQ(readAll(kReceiver, 65535), block);
}

TEST_F(IoUartFifoRoad, InitSendsTheDefaultTimesAndTheFirmwaresParity) {
  // The record is compared byte for byte, so the 0 time in the config must go out as 100, and
  // result gets the transmit and receive sizes set in SetUp.
  const Qor_Io_Uart_Fifo_Config_t config{0, 3, 9, 0, 19200, 0, 250};
  uint32_t result[2] = {};
  ASSERT_EQ(Qor_Io_Uart_Fifo_Init(port_, &config, result), 0u) << lastText();
  EXPECT_EQ(
      uart_->fifoRecord(3),
      Bytes(RecordBytes().u8(0).u8(3).u16(0).u8(1).zeros(3).u32(0).u32(19200).u32(100).u32(250).u8(3).u16(0).u8(0)));
  EXPECT_EQ(result[0], kSmallFifo);
  EXPECT_EQ(result[1], 65536u);
}

TEST_F(IoUartFifoRoad, BadArgumentsAreRefusedBeforeAnythingIsSent) {
  // Clearing the recorder first makes nothingSent cover only the refused calls.
  device_->recorder().clear();
  uint32_t received = 9;
  uint32_t left = 9;
  // Outputs start at 9 so that any write by a refusal shows, and the init refusal must leave
  // result[0] at 0.
  uint32_t result[2] = {9, 9};
  uint8_t buffer[4];
  // Each entry pairs a call with the code and message text it must produce, and the flag cases
  // give no text.
  const Refusal refusals[] = {
      {"reset flags",
       [&](uint32_t port) {
         const Qor_Io_Uart_Fifo_Selector_t fifo{1, kSender, {0, 0, 0}};
         return Qor_Io_Uart_Fifo_Reset(port, &fifo);
       },
       kIoUnknownFlag, ""},
      {"reset reserved",
       [&](uint32_t port) {
         const Qor_Io_Uart_Fifo_Selector_t fifo{0, kSender, {0, 1, 0}};
         return Qor_Io_Uart_Fifo_Reset(port, &fifo);
       },
       kIoInvalidParameter, "reserved bytes have to be zero"},
      {"init reserved",
       [&](uint32_t port) {
         const Qor_Io_Uart_Fifo_Config_t config{0, kSender, 0, 1, 0, 0, 0};
         return Qor_Io_Uart_Fifo_Init(port, &config, result);
       },
       kIoInvalidParameter, "reserved bytes have to be zero"},
      {"write without data",
       [&](uint32_t port) {
         const Qor_Io_Uart_Fifo_TxRequest_t request{0, kSender, {0, 0, 0}, 100, 5};
         return Qor_Io_Uart_Fifo_TxFifo_Write(port, &request, nullptr);
       },
       kIoInvalidParameter, "'data' is NULL"},
      {"write flags",
       [&](uint32_t port) {
         // Flags 2 is refused even with a size of 0 and a buffer given.
         const Qor_Io_Uart_Fifo_TxRequest_t request{2, kSender, {0, 0, 0}, 100, 0};
         return Qor_Io_Uart_Fifo_TxFifo_Write(port, &request, buffer);
       },
       kIoUnknownFlag, ""},
      {"read without buffer",
       [&](uint32_t port) {
         const Qor_Io_Uart_Fifo_RxRequest_t request{0, kSender, {0, 0, 0}, 4};
         return Qor_Io_Uart_Fifo_RxFifo_Read(port, &request, &received, &left, nullptr);
       },
       kIoInvalidParameter, "'buffer' is NULL"},
      {"read reserved",
       [&](uint32_t port) {
         const Qor_Io_Uart_Fifo_RxRequest_t request{0, kSender, {1, 0, 0}, 4};
         return Qor_Io_Uart_Fifo_RxFifo_Read(port, &request, &received, &left, buffer);
       },
       kIoInvalidParameter, "reserved bytes have to be zero"},
  };
  expectRefusals(port_, refusals);
  EXPECT_EQ(result[0], 0u);
  EXPECT_TRUE(nothingSent(kFifoCommand));
}

// Requests and answers stated byte-exact, on a port of parameter length 4084: chunks of at most 4072 bytes.
class IoUartFifoRecords : public IoRoad {
 protected:
  static constexpr uint8_t kChannel = 4;

  // Each record and answer begins with flags 0, the channel, two zero bytes, the function (2
  // write, 3 read, 0 reset) and three zero bytes.
  static Bytes head(uint8_t function) { return {0, kChannel, 0, 0, function, 0, 0, 0}; }
  // A write request is the head, a u16 byte count, a u16 0 and the bytes, and its 12 fixed bytes
  // leave 4084 - 12 = 4072 for data.
  static Bytes chunkRecord(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    return RecordBytes().bytes(head(2)).u16(count).u16(0).bytes(
        Bytes(bytes.begin() + from, bytes.begin() + from + count));
  }
  // The write answer is the head and the u32 room the firmware reports.
  static Bytes room(uint32_t bytes) { return RecordBytes().bytes(head(2)).u32(bytes); }
  static Bytes ask(uint16_t wanted) { return RecordBytes().bytes(head(3)).u16(wanted).u16(0); }
  // The read answer is the head, the u32 bytes still left in the firmware, then the bytes brought.
  static Bytes received(uint32_t left, const Bytes& bytes) {
    return RecordBytes().bytes(head(3)).u32(left).bytes(bytes);
  }

  uint32_t read(uint32_t size, uint8_t* buffer, uint32_t* got, uint32_t* left) {
    const Qor_Io_Uart_Fifo_RxRequest_t request{0, kChannel, {0, 0, 0}, size};
    return Qor_Io_Uart_Fifo_RxFifo_Read(port_, &request, got, left, buffer);
  }
};

TEST_F(IoUartFifoRecords, ChunksFollowTheRoomTheFirmwareReportsAndTheParameterLength) {
  const std::vector<uint8_t> block = pattern(10000);
  // Worked chunks of 10000 bytes: an empty chunk asks the room of 6000, then 4072 (the parameter
  // limit, below 6000), 4072 again, and the last 1856 = 10000 - 8144, which fits the reported
  // 3000.
  device_->expect(kFifoCommand, chunkRecord(block, 0, 0)).answer(room(6000));
  device_->expect(kFifoCommand, chunkRecord(block, 0, 4072)).answer(room(6000));
  device_->expect(kFifoCommand, chunkRecord(block, 4072, 4072)).answer(room(3000));
  device_->expect(kFifoCommand, chunkRecord(block, 8144, 1856)).answer(room(1144));
  const Qor_Io_Uart_Fifo_TxRequest_t request{0, kChannel, {0, 0, 0}, 1000, 10000};
  EXPECT_EQ(Qor_Io_Uart_Fifo_TxFifo_Write(port_, &request, block.data()), 0u) << lastText();

  device_->expect(kFifoCommand, chunkRecord(block, 0, 0)).answer(room(0));
  const Qor_Io_Uart_Fifo_TxRequest_t nothing{0, kChannel, {0, 0, 0}, 1000, 0};
  EXPECT_EQ(Qor_Io_Uart_Fifo_TxFifo_Write(port_, &nothing, nullptr), 0u) << "one empty chunk, whatever the room";
}

TEST_F(IoUartFifoRecords, AReadAsksForNoMoreThanFitsAndAtMost65535BytesAtATime) {
  const Bytes first = pattern(4000);
  const Bytes second = pattern(3000, 1);
  // A 100000-byte read asks at most 65535 per command, the u16 limit, and the second ask is 65535
  // again since 96000 bytes of room remain.
  device_->expect(kFifoCommand, ask(65535)).answer(received(70000, first));
  device_->expect(kFifoCommand, ask(65535)).answer(received(0, second));
  std::vector<uint8_t> buffer(100000);
  uint32_t got = 0;
  uint32_t left = 9;
  ASSERT_EQ(read(100000, buffer.data(), &got, &left), 0u) << lastText();
  EXPECT_EQ(got, 7000u);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4000), first);

  // A 5000-byte read asks 5000, gets 3000 with 10 left, then asks only the remaining 2000 and
  // takes the 10.
  device_->expect(kFifoCommand, ask(5000)).answer(received(10, Bytes(3000, 1)));
  device_->expect(kFifoCommand, ask(2000)).answer(received(0, Bytes(10, 2)));
  ASSERT_EQ(read(5000, buffer.data(), &got, &left), 0u) << lastText();
  EXPECT_EQ(got, 3010u);
}

TEST_F(IoUartFifoRecords, BytesBeyondWhatWasAskedForComeFirstInTheNextRead) {
  const Bytes sent = pattern(16);
  // The firmware brings 16 bytes to an ask of 10, so 10 are delivered, the other 6 wait on the
  // host, and left counts them with the firmware's 5.
  device_->expect(kFifoCommand, ask(10)).answer(received(5, sent));
  uint8_t buffer[100] = {};
  uint32_t got = 0;
  uint32_t left = 0;
  ASSERT_EQ(read(10, buffer, &got, &left), 0u) << lastText();
  EXPECT_EQ(got, 10u);
  EXPECT_EQ(left, 5u + 6u) << "the firmware's five and the six waiting on the host";
  ASSERT_EQ(read(4, buffer, &got, &left), 0u) << "from the host alone";
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(Bytes(buffer, buffer + 4), Bytes(sent.begin() + 10, sent.begin() + 14));
  EXPECT_EQ(left, 2u);

  // The two held bytes come first, so only 100 - 2 = 98 are asked.
  device_->expect(kFifoCommand, ask(98)).answer(received(0, {0xE0, 0xE1, 0xE2, 0xE3, 0xE4}));
  ASSERT_EQ(read(100, buffer, &got, &left), 0u) << lastText();
  EXPECT_EQ(Bytes(buffer, buffer + got), (Bytes{sent[14], sent[15], 0xE0, 0xE1, 0xE2, 0xE3, 0xE4}));
  EXPECT_EQ(left, 0u);

  // A reset drops what waited on the host with the device's FIFOs.
  device_->expect(kFifoCommand, ask(1)).answer(received(0, {1, 2, 3}));
  // The ask of 1 brings 3, leaving 2 on the host; once the reset drops them, the next read asks
  // the full 100 rather than 98 and gets nothing.
  device_->expect(kFifoCommand, head(0)).answer(head(0));
  device_->expect(kFifoCommand, ask(100)).answer(received(0, {}));
  ASSERT_EQ(read(1, buffer, &got, &left), 0u) << lastText();
  const Qor_Io_Uart_Fifo_Selector_t fifo{0, kChannel, {0, 0, 0}};
  ASSERT_EQ(Qor_Io_Uart_Fifo_Reset(port_, &fifo), 0u) << lastText();
  ASSERT_EQ(read(100, buffer, &got, &left), 0u) << lastText();
  EXPECT_EQ(got, 0u);
}

TEST_F(IoUartFifoRecords, AReadThatFailsHalfWayStillReportsTheBytesItDelivered) {
  const Bytes first = pattern(100);
  // The first answer brings 100 with 50 left, so the next ask is 1000 - 100 = 900, and its failure
  // code comes back with got and left from the first answer.
  device_->expect(kFifoCommand, ask(1000)).answer(received(50, first));
  device_->expect(kFifoCommand, ask(900)).fail(kFirmwareBusy, "busy");
  uint8_t buffer[1000] = {};
  uint32_t got = 0;
  uint32_t left = 0;
  EXPECT_EQ(read(1000, buffer, &got, &left), kFirmwareBusy);
  EXPECT_EQ(got, 100u);
  EXPECT_EQ(left, 50u);
  EXPECT_EQ(Bytes(buffer, buffer + 100), first);
}

TEST_F(IoUartFifoRecords, AnAnswerWithoutBytesOrWithoutBytesLeftEndsTheRead) {
  // An answer with 100 left but no bytes ends the read at once with got 0 and left 100, and the
  // next read asks 1000 again.
  device_->expect(kFifoCommand, ask(1000)).answer(received(100, {}));
  device_->expect(kFifoCommand, ask(1000)).answer(received(0, {7}));
  uint8_t buffer[1000] = {};
  uint32_t got = 9;
  uint32_t left = 0;
  EXPECT_EQ(read(1000, buffer, &got, &left), 0u) << lastText();
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(left, 100u) << "the firmware said so, but brought none: no endless asking";
  EXPECT_EQ(read(1000, buffer, &got, &left), 0u) << lastText();
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(left, 0u);
}

}  // namespace
}  // namespace qor::test
