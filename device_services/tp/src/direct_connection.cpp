// A direct connection on a channel (command 0x8F): set-up, start and stop, requests sent in segments, the state, and
// the firmware's response notification.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "direct_answers.hpp"
#include "qor_api.h"
#include "qor_error_codes.h"
#include "qor_kit/poll.hpp"
#include "qor_tp.h"
#include "response_callback.hpp"
#include "tp_library.hpp"

namespace qor::tp {
namespace {

using Clock = std::chrono::steady_clock;

// Start and stop carry their data in one command.
uint32_t startOrStop(uint32_t port, uint8_t subFunction, uint8_t channel, uint8_t mode, uint32_t length,
                     const uint8_t* data) {
  // Start and Stop share this path and differ only in the sub-function byte that directRecord
  // writes first.
  const kit::Call call(kTp, port);
  if (uint32_t code = checkTp(call)) return code;
  uint8_t code = 0;
  if (uint32_t failure = modeCode(call, mode, &code)) return failure;
  // A null data pointer is accepted only when length is 0.
  if (length != 0) {
    if (uint32_t failure = checkPointer(call, data, "data")) return failure;
  }
  uint32_t limit = 0;
  // The whole payload must fit in one piece after the start head, because start and stop data is
  // not split into segments as queued requests are.
  if (uint32_t failure = call.pieceLength(tp_protocol::kStartHeadBytes, &limit)) return failure;
  if (length > limit) {
    return call.fail(kTp.code(kInvalidLength), "length (%u bytes) > maximum length (%u bytes)", length, limit);
  }
  kit::RecordWriter record = directRecord(subFunction, channel, tp_protocol::kStartHeadBytes + length);
  // After the four-byte head come the firmware's mode code, a zero byte, the u16 length and then
  // the data.
  record.u8(code).u8(0).u16(static_cast<uint16_t>(length)).bytes(data, length);
  std::vector<uint8_t> answer;
  return exchangeDirect(call, record, answer);
}

uint32_t queueRequest(const kit::Call& call, uint8_t channel, uint8_t mode, uint32_t length, const uint8_t* data) {
  uint8_t code = 0;
  if (uint32_t failure = modeCode(call, mode, &code)) return failure;
  if (length != 0) {
    if (uint32_t failure = checkPointer(call, data, "data")) return failure;
  }
  uint32_t capacity = 0;
  if (uint32_t failure = call.pieceLength(tp_protocol::kSegmentHeadBytes, &capacity)) return failure;
  uint32_t sent = 0;
  std::vector<uint8_t> answer;
  // A do-while, so that length 0 still sends one empty segment, flagged as the last.
  do {
    // Length 2500 with capacity 1000 sends 1000 bytes with flags 0, then 1000 with kContinuation,
    // then 500 with kContinuation and kLastSegment.
    const uint32_t piece = std::min(length - sent, capacity);
    uint32_t flags = sent == 0 ? 0 : tp_protocol::kContinuation;
    if (sent + piece == length) flags |= tp_protocol::kLastSegment;
    kit::RecordWriter record =
        directRecord(tp_protocol::kQueueSegment, channel, tp_protocol::kSegmentHeadBytes + piece);
    record.u32(flags).u8(code).u8(0).u16(static_cast<uint16_t>(piece)).bytes(data + sent, piece);
    // A failed exchange ends the request at once; the remaining pieces are not sent.
    if (uint32_t failure = exchangeDirect(call, record, answer)) return failure;
    sent += piece;
  } while (sent < length);
  return 0;
}

uint32_t queryState(const kit::Call& call, uint8_t channel, bool pendingOnly, Qor_Tp_Direct_State_t& state) {
  kit::RecordWriter record(8);
  // pendingOnly goes in the fifth byte and is set from GetState's flag 1.
  record.u8(tp_protocol::kState).u8(channel).u8(0).u8(0).u8(pendingOnly ? 1 : 0).u8(0).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeDirect(call, record, answer)) return code;
  const std::optional<tp_protocol::DirectAnswer> head = readHead(answer);
  if (!head) return call.fail(kTp.code(kInvalidResponse), "%s", kResponseTooSmallText);
  state = stateFromStateAnswer(*head);
  return 0;
}

// API flag bit 1, which the state table fills from stateA bit 0.
constexpr uint32_t kRequestSending = 1u << 1;

uint32_t notification(uint32_t port, uint8_t channel, bool on) {
  const kit::Call call(kTp, port);
  if (uint32_t code = checkTp(call)) return code;
  kit::RecordWriter record(12);
  // The on/off byte follows the same eight-byte prefix as the init record: sub-function, channel
  // and six zeros.
  record.u8(tp_protocol::kNotification).u8(channel).zeros(6).u8(on ? 1 : 0).zeros(3);
  std::vector<uint8_t> answer;
  return exchangeDirect(call, record, answer);
}

}  // namespace
}  // namespace qor::tp

using namespace qor;
using namespace qor::tp;

