// The stand-in core's firmware exchange and LVDS frame filter: a command goes to the port's emulated device as a frame,
// whose answers come back through the port's sink and are matched as the core matches them; frame chunks that match
// no exchange are collected while the filter is installed.
#include <chrono>
#include <cstring>
#include <thread>

#include "open/bus_records.hpp"
#include "qor_api.h"
#include "qor_shared/protocol.hpp"
#include "standin_ports.hpp"

namespace qor::test::standin {
namespace {

// This is the longest time Qor_Lvds_GetFrameData waits for a completed frame.
constexpr auto kFrameWait = std::chrono::milliseconds(QOR_LVDS_FRAME_WAIT_MS);

// The port's end of the device's frames: every frame the device plays reaches deliver().
class PortSink : public emulator::FrameSink {
 public:
  // Only the handle is kept. The port state is looked up again on each call, so a closed port
  // stops receiving frames.
  explicit PortSink(uint32_t port) : port_(port) {}
  // The id is the handle plus one, so handle 0 gives 1.
  uint64_t id() const override { return port_ + 1; }
  bool isOpen() const override { return static_cast<bool>(find(port_)); }
  // The steps run in order in the calling thread. Send passes bytes to deliver, Wait sleeps, and
  // Cut drops the remaining steps. Nothing runs if the port is unknown.
  void play(const emulator::Reply& reply) override {
    const auto state = find(port_);
    for (const auto& step : reply.steps()) {
      if (!state) return;
      switch (step.kind) {
        case emulator::Reply::Step::Kind::Send:
          deliver(port_, state, step.bytes);
          break;
        case emulator::Reply::Step::Kind::Wait:
          std::this_thread::sleep_for(step.duration);
          break;
        case emulator::Reply::Step::Kind::Cut:
          return;
      }
    }
  }

