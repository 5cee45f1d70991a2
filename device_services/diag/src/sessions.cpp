// The whole exchanges of a session: start, stop and one request, each with what it drains first and the state it
// waits for. Stale responses are drained into a collection that holds any response, since their data are dropped
// anyway; a smaller one would fail on a long stale response and leave the session unusable. Waits for a state ask
// again after a short pause, within the caller's time-out.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "diag_library.hpp"
#include "qor_diag.h"
#include "qor_kit/answer_reader.hpp"
#include "qor_kit/firmware_error_text.hpp"
#include "qor_kit/poll.hpp"
#include "response_collect.hpp"
#include "single_steps.hpp"

namespace qor::diag {
namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kDrainRounds = 10;
constexpr uint32_t kMinimumDrainTimeout = 1000;

// A whole exchange's arguments, checked once.
struct Exchange {
  uint8_t channel;
  uint8_t mode;
  uint32_t timeout;
  const uint8_t* data;
  uint32_t length;
  uint32_t* lastError;
  uint8_t* buffer;
  uint32_t* size;
};

uint32_t checkExchange(const kit::Call& call, const Exchange& exchange) {
  if (uint32_t code = checkDiag(call)) return code;
  if (uint32_t code = checkMode(call, exchange.mode)) return code;
  if (uint32_t code = call.checkPointer(exchange.lastError, "lastError")) return code;
  if (exchange.size != nullptr && *exchange.size != 0) {
    if (uint32_t code = call.checkPointer(exchange.buffer, "buffer")) return code;
  }
  return 0;
}

class Internal {
 public:
  Internal() : bytes_(kInternalResponseBytes) {}
  std::span<uint8_t> area() { return bytes_; }
  std::span<const uint8_t> response(const CollectedResponse& collected) const {
    return std::span<const uint8_t>(bytes_).first(collected.size);
  }

