// Responses and states handed to the application's callbacks on the port's callback thread. The response relay puts
// a response together from the unsolicited segments in its entry's user data, as the polling collection does; a
// broken answer is reported to the port's asynchronous error callback and drops what was collected together with the
// segments of its response that follow, and a response larger than the collection is delivered cut only after the
// error callback has been told so.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include "diag_library.hpp"
#include "qor_diag.h"
#include "qor_kit/async_family.hpp"

namespace qor::diag {
namespace {

using namespace diag_protocol;

// The names under which relay failures reach the port's asynchronous error callback.
constexpr const char* kResponseRelay = "Qor_Diag_GetResponse_Async";
constexpr const char* kStateRelay = "Qor_Diag_GetState_Async";

// The collection kept in each response entry's user data between unsolicited segments. collected
// counts the bytes in buffer, and cut says bytes were dropped for lack of room.
// previousIntermediate says the last segment closed an intermediate response, so the next piece
// loses its first byte.
struct AsyncResponse {
  uint32_t collected;
  uint32_t lastError;
  uint8_t state;
  uint8_t previousIntermediate;
  uint8_t cut;
  uint8_t discarding;  // the rest of a broken response is still arriving
  uint8_t buffer[QOR_DIAG_ASYNC_RESPONSE_BYTES];
};

// Each channel has its own entry per command; the response entry carries an AsyncResponse as user
// data, the state entry none.
kit::AsyncFamily responseFamily(uint8_t channel) {
  return kit::AsyncFamily(kGetResponse, {channel}, sizeof(AsyncResponse));
}
kit::AsyncFamily stateFamily(uint8_t channel) { return kit::AsyncFamily(kGetState, {channel}, 0); }

// Clears only the fields before buffer; the old bytes stay but count for nothing once collected is
// 0, which spares clearing 65535 bytes on each response.
void forget(AsyncResponse& collection) { std::memset(&collection, 0, offsetof(AsyncResponse, buffer)); }

// Drops the collection and, while the broken response goes on, its further segments.
void reject(uint32_t port, AsyncResponse& collection, bool more, kit::GeneralError error) {
  forget(collection);
  collection.discarding = more ? 1 : 0;
  kit::reportRelayFailure(port, kDiag.code(error), kResponseRelay);
}

void relayResponse(uint32_t port, void* context, const uint8_t* data, uint32_t length) {
  const auto callback = kit::AsyncFamily::applicationCallback<Qor_Diag_ResponseCallback_t>(context);
  AsyncResponse& collection = *kit::AsyncFamily::decodedRecord<AsyncResponse>(context);
  const std::span<const uint8_t> answer(data, length);
  ResponseHead head{};
  if (answer.size() >= sizeof head) std::memcpy(&head, answer.data(), sizeof head);
  // While discarding, each segment is dropped, including the one that says no more follow; a
  // segment too short for its head also ends the discarding, since head stays zeroed.
  if (collection.discarding != 0) {
    collection.discarding = answer.size() >= sizeof head && head.more != 0 ? 1 : 0;
    return;
  }
  // A short answer leaves head zeroed, so its more reads 0 and nothing after it is discarded.
  if (answer.size() < sizeof head || head.dataBytes > answer.size() - sizeof head) {
    reject(port, collection, head.more != 0, kit::GeneralError::InvalidResponseLength);
    return;
  }
  if (head.state > kStateLast) {
    reject(port, collection, head.more != 0, kit::GeneralError::InvalidResponseParameter);
    return;
  }
  if (head.dataBytes != 0) {
    // Example: the previous response ended intermediate and this segment announces 5 bytes, so 4
    // are appended, starting after its first byte; with collected at 65533 only 2 fit, and cut is
    // set.
    const size_t skip = collection.previousIntermediate != 0 ? 1 : 0;
    const std::span<const uint8_t> piece = answer.subspan(sizeof head + skip, head.dataBytes - skip);
    const size_t taken = std::min(piece.size(), sizeof collection.buffer - collection.collected);
    if (taken != 0) std::memcpy(collection.buffer + collection.collected, piece.data(), taken);
    collection.collected += static_cast<uint32_t>(taken);
    if (taken < piece.size()) collection.cut = 1;
  }
  const kit::Call call(kDiag, port);
  // An error that cannot be resolved is reported but does not stop the response; lastError then
  // keeps its earlier value.
  if (uint32_t code = resolveError(call, head.channel, head.error, collection.lastError)) {
    kit::reportRelayFailure(port, code, kResponseRelay);
  }
  collection.state = head.state;
  const bool intermediate = (head.flags & kResponseIntermediate) != 0;
  collection.previousIntermediate = head.more == 0 && intermediate ? 1 : 0;
  // Nothing is delivered while segments follow or while the response is intermediate; an
  // intermediate response is kept and the next one appended to it.
  if (head.more != 0 || intermediate) return;
  if (collection.cut != 0) {
    kit::reportRelayFailure(port, kDiag.code(kit::GeneralError::ResponseBufferUndersized), kResponseRelay);
  }
  if (callback != nullptr) {
    callback(port, head.channel, collection.state, collection.lastError, collection.buffer,
             static_cast<uint16_t>(collection.collected));
  }
  // Cleared for the next response after delivery, also when no callback is set.
  forget(collection);
}

void relayState(uint32_t port, void* context, const uint8_t* data, uint32_t length) {
  const auto callback = kit::AsyncFamily::applicationCallback<Qor_Diag_StateCallback_t>(context);
  const kit::Call call(kDiag, port);
  const std::span<const uint8_t> answer(data, length);
  // The channel is the answer's first byte; readState refuses an empty answer for its length
  // anyway.
  const uint8_t channel = answer.empty() ? 0 : answer[0];
  SessionReading reading;
  // A broken state answer reaches only the error callback; the state callback is not called.
  if (uint32_t code = readState(call, channel, answer, reading)) {
    kit::reportRelayFailure(port, code, kStateRelay);
    return;
  }
  if (callback != nullptr) callback(port, channel, reading.lastError, reading.state, reading.flags);
}

// Only the handle and the callback are checked here, not the interface type.
template <class Callback>
uint32_t add(uint32_t port, const kit::AsyncFamily& family, Qor_AsyncCommunication_Callback_t relay,
             Callback callback) {
  const kit::Call call(kDiag, port);
  if (uint32_t code = call.checkPort()) return code;
  if (uint32_t code = call.checkPointer(reinterpret_cast<const void*>(callback), "callback")) return code;
  return family.add(port, relay, callback);
}

uint32_t remove(uint32_t port, const kit::AsyncFamily& family) {
  const kit::Call call(kDiag, port);
  if (uint32_t code = call.checkPort()) return code;
  return family.remove(port);
}

}  // namespace
}  // namespace qor::diag

