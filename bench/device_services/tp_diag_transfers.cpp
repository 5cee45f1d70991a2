// Transport-protocol and diagnostic transfers on the road to an emulated control unit. A 4 KB and a 64 KB request
// with their equally long responses through libqor_api_tp, against the floor of the same segments sent as plain
// commands on the same road (library, daemon, emulated device), in alternating blocks of one run, with the processor
// time of the calling thread, of the whole process (library threads and the emulated device) and of the daemon;
// ratios are taken block by block, their median and range printed. What the library does beyond the segments (its
// question whether the request is sent, among others) is the product's and is not in the floor. Then the processor
// time of requests whose completion comes after one second: a diagnostic request whose answer is that
// late, and a transport-protocol request that takes that long to send; their waits must not hold a processor, and
// they are set against the same second spent asking again without pause. Runs inside qor_sandbox.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_support.hpp"
#include "emulated_interfaces.hpp"
#include "qor_api.h"
#include "qor_diag.h"
#include "qor_emulator/device_services/diag_firmware.hpp"
#include "qor_emulator/device_services/tp_firmware.hpp"
#include "qor_test/daemon_process.hpp"
#include "qor_tp.h"

namespace {

using namespace qor::bench;
using qor::emulator::Bytes;

constexpr uint8_t kChannel = 1;
constexpr uint8_t kEthernetFirmwareCode = 24;
constexpr uint8_t kFloorCommand = 0x70;
constexpr size_t kResponseSegmentBytes = 4000;
constexpr int kBlocks = 10;

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The processor time of the calling thread, of this whole process (library threads and the emulated device) and of
// the daemon, per round.
struct Costs {
  explicit Costs(pid_t daemon) : daemon_(daemon) {}

  std::vector<double> wallUs, threadCpuUs, processCpuUs, daemonCpuUs;
  // The wall time of a round's two halves, sending the request and fetching the response, when the round marks
  // where the second begins.
  std::vector<double> requestUs, responseUs;
  Clock::time_point split{};
  std::vector<size_t> blockStarts;  // the index of each block's first round
  uint64_t failures = 0;

  void startBlock() { blockStarts.push_back(wallUs.size()); }
  // The median of each block's rounds of one measure.
  std::vector<double> blockMedians(const std::vector<double>& measure) const {
    std::vector<double> medians;
    for (size_t block = 0; block < blockStarts.size(); ++block) {
      const size_t end = block + 1 < blockStarts.size() ? blockStarts[block + 1] : measure.size();
      medians.push_back(summarise(std::vector<double>(measure.begin() + static_cast<std::ptrdiff_t>(blockStarts[block]),
                                                      measure.begin() + static_cast<std::ptrdiff_t>(end)))
                            .median);
    }
    return medians;
  }

  template <class Round>
  void time(Round round) {
    // The daemon's counters are read from /proc outside the caller's and the process's own measurement.
    const double daemon = daemonCpuSeconds();
    const double thread = threadCpuSeconds(), process = processCpuSeconds();
    const auto start = Clock::now();
    split = Clock::time_point{};
    if (!round()) ++failures;
    const auto end = Clock::now();
    wallUs.push_back(microseconds(end - start));
    if (split != Clock::time_point{}) {
      requestUs.push_back(microseconds(split - start));
      responseUs.push_back(microseconds(end - split));
    }
    threadCpuUs.push_back((threadCpuSeconds() - thread) * 1e6);
    processCpuUs.push_back((processCpuSeconds() - process) * 1e6);
    daemonCpuUs.push_back((daemonCpuSeconds() - daemon) * 1e6);
  }
  // Block by block, this side's median over the other's: their median and range.
  Spread ratioTo(const Costs& floor, std::vector<double> Costs::*measure) const {
    const std::vector<double> mine = blockMedians(this->*measure), theirs = floor.blockMedians(floor.*measure);
    std::vector<double> ratios;
    for (size_t block = 0; block < std::min(mine.size(), theirs.size()); ++block) {
      ratios.push_back(mine[block] / theirs[block]);
    }
    return spreadOf(std::move(ratios));
  }
  void printRatioTo(const Costs& floor, const char* label) const {
    const Spread wall = ratioTo(floor, &Costs::wallUs), caller = ratioTo(floor, &Costs::threadCpuUs);
    const Spread request = ratioTo(floor, &Costs::requestUs), response = ratioTo(floor, &Costs::responseUs);
    std::printf(
        "  %-42s wall %5.2f x (blocks %5.2f-%5.2f)  cpu: caller %5.2f x (blocks %5.2f-%5.2f)"
        "  halves: request %5.2f x, response %5.2f x\n",
        label, wall.median, wall.low, wall.high, caller.median, caller.low, caller.high, request.median,
        response.median);
  }
  void print(const char* label) const {
    std::printf(
        "  %-42s wall median %9.1f us  p99 %9.1f us  cpu: caller %8.1f us  process %8.1f us"
        "  daemon %8.1f us  failures %llu\n",
        label, summarise(wallUs).median, summarise(wallUs).p99, summarise(threadCpuUs).median,
        summarise(processCpuUs).median, summarise(daemonCpuUs).median, static_cast<unsigned long long>(failures));
  }