 private:
  std::vector<uint8_t> bytes_;
};

uint32_t drain(const kit::Call& call, const Exchange& exchange, Internal& internal) {
  CollectedResponse stale;
  return collectResponse(call, exchange.channel, std::max(exchange.timeout, kMinimumDrainTimeout), internal.area(),
                         stale);
}

// While a response waits, fetches it and asks again, kDrainRounds times at most: "not connected" with text when one
// still waits then.
uint32_t drainWaiting(const kit::Call& call, const Exchange& exchange, Internal& internal, SessionReading& reading,
                      const char* text) {
  for (unsigned round = 0; (reading.flags & diag_protocol::kResponseWaiting) != 0; ++round) {
    if (round == kDrainRounds) return call.fail(kDiag.code(kNotConnected), "%s", text);
    if (uint32_t code = drain(call, exchange, internal)) return code;
    if (uint32_t code = queryState(call, exchange.channel, 0, reading)) return code;
  }
  return 0;
}

// Start and stop hand the caller the response to their own command: none with mode bit 7 or a last error, else the
// one collected (or, when that was empty, the next).
uint32_t handOut(const kit::Call& call, const Exchange& exchange, Internal& internal, CollectedResponse collected,
                 uint32_t lastError) {
  *exchange.lastError = lastError;
  if (exchange.size == nullptr) return 0;
  if (lastError != 0 || exchange.buffer == nullptr || (exchange.mode & QOR_DIAG_MODE_NO_RESPONSE_DATA) != 0) {
    *exchange.size = 0;
    return 0;
  }
  if (collected.size == 0) {
    if (uint32_t code = collectResponse(call, exchange.channel, exchange.timeout, internal.area(), collected)) {
      return code;
    }
  }
  if (collected.size > *exchange.size) {
    return call.fail(kit::GeneralError::ResponseBufferUndersized, "Bytes needed: %u", collected.size);
  }
  const std::span<const uint8_t> response = internal.response(collected);
  std::copy(response.begin(), response.end(), exchange.buffer);
  *exchange.size = collected.size;
  return 0;
}

// What a poll that finds the state left after the time-out has passed gives: a start's time-out (its session
// connected too late), a stop's success (the session is gone, however late).
enum class LatePoll { TimesOut, Succeeds };

// Polls the state every pause until leaves(state) holds; "user timeout" with text once timeout ms have passed.
template <class Leaves>
uint32_t awaitState(const kit::Call& call, const Exchange& exchange, SessionReading& reading, const char* text,
                    LatePoll latePoll, Leaves leaves) {
  const auto start = Clock::now();
  const auto limit = std::chrono::milliseconds(exchange.timeout);
  for (;;) {
    std::this_thread::sleep_for(kit::kRepollPause);
    if (uint32_t code = queryState(call, exchange.channel, 0, reading)) return code;
    const bool left = leaves(reading.state);
    if (left && latePoll == LatePoll::Succeeds) return 0;
    if (Clock::now() - start >= limit) return call.fail(kit::GeneralError::UserTimeout, "%s", text);
    if (left) return 0;
  }
}

uint32_t notConnected(const kit::Call& call, uint32_t lastError) {
  if (lastError == 0) return call.fail(kDiag.code(kNotConnected));
  kit::FirmwareErrorText asked;
  if (kit::askFirmwareErrorText(call, lastError, asked) == 0 && asked.complete()) {
    return call.fail(kDiag.code(kNotConnected), "LastErrorCode = 0x%X %s", lastError, asked.text().c_str());
  }
  return call.fail(kDiag.code(kNotConnected), "No description available.");
}

uint32_t stop(const kit::Call& call, const Exchange& exchange) {
  Internal internal;
  SessionReading reading;
  if (uint32_t code = queryState(call, exchange.channel, 0, reading)) return code;
  if (uint32_t code =
          drainWaiting(call, exchange, internal, reading, "could not empty response buffer before stopping diag")) {
    return code;
  }
  if (uint32_t code =
          initiate(call, diag_protocol::kStop, exchange.channel, exchange.mode, exchange.data, exchange.length)) {
    return code;
  }
  CollectedResponse collected;
  if (uint32_t code = collectResponse(call, exchange.channel, exchange.timeout, internal.area(), collected)) {
    return code;
  }
  uint32_t lastError = collected.lastError;
  if (collected.state != diag_protocol::kNotConnected) {
    if (uint32_t code =
            awaitState(call, exchange, reading, "Timed out while waiting for disconnect!", LatePoll::Succeeds,
                       [](uint8_t state) { return state < diag_protocol::kConnecting; })) {
      return code;
    }
    lastError = reading.lastError;
  }
  return handOut(call, exchange, internal, collected, lastError);
}

uint32_t start(const kit::Call& call, const Exchange& exchange) {
  Internal internal;
  SessionReading reading;
  if (uint32_t code = queryState(call, exchange.channel, 1, reading)) return code;
  if (reading.state == diag_protocol::kConnected) {
    uint32_t stopError = 0;
    const Exchange plainStop{exchange.channel, 0, exchange.timeout, nullptr, 0, &stopError, nullptr, nullptr};
    if (uint32_t code = stop(call, plainStop)) return code;
    if (uint32_t code = queryState(call, exchange.channel, 1, reading)) return code;
  }
  if ((reading.flags & diag_protocol::kResponseWaiting) != 0) {
    if (uint32_t code = drain(call, exchange, internal)) return code;
  }
  if (uint32_t code =
          initiate(call, diag_protocol::kStart, exchange.channel, exchange.mode, exchange.data, exchange.length)) {
    return code;
  }
  CollectedResponse collected;
  if (uint32_t code = collectResponse(call, exchange.channel, exchange.timeout, internal.area(), collected)) {
    return code;
  }
  uint32_t lastError = collected.lastError;
  if (collected.state == diag_protocol::kConnecting) {
    if (uint32_t code = awaitState(call, exchange, reading, "Timed out while waiting for connect!", LatePoll::TimesOut,
                                   [](uint8_t state) { return state != diag_protocol::kConnecting; })) {
      return code;
    }
    lastError = reading.lastError;
  }
  return handOut(call, exchange, internal, collected, lastError);
}

uint32_t request(const kit::Call& call, const Exchange& exchange) {
  SessionReading reading;
  if (uint32_t code = queryState(call, exchange.channel, 0, reading)) return code;
  *exchange.lastError = reading.lastError;
  if (reading.state != diag_protocol::kConnected) return notConnected(call, reading.lastError);
  Internal internal;
  if (uint32_t code =
          drainWaiting(call, exchange, internal, reading, "could not empty response buffer before sending request")) {
    return code;
  }
  if (uint32_t code = queueRequest(call, exchange.channel, exchange.mode, exchange.data, exchange.length)) {
    return code;
  }
  return collectForCaller(call, exchange.channel, exchange.timeout, nullptr, exchange.lastError, exchange.buffer,
                          exchange.size);
}

template <class Body>
uint32_t whole(uint32_t port, const Exchange& exchange, Body body) {
  const kit::Call call(kDiag, port);
  if (uint32_t code = checkExchange(call, exchange)) return code;
  return body(call, exchange);
}

}  // namespace
}  // namespace qor::diag

using namespace qor;
using namespace qor::diag;

uint32_t Qor_Diag_Start(uint32_t port, uint8_t channel, uint8_t mode, uint32_t timeout, const uint8_t* data,
                        uint32_t length, uint32_t* lastError, uint8_t* buffer, uint32_t* size) try {
  return whole(port, {channel, mode, timeout, data, length, lastError, buffer, size}, start);
} catch (...) {
  return kDiag.failedCall(port);
}

uint32_t Qor_Diag_Stop(uint32_t port, uint8_t channel, uint8_t mode, uint32_t timeout, const uint8_t* data,
                       uint32_t length, uint32_t* lastError, uint8_t* buffer, uint32_t* size) try {
  return whole(port, {channel, mode, timeout, data, length, lastError, buffer, size}, stop);
} catch (...) {
  return kDiag.failedCall(port);
}

uint32_t Qor_Diag_Request(uint32_t port, uint8_t channel, uint8_t mode, uint32_t timeout, const uint8_t* data,
                          uint32_t length, uint32_t* lastError, uint8_t* buffer, uint32_t* size) try {
  return whole(port, {channel, mode, timeout, data, length, lastError, buffer, size}, request);
} catch (...) {
  return kDiag.failedCall(port);
}
