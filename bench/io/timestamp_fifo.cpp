// Reading the time-stamp FIFO of a software input: before each read the emulated I/O controller stamps as many edges
// as one answer of the port's parameter length holds, and one read takes them all. Stamps per second through the I/O
// library against the floor of the same frames on the same road (the core's Qor_CommandWithResponseEx with the
// identical record, through the daemon to the same emulated device), in alternating blocks of one run. Every read
// must bring every stamp; one that does not is counted, never hidden. Runs inside qor_sandbox.
#include <vector>

#include "bench_support.hpp"
#include "io_device.hpp"
#include "qor_io.h"
#include "qor_test/daemon_process.hpp"

namespace {

using namespace qor::bench;

constexpr int kBlocks = 20;
constexpr int kRoundsPerBlock = 50;
constexpr uint8_t kTrigger = 0x20;
constexpr uint8_t kChannel = 0;
constexpr uint8_t kRisingEdge = 0;
constexpr size_t kStampsOffset = 8;
constexpr size_t kStampBytes = 12;
constexpr uint16_t kStampsPerRead = (kIoParameterLength - kStampsOffset) / kStampBytes;

void stampEdges(IoDevice& device) {
  for (uint16_t i = 0; i < kStampsPerRead; ++i) {
    device.clock.advance(10);
    device.io->softwareInputEdge(kChannel, kRisingEdge);
  }
}

}  // namespace

int main() {
  IoDevice device({.answerRoom = kIoParameterLength});
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  const uint32_t io = device.open(kIoInterfaceNumber);
  if (io == QOR_NO_PORT) return 1;
  const Qor_Io_Trigger_TsFifo_Config_t config{QOR_IO_TSFIFO_CHANNEL_FROM_0, kChannel, 1, 0, 0};
  if (Qor_Io_Trigger_SoftwareIn_TsFifo_Init(io, &config) != 0) {
    std::printf("no FIFO: %s\n", Qor_GetLastErrorDescription());
    return 1;
  }
  const Qor_Io_Trigger_TsFifo_Selector_t fifo{QOR_IO_TSFIFO_CHANNEL_FROM_0, kChannel, {0, 0, 0}};
  const uint8_t record[] = {12, 0, 0, 0, kChannel, 0, 0, 0};  // the library's record of the same read
  std::vector<uint8_t> answer(QOR_RESPONSE_CAPACITY);
  std::vector<Qor_Io_Trigger_TsFifo_Entry_t> entries(kStampsPerRead);

  std::vector<double> floorSamples, readSamples;
  uint64_t floorFailures = 0, readFailures = 0;
  double floorSeconds = 0, readSeconds = 0;
  for (int block = 0; block < kBlocks; ++block) {
    for (int i = 0; i < kRoundsPerBlock; ++i) {
      stampEdges(device);
      uint32_t size = static_cast<uint32_t>(answer.size());
      const auto start = Clock::now();
      const uint32_t code = Qor_CommandWithResponseEx(io, 0, kTrigger, 1, record, sizeof record, answer.data(), &size);
      const Clock::duration took = Clock::now() - start;
      if (code != 0 || size != kStampsOffset + kStampBytes * kStampsPerRead) ++floorFailures;
      floorSeconds += seconds(took);
      floorSamples.push_back(microseconds(took));
    }
    for (int i = 0; i < kRoundsPerBlock; ++i) {
      stampEdges(device);
      uint16_t count = kStampsPerRead;
      const auto start = Clock::now();
      const uint32_t code = Qor_Io_Trigger_SoftwareIn_TsFifo_Read(io, &fifo, &count, entries.data());
      const Clock::duration took = Clock::now() - start;
      if (code != 0 || count != kStampsPerRead || entries.back().stamp[0] != device.clock.nowUs()) ++readFailures;
      readSeconds += seconds(took);
      readSamples.push_back(microseconds(took));
    }
  }
  const double reads = static_cast<double>(kBlocks) * kRoundsPerBlock;
  const double floorRate = reads * kStampsPerRead / floorSeconds;
  const double readRate = reads * kStampsPerRead / readSeconds;
  const Latencies floorTimes = summarise(floorSamples);
  const Latencies readTimes = summarise(readSamples);
  std::printf("Time-stamp FIFO reads (%d blocks of %d reads of %u stamps, parameter length %u)\n", kBlocks,
              kRoundsPerBlock, kStampsPerRead, kIoParameterLength);
  std::printf(
      "  floor (Qor_CommandWithResponseEx)      median %8.1f us   p99 %8.1f us   %10.0f stamps/s   "
      "failures %llu\n",
      floorTimes.median, floorTimes.p99, floorRate, static_cast<unsigned long long>(floorFailures));
  std::printf(
      "  Qor_Io_Trigger_SoftwareIn_TsFifo_Read  median %8.1f us   p99 %8.1f us   %10.0f stamps/s   "
      "failures %llu\n",
      readTimes.median, readTimes.p99, readRate, static_cast<unsigned long long>(readFailures));
  std::printf("  ratio of stamps per second to the floor   %6.2f\n", readRate / floorRate);
  return floorFailures + readFailures == 0 ? 0 : 1;
}