uint32_t Qor_Tp_Direct_Init(uint32_t port, uint8_t channel, const Qor_Tp_Direct_Config_t* config) try {
  const kit::Call call(kTp, port);
  if (uint32_t code = checkTp(call)) return code;
  if (uint32_t code = checkPointer(call, config, "config")) return code;
  // No config flags are defined, so any set bit is refused before anything is sent.
  if (config->flags != 0) return call.fail(kTp.code(kUnknownFlag));
  kit::RecordWriter record(28);
  record.u8(tp_protocol::kInitialise)
      .u8(channel)
      .zeros(6)
      .u8(1)
      .u8(0)
      .u16(0)
      .bytes(config->parameters, sizeof config->parameters);
  std::vector<uint8_t> answer;
  return exchangeDirect(call, record, answer);
} catch (...) {
  // Every exported function turns any exception into the library's failed-call code, so none
  // crosses the C interface.
  return kTp.failedCall(port);
}

uint32_t Qor_Tp_Direct_Start(uint32_t port, uint8_t channel, uint8_t mode, uint32_t length, const uint8_t* data) try {
  return startOrStop(port, tp_protocol::kStart, channel, mode, length, data);
} catch (...) {
  return kTp.failedCall(port);
}

uint32_t Qor_Tp_Direct_Stop(uint32_t port, uint8_t channel, uint8_t mode, uint32_t length, const uint8_t* data) try {
  return startOrStop(port, tp_protocol::kStop, channel, mode, length, data);
} catch (...) {
  return kTp.failedCall(port);
}

uint32_t Qor_Tp_Direct_QueueRequest(uint32_t port, uint8_t channel, uint8_t mode, uint32_t length,
                                    const uint8_t* data) try {
  const kit::Call call(kTp, port);
  if (uint32_t code = checkTp(call)) return code;
  return queueRequest(call, channel, mode, length, data);
} catch (...) {
  return kTp.failedCall(port);
}

// Waiting until the request is sent asks the firmware again after a short pause, not at once: the time-out stays
// as it was, and the waiting caller does not hold a processor for it.
uint32_t Qor_Tp_Direct_Request(uint32_t port, uint8_t channel, uint8_t mode, uint32_t timeout, uint32_t length,
                               const uint8_t* data) try {
  const kit::Call call(kTp, port);
  if (uint32_t code = checkTp(call)) return code;
  if (uint32_t code = queueRequest(call, channel, mode, length, data)) return code;
  // Timing starts only after all segments are queued, so the time-out covers just the wait for
  // sending.
  const auto start = Clock::now();
  const auto limit = std::chrono::milliseconds(timeout);
  Clock::duration lastPending{0};
  for (;;) {
    Qor_Tp_Direct_State_t state{};
    if (uint32_t code = queryState(call, channel, false, state)) return code;
    if ((state.flags & kRequestSending) == 0) break;
    std::this_thread::sleep_for(kit::kRepollPause);
    lastPending = Clock::now() - start;
    // The firmware is asked again only while the elapsed time is below the limit; with timeout 100
    // and a pause that ends at 103 ms, the loop stops without another query.
    if (lastPending >= limit) break;
  }
  // lastPending below the limit means the loop ended on a cleared sending bit rather than on the
  // time check.
  if (lastPending < limit) return 0;
  return call.fail(kTp.code(kTransmitTimeout), "request could not be sent within %u ms", timeout);
} catch (...) {
  return kTp.failedCall(port);
}

uint32_t Qor_Tp_Direct_GetState(uint32_t port, uint8_t channel, uint32_t flags, Qor_Tp_Direct_State_t* state) try {
  const kit::Call call(kTp, port);
  if (uint32_t code = checkTp(call)) return code;
  // Only flags 0 and 1 are known; 1 makes queryState ask for the pending state only.
  if (flags > 1) return call.fail(kTp.code(kUnknownFlag));
  if (uint32_t code = checkPointer(call, state, "state")) return code;
  return queryState(call, channel, flags == 1, *state);
} catch (...) {
  return kTp.failedCall(port);
}

uint32_t Qor_Tp_Direct_GetResponse_Async_Enable(uint32_t port, uint8_t channel) try {
  return notification(port, channel, true);
} catch (...) {
  return kTp.failedCall(port);
}

uint32_t Qor_Tp_Direct_GetResponse_Async_Disable(uint32_t port, uint8_t channel) try {
  return notification(port, channel, false);
} catch (...) {
  return kTp.failedCall(port);
}

uint32_t Qor_Tp_Direct_Reset(uint32_t port, uint8_t channel) try {
  const kit::Call call(kTp, port);
  if (uint32_t code = checkTp(call)) return code;
  std::vector<uint8_t> answer;
  // The firmware reset comes first; if it fails, the callback stays registered.
  if (uint32_t code = exchangeDirect(call, directRecord(tp_protocol::kDirectReset, channel), answer)) return code;
  const uint32_t removed = responseFamily(channel).remove(port);
  // Not-found is mapped to 0, so a channel with no callback registered still resets successfully;
  // any other removal failure is returned.
  return removed == QOR_ERR_API_CALLBACK_NOT_FOUND ? 0 : removed;
} catch (...) {
  return kTp.failedCall(port);
}
