// Uploading a replay: while a slot of the sequence controller records, analog output values go to the I/O controller
// in chunks that fill the port's parameter length, each kept by the sequence controller. Values per second through
// the I/O library against the floor of the same frames on the same road (the core's Qor_Command with the identical
// record, through the daemon to the same emulated device), in alternating blocks of one run. Every chunk must come
// back as recorded; one that does not is counted, never hidden. Runs inside qor_sandbox.
#include <vector>

#include "bench_support.hpp"
#include "io_device.hpp"
#include "qor_io.h"
#include "qor_sequence.h"
#include "qor_test/daemon_process.hpp"

namespace {

using namespace qor::bench;

constexpr int kBlocks = 20;
constexpr int kRoundsPerBlock = 50;
constexpr uint8_t kAnalogOutputsSet = 0x58;
constexpr uint32_t kRecorded = 0xE1;
constexpr size_t kChunkHead = 4;
constexpr size_t kValueBytes = 8;
constexpr uint16_t kChunkValues = (kIoParameterLength - kChunkHead) / kValueBytes;
constexpr uint16_t kOutputs = 6;

struct Chunk {
  std::vector<uint16_t> outputs;
  std::vector<uint32_t> values;
  std::vector<uint8_t> record;  // the same chunk as the library's record of it
};

Chunk chunkOf(uint64_t serial) {
  Chunk chunk;
  chunk.record = {static_cast<uint8_t>(kChunkValues), static_cast<uint8_t>(kChunkValues >> 8), 0, 0};
  for (uint16_t i = 0; i < kChunkValues; ++i) {
    const uint16_t output = static_cast<uint16_t>(1 + i % kOutputs);
    const uint32_t value = static_cast<uint32_t>(serial * kChunkValues + i);
    chunk.outputs.push_back(output);
    chunk.values.push_back(value);
    for (uint64_t field : {uint64_t{output}, uint64_t{0}}) {
      chunk.record.push_back(static_cast<uint8_t>(field));
      chunk.record.push_back(static_cast<uint8_t>(field >> 8));
    }
    for (int byte = 0; byte < 4; ++byte) chunk.record.push_back(static_cast<uint8_t>(value >> (8 * byte)));
  }
  return chunk;
}

}  // namespace

int main() {
  IoDevice device({.analogOutputs = kOutputs, .answerRoom = kIoParameterLength});
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  const uint32_t io = device.open(kIoInterfaceNumber);
  const uint32_t sequence = device.open(kSequenceInterfaceNumber);
  if (io == QOR_NO_PORT || sequence == QOR_NO_PORT) return 1;
  uint32_t replay = 0;
  if (Qor_Sequence_Replay_Allocate(sequence, &replay) != 0 ||
      Qor_Sequence_Replay_Recording_Start(sequence, replay, 1) != 0) {
    std::printf("no recording: %s\n", Qor_GetLastErrorDescription());
    return 1;
  }

  std::vector<double> floorSamples, uploadSamples;
  uint64_t serial = 0, floorFailures = 0, uploadFailures = 0;
  double floorSeconds = 0, uploadSeconds = 0;
  for (int block = 0; block < kBlocks; ++block) {
    for (int i = 0; i < kRoundsPerBlock; ++i) {
      const Chunk chunk = chunkOf(++serial);
      const auto start = Clock::now();
      const uint32_t code =
          Qor_Command(io, kAnalogOutputsSet, chunk.record.data(), static_cast<uint32_t>(chunk.record.size()));
      const Clock::duration took = Clock::now() - start;
      if (code != kRecorded) ++floorFailures;
      floorSeconds += seconds(took);
      floorSamples.push_back(microseconds(took));
    }
    for (int i = 0; i < kRoundsPerBlock; ++i) {
      const Chunk chunk = chunkOf(++serial);
      const auto start = Clock::now();
      const uint32_t code = Qor_Io_Outputs_Analog_Set(io, kChunkValues, chunk.outputs.data(), chunk.values.data());
      const Clock::duration took = Clock::now() - start;
      if (code != kRecorded) ++uploadFailures;
      uploadSeconds += seconds(took);
      uploadSamples.push_back(microseconds(took));
    }
  }
  Qor_Sequence_Replay_Recording_Stop(sequence, replay);
  const auto kept = device.sequencer->entries(replay);
  if (!kept || *kept != serial) ++uploadFailures;

  const double chunks = static_cast<double>(kBlocks) * kRoundsPerBlock;
  const double floorRate = chunks * kChunkValues / floorSeconds;
  const double uploadRate = chunks * kChunkValues / uploadSeconds;
  const Latencies floorTimes = summarise(floorSamples);
  const Latencies uploads = summarise(uploadSamples);
  std::printf("Replay upload of analog values (%d blocks of %d chunks of %u values, parameter length %u)\n", kBlocks,
              kRoundsPerBlock, kChunkValues, kIoParameterLength);
  std::printf("  floor (Qor_Command, same record)  median %8.1f us   p99 %8.1f us   %10.0f values/s   failures %llu\n",
              floorTimes.median, floorTimes.p99, floorRate, static_cast<unsigned long long>(floorFailures));
  std::printf("  Qor_Io_Outputs_Analog_Set         median %8.1f us   p99 %8.1f us   %10.0f values/s   failures %llu\n",
              uploads.median, uploads.p99, uploadRate, static_cast<unsigned long long>(uploadFailures));
  std::printf("  ratio of values per second to the floor   %6.2f\n", uploadRate / floorRate);
  return floorFailures + uploadFailures == 0 ? 0 : 1;
}