using namespace qor;
using namespace qor::diag;

uint32_t Qor_Diag_GetResponse_Async_AddCallback(uint32_t port, uint8_t channel,
                                                Qor_Diag_ResponseCallback_t callback) try {
  return add(port, responseFamily(channel), relayResponse, callback);
} catch (...) {
  return kDiag.failedCall(port);
}

uint32_t Qor_Diag_GetResponse_Async_RemoveCallback(uint32_t port, uint8_t channel) try {
  return remove(port, responseFamily(channel));
} catch (...) {
  return kDiag.failedCall(port);
}

uint32_t Qor_Diag_GetState_Async_AddCallback(uint32_t port, uint8_t channel, Qor_Diag_StateCallback_t callback) try {
  return add(port, stateFamily(channel), relayState, callback);
} catch (...) {
  return kDiag.failedCall(port);
}

uint32_t Qor_Diag_GetState_Async_RemoveCallback(uint32_t port, uint8_t channel) try {
  return remove(port, stateFamily(channel));
} catch (...) {
  return kDiag.failedCall(port);
}

// Sends {channel, flags, u16 0} as queryState does, but returns without the answer, which
// stateFamily's relay hands to the state callback.
uint32_t Qor_Diag_GetState_Async(uint32_t port, uint8_t channel, uint32_t flags) try {
  const kit::Call call(kDiag, port);
  if (uint32_t code = checkDiag(call)) return code;
  if (flags > 1) return call.fail(kit::GeneralError::UnknownFlag, "%u", flags);
  kit::RecordWriter record(4);
  record.u8(channel).u8(static_cast<uint8_t>(flags)).u16(0);
  return stateFamily(channel).request(call, record);
} catch (...) {
  return kDiag.failedCall(port);
}
