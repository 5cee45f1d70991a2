// The stand-in core: the functions of the core library that the LVDS library calls (with the few of the common,
// file-system and I/O libraries it calls), linked in place of libqor_api where no road exists here: the models whose
// queues cannot be opened on this machine (the first-generation grabber's 4 MB messages) and the benchmarks of the
// library alone. It is the only test seam of that library; its production build links the real core, and its exported
// names are checked there. No daemon, no queues: every call is answered in the calling thread.
//
// - A port is opened from a StandinPort: its interface and host types, its sizes and its peers.
// - Firmware commands go to the port's emulated Device as frames and the answers are matched as the core matches them
//   (a response of the command that repeats the control bytes, an acknowledge, or a negative acknowledge whose code is
//   returned), so the emulator's firmware models serve the stand-in and the road alike. Frames that match nothing
//   go to the LVDS frame filter while it is installed (pushed frame chunks), else they are dropped.
// - FPGA operations go to the port's FpgaModel; PCIe DMA channels are rings of buffers in this process, which a
//   firmware model fills through dmaRing(); APIX operations go to a handler a test installs.
// - Second ports (Qor_Interface_GetPortHandleByInterfaceType) share their first port's device; the file-system and
//   I/O functions act on the stand-in's own file store and input states, which tests inspect and set.
// - Failures are recorded per port and for the process, as the core records them.
//
//   StandinCore& core = StandinCore::instance();
//   emulator::LvdsFpgaGrabber fpga;
//   const uint32_t port = core.open({.hostType = 19, .interfaceHost = 1, .parameterLength = 4194316,
//                                    .grabber = true, .fpga = &fpga});
//   ... Qor_Lvds_FrameGrabber_Capture(port) ...
//   core.closeAll();
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qor_emulator/device.hpp"
#include "qor_emulator/lvds/fpga_model.hpp"
#include "qor_emulator/lvds/frame_ring.hpp"

namespace qor::test {

struct StandinPort {
  uint32_t hostType = 0;
  uint8_t interfaceType = 8;   // LVDS
  uint32_t interfaceHost = 0;  // 0 firmware, 1 host-side FPGA
  uint32_t parameterLength = 32756;
  uint32_t responseTimeoutMs = 2000;
  bool grabber = false;
  bool generator = false;
  bool pcie = false;  // attached through PCIe or PXIe: it has a DMA channel
  uint8_t controller = 1;
  uint8_t interfaceNumber = 1;
  uint8_t interfaceIndex = 0;            // what the common library's interface information reports at +2
  emulator::Device* firmware = nullptr;  // must outlive the port
  emulator::FpgaModel* fpga = nullptr;   // must outlive the port
};

// An APIX operation as a test answers it: the port, the operation's bytes, the answer's room; 0 or a code.
using ApixHandler =
    std::function<uint32_t(uint32_t port, std::span<const uint8_t> request, std::vector<uint8_t>& answer)>;

class StandinCore {
 public:
  static StandinCore& instance();

  // The lowest free handle; QOR_NO_PORT when none is free.
  uint32_t open(const StandinPort& port);
  void closeAll();
  // The port's DMA ring, once its channel is configured; nullptr before.
  emulator::FrameRing* dmaRing(uint32_t port);
  void setApixHandler(ApixHandler handler);

  // ---- the neighbour libraries' state ----
  std::optional<std::vector<uint8_t>> file(const std::string& path) const;
  // The next file-system write or delete fails with this code (0: they succeed again).
  void failFileOperations(uint32_t code);
  struct TriggerRoute {
    uint32_t outputType;
    uint8_t output;
    uint32_t sourceType;
    uint8_t source;
  };
  std::vector<TriggerRoute> triggerRoutes() const;
  void setDigitalInput(uint8_t input, bool state);
  // The handles of the ports closed so far, in order.
  std::vector<uint32_t> closedPorts() const;

  // ---- for the stand-in's own functions ----
  struct FileStore {
    std::map<std::string, std::vector<uint8_t>> files;
    uint32_t failure = 0;
  };
  struct Neighbours {
    FileStore files;
    std::vector<TriggerRoute> routes;
    std::map<uint8_t, bool> inputs;
    std::vector<uint32_t> closed;
    ApixHandler apix;
  };
  // Runs fn(Neighbours&) under the stand-in's lock.
  template <class Fn>
  auto withNeighbours(Fn&& fn) {
    std::lock_guard lock(mutex_);
    return fn(neighbours_);
  }

 private:
  StandinCore() = default;
  mutable std::mutex mutex_;
  Neighbours neighbours_;
};

}  // namespace qor::test