 private:
  double daemonCpuSeconds() const { return processCounters(std::span<const pid_t>(&daemon_, 1)).cpuSeconds; }

  pid_t daemon_;
};

// The floor's device: {u8 0, ...} is acknowledged by a 4-byte response, {u8 1, u8 0, u16 0, u32 n} answered with n
// bytes; the same frames that the transfer's segments make, with nothing done per frame.
qor::emulator::Reply floorAnswer(const qor::emulator::ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  if (parameters.empty() || parameters[0] == 0) return frame.response(Bytes{0, 0, 0, 0});
  Bytes answer(4 + frame.parameterWord(4), 0x5A);
  answer[0] = 1;
  return frame.response(answer);
}

// The transfer's segments as plain commands: the request's segments of capacity bytes each acknowledged, the
// response's asked for one by one.
bool floorRound(uint32_t port, size_t bytes, uint32_t capacity, std::vector<uint8_t>& answer,
                Clock::time_point& split) {
  std::vector<uint8_t> record(capacity + 12, 0);
  for (size_t sent = 0; sent < bytes;) {
    const size_t piece = std::min<size_t>(capacity, bytes - sent);
    uint32_t size = static_cast<uint32_t>(answer.size());
    if (Qor_CommandWithResponseEx(port, 0, kFloorCommand, 1, record.data(), static_cast<uint32_t>(piece + 12),
                                  answer.data(), &size) != 0) {
      return false;
    }
    sent += piece;
  }
  split = Clock::now();
  for (size_t received = 0; received < bytes;) {
    const uint32_t piece = static_cast<uint32_t>(std::min(kResponseSegmentBytes, bytes - received));
    uint8_t ask[8] = {1, 0, 0, 0};
    std::memcpy(ask + 4, &piece, 4);
    uint32_t size = static_cast<uint32_t>(answer.size());
    if (Qor_CommandWithResponseEx(port, 0, kFloorCommand, 1, ask, sizeof ask, answer.data(), &size) != 0 ||
        size != piece + 4) {
      return false;
    }
    received += piece;
  }
  return true;
}

bool tpRound(uint32_t port, const Bytes& request, std::vector<uint8_t>& answer, Clock::time_point& split) {
  if (Qor_Tp_Direct_Request(port, kChannel, QOR_TP_MODE_1, 3000, static_cast<uint32_t>(request.size()),
                            request.data()) != 0) {
    return false;
  }
  split = Clock::now();
  Qor_Tp_Direct_State_t state{};
  uint32_t size = static_cast<uint32_t>(answer.size());
  return Qor_Tp_Direct_GetResponse(port, kChannel, &state, &size, answer.data()) == 0 && size == request.size() &&
         answer[0] == static_cast<uint8_t>(request[0] + 0x40);
}

}  // namespace

