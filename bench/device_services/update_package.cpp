// An update package end to end: a 50 MB file written to the device by the package's script, on a model of parameter
// length 32756, against its floor: the same bytes written through the file-system library on a port of the same
// device. The package's run adds reading and checking the archive, the script, the ports it opens and the automatic
// resets around the write. Package and floor alternate round by round; every round's file is checked on the device.
// Runs inside qor_sandbox.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "emulated_interfaces.hpp"
#include "qor_api.h"
#include "qor_emulator/device_services/boot_loader.hpp"
#include "qor_emulator/device_services/user_code_firmware.hpp"
#include "qor_flasher.h"
#include "qor_fs.h"
#include "qor_shared/host_types.hpp"
#include "qor_test/daemon_process.hpp"
#include "zip_builder.hpp"

namespace {

using namespace qor::bench;

constexpr uint32_t kModel = 74;  // parameter length 32756
constexpr uint8_t kFileSystemFirmwareCode = 20;
constexpr size_t kFileBytes = 50u << 20;
constexpr int kRounds = 5;
constexpr uint32_t kTimeoutMs = 60000;
constexpr char kPackage[] = "/tmp/qor/update.zip";
constexpr char kDestination[] = "/image.bin";

std::vector<uint8_t> pattern(size_t length, uint32_t seed) {
  std::vector<uint8_t> bytes(length);
  uint32_t state = seed;
  for (uint8_t& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

// A failure is told, not only counted.
bool succeeded(uint32_t code) {
  if (code != 0) std::printf("  failed: %s\n", Qor_GetLastErrorDescription());
  return code == 0;
}

}  // namespace

int main() {
  mkdir("/tmp/qor", 0755);
  const InterfaceKind kind{kModel, qor::findHostType(kModel)->firmwareDeviceCodes[0], kFileSystemFirmwareCode};
  EmulatedInterface interface = startInterface(0, kind);
  const auto files = qor::emulator::attachDeviceServices(*interface.device, 1).files;
  const auto loader = qor::emulator::BootLoader::attachTo(*interface.device, {0x20000000, 0x30000000, 1 << 20});
  // Two packages of different contents, so that each round's file is told from the last.
  const std::vector<uint8_t> images[] = {pattern(kFileBytes, 1), pattern(kFileBytes, 2)};
  const std::string script = "WriteFile source=image.bin destination=" + std::string(kDestination) +
                             " timeout=" + std::to_string(kTimeoutMs) + "\n";
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  if (!openInterface(interface)) return 1;
  const Qor_InterfaceInfo_t info = interfaceInfo("127.0.0.2", kind);

  std::printf(
      "A %zu MB file through an update package (its archive, script, ports and automatic resets) and through\n"
      "the file-system library alone, model of parameter length %u (%d rounds, alternating)\n",
      kFileBytes >> 20, qor::sizeGroupOf(kModel)->maxParameterLength, kRounds);
  uint64_t failures = 0;
  std::vector<double> packageSeconds, floorSeconds, ratios;
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<uint8_t>& image = images[round % 2];
    auto start = Clock::now();
    bool passed = succeeded(Qor_FS_InternalCmds_WriteData(interface.port, 0, 0, kDestination, kTimeoutMs,
                                                          static_cast<uint32_t>(image.size()), image.data()));
    floorSeconds.push_back(seconds(Clock::now() - start));
    passed = passed && files->file(0, kDestination) == image;

    const std::vector<uint8_t>& other = images[(round + 1) % 2];
    if (!qor::test::writeZip(kPackage, {{"info.txt", {script.begin(), script.end()}}, {"image.bin", other}})) {
      std::printf("  the package could not be written\n");
      return 1;
    }
    start = Clock::now();
    passed = succeeded(Qor_Flasher_FlashDevice(QOR_FLASHER_FLAG_ALL_CONTROLLERS, &info, kPackage, nullptr)) && passed;
    packageSeconds.push_back(seconds(Clock::now() - start));
    ratios.push_back(packageSeconds.back() / floorSeconds.back());
    passed = passed && files->file(0, kDestination) == other;
    if (!passed) ++failures;
  }
  const Spread package = spreadOf(packageSeconds), floor = spreadOf(floorSeconds), ratio = spreadOf(ratios);
  const double megabytes = static_cast<double>(kFileBytes) / 1e6;
  std::printf(
      "  package %7.4f s/MB (%.2f to %.2f s), floor %7.4f s/MB (%.2f to %.2f s)\n"
      "  ratio of each round's pair: median %5.2f x (%.2f to %.2f)\n",
      package.median / megabytes, package.low, package.high, floor.median / megabytes, floor.low, floor.high,
      ratio.median, ratio.low, ratio.high);
  std::printf("  controller state changes %zu, failures %llu\n", loader->stateCommands().size(),
              static_cast<unsigned long long>(failures));
  return failures == 0 ? 0 : 1;
}
