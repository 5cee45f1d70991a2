// File write and read throughput through libqor_api_fs, the daemon and an emulated file-system controller, for files
// of 1 KB, 1 MB and 64 MB on models of parameter length 1012, 4084 and 32756. The floor of each is the same number of
// firmware frames of the same sizes, each way, on the same road (library, daemon, TCP, the same device), answered at
// once by a bare handler: what the road costs for the frames the transfer needs, without the library's or the
// firmware's work. The frames are those the transfer itself sent, recorded on its first run. Product and floor
// alternate round by round within one run, and the median rounds are compared; every byte read back is checked.
//
// Then reads that end in a host file on a disk (QOR_BENCH_HOST_FILES, a folder of the build tree), against the same
// read into room of the file's size followed by a plain write of its bytes to a file beside it: what writing the host
// file adds.
//
// Runs inside qor_sandbox; figures from a Release build.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "emulated_interfaces.hpp"
#include "qor_api.h"
#include "qor_emulator/device_services/user_code_firmware.hpp"
#include "qor_fs.h"
#include "qor_shared/host_types.hpp"
#include "qor_test/daemon_process.hpp"

namespace {

using namespace qor::bench;
using qor::emulator::Bytes;
using qor::emulator::ReceivedFrame;
using qor::emulator::Reply;

constexpr uint8_t kFileSystemFirmwareCode = 20;
constexpr uint8_t kFileOperationCommand = 0x20;
constexpr uint8_t kInformationCommand = 0x21;
constexpr uint32_t kFloorMarker = 0xFFFFFFFF;
constexpr uint32_t kTimeoutMs = 10000;
constexpr uint8_t kRoot = 1;

// One request's parameter bytes and its answer's data bytes.
struct FrameSizes {
  uint32_t request;
  uint32_t answer;
};

struct Model {
  uint32_t hostType;
  uint32_t parameterLength;
  EmulatedInterface interface;
  std::shared_ptr<qor::emulator::FileSystemFirmware> files;
  std::mutex mutex;
  bool recording = false;
  std::vector<FrameSizes> recorded;
};

void attach(Model& model) {
  const qor::emulator::DeviceServices services = qor::emulator::attachDeviceServices(*model.interface.device, 1);
  model.files = services.files;
  qor::emulator::Device& device = *model.interface.device;
  // The file-system commands pass through a recorder of their sizes. The floor's requests are file operations of a
  // sub-function the firmware does not have (kFloorMarker): they are answered at once with the size they ask for.
  for (uint8_t command : {kFileOperationCommand, kInformationCommand}) {
    device.onCommand(command, [&model](const ReceivedFrame& frame) -> Reply {
      if (frame.command() == kFileOperationCommand && frame.parameterWord(0) == kFloorMarker) {
        Bytes data(frame.parameterWord(4), 0);
        data.at(0) = frame.parameters()[0];
        return frame.response(data);
      }
      Reply reply = model.files->answer(frame);
      std::lock_guard lock(model.mutex);
      if (model.recording && !reply.steps().empty()) {
        model.recorded.push_back({static_cast<uint32_t>(frame.parameters().size()),
                                  static_cast<uint32_t>(reply.steps().front().bytes.size() - QOR_FRAME_HEADER_SIZE)});
      }
      return reply;
    });
  }
}

// The frames as the floor sends them; false when an answer is missing or of the wrong size.
bool floorRound(uint32_t port, const std::vector<FrameSizes>& frames, Bytes& request, Bytes& answer) {
  for (const FrameSizes& frame : frames) {
    std::fill(request.begin(), request.begin() + frame.request, 0);
    std::memcpy(request.data(), &kFloorMarker, sizeof kFloorMarker);
    std::memcpy(request.data() + 4, &frame.answer, sizeof frame.answer);
    uint32_t size = static_cast<uint32_t>(answer.size());
    if (Qor_CommandWithResponseEx(port, 0, kFileOperationCommand, 1, request.data(), frame.request, answer.data(),
                                  &size) != 0 ||
        size != frame.answer) {
      return false;
    }
  }
  return true;
}

// A failure is told, not only counted.
bool succeeded(uint32_t code) {
  if (code != 0) std::printf("  failed: %s\n", Qor_GetLastErrorDescription());
  return code == 0;
}

struct Case {
  size_t bytes;
  int rounds;  // of each, alternating one by one
};

// Round times of one direction, product and floor.
struct Figures {
  std::vector<double> product, floor;
  uint64_t failures = 0;
  size_t frames = 0;
};

void report(const char* what, const Model& model, const Case& c, Figures& figures) {
  const double product = static_cast<double>(c.bytes) / summarise(figures.product).median;  // bytes per us = MB/s
  const double floor = static_cast<double>(c.bytes) / summarise(figures.floor).median;
  std::printf(
      "  %-5s %9zu bytes  m %5u  %6zu frames   product %8.2f MB/s   floor %8.2f MB/s   ratio %5.2f   "
      "failures %llu\n",
      what, c.bytes, model.parameterLength, figures.frames, product, floor, product / floor,
      static_cast<unsigned long long>(figures.failures));
}

// The plain write of a file as any program does it: opened, truncated, written.
bool writePlainly(const std::string& path, const Bytes& data) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return close(fd) == 0 && done == data.size();
}

