// Full-HD frames by PCIe DMA end to end in one process: the daemon core serving its 95xx card path, the library
// opening the grabber on a PCIe card (host type 78), the card library over the emulated driver, and the grabber's
// firmware writing each frame into the buffers the core pinned; against its floor of the same write and the frame
// copied out with the core's channel functions (capture_rounds.hpp), alternating in blocks of one run. Runs inside
// qor_sandbox as root (the card's /proc root); figures from a Release build.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench_support.hpp"
#include "capture_rounds.hpp"
#include "in_process_daemon.hpp"
#include "paths/map_pxi95xx.hpp"
#include "qor_emulator/cards/card95xx.hpp"
#include "qor_emulator/cards/card95xx_dma_firmware.hpp"
#include "qor_emulator/lvds/card_frame_ring.hpp"
#include "qor_test/daemon_process.hpp"

namespace {

using namespace qor::bench;

constexpr uint32_t kPcieGrabber = 78;
constexpr uint32_t kDeviceCode = 74;
constexpr uint8_t kLvdsFirmwareCode = 18;
constexpr uint8_t kChannel = 3;
constexpr uint32_t kBuffers = 10;
constexpr int kBlocks = 11;
constexpr int kFramesPerBlock = 7;  // below the ring's buffers less two (capture_rounds.hpp)

}  // namespace

int main() {
  using qor::emulator::Card95xx;
  lvds::keepFrameMemory();
  qor::emulator::Device device{qor::emulator::DeviceConfig{
      .hostType = kPcieGrabber, .identity = qor::emulator::Identity{kDeviceCode, false, 0, {{kLvdsFirmwareCode, 1}}}}};
  const qor::emulator::Card95xxDmaFirmware dmaFirmware(device);
  qor::emulator::LvdsGrabberFirmware firmware(device);
  lvds::setDmaGeometry(firmware);
  device.onCommand(0xFE, [](const qor::emulator::ReceivedFrame& frame) {
    qor::emulator::Bytes answer(24);
    answer[0] = kLvdsFirmwareCode;
    return qor::emulator::Reply(frame.response(answer));
  });
  std::filesystem::create_directories(Card95xx::kSandboxProcRoot);
  Card95xx card(device, Card95xx::kSandboxProcRoot, 0);
  qor::emulator::CardFrameRing ring(card, dmaFirmware, kChannel);
  firmware.attachRing(&ring);
  int result = 1;
  {
    qor::test::InProcessDaemon daemon(qor::daemon::PathKind::Cards95xx, qor::daemon::makePxi95xxPath());
    Qor_InterfaceInfo_t descriptor{};
    descriptor.hostInterfaceType = kPcieGrabber;
    descriptor.controllerNumber = 1;
    descriptor.interfaceNumber = 1;
    descriptor.deviceNumber = 1;
    uint32_t port = QOR_NO_PORT;
    if (!qor::test::connectLibraryToDaemon() || Qor_OpenInterface(&descriptor, &port) != 0) {
      std::printf("open: %s\n", Qor_GetLastErrorDescription());
      return 1;
    }
    lvds::CaptureRounds rounds(port, firmware);
    if (rounds.configureDma(kBuffers) && rounds.firstDmaFrame()) {
      std::printf(
          "LVDS frame capture by PCIe DMA, 1920x1080 at 24 bits per pixel (%u bytes), a ring of %u buffers;\n"
          "%d blocks of %d frames, floor and product alternating; processor time of this process (the "
          "daemon core and the card's firmware too)\n",
          lvds::kFrameBytes, kBuffers, kBlocks, kFramesPerBlock);
      const std::vector<pid_t> processes;
      const lvds::BlockFigures figures = lvds::alternateBlocks(
          kBlocks, kFramesPerBlock, [&] { return rounds.dmaFloor(); }, [&] { return rounds.dmaProduct(); }, processes);
      lvds::printPath("DMA", figures);
      result = figures.failures == 0 ? 0 : 1;
    } else {
      std::printf("set-up failed: %s\n", Qor_GetLastErrorDescription());
    }
    Qor_CloseInterface(port);
  }
  return result;
}
