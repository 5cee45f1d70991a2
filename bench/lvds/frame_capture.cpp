// Full-HD frames from a firmware-command grabber end to end: the library of this process, the daemon as a process,
// TCP on loopback and the emulated grabber (a second-generation model, 32,780-byte queue messages), by the read-out in
// chunks and by the read-out the firmware pushes, each against its floor of the same exchanges through the same road
// without the library (capture_rounds.hpp); floor and product alternate in blocks of one run. Frames per second at the
// median round and processor time per frame of this process (which plays the grabber too) and the daemon. Runs inside
// qor_sandbox; figures from a Release build.
#include <cstdio>

#include "bench_support.hpp"
#include "capture_rounds.hpp"
#include "emulated_interfaces.hpp"
#include "qor_test/daemon_process.hpp"

namespace {

using namespace qor::bench;

constexpr InterfaceKind kGrabber{80, 80, 18};
constexpr int kBlocks = 11;
constexpr int kFramesPerBlock = 8;

}  // namespace

int main() {
  lvds::keepFrameMemory();
  EmulatedInterface grabber = startInterface(0, kGrabber);
  qor::emulator::LvdsGrabberFirmware firmware(*grabber.device);
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  if (!openInterface(grabber)) return 1;
  lvds::CaptureRounds rounds(grabber.port, firmware);
  const std::vector<pid_t> processes{daemon.pid()};
  std::printf(
      "LVDS frame capture end to end, 1920x1080 at 24 bits per pixel (%u bytes); %d blocks of %d frames,\n"
      "floor and product alternating; processor time of this process (the grabber's too) and the daemon\n",
      lvds::kFrameBytes, kBlocks, kFramesPerBlock);
  uint64_t failures = 0;
  for (const bool pushed : {false, true}) {
    if (!rounds.setPushed(pushed)) return 1;
    // One of each first, untimed: the buffers take their page faults once, as in any longer run.
    const auto floor = [&] { return pushed ? rounds.pushedFloor() : rounds.chunkedFloor(); };
    const auto product = [&] { return rounds.product(); };
    if (!floor() || !product()) {
      std::printf("warm-up failed: %s\n", Qor_GetLastErrorDescription());
      return 1;
    }
    const lvds::BlockFigures figures = lvds::alternateBlocks(kBlocks, kFramesPerBlock, floor, product, processes);
    lvds::printPath(pushed ? "pushed" : "chunked", figures);
    // Again with every thread of both processes on one processor: the machine's other work then stretches both
    // sides alike, and the ratio is that of the work done.
    const PinnedToOneProcessor pinned(RoundProcesses{processes, processes});
    const lvds::BlockFigures onOne = lvds::alternateBlocks(kBlocks, kFramesPerBlock, floor, product, processes);
    lvds::printPath(pushed ? "pushed, on one processor" : "chunked, on one processor", onOne);
    failures += figures.failures + onOne.failures;
  }
  return failures == 0 ? 0 : 1;
}
