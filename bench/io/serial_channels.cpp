// The serial channels of the I/O library through the daemon and the emulated controller, each against its floor of
// the same run: the fewest frames that move the same data on the same road, sent with the core's
// Qor_CommandWithResponseEx, in alternating blocks.
// - UART FIFO bytes per second: a block written into channel 1 with Qor_Io_Uart_Fifo_TxFifo_Write and read back from
//   channel 2, at the other end of the cable, with Qor_Io_Uart_Fifo_RxFifo_Read. The floor sends the chunks of the
//   block and asks for them back, no more.
// - SENT and SPI monitor items per second: before each read the emulated controller records as many frames or
//   transfers as one answer holds (not timed); one Qor_Io_Sent_Receiver_Monitor_Read or Qor_Io_Spi_A_Monitor_Read
//   takes them all. The floor sends the identical read record.
// Every byte and item is checked; one that is missing or wrong is counted, never hidden. Each kind runs kRuns times;
// the ratios of those runs are given as their median and range. Runs inside qor_sandbox.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "bench_support.hpp"
#include "io_device.hpp"
#include "io_serial_protocol.hpp"
#include "qor_emulator/io/sent_firmware.hpp"
#include "qor_emulator/io/spi_firmware.hpp"
#include "qor_emulator/io/uart_firmware.hpp"
#include "qor_io.h"
#include "qor_test/daemon_process.hpp"

