// The library alone: full-HD frames by the three capture paths with the stand-in core (tests/standin_core) linked in
// place of libqor_api, so that no queue, daemon or socket is on the road and the emulated grabber answers in the
// calling thread; each path against the same floor as end to end (capture_rounds.hpp), alternating in blocks of one
// run. What is left is the library's own work per frame (and the emulator's, alike on both sides). Figures from a
// Release build.
#include <cstdio>

#include "bench_support.hpp"
#include "capture_rounds.hpp"
#include "qor_test/standin_core.hpp"

namespace {

using namespace qor::bench;

constexpr uint32_t kPcieGrabber = 78;
constexpr uint32_t kBuffers = 10;
constexpr int kBlocks = 11;
constexpr int kFramesPerBlock = 7;  // below the ring's buffers less two (capture_rounds.hpp)

}  // namespace

int main() {
  lvds::keepFrameMemory();
  qor::emulator::Device device{qor::emulator::DeviceConfig{.hostType = kPcieGrabber}};
  qor::emulator::LvdsGrabberFirmware firmware(device);
  lvds::setDmaGeometry(firmware);
  qor::test::StandinCore& core = qor::test::StandinCore::instance();
  const uint32_t port = core.open({.hostType = kPcieGrabber, .grabber = true, .pcie = true, .firmware = &device});
  lvds::CaptureRounds rounds(port, firmware);
  std::printf(
      "LVDS frame capture, the library alone over the stand-in core, 1920x1080 at 24 bits per pixel (%u "
      "bytes);\n%d blocks of %d frames, floor and product alternating; processor time of this process\n",
      lvds::kFrameBytes, kBlocks, kFramesPerBlock);
  const std::vector<pid_t> processes;
  uint64_t failures = 0;
  const auto run = [&](const char* path, auto floor, auto product) {
    if (!floor() || !product()) {
      std::printf("%s warm-up failed: %s\n", path, Qor_GetLastErrorDescription());
      ++failures;
      return;
    }
    const lvds::BlockFigures figures = lvds::alternateBlocks(kBlocks, kFramesPerBlock, floor, product, processes);
    lvds::printPath(path, figures);
    failures += figures.failures;
  };
  for (const bool pushed : {false, true}) {
    if (!rounds.setPushed(pushed)) return 1;
    run(
        pushed ? "pushed" : "chunked", [&] { return pushed ? rounds.pushedFloor() : rounds.chunkedFloor(); },
        [&] { return rounds.product(); });
  }
  if (!rounds.configureDma(kBuffers)) return 1;
  firmware.attachRing(core.dmaRing(port));
  if (!rounds.firstDmaFrame()) return 1;
  run(
      "DMA", [&] { return rounds.dmaFloor(); }, [&] { return rounds.dmaProduct(); });
  core.closeAll();
  return failures == 0 ? 0 : 1;
}
