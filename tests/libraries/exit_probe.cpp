// The work of the exit probe (exit_probe_main.cpp) up to its leave: it opens the interface its arguments name and
// sets one feature of the port up, in the scenarios of exit_probe.hpp lets the port close once and opens and sets it
// up again. The port stays open. With an address the device is reached over Ethernet and the device number is its
// TCP port. 0, or the number of the step that failed (with the library's last error on standard error).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>
#include <vector>

#include "exit_probe.hpp"
#include "qor_api.h"
#include "qor_can_monitor.h"
#include "qor_client_state.h"
#include "qor_ethernet_monitor.h"
#include "qor_kline_monitor.h"
#include "qor_lin_monitor.h"
#include "qor_pcie_dma.h"
#include "qor_shared/firmware_records.hpp"

namespace {

using namespace std::chrono_literals;

enum Failure : int {
  kArguments = qor::test::kProbeArguments,
  kOpen,
  kSetUp,
  kClose,
  kNotReady,
  kNotClosedBySignal,
  kCallNotEnded,
  kLockDestroyed
};

constexpr auto kSignalBound = 60s;

// A call under way on a thread of the program's own, as a worker's: it waits for an answer the device never gives
// (a command of no handler, sent for a response), with the longest time-out programs give.
constexpr uint8_t kUnansweredCommand = 0x77;
constexpr uint32_t kLongWaitMs = 60000;
std::thread gWaitingCall;
std::atomic<uint32_t> gWaitingCallResult{0};

uint32_t startWaitingCall(uint32_t port) {
  if (uint32_t code = Qor_SetResponseTimeout(port, kLongWaitMs)) return code;
  gWaitingCall = std::thread([port] {
    uint8_t answer[16];
    uint32_t size = sizeof answer;
    gWaitingCallResult = Qor_CommandWithResponse(port, kUnansweredCommand, nullptr, 0, answer, &size);
  });
  return 0;
}

// Once the signal closed the port: the waiting call has ended, told that the port is gone, by the daemon that let go
// of it or by the signal's close that came first. 0 or kCallNotEnded.
int endWaitingCall() {
  if (!gWaitingCall.joinable()) return 0;
  gWaitingCall.join();
  const uint32_t result = gWaitingCallResult;
  return result == QOR_ERR_SERVER_DEVICE_NOT_CONNECTED || result == QOR_ERR_API_INVALID_PORT_HANDLE ? 0 : kCallNotEnded;
}

void noCallback(uint32_t, void*, const uint8_t*, uint32_t) {}
void noRelease(uint32_t, void*) {}
void noItems(uint32_t, uint32_t, const void*) {}

uint32_t enableCallbacks(uint32_t port) {
  if (uint32_t code = Qor_AsyncCommunication_Enable(port, nullptr)) return code;
  const uint8_t control[] = {1};
  void* userData = nullptr;
  return Qor_AsyncCommunication_AddCallback(port, 0x12, 1, control, sizeof control, noCallback, noRelease, 16,
                                            &userData);
}

// Calls under way on threads of the program's own when it leaves, on three ports with callbacks: the identity query,
// answered at once, over and over. The unload runs while they go on; a thread that finds the process lock destroyed
// under it ends the program with kLockDestroyed.
constexpr int kBusyThreads = 4;
constexpr uint32_t kBusyPorts = 3;
constexpr uint32_t kIdentityRoom = 16384;
const Qor_InterfaceInfo_t* gDescriptor = nullptr;

uint32_t startBusyCalls(uint32_t port) {
  std::vector<uint32_t> ports{port};
  while (ports.size() < kBusyPorts) {
    uint32_t another = QOR_NO_PORT;
    if (uint32_t code = Qor_OpenInterface(gDescriptor, &another)) return code;
    ports.push_back(another);
  }
  for (uint32_t each : ports) {
    if (uint32_t code = enableCallbacks(each)) return code;
  }
  for (int thread = 0; thread < kBusyThreads; ++thread) {
    std::thread([ports, thread] {
      std::vector<uint8_t> answer(kIdentityRoom);
      const uint32_t parameters[2] = {0, 5};
      for (uint32_t round = 0;; ++round) {
        if ((ClientInfo.lock.flags & 1u) == 0) {
          std::fprintf(stderr, "exit probe: the process lock was destroyed while a call was under way\n");
          _exit(kLockDestroyed);
        }
        uint32_t size = kIdentityRoom;
        Qor_CommandWithResponse(ports[(round + thread) % kBusyPorts], qor::firmware::kIdentityCommand, parameters,
                                sizeof parameters, answer.data(), &size);
      }
    }).detach();
  }
  return 0;
}

// What a feature keeps of the port, set up as an application does.
struct Feature {
  std::string_view name;
  uint32_t (*setUp)(uint32_t port);
};

constexpr Feature kFeatures[] = {
    {"port", [](uint32_t) { return 0u; }},
    {"monitor", [](uint32_t port) { return Qor_Monitor_Init(port, 0, nullptr, nullptr, 0, nullptr); }},
    {"async", enableCallbacks},
    {"lvds-frames", [](uint32_t port) { return Qor_Lvds_InitResponseFilter(port); }},
    {"can-monitor", [](uint32_t port) { return Qor_Can_Monitor_BufferMode_Start(port, 0, 0); }},
    {"lin-monitor",
     [](uint32_t port) {
       if (uint32_t code = Qor_AsyncCommunication_Enable(port, nullptr)) return code;
       return Qor_Lin_Monitor_BufferMode_Small_Async_Start(port, 0, noItems);
     }},
    {"kline-monitor", [](uint32_t port) { return Qor_KLine_Monitor_Config_Regular(port, 0, 0); }},
    {"ethernet-monitor",
     [](uint32_t port) { return Qor_Ethernet_Monitor_Config(port, QOR_ETHERNET_MONITOR_HOST_RING); }},
    {"waiting-call", startWaitingCall},
    {"busy-calls", startBusyCalls},
    {"pcie-dma",
     [](uint32_t port) {
       Qor_PcieDma_ChannelConfig_t config{};
       config.channel = 2;
       config.bufferCount = 2;
       config.bufferSize = 4096;
       uint64_t addresses[2] = {};
       return Qor_PcieDma_Channel_Config_Dwth(port, &config, addresses);
     }},
};

const Feature* featureNamed(std::string_view name) {
  for (const Feature& feature : kFeatures) {
    if (feature.name == name) return &feature;
  }
  return nullptr;
}

Qor_InterfaceInfo_t descriptorFrom(int argc, char** argv) {
  Qor_InterfaceInfo_t descriptor{};
  descriptor.hostInterfaceType = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
  descriptor.controllerNumber = 1;
  descriptor.interfaceNumber = static_cast<uint8_t>(std::strtoul(argv[5], nullptr, 0));
  descriptor.deviceNumber = static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 0));
  if (argc > 7) {
    descriptor.flags = QOR_INTERFACE_FLAG_ETHERNET;
    std::memcpy(descriptor.ipAddress, argv[7], std::min(std::strlen(argv[7]), sizeof descriptor.ipAddress));
  }
  return descriptor;
}