namespace {

using namespace qor::bench;
namespace io_serial = qor::io_serial;

// Each kind runs 5 runs of 6 blocks of 25 rounds per side, so each side times 150 rounds a run and
// 750 in all. Floor and library blocks alternate within a run, so slow phases of the machine fall
// on both sides.
constexpr int kRuns = 5;
constexpr int kBlocks = 6;
constexpr int kRoundsPerBlock = 25;
constexpr uint8_t kSender = 1;
constexpr uint8_t kReceiver = 2;
constexpr uint8_t kMonitor = 0;
// The floor splits this block into chunks of kChunkBytes, the last one shorter. The library writes
// it with a single call.
constexpr size_t kBlockBytes = 16384;
constexpr uint32_t kChunkBytes = kIoParameterLength - io_serial::kChunkHeadBytes;
// Integer division drops a partial item, so every item of a full read fits in the parameter length
// after the items offset.
constexpr uint32_t kSentItemsPerRead = (kIoParameterLength - io_serial::kSentItemsOffset) / io_serial::kSentItemBytes;
constexpr uint16_t kSpiItemsPerRead = (kIoParameterLength - io_serial::kSerialItemsOffset) / io_serial::kSpiItemBytes;

// One kind of traffic: a round moves `units` (bytes or items); prepare() runs untimed before each round.
struct Kind {
  const char* name;
  const char* unit;
  // Multiplied by the number of rounds and divided by timed seconds to give the rate. For the
  // UART, one run moves 150 x 16384 = 2,457,600 bytes a side.
  size_t units;
  std::function<void()> prepare;
  std::function<bool()> floor;
  std::function<bool()> product;
};

// Collects one side's round times in microseconds for the latency summary, its summed seconds for
// the rate, and its failed rounds.
struct Side {
  std::vector<double> samples;
  double seconds = 0;
  uint64_t failures = 0;
};

void timeRound(const Kind& kind, const std::function<bool()>& round, Side& side) {
  // Preparing before the clock starts keeps the controller's recording out of the timed span. A
  // failed round is still timed and counted.
  kind.prepare();
  const auto start = Clock::now();
  if (!round()) ++side.failures;
  const Clock::duration took = Clock::now() - start;
  side.seconds += seconds(took);
  side.samples.push_back(microseconds(took));
}

// Runs the kind kRuns times and prints its figures; the number of failed rounds.
uint64_t measure(const Kind& kind) {
  std::vector<double> ratios, floorRates, productRates;
  Side floor, product;
  for (int run = 0; run < kRuns; ++run) {
    Side runFloor, runProduct;
    for (int block = 0; block < kBlocks; ++block) {
      for (int i = 0; i < kRoundsPerBlock; ++i) timeRound(kind, kind.floor, runFloor);
      for (int i = 0; i < kRoundsPerBlock; ++i) timeRound(kind, kind.product, runProduct);
    }
    const double units = static_cast<double>(kBlocks) * kRoundsPerBlock * static_cast<double>(kind.units);
    floorRates.push_back(units / runFloor.seconds);
    productRates.push_back(units / runProduct.seconds);
    ratios.push_back(productRates.back() / floorRates.back());
    // Copies a run's samples and failures into the totals of its side after the run's rate is
    // taken from that run's seconds alone.
    for (auto [from, to] : {std::pair{&runFloor, &floor}, std::pair{&runProduct, &product}}) {
      to->samples.insert(to->samples.end(), from->samples.begin(), from->samples.end());
      to->failures += from->failures;
    }
  }
  const Latencies floorTimes = summarise(floor.samples);
  const Latencies productTimes = summarise(product.samples);
  const Spread ratio = spreadOf(ratios);
  std::printf("%s (%d runs of %d blocks of %d rounds, %zu %s a round)\n", kind.name, kRuns, kBlocks, kRoundsPerBlock,
              kind.units, kind.unit);
  std::printf("  floor (Qor_CommandWithResponseEx)  median %8.1f us   p99 %8.1f us   %10.0f %s/s   failures %llu\n",
              floorTimes.median, floorTimes.p99, spreadOf(floorRates).median, kind.unit,
              static_cast<unsigned long long>(floor.failures));
  std::printf("  the library                        median %8.1f us   p99 %8.1f us   %10.0f %s/s   failures %llu\n",
              productTimes.median, productTimes.p99, spreadOf(productRates).median, kind.unit,
              static_cast<unsigned long long>(product.failures));
  std::printf("  ratio of %s per second to the floor   median %5.2f   range %5.2f to %5.2f\n", kind.unit, ratio.median,
              ratio.low, ratio.high);
  return floor.failures + product.failures;
}

// A raw command on the port as the floor sends it: true when it answered with at least `least` bytes.
bool command(uint32_t port, uint8_t code, uint8_t controlBytes, const std::vector<uint8_t>& record,
             std::vector<uint8_t>& answer, uint32_t* size, uint32_t least) {
  *size = static_cast<uint32_t>(answer.size());
  return Qor_CommandWithResponseEx(port, 0, code, controlBytes, record.data(), static_cast<uint32_t>(record.size()),
                                   answer.data(), size) == 0 &&
         *size >= least;
}

// Builds the 12-byte head of a FIFO record: the channel at byte 1, the function at byte 4 and the
// count little-endian at bytes 8 and 9.
std::vector<uint8_t> fifoHead(uint8_t channel, uint8_t function, uint16_t count) {
  return {0, channel, 0, 0, function, 0, 0, 0, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), 0, 0};
}

// Both round kinds fill the block with a fresh serial's pattern first. Bytes left over from an
// earlier round therefore cannot pass the check.
class UartFifoRounds {
 public:
  explicit UartFifoRounds(uint32_t port) : port_(port), block_(kBlockBytes), back_(kBlockBytes) {}

  bool product() {
    fillPattern(block_, ++serial_);
    const Qor_Io_Uart_Fifo_TxRequest_t request{0, kSender, {0, 0, 0}, 10000, kBlockBytes};
    if (Qor_Io_Uart_Fifo_TxFifo_Write(port_, &request, block_.data()) != 0) return false;
    size_t got = 0;
    // Each read asks only for the bytes still missing, so back_ is never overrun. A read that
    // yields nothing fails the round instead of looping forever.
    while (got < back_.size()) {
      const Qor_Io_Uart_Fifo_RxRequest_t read{0, kReceiver, {0, 0, 0}, static_cast<uint32_t>(back_.size() - got)};
      uint32_t received = 0;
      uint32_t left = 0;
      if (Qor_Io_Uart_Fifo_RxFifo_Read(port_, &read, &received, &left, back_.data() + got) != 0 || received == 0) {
        return false;
      }
      got += received;
    }
    return hasPattern(back_, serial_);
  }

