// The single steps of a session: start and stop sent as they are, requests in segments, the state.
#include <algorithm>
#include <vector>

#include "diag_library.hpp"
#include "qor_diag.h"
#include "single_steps.hpp"

namespace qor::diag {

// Checks the mode again here because Qor_Diag_InitiateStart and Qor_Diag_InitiateStop reach this
// without checkExchange. The data may be as long as the limit that pieceLength gives after a head
// of kStartHeadBytes. Longer data is refused before anything is sent, and data is checked for null
// only when length is non-zero.
uint32_t initiate(const kit::Call& call, uint8_t command, uint8_t channel, uint8_t mode, const uint8_t* data,
                  uint32_t length) {
  if (uint32_t code = checkMode(call, mode)) return code;
  uint32_t limit = 0;
  if (uint32_t code = call.pieceLength(diag_protocol::kStartHeadBytes, &limit)) return code;
  if (length > limit) return call.fail(kit::GeneralError::InvalidDataLength);
  if (length != 0) {
    if (uint32_t code = call.checkPointer(data, "data")) return code;
  }
  kit::RecordWriter record(diag_protocol::kStartHeadBytes + length);
  // The record is the head (channel, mode, u16 length) followed by the data. All of it goes in one
  // send, unlike a request, which is split into segments.
  record.u8(channel).u8(mode).u16(static_cast<uint16_t>(length)).bytes(data, length);
  return call.send(command, record);
}

uint32_t queueRequest(const kit::Call& call, uint8_t channel, uint8_t mode, const uint8_t* data, uint32_t length) {
  if (uint32_t code = checkMode(call, mode)) return code;
  // Empty data returns 0 before the pointer check, so null with length 0 passes and no segment is
  // sent.
  if (length == 0) return 0;
  if (uint32_t code = call.checkPointer(data, "data")) return code;
  uint32_t capacity = 0;
  // capacity is the data carried per segment. With 1004, a request of 2500 bytes goes as pieces of
  // 1004, 1004 and 492.
  if (uint32_t code = call.pieceLength(diag_protocol::kSegmentHeadBytes, &capacity)) return code;
  for (uint32_t sent = 0; sent < length;) {
    const uint32_t piece = std::min(length - sent, capacity);
    kit::RecordWriter record(diag_protocol::kSegmentHeadBytes + piece);
    // The third byte marks the last piece and the fourth every piece after the first. For those
    // three pieces (last, continuation) reads (0,0), (0,1), (1,1); a single piece gets (1,0).
    record.u8(channel).u8(mode).u8(sent + piece == length ? 1 : 0).u8(sent == 0 ? 0 : 1).u16(0);
    record.u16(static_cast<uint16_t>(piece)).bytes(data + sent, piece);
    // A failed send returns at once, and the pieces already sent stay sent.
    if (uint32_t code = call.send(diag_protocol::kQueueSegment, record)) return code;
    sent += piece;
  }
  return 0;
}

}  // namespace qor::diag

using namespace qor;
using namespace qor::diag;

// Each public entry builds its call for the port and checks it with checkDiag. Any exception is
// caught and answered with kDiag.failedCall(port).
uint32_t Qor_Diag_InitiateStart(uint32_t port, uint8_t channel, uint8_t mode, const uint8_t* data,
                                uint32_t length) try {
  const kit::Call call(kDiag, port);
  if (uint32_t code = checkDiag(call)) return code;
  return initiate(call, diag_protocol::kStart, channel, mode, data, length);
} catch (...) {
  return kDiag.failedCall(port);
}

uint32_t Qor_Diag_InitiateStop(uint32_t port, uint8_t channel, uint8_t mode, const uint8_t* data, uint32_t length) try {
  const kit::Call call(kDiag, port);
  if (uint32_t code = checkDiag(call)) return code;
  return initiate(call, diag_protocol::kStop, channel, mode, data, length);
} catch (...) {
  return kDiag.failedCall(port);
}

uint32_t Qor_Diag_QueueRequest(uint32_t port, uint8_t channel, uint8_t mode, const uint8_t* data, uint32_t length) try {
  const kit::Call call(kDiag, port);
  if (uint32_t code = checkDiag(call)) return code;
  return queueRequest(call, channel, mode, data, length);
} catch (...) {
  return kDiag.failedCall(port);
}

uint32_t Qor_Diag_GetState(uint32_t port, uint8_t channel, uint32_t flags, uint32_t* lastError, uint8_t* state,
                           uint32_t* stateFlags) try {
  const kit::Call call(kDiag, port);
  if (uint32_t code = checkDiag(call)) return code;
  // Only flags 0 and 1 are accepted. A value of 2 fails with UnknownFlag naming the value, before
  // any pointer is checked or any command is sent.
  if (flags > 1) return call.fail(kit::GeneralError::UnknownFlag, "%u", flags);
  if (uint32_t code = call.checkPointer(lastError, "lastError")) return code;
  if (uint32_t code = call.checkPointer(state, "state")) return code;
  if (uint32_t code = call.checkPointer(stateFlags, "stateFlags")) return code;
  // The outputs are written only after queryState succeeds, so on failure they keep what the
  // caller had.
  SessionReading reading;
  if (uint32_t code = queryState(call, channel, flags, reading)) return code;
  *lastError = reading.lastError;
  *state = reading.state;
  *stateFlags = reading.flags;
  return 0;
} catch (...) {
  return kDiag.failedCall(port);
}