 private:
  const uint32_t port_;
};

// A frame chunk is a response to the LVDS frame command whose first data byte marks frame data.
bool isFrameChunk(const protocol::Frame& frame) {
  return frame.header.type == QOR_FRAME_RESPONSE && frame.header.command == QOR_LVDS_FRAME_COMMAND &&
         !frame.data.empty() && frame.data[0] == QOR_LVDS_FRAME_DATA;
}

// The answer of an exchange, or nothing when the frame is not its answer.
std::optional<Answer> answerOf(const PortState::Expected& expected, const protocol::Frame& frame) {
  // The command must match first. A negative acknowledge answers any exchange with its code. An
  // acknowledge answers only an acknowledge exchange. Otherwise the frame must be a response whose
  // data begins with the control bytes. For example, control {0x05} matches data {0x05, 0x10}, and
  // the whole data, control bytes included, becomes the answer.
  if (frame.header.command != expected.command) return std::nullopt;
  if (frame.isNegativeAcknowledge()) {
    return Answer{frame.negativeAcknowledgeCode(), std::string(frame.negativeAcknowledgeText()), {}};
  }
  if (frame.isAcknowledge()) return expected.acknowledge ? std::optional<Answer>(Answer{}) : std::nullopt;
  if (expected.acknowledge || frame.header.type != QOR_FRAME_RESPONSE) return std::nullopt;
  if (frame.data.size() < expected.control.size() ||
      !std::equal(expected.control.begin(), expected.control.end(), frame.data.begin())) {
    return std::nullopt;
  }
  return Answer{0, {}, Bytes(frame.data.begin(), frame.data.end())};
}

// Sends one command and, unless it only sends, waits for its answer within the port's response time-out.
uint32_t exchange(uint32_t port, uint8_t requestKind, uint8_t command, std::span<const uint8_t> control,
                  std::span<const uint8_t> parameters, bool acknowledge, Answer& answer, bool onlySend = false) {
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  // This length check runs before the firmware check and before the port's turn is taken.
  if (parameters.size() > state->plugged.parameterLength) {
    return record(port, QOR_ERR_API_INVALID_COMMAND_LENGTH, "parameter length exceeds the port's maximum");
  }
  if (state->plugged.firmware == nullptr) return record(port, QOR_ERR_API_NO_RESPONSE, "no firmware on this port");
  // commandMutex lets only one exchange at a time run on a port. It is held through the wait, so
  // expected always belongs to a single command.
  std::lock_guard turn(state->commandMutex);
  const FirmwareMessageHeader header =
      protocol::commandHeader(requestKind, state->plugged.controller, state->plugged.interfaceNumber,
                              applicationOf(port), 0, command, static_cast<uint16_t>(parameters.size()));
  Bytes frame(sizeof header);
  std::memcpy(frame.data(), &header, sizeof header);
  frame.insert(frame.end(), parameters.begin(), parameters.end());
  uint32_t timeout = 0;
  {
    std::lock_guard lock(state->mutex);
    // expected is set before receive(), so a reply delivered before receive() returns is still
    // matched. A send-only call leaves it unset, and resetting answer drops any stale result.
    if (!onlySend) state->expected = PortState::Expected{command, Bytes(control.begin(), control.end()), acknowledge};
    state->answer.reset();
    timeout = state->responseTimeoutMs;
  }
  {
    std::lock_guard lock(state->mutex);
    // The sink is made once per port and reused for every later exchange.
    if (!state->sink) state->sink = std::make_shared<PortSink>(port);
  }
  // state->mutex is not held here, so deliver(), which takes that lock, can run during receive()
  // without deadlocking.
  state->plugged.firmware->receive(frame, state->sink);
  if (onlySend) return 0;
  std::unique_lock lock(state->mutex);
  // The predicate ends the wait as soon as deliver() stores an answer. Otherwise the wait runs out
  // after the port's response time-out.
  state->changed.wait_for(lock, std::chrono::milliseconds(timeout), [&] { return state->answer.has_value(); });
  // Clearing expected makes a late answer fall through to the frame filter, or be dropped, instead
  // of being matched.
  state->expected.reset();
  if (!state->answer) {
    lock.unlock();
    char text[96];
    snprintf(text, sizeof text, "no response for command 0x%02x on interface 0x%02x", command,
             state->plugged.interfaceNumber);
    return record(port, QOR_ERR_API_NO_RESPONSE, text);
  }
  answer = std::move(*state->answer);
  state->answer.reset();
  lock.unlock();
  // A negative acknowledge's code and text are recorded and then returned.
  return answer.code != 0 ? record(port, answer.code, answer.text) : 0;
}

}  // namespace

// Unparseable bytes are dropped. A frame that answers the pending exchange is not offered to the
// frame filter, and only the first matching answer is kept.
void deliver(uint32_t, const std::shared_ptr<PortState>& state, std::span<const uint8_t> bytes) {
  const auto frame = protocol::parseFrame(bytes);
  if (!frame) return;
  std::lock_guard lock(state->mutex);
  if (state->expected && !state->answer) {
    if (auto answer = answerOf(*state->expected, *frame)) {
      state->answer = std::move(answer);
      state->changed.notify_all();
      return;
    }
  }
  // Waiters are woken only when a frame is completed, not for each partial chunk.
  if (state->frameFilter && isFrameChunk(*frame) &&
      state->frames.add(frame->data) == client::FrameCollector::Outcome::Completed) {
    state->changed.notify_all();
  }
}

}  // namespace qor::test::standin

using namespace qor;
using namespace qor::test::standin;