  bool floor() {
    fillPattern(block_, ++serial_);
    std::vector<uint8_t> answer(QOR_RESPONSE_CAPACITY);
    uint32_t size = 0;
    // Sends the block as the fewest chunks that fit the parameter length. Each answer must carry
    // at least its 12-byte head.
    for (size_t sent = 0; sent < block_.size(); sent += kChunkBytes) {
      const size_t chunk = std::min<size_t>(kChunkBytes, block_.size() - sent);
      std::vector<uint8_t> record = fifoHead(kSender, io_serial::kFifoTransmit, static_cast<uint16_t>(chunk));
      record.insert(record.end(), block_.begin() + static_cast<std::ptrdiff_t>(sent),
                    block_.begin() + static_cast<std::ptrdiff_t>(sent + chunk));
      if (!command(port_, io_serial::kFifoCommand, io_serial::kFifoKey, record, answer, &size, 12)) return false;
    }
    size_t got = 0;
    while (got < back_.size()) {
      // The count field has 16 bits, hence the clamp. At 16384 bytes, the first request already
      // asks for the whole remainder.
      const auto wanted = static_cast<uint16_t>(std::min<size_t>(back_.size() - got, UINT16_MAX));
      if (!command(port_, io_serial::kFifoCommand, io_serial::kFifoKey,
                   fifoHead(kReceiver, io_serial::kFifoReceive, wanted), answer, &size, 12) ||
          size == 12) {
        return false;
      }
      // The received bytes follow the 12-byte head of the answer.
      std::copy_n(answer.begin() + 12, size - 12, back_.begin() + static_cast<std::ptrdiff_t>(got));
      got += size - 12;
    }
    return hasPattern(back_, serial_);
  }

 private:
  uint32_t port_;
  std::vector<uint8_t> block_, back_;
  uint64_t serial_ = 0;
};

}  // namespace

