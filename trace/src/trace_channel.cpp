/*
 * Runs one recorded interface. The constructor opens an own port on the application's interface
 * and sends the kind's configure command. start sends the start sub-function and launches a thread
 * that polls every 10 ms and hands each non-empty round to the receiver. stop ends that thread,
 * then sends the stop sub-function. The thread reports its failure only through pollFailure_,
 * which stop reads and clears, and it waits on stopRequested_ under stopMutex_.
 */
#include "trace_channel.hpp"

#include <chrono>
#include <new>
#include <span>

#include "qor_api.h"
#include "qor_kit/call.hpp"
#include "qor_monitor.h"
#include "trace_library.hpp"

namespace qor::trace {
namespace {

constexpr uint32_t kCommandAnswerCapacity = 1012;
constexpr uint32_t kPollCapacity = 65535;
constexpr uint8_t kCommandControlBytes = 1;
constexpr uint32_t kOpenWithoutConfiguration = 5;  // no automatic configuration, no dedicated firmware
constexpr auto kPollPeriod = std::chrono::milliseconds(10);
constexpr uint32_t kErrorTextCapacity = 512;

}  // namespace

TraceChannel::TraceChannel(const ChannelKind& kind, uint32_t userPort, uint32_t channelId, Receiver receiver)
    : kind_(kind), userPort_(userPort), channelId_(channelId), receiver_(std::move(receiver)) {
  Qor_InterfaceInfo_t info{};
  if (const uint32_t code = Qor_GetInterfaceInfo(userPort, &info)) throw TraceException(userPort, code, "");
  if (const uint32_t code = Qor_OpenInterface2(kOpenWithoutConfiguration, &info, &ownPort_)) {
    ownPort_ = kNoPort;
    throw TraceException(userPort, code, "");
  }
  instance_ = Qor_Monitor_InstanceId_Get(userPort);
  kit::RecordWriter configure(kind.configureLength);
  // The configure command is the kind's bytes, with the second byte replaced by this interface's
  // monitor instance for instanced kinds; configureLength must be at least 2 for the subspan from
  // byte 2.
  configure.u8(kind.configure[0]).u8(kind.instanced ? instance_ : kind.configure[1]);
  configure.bytes(std::span(kind.configure).subspan(2, kind.configureLength - 2));
  std::vector<uint8_t> answer;
  if (const uint32_t code = exchange(configure, kCommandControlBytes, answer, kCommandAnswerCapacity)) {
    throwConfigureFailure(code);
  }
}

TraceChannel::~TraceChannel() {
  try {
    stop();
  } catch (const TraceException&) {
    // recorded when it was made
  }
  if (ownPort_ != kNoPort) Qor_CloseInterface(ownPort_);
}

void TraceChannel::throwConfigureFailure(uint32_t code) const {
  std::string text;
  if (kind_.configureTextFromDevice) {
    uint32_t lastCode = 0;
    uint32_t size = kErrorTextCapacity;
    std::vector<char> buffer(kErrorTextCapacity, '\0');
    if (Qor_GetLastErrorByPortHandle(ownPort_, &lastCode, &size, buffer.data()) == 0 && lastCode == code) {
      buffer.back() = '\0';
      text = buffer.data();
    }
  }
  const uint32_t ownPort = ownPort_;
  // The port is closed here because a throw from the constructor means the destructor never runs.
  Qor_CloseInterface(ownPort);
  throw TraceException(userPort_, code, text);
}

kit::RecordWriter TraceChannel::record(uint8_t subFunction) const {
  kit::RecordWriter record(4);
  // Each command record is four bytes: the sub-function, the instance (0 for kinds that are not
  // instanced) and a 16-bit zero.
  record.u8(subFunction).u8(kind_.instanced ? instance_ : uint8_t{0}).u16(0);
  return record;
}

uint32_t TraceChannel::exchange(const kit::RecordWriter& record, uint8_t controlBytes, std::vector<uint8_t>& answer,
                                uint32_t capacity) const {
  return kit::Call(kTrace, ownPort_).exchange(kind_.command, controlBytes, record, answer, capacity);
}

void TraceChannel::start() {
  std::vector<uint8_t> answer;
  if (const uint32_t code = exchange(record(kind_.startSub), kCommandControlBytes, answer, kCommandAnswerCapacity)) {
    throw TraceException(userPort_, code, "");
  }
  running_ = true;
  pollFailure_ = 0;
  {
    std::lock_guard lock(stopMutex_);
    // This is cleared before the thread exists, so a stop from the previous run does not end the
    // new loop after its first poll.
    stopRequested_ = false;
  }
  thread_ = std::thread([this] { receiveLoop(); });
}

void TraceChannel::stop() {
  if (!running_ && !kind_.stopsWhenNotRunning) return;
  {
    std::lock_guard lock(stopMutex_);
    stopRequested_ = true;
  }
  stopSignal_.notify_all();
  // The thread is joined before the stop command, so its last poll on the own port has finished
  // before the stop is sent.
  if (thread_.joinable()) thread_.join();
  std::vector<uint8_t> answer;
  if (const uint32_t code = exchange(record(kind_.stopSub), kCommandControlBytes, answer, kCommandAnswerCapacity)) {
    throw TraceException(userPort_, code, "");
  }
  // This stays true when the stop command fails, so a later stop passes the check at the top and
  // sends the command again.
  running_ = false;
  // exchange(0) reads and clears the code, so a failed poll is reported by one stop only.
  if (const uint32_t failure = pollFailure_.exchange(0)) {
    throw TraceException(userPort_, failure, "recording ended early: the monitor could not be read");
  }
}

bool TraceChannel::pause() {
  std::unique_lock lock(stopMutex_);
  return !stopSignal_.wait_for(lock, kPollPeriod, [this] { return stopRequested_; });
}

void TraceChannel::receiveLoop() {
  try {
    std::vector<uint8_t> answer;
    answer.reserve(kPollCapacity);
    const kit::RecordWriter poll = record(kind_.pollSub);
    // The do-while polls once even when a stop came before the first pause; the poll record is
    // built once and reused.
    do {
      if (const uint32_t code = exchange(poll, kind_.pollControlBytes, answer, kPollCapacity)) {
        pollFailure_ = code;
        return;
      }
      PollRound round = readPollAnswer(kind_.busType, channelId_, answer);
      if (!round.empty()) receiver_(round);
    } while (pause());
  } catch (const std::bad_alloc&) {
    pollFailure_ = TraceException(kNoPort, kNotEnoughMemory, "could not allocate buffer for receive thread").code();
  } catch (...) {
    pollFailure_ = kTrace.failedCall(kNoPort);
  }
}

}  // namespace qor::trace