extern "C" {

uint32_t Qor_CommandWithResponseEx(uint32_t port, uint8_t mode, uint8_t command, uint8_t controlDataLength,
                                   const void* params, uint32_t length, void* response, uint32_t* size) {
  const auto* bytes = static_cast<const uint8_t*>(params);
  // Null params give an empty span whatever length is. The control prefix is clamped to the
  // parameter size, so controlDataLength 4 with 2 bytes of params uses 2.
  const std::span<const uint8_t> parameters(bytes, bytes == nullptr ? 0 : length);
  const auto control = parameters.first(std::min<size_t>(controlDataLength, parameters.size()));
  Answer answer;
  if (uint32_t code = exchange(port, QOR_REQUEST_RAW, command, control, parameters, false, answer, mode != 0)) {
    return code;
  }
  // A nonzero mode only sends. A null size accepts the answer without copying it.
  if (mode != 0 || size == nullptr) return 0;
  // When the buffer is too small, an error is recorded and neither response nor *size is written.
  if (answer.data.size() > *size) {
    char text[96];
    snprintf(text, sizeof text, "response buffer (%u bytes) < response (%zu bytes)", *size, answer.data.size());
    return record(port, QOR_ERR_API_RESPONSE_BUFFER_TOO_SMALL, text);
  }
  if (!answer.data.empty()) std::memcpy(response, answer.data.data(), answer.data.size());
  *size = static_cast<uint32_t>(answer.data.size());
  return 0;
}

uint32_t Qor_CommandWithResponse(uint32_t port, uint8_t command, const void* params, uint32_t length, void* response,
                                 uint32_t* size) {
  // A control length of 0 means any response to the command is taken as its answer.
  return Qor_CommandWithResponseEx(port, 0, command, 0, params, length, response, size);
}

uint32_t Qor_Command(uint32_t port, uint8_t command, const void* params, uint32_t length) {
  const auto* bytes = static_cast<const uint8_t*>(params);
  Answer answer;
  // This is an acknowledge exchange: it succeeds on an acknowledge and returns a negative
  // acknowledge's code.
  return exchange(port, QOR_REQUEST_ACKNOWLEDGE, command, {}, std::span<const uint8_t>(bytes, bytes ? length : 0), true,
                  answer);
}

uint32_t Qor_InterfaceConfig_Lvds_FrameGrabber2_SetMode(uint32_t port, uint8_t mode) {
  // The first byte of the record is the control byte, so the firmware's response must repeat it.
  const Qor_Lvds_FrameGrabber2_Mode_Param_t record = client::grabber2ModeRecord(Qor_Lvds_LvdsChannel_Get(port), mode);
  uint8_t answer[64];
  uint32_t size = sizeof answer;
  if (uint32_t code =
          Qor_CommandWithResponseEx(port, 0, QOR_LVDS_COMMAND_GRABBER, 1, &record, sizeof record, answer, &size)) {
    return code;
  }
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  std::lock_guard lock(state->mutex);
  // The filter changes only after the firmware has accepted the mode. Mode 0 also drops any partly
  // collected frame.
  state->frameFilter = mode != 0;
  if (mode == 0) state->frames = client::FrameCollector();
  return 0;
}

uint32_t Qor_Lvds_GetFrameData(uint32_t port, uint8_t** data, uint32_t* length) {
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  std::unique_lock lock(state->mutex);
  if (!state->frameFilter) return record(port, QOR_ERR_API_NOT_INITIALIZED, "lvds response filter not initialized");
  // A second take is refused until Qor_Lvds_ReleaseFrameData is called.
  if (state->frames.isTaken()) return record(port, QOR_ERR_API_OPERATION_NOT_ALLOWED, "a frame is still taken");
  if (!state->changed.wait_for(lock, kFrameWait, [&] { return state->frames.hasFrame(); })) {
    lock.unlock();
    return record(port, QOR_ERR_API_EVENT_TIMEOUT, "no frame");
  }
  // The caller receives a pointer and size from the frame that the collector hands out.
  const auto frame = state->frames.take();
  *data = frame->data();
  *length = static_cast<uint32_t>(frame->size());
  return 0;
}

uint32_t Qor_Lvds_ReleaseFrameData(uint32_t port) {
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  std::lock_guard lock(state->mutex);
  state->frames.release();
  return 0;
}

uint32_t Qor_Lvds_ResetResponseEvent(uint32_t port) {
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  std::lock_guard lock(state->mutex);
  // This discards the collector's pending frame without handing it out.
  state->frames.discardFrame();
  return 0;
}

bool Qor_Lvds_IsAutoEmptyEnabled(uint32_t port) {
  const auto state = find(port);
  if (!state) return false;
  std::lock_guard lock(state->mutex);
  // The auto-empty state is the same flag as the frame filter.
  return state->frameFilter;
}

bool Qor_Lvds_IsGrabber(uint32_t port) {
  const auto state = find(port);
  return state && state->plugged.grabber;
}

bool Qor_Lvds_IsGenerator(uint32_t port) {
  const auto state = find(port);
  return state && state->plugged.generator;
}

uint32_t Qor_Lvds_LvdsChannel_Set(uint32_t port, uint8_t channel) {
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  std::lock_guard lock(state->mutex);
  state->lvdsChannel = channel;
  return 0;
}

uint8_t Qor_Lvds_LvdsChannel_Get(uint32_t port) {
  const auto state = find(port);
  // An unknown port reports channel 0, the same as an unset channel would read.
  if (!state) return 0;
  std::lock_guard lock(state->mutex);
  return state->lvdsChannel;
}

}  // extern "C"