int main() {
  IoDevice device({.answerRoom = kIoParameterLength});
  const auto sent =
      qor::emulator::SentFirmware::attachTo(*device.device, kIoInterfaceNumber, device.clock, kIoParameterLength);
  const auto spi =
      qor::emulator::SpiFirmware::attachTo(*device.device, kIoInterfaceNumber, device.clock, kIoParameterLength);
  const auto uart =
      qor::emulator::UartFirmware::attachTo(*device.device, kIoInterfaceNumber, device.clock, kIoParameterLength);
  // Both FIFOs hold 1 << 20 = 1,048,576 bytes, far more than one 16384-byte block. The whole write
  // is held until it is read back.
  uart->setFifoSizes(1 << 20, 1 << 20);
  // Joins channel 1 to channel 2 of the same emulated controller, so bytes written on the sender
  // arrive on the receiver.
  uart->connect(kSender, uart, kReceiver);
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  const uint32_t port = device.open(kIoInterfaceNumber);
  if (port == QOR_NO_PORT) return 1;

  uint32_t result[2] = {};
  const Qor_Io_Sent_Receiver_Config_t receiver{};
  const Qor_Io_Sent_Monitor_Config_t monitor{};
  const Qor_Io_Spi_A_Config_t spiConfig{};
  const Qor_Io_Spi_A_Monitor_Config_t spiMonitor{};
  const uint32_t noFlags = 0;
  // The && chain stops at the first failing set-up call. The printed error then belongs to that
  // call.
  bool ready = true;
  for (uint8_t channel : {kSender, kReceiver}) {
    const Qor_Io_Uart_Fifo_Config_t fifo{0, channel, 0, 0, 115200, 0, 0};
    ready = ready && Qor_Io_Uart_Fifo_Init(port, &fifo, result) == 0;
  }
  ready = ready && Qor_Io_Sent_Receiver_Init(port, kReceiver, &receiver) == 0 &&
          Qor_Io_Sent_Receiver_Enable(port, kReceiver) == 0 &&
          Qor_Io_Sent_Receiver_Monitor_Init(port, kReceiver, kMonitor, &monitor) == 0 &&
          Qor_Io_Sent_Receiver_Monitor_Start(port, kReceiver, kMonitor) == 0 &&
          Qor_Io_Spi_A_Init(port, kReceiver, &spiConfig) == 0 &&
          Qor_Io_Spi_A_Monitor_Init(port, kReceiver, &spiMonitor) == 0 &&
          Qor_Io_Spi_A_Monitor_Start(port, kReceiver, &noFlags) == 0;
  if (!ready) {
    std::printf("set-up failed: %s\n", Qor_GetLastErrorDescription());
    return 1;
  }

  UartFifoRounds fifo(port);
  // The SENT buffer takes the library's largest read. The SPI buffer takes exactly one read, and
  // its count is passed in as that capacity.
  std::vector<Qor_Io_Sent_Monitor_Item_t> sentItems(QOR_IO_SENT_MONITOR_MOST_ITEMS);
  std::vector<Qor_Io_Spi_A_Monitor_Item_t> spiItems(kSpiItemsPerRead);
  std::vector<uint8_t> answer(QOR_RESPONSE_CAPACITY);
  // A single counter shared by the SENT and SPI preparations. Each fed item takes the next value,
  // so after a prepare it equals the value of the last item fed.
  uint32_t word = 0;
  const std::vector<uint8_t> sentRead{io_serial::kSentMonitorRead, kReceiver, kMonitor, 0};
  // Uses the same 12-byte layout as fifoHead, with the item count little-endian at bytes 8 and 9.
  const std::vector<uint8_t> spiRead{io_serial::kChannelMonitor,
                                     kReceiver,
                                     0,
                                     0,
                                     io_serial::kMonitorRead,
                                     0,
                                     0,
                                     0,
                                     static_cast<uint8_t>(kSpiItemsPerRead),
                                     static_cast<uint8_t>(kSpiItemsPerRead >> 8),
                                     0,
                                     0};
  // The UART kind needs no preparation, since each of its rounds fills and checks its own block.
  const std::vector<Kind> kinds = {
      {"UART FIFO, a block written and read back", "bytes", kBlockBytes, [] {}, [&] { return fifo.floor(); },
       [&] { return fifo.product(); }},
      {"SENT monitor reads", "items", kSentItemsPerRead,
       [&] {
         for (uint32_t i = 0; i < kSentItemsPerRead; ++i) sent->feed(kReceiver, false, 0, ++word);
       },
       [&] {
         uint32_t size = 0;
         // The answer must be long enough to hold every item the prepare step fed.
         return command(port, io_serial::kSentReceiverCommand, io_serial::kSentMonitorKey, sentRead, answer, &size,
                        io_serial::kSentItemsOffset + kSentItemsPerRead * io_serial::kSentItemBytes);
       },
       [&] {
         uint32_t count = 0;
         // The read must return exactly the items fed, and the last one must carry the last value
         // fed at bytes 8 to 11 of its head.
         return Qor_Io_Sent_Receiver_Monitor_Read(port, kReceiver, kMonitor, &count, sentItems.data()) == 0 &&
                count == kSentItemsPerRead && std::memcmp(sentItems[count - 1].head + 8, &word, sizeof word) == 0;
       }},
      {"SPI monitor reads", "items", kSpiItemsPerRead,
       [&] {
         for (uint32_t i = 0; i < kSpiItemsPerRead; ++i) spi->transfer(kReceiver, ++word, 0, 32);
       },
       [&] {
         uint32_t size = 0;
         return command(port, io_serial::kSpiCommand, io_serial::kSerialMonitorKey, spiRead, answer, &size,
                        io_serial::kSerialItemsOffset + kSpiItemsPerRead * io_serial::kSpiItemBytes);
       },
       [&] {
         // count goes in as the room in spiItems and comes back as the number of items read.
         uint16_t count = kSpiItemsPerRead;
         uint16_t status = 0;
         return Qor_Io_Spi_A_Monitor_Read(port, kReceiver, 0, &count, &status, spiItems.data()) == 0 &&
                count == kSpiItemsPerRead && std::memcmp(spiItems[count - 1].data + 8, &word, sizeof word) == 0;
       }},
  };
  uint64_t failures = 0;
  // Any failed round of any kind, on either side, makes the exit status 1.
  for (const Kind& kind : kinds) failures += measure(kind);
  return failures == 0 ? 0 : 1;
}