// Reads into a host file on the disk, against a read into memory and a plain write of the same bytes beside it.
uint64_t measureHostFileReads(const Model& model) {
  const uint32_t port = model.interface.port;
  uint64_t failures = 0;
  std::printf("Reads into a host file on a disk, against the same read into memory and a plain write of its bytes\n");
  for (const Case c : {Case{1u << 20, 31}, Case{16u << 20, 11}}) {
    const std::string path = "/host" + std::to_string(c.bytes);
    Bytes data(c.bytes);
    fillPattern(data, c.bytes);
    if (!succeeded(Qor_FS_InternalCmds_WriteData(port, 0, kRoot, path.c_str(), kTimeoutMs,
                                                 static_cast<uint32_t>(c.bytes), data.data()))) {
      return failures + 1;
    }
    // A file each: the disk's write-back of one never holds up the other.
    const std::string hostFile = std::string(QOR_BENCH_HOST_FILES) + "/read" + std::to_string(c.bytes);
    const std::string plainFile = std::string(QOR_BENCH_HOST_FILES) + "/plain" + std::to_string(c.bytes);
    std::vector<double> product, floor;
    for (int round = 0; round < c.rounds; ++round) {
      auto start = Clock::now();
      if (!succeeded(Qor_FS_InternalCmds_File_Read(port, 0, kRoot, path.c_str(), hostFile.c_str(), kTimeoutMs))) {
        ++failures;
      }
      product.push_back(microseconds(Clock::now() - start));
      start = Clock::now();
      Bytes back(c.bytes);  // as the read takes room for the file it reads
      uint32_t size = static_cast<uint32_t>(c.bytes);
      if (!succeeded(Qor_FS_InternalCmds_File_ReadData(port, 0, kRoot, path.c_str(), &size, back.data(), kTimeoutMs)) ||
          !writePlainly(plainFile, back)) {
        ++failures;
      }
      floor.push_back(microseconds(Clock::now() - start));
    }
    const double productRate = static_cast<double>(c.bytes) / summarise(product).median;
    const double floorRate = static_cast<double>(c.bytes) / summarise(floor).median;
    std::printf("  read  %9zu bytes  m %5u   product %8.2f MB/s   floor %8.2f MB/s   ratio %5.2f   failures %llu\n",
                c.bytes, model.parameterLength, productRate, floorRate, productRate / floorRate,
                static_cast<unsigned long long>(failures));
    unlink(hostFile.c_str());
    unlink(plainFile.c_str());
  }
  return failures;
}

}  // namespace

int main() {
  const uint32_t hostTypes[] = {11, 58, 74};
  std::vector<std::unique_ptr<Model>> models;
  int index = 0;
  for (uint32_t hostType : hostTypes) {
    auto model = std::make_unique<Model>();
    model->hostType = hostType;
    model->parameterLength = qor::sizeGroupOf(hostType)->maxParameterLength;
    const InterfaceKind kind{hostType, qor::findHostType(hostType)->firmwareDeviceCodes[0], kFileSystemFirmwareCode};
    model->interface = startInterface(index++, kind);
    attach(*model);
    models.push_back(std::move(model));
  }
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  for (auto& model : models) {
    if (!openInterface(model->interface)) return 1;
  }

  const Case cases[] = {{1024, 200}, {1u << 20, 10}, {64u << 20, 3}};
  std::printf(
      "File write and read through the library, the daemon and the emulated file-system controller\n"
      "(the floor: the same frames each way on the same road, answered at once; rates of the median round, product\n"
      "and floor alternating round by round)\n");
  uint64_t failures = 0;
  for (const Case& c : cases) {
    for (auto& model : models) {
      const uint32_t port = model->interface.port;
      Bytes data(c.bytes);
      Bytes back(c.bytes);
      Bytes request(model->parameterLength);
      Bytes answer(QOR_RESPONSE_CAPACITY);
      const std::string path = "/bench" + std::to_string(c.bytes);
      uint64_t serial = 0;
      const auto write = [&] {
        fillPattern(data, ++serial);
        return succeeded(Qor_FS_InternalCmds_WriteData(port, 0, kRoot, path.c_str(), kTimeoutMs,
                                                       static_cast<uint32_t>(c.bytes), data.data()));
      };
      const auto read = [&] {
        uint32_t size = static_cast<uint32_t>(c.bytes);
        return succeeded(
                   Qor_FS_InternalCmds_File_ReadData(port, 0, kRoot, path.c_str(), &size, back.data(), kTimeoutMs)) &&
               size == c.bytes && hasPattern(back, serial);
      };
      // The frames of one write and of one read, as the transfer sends them.
      const auto record = [&](auto transfer) {
        {
          std::lock_guard lock(model->mutex);
          model->recorded.clear();
          model->recording = true;
        }
        const bool done = transfer();
        std::lock_guard lock(model->mutex);
        model->recording = false;
        if (!done) ++failures;
        return model->recorded;
      };
      const std::vector<FrameSizes> writeFrames = record(write);
      const std::vector<FrameSizes> readFrames = record(read);
      Figures writes, reads;
      writes.frames = writeFrames.size();
      reads.frames = readFrames.size();
      const auto timed = [](auto round, std::vector<double>& samples, uint64_t& failed) {
        const auto start = Clock::now();
        if (!round()) ++failed;
        samples.push_back(microseconds(Clock::now() - start));
      };
      for (int i = 0; i < c.rounds; ++i) {
        timed(write, writes.product, writes.failures);
        timed([&] { return floorRound(port, writeFrames, request, answer); }, writes.floor, writes.failures);
        timed(read, reads.product, reads.failures);
        timed([&] { return floorRound(port, readFrames, request, answer); }, reads.floor, reads.failures);
      }
      report("write", *model, c, writes);
      report("read", *model, c, reads);
      failures += writes.failures + reads.failures;
    }
  }
  failures += measureHostFileReads(*models.back());
  return failures == 0 ? 0 : 1;
}
