// Programs that end with a port open: opened only, after a first close, and after the library's SIGTERM handler closed
// their ports (as the stopping daemon's signal does) and they opened again; on return from main and on exit(). And
// programs whose ports the handler closes while the daemon stops for real: it closes their applications meanwhile and
// answers nothing more, and each port is still released. The
// libraries' unload closes what is open; it runs after the exit handlers, so nothing it reaches, in the core or in a
// library's clean-up, may be gone by then. Each case runs the probe program (exit_probe.hpp) several times: what a
// use of a destroyed object does depends on what the heap holds.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "exit_probe.hpp"
#include "in_process_daemon.hpp"
#include "paths/map_pxi95xx.hpp"
#include "qor_emulator/can/can_bus.hpp"
#include "qor_emulator/can/can_monitor_firmware.hpp"
#include "qor_emulator/cards/card95xx.hpp"
#include "qor_emulator/cards/card95xx_dma_firmware.hpp"
#include "qor_emulator/ethernet/ethernet_link.hpp"
#include "qor_emulator/ethernet/ethernet_monitor_firmware.hpp"
#include "qor_emulator/kline/kline_line.hpp"
#include "qor_emulator/lin/lin_bus.hpp"
#include "qor_emulator/lin/lin_monitor_firmware.hpp"
#include "qor_emulator/lvds/lvds_grabber_firmware.hpp"
#include "qor_shared/host_types.hpp"
#include "qor_test/child_process.hpp"
#include "qor_test/files.hpp"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 3;
constexpr auto kProbeBound = 60s;
constexpr const char* kLeaves[] = {"return", "exit"};

// The device a case opens interface 1 of, with its firmware emulated where the feature needs answers.
enum class Device { Can, Lin, KLine, Ethernet, LvdsGrabber };

struct ExitCase {
  const char* name;
  const char* feature;  // as the probe names it
  Device device;
  uint32_t openedAs = 0;  // the host type the probe opens; 0 for the device's model
};

// What each library keeps of a port in the core: the core's own features, then the libraries' monitors. The grabber
// is opened as programs open Ethernet devices, by the generic type: its open reopens it under its model.
const ExitCase kCases[] = {
    {"Port", "port", Device::Can},
    {"Monitor", "monitor", Device::Can},
    {"AsyncCallbacks", "async", Device::Can},
    {"BusyCalls", "busy-calls", Device::Can},
    {"LvdsFrameData", "lvds-frames", Device::Can},
    {"LvdsGrabber", "port", Device::LvdsGrabber, kEthernetHostType},
    {"CanMonitor", "can-monitor", Device::Can},
    {"LinMonitor", "lin-monitor", Device::Lin},
    {"KLineMonitor", "kline-monitor", Device::KLine},
    {"EthernetMonitor", "ethernet-monitor", Device::Ethernet},
};

void PrintTo(const ExitCase& exitCase, std::ostream* out) { *out << exitCase.name; }

EmulatedModel modelOf(Device device) {
  constexpr uint32_t kLvdsComboModel = 55;
  constexpr uint8_t kLvdsFirmwareCode = 18;
  switch (device) {
    case Device::Can:
      return ethernetController();
    case Device::Lin:
      return linAndKLineController();
    case Device::KLine:
      return klineController();
    case Device::Ethernet:
      return {kEthernetModel, {{kEthernetFirmwareCode, 1}, {kEthernetFirmwareCode, 2}}};
    case Device::LvdsGrabber:
      return {kLvdsComboModel, {{kLvdsFirmwareCode, 1}, {kCanFirmwareCode, 2}}};
  }
  return ethernetController();
}

class ExitWithPortOpen : public InterfaceFixture, public ::testing::WithParamInterface<ExitCase> {
 protected:
  ExitWithPortOpen() : InterfaceFixture(modelOf(GetParam().device)) {}

  void SetUp() override {
    InterfaceFixture::SetUp();
    switch (GetParam().device) {
      case Device::Can:
        canBus_.attach(*device_, 1);
        firmware_ = emulator::CanMonitorFirmware::attachTo(*device_, canBus_, {1});
        break;
      case Device::Lin:
        firmware_ = emulator::LinMonitorFirmware::attachTo(*device_, linBus_, {1});
        break;
      case Device::KLine:
        firmware_ = emulator::KLineLine::attachTo(*device_);
        break;
      case Device::Ethernet:
        link_.attach(*device_, 1);
        firmware_ = emulator::EthernetMonitorFirmware::attachTo(*device_, link_, {1});
        break;
      case Device::LvdsGrabber:
        firmware_ = std::make_shared<emulator::LvdsGrabberFirmware>(*device_);
        break;
    }
  }

  // The probe's arguments but the scenario.
  std::vector<std::string> probeArguments(const char* leave) const {
    const uint32_t hostType = GetParam().openedAs != 0 ? GetParam().openedAs : model_.hostType;
    return {GetParam().feature, leave, std::to_string(hostType), "1", std::to_string(kDevicePort), kDeviceAddress};
  }

  emulator::CanBus canBus_;
  emulator::LinBus linBus_;
  emulator::EthernetLink link_;
  std::shared_ptr<void> firmware_;
};