int main() {
  // An automotive Ethernet interface: its link carries a response in pieces of some 1.5 KB, so the emulated bus adds
  // little of its own to the transfer.
  EmulatedInterface interface = startInterface(0, InterfaceKind{.firmwareInterface = kEthernetFirmwareCode});
  // The interface and the control unit on one link.
  qor::emulator::EthernetLink link;
  const qor::emulator::TransportBus bus(link);
  auto unit = std::make_shared<qor::emulator::ControlUnit>();
  unit->plugInto(bus);
  const auto tp = qor::emulator::TpFirmware::attachTo(*interface.device);
  const auto diag = qor::emulator::DiagFirmware::attachTo(*interface.device);
  tp->plugInto(1, bus);
  diag->plugInto(1, bus);
  tp->setSegmentBytes(kResponseSegmentBytes);
  interface.device->onCommand(kFloorCommand, floorAnswer);
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  if (!openInterface(interface)) return 1;
  const uint32_t port = interface.port;
  uint32_t parameterLength = 0;
  Qor_GetParamSize(port, &parameterLength);
  const uint32_t capacity = parameterLength - 12;

  std::vector<uint8_t> answer(70000);
  uint64_t failures = 0;
  std::printf(
      "Transport-protocol transfers on the road (%d alternating blocks; request segments of %u bytes, "
      "response segments of %zu)\n",
      kBlocks, capacity, kResponseSegmentBytes);
  for (size_t bytes : {size_t{4096}, size_t{65536}}) {
    Bytes request(bytes);
    for (size_t index = 0; index < bytes; ++index) request[index] = static_cast<uint8_t>(index * 13 + 1);
    const int rounds = bytes > 10000 ? 10 : 50;
    Costs floorCosts(daemon.pid()), tpCosts(daemon.pid());
    for (int block = 0; block < kBlocks; ++block) {
      floorCosts.startBlock();
      tpCosts.startBlock();
      for (int i = 0; i < rounds; ++i)
        floorCosts.time([&] { return floorRound(port, bytes, capacity, answer, floorCosts.split); });
      for (int i = 0; i < rounds; ++i) tpCosts.time([&] { return tpRound(port, request, answer, tpCosts.split); });
    }
    std::printf(" %zu bytes each way\n", bytes);
    floorCosts.print("floor (the segments as commands)");
    tpCosts.print("request and response");
    tpCosts.printRatioTo(floorCosts, "ratio to floor");
    failures += floorCosts.failures + tpCosts.failures;
  }

  std::printf(" Requests that complete after one second (3 rounds each)\n");
  Costs lateAnswer(daemon.pid()), slowSend(daemon.pid());
  diag->setState(kChannel, QOR_DIAG_STATE_CONNECTED);
  unit->setDelay(std::chrono::seconds(1));
  const Bytes diagRequest{0x31, 0x01, 0xFF, 0x00};
  for (int i = 0; i < 3; ++i) {
    lateAnswer.time([&] {
      uint32_t lastError = 0;
      uint32_t size = static_cast<uint32_t>(answer.size());
      return Qor_Diag_Request(port, kChannel, 0, 3000, diagRequest.data(), 4, &lastError, answer.data(), &size) == 0 &&
             size == 4;
    });
  }
  unit->setDelay(std::chrono::milliseconds(0));
  tp->setSendingTime(std::chrono::seconds(1));
  for (int i = 0; i < 3; ++i) {
    slowSend.time([&] { return tpRound(port, diagRequest, answer, slowSend.split); });
  }
  // What the same wait costs when the state is asked again at once, as a loop without pause does.
  Costs unpaused(daemon.pid());
  for (int i = 0; i < 3; ++i) {
    unpaused.time([&] {
      Qor_Tp_Direct_State_t state{};
      const auto start = Clock::now();
      while (Clock::now() - start < std::chrono::seconds(1)) {
        if (Qor_Tp_Direct_GetState(port, kChannel, 0, &state) != 0) return false;
      }
      return true;
    });
  }
  lateAnswer.print("diagnostic request, answer at 1 s");
  slowSend.print("TP request, sent in 1 s");
  unpaused.print("1 s of state polls without pause");
  failures += lateAnswer.failures + slowSend.failures + unpaused.failures;
  return failures == 0 ? 0 : 1;
}
