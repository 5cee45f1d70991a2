// The firmware download on the road to an emulated boot loader: seconds per MiB of image, written and read back, at
// parameter lengths 1012 and 4084, each against its floor: the same pieces written and read back by the memory
// functions on an open port of the same device (the same command round trips, nothing else). Floor and download
// alternate within the run. Runs inside qor_sandbox.
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "emulated_interfaces.hpp"
#include "interface_config_fixture.hpp"
#include "qor_api.h"
#include "qor_common_memory.h"
#include "qor_emulator/device_services/boot_loader.hpp"
#include "qor_flasher.h"
#include "qor_test/daemon_process.hpp"
#include "srec_cat_fixture.hpp"

namespace {

using namespace qor::bench;

// Four MiB of image; the floor writes kImageBytes + 8 bytes from imageAddress, the same span the
// image file fills from imageAddress + 8.
constexpr size_t kImageBytes = 4 << 20;
constexpr size_t kLoaderBytes = 4096;
constexpr int kRounds = 7;
constexpr char kInstallDir[] = "/tmp/qor";

// One device model to download to: its interface kind, the loader file installed under
// /tmp/qor/bin with the loader's address, and the image's address and hex file.
struct Road {
  const char* name;
  InterfaceKind kind;
  const char* loaderFile;
  uint32_t loaderAddress;
  uint32_t imageAddress;
  const char* imagePath;
};

// Seeded bytes, so the same seed always gives the same content: seed 1 for every loader file, seed
// 2 for every image.
std::vector<uint8_t> pattern(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(length);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// The floor: the download's pieces through the memory functions alone; false on any failure.
bool floorRound(const Qor_InterfaceInfo_t& info, const Road& road) {
  uint32_t port = QOR_NO_PORT;
  if (Qor_OpenInterface2(7, &info, &port) != 0) return false;
  std::vector<uint8_t> loader(kLoaderBytes, 0x11), image(kImageBytes + 8, 0x22), back(kImageBytes + 8);
  // The reset into the boot loader is part of the floor's timed work, before any memory access.
  bool passed = Qor_Flasher_ResetController(port, QOR_FLASHER_RESET_START_BOOT_LOADER, 0) == 0;
  // Only return codes count; the read-back lands in back, sized for the larger image, and is not
  // compared.
  for (const auto& [address, bytes] : {std::pair{road.loaderAddress, &loader}, std::pair{road.imageAddress, &image}}) {
    const auto length = static_cast<uint32_t>(bytes->size());
    passed = passed && Qor_Common_Memory_Write(port, address, 32, length, bytes->data()) == 0 &&
             Qor_Common_Memory_Read(port, address, 32, length, back.data()) == 0;
  }
  // Closed on failure too, so every round opens a fresh port.
  Qor_CloseInterface(port);
  return passed;
}

}  // namespace

int main() {
  const Road roads[] = {
      {"parameter length 1012", {11, 27, 2}, "Flasher32.hex", 0xC0000000, 0xA1000000, "/tmp/qor/fw_USB7130.hex"},
      {"parameter length 4084",
       {35, 51, 2},
       "Flasher32_TC1796B.hex",
       0xD4000000,
       0xA2000000,
       "/tmp/qor/fw_PXI7155.hex"},
  };
  // An existing directory makes mkdir fail, and its result is ignored.
  mkdir(kInstallDir, 0755);
  mkdir("/tmp/qor/bin", 0755);
  std::vector<EmulatedInterface> interfaces;
  for (int index = 0; index < 2; ++index) {
    const Road& road = roads[index];
    interfaces.push_back(startInterface(index, road.kind));
    // The loader's memory holds kImageBytes + 4096 bytes, room for the image written at
    // imageAddress + 8.
    qor::emulator::BootLoader::attachTo(*interfaces.back().device,
                                        {road.loaderAddress, road.imageAddress, kImageBytes + 4096});
    const std::string loader = std::string("/tmp/qor/bin/") + road.loaderFile;
    // The loader file is named after the road, in the bin folder of kInstallDir; the image goes to
    // the path the download is later given.
    if (!qor::test::writeIntelHex(loader, {{road.loaderAddress, pattern(kLoaderBytes, 1)}}) ||
        !qor::test::writeIntelHex(road.imagePath, {{road.imageAddress + 8, pattern(kImageBytes, 2)}})) {
      std::printf("srec_cat failed\n");
      return 1;
    }
  }
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  // The library is configured with kInstallDir, whose bin folder holds the loader files written
  // above.
  qor::test::configure(kInstallDir, nullptr);

  std::printf("Firmware download of a %zu KiB image with read-back (%d rounds, alternating with the floor)\n",
              kImageBytes / 1024, kRounds);
  uint64_t failures = 0;
  for (int index = 0; index < 2; ++index) {
    const Road& road = roads[index];
    const Qor_InterfaceInfo_t info = interfaceInfo("127.0.0." + std::to_string(2 + index), road.kind);
    std::vector<double> floorSeconds, downloadSeconds, ratios;
    // Floor, then download, in each round, so each pair runs under the same conditions.
    for (int round = 0; round < kRounds; ++round) {
      auto start = Clock::now();
      if (!floorRound(info, road)) ++failures;
      floorSeconds.push_back(seconds(Clock::now() - start));
      start = Clock::now();
      // A failed download is still timed and counted.
      if (Qor_Flasher_FlashDevice(0, &info, road.imagePath, nullptr) != 0) {
        std::printf("  download failed: %s\n", Qor_GetLastErrorDescription());
        ++failures;
      }
      downloadSeconds.push_back(seconds(Clock::now() - start));
      // Each round's pair gives one ratio: a 2.0 s download against a 1.6 s floor gives 1.25.
      ratios.push_back(downloadSeconds.back() / floorSeconds.back());
    }
    // For the 4 MiB image this is 4, so a 2.0 s median prints as 0.500 s/MiB.
    const double mebibytes = static_cast<double>(kImageBytes) / (1 << 20);
    const Spread download = spreadOf(downloadSeconds), floor = spreadOf(floorSeconds), ratio = spreadOf(ratios);
    std::printf(
        "  %s: download %7.3f s/MiB (%.3f to %.3f), floor (same round trips) %7.3f s/MiB (%.3f to %.3f)\n"
        "    ratio of each round's pair: median %5.2f x (%.2f to %.2f)\n",
        road.name, download.median / mebibytes, download.low / mebibytes, download.high / mebibytes,
        floor.median / mebibytes, floor.low / mebibytes, floor.high / mebibytes, ratio.median, ratio.low, ratio.high);
  }
  std::printf("  failures %llu\n", static_cast<unsigned long long>(failures));
  return failures == 0 ? 0 : 1;
}