// Waits for the probe's mark; false after the bound.
bool waitForMark(const char* path) {
  const auto deadline = std::chrono::steady_clock::now() + kProbeBound;
  while (!readFile(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

using ProbeArguments = std::function<std::vector<std::string>(const char* leave)>;
// Sends the probe its SIGTERM once it is set up.
using Signal = std::function<void(ChildProcess& probe)>;

void signalFromTest(ChildProcess& probe) {
  ASSERT_TRUE(probe.kill(SIGTERM));  // as the daemon signals every connected process when it stops
}

// Runs the probe kRuns times for each way to leave; in the scenarios with a signal, signal sends it.
void runProbe(const char* scenario, const ProbeArguments& arguments, const char* program = EXIT_PROBE_PROGRAM,
              const Signal& signal = signalFromTest) {
  const bool signalled = scenario == std::string_view(kSignalFirst) || scenario == std::string_view(kDaemonStops);
  for (const char* leave : kLeaves) {
    for (int run = 0; run < kRuns; ++run) {
      SCOPED_TRACE(std::string(scenario) + ", " + leave + ", run " + std::to_string(run));
      removeFile(kProbeReady);
      std::vector<std::string> all = arguments(leave);
      all.insert(all.begin() + 2, scenario);
      ChildProcess probe(program, all);
      if (signalled) {
        ASSERT_TRUE(waitForMark(kProbeReady));
        signal(probe);
      }
      EXPECT_EQ(probe.wait(kProbeBound), 0);
    }
  }
}

TEST_P(ExitWithPortOpen, WithoutACloseTheProgramEndsCleanly) {
  runProbe(kOpenOnly, [this](const char* leave) { return probeArguments(leave); });
}

TEST_P(ExitWithPortOpen, AfterAFirstCloseTheProgramEndsCleanly) {
  runProbe(kCloseFirst, [this](const char* leave) { return probeArguments(leave); });
}

TEST_P(ExitWithPortOpen, AfterTheSignalClosedThePortsTheProgramEndsCleanly) {
  runProbe(kSignalFirst, [this](const char* leave) { return probeArguments(leave); });
}

// As a language binding loads them: the core library's own static objects go with the exit handlers then.
TEST_P(ExitWithPortOpen, WithTheLibrariesLoadedAtRunTimeTheProgramEndsCleanly) {
  runProbe(
      kCloseFirst, [this](const char* leave) { return probeArguments(leave); }, EXIT_PROBE_LOADER);
}

// The daemon's stop signals the program and closes its applications while the program's handler closes its ports:
// a stop command of the close goes unanswered. Each run has a daemon of its own.
TEST_P(ExitWithPortOpen, WhenTheDaemonStopsThePortsAreReleasedAndTheProgramEndsCleanly) {
  runProbe(
      kDaemonStops, [this](const char* leave) { return probeArguments(leave); }, EXIT_PROBE_PROGRAM,
      [this](ChildProcess&) {
        EXPECT_EQ(daemon_->stop(kProbeBound), 0);
        startDaemon();
      });
}

INSTANTIATE_TEST_SUITE_P(Features, ExitWithPortOpen, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ExitCase>& exitCase) { return exitCase.param.name; });

// A call of the program is under way, waiting with a long time-out for an answer, when the daemon stops: it ends, told
// that the port is gone, and the port is released, both long before that time-out.
using ExitWithACallUnderWay = InterfaceFixture;

TEST_F(ExitWithACallUnderWay, WhenTheDaemonStopsTheCallEndsAndThePortIsReleased) {
  const auto arguments = [this](const char* leave) -> std::vector<std::string> {
    return {"waiting-call", leave, std::to_string(model_.hostType), "1", std::to_string(kDevicePort), kDeviceAddress};
  };
  runProbe(kDaemonStops, arguments, EXIT_PROBE_PROGRAM, [this](ChildProcess&) {
    EXPECT_EQ(daemon_->stop(kProbeBound), 0);
    startDaemon();
  });
}

}  // namespace
}  // namespace qor::test

namespace qor::test {
namespace {

// A port of a 95xx card with a DMA channel: the card played here, the daemon core serving it in this process.
class ExitWithCardPortOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(emulator::Card95xx::kSandboxProcRoot);
    card_ = std::make_unique<emulator::Card95xx>(device_, emulator::Card95xx::kSandboxProcRoot, 0);
    daemon_ = std::make_unique<InProcessDaemon>(daemon::PathKind::Cards95xx, daemon::makePxi95xxPath());
  }

  static std::vector<std::string> probeArguments(const char* leave) {
    return {"pcie-dma", leave, std::to_string(kCardHostType), std::to_string(kCardInterface), "1"};
  }

  static constexpr uint32_t kCardHostType = 82;  // a PXIe 9530
  static constexpr uint8_t kCardInterface = 22;
  emulator::Device device_{emulator::DeviceConfig{.serialNumber = 95300007, .hostType = kCardHostType}};
  emulator::Card95xxDmaFirmware dmaFirmware_{device_};
  std::unique_ptr<emulator::Card95xx> card_;
  std::unique_ptr<InProcessDaemon> daemon_;
};

TEST_F(ExitWithCardPortOpen, AfterAFirstCloseTheProgramEndsCleanly) { runProbe(kCloseFirst, probeArguments); }

TEST_F(ExitWithCardPortOpen, AfterTheSignalClosedThePortsTheProgramEndsCleanly) {
  runProbe(kSignalFirst, probeArguments);
}

TEST_F(ExitWithCardPortOpen, WhenTheDaemonStopsThePortsAreReleasedAndTheProgramEndsCleanly) {
  runProbe(kDaemonStops, probeArguments, EXIT_PROBE_PROGRAM, [this](ChildProcess&) {
    daemon_->server().stopProcesses();  // as the daemon's signal thread does
    daemon_->stop();
    daemon_ = std::make_unique<InProcessDaemon>(daemon::PathKind::Cards95xx, daemon::makePxi95xxPath());
  });
}

}  // namespace
}  // namespace qor::test