// Opens and sets up; 0 or the failed step.
int openWithFeature(const Qor_InterfaceInfo_t& descriptor, const Feature& feature, uint32_t& port) {
  if (Qor_OpenInterface(&descriptor, &port) != 0) return kOpen;
  return feature.setUp(port) == 0 ? 0 : kSetUp;
}

bool closedBySignal(uint32_t port) {
  const auto deadline = std::chrono::steady_clock::now() + kSignalBound;
  while (Qor_CheckPortHandle(port) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Up to the leave; 0 or the failed step.
int run(int argc, char** argv) {
  const Feature* feature = featureNamed(argv[1]);
  const std::string_view scenario = argv[3];
  if (feature == nullptr) return kArguments;
  const Qor_InterfaceInfo_t descriptor = descriptorFrom(argc, argv);
  gDescriptor = &descriptor;
  uint32_t port = QOR_NO_PORT;
  if (int failed = openWithFeature(descriptor, *feature, port)) return failed;
  if (scenario == qor::test::kOpenOnly) return 0;
  if (scenario == qor::test::kCloseFirst) {
    if (Qor_CloseInterface(port) != 0) return kClose;
    return openWithFeature(descriptor, *feature, port);
  }
  if (scenario != qor::test::kSignalFirst && scenario != qor::test::kDaemonStops) return kArguments;
  if (!(std::ofstream(qor::test::kProbeReady) << "1\n")) return kNotReady;
  const bool closed = closedBySignal(port);
  const int call = endWaitingCall();
  if (!closed) return kNotClosedBySignal;
  if (call != 0) return call;
  if (scenario == qor::test::kDaemonStops) return 0;
  // The signal's clean-up may still go through the slots after this one: a port opened now is left alone.
  return openWithFeature(descriptor, *feature, port);
}

}  // namespace

extern "C" int qor_exit_probe_run(int argc, char** argv) {
  const int status = argc < 7 ? kArguments : run(argc, argv);
  if (status != 0) std::fprintf(stderr, "exit probe: step %d failed: %s\n", status, Qor_GetLastErrorDescription());
  return status;
}
