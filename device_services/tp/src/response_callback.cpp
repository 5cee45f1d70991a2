#include "response_callback.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "direct_answers.hpp"
#include "tp_library.hpp"

namespace qor::tp {
namespace {

constexpr const char* kRelayName = "Qor_Tp_Direct_GetResponse_Async";

void forget(AsyncResponse& collection) {
  collection.received = 0;
  collection.value = 0;
  collection.cut = 0;
}

// Drops the collection and, while the broken response goes on, its further segments.
void reject(uint32_t port, AsyncResponse& collection, std::span<const uint8_t> answer) {
  forget(collection);
  const std::optional<tp_protocol::DirectAnswer> head = readHead(answer);
  collection.discarding = head && head->more != 0 ? 1 : 0;
  kit::reportRelayFailure(port, kTp.code(kInvalidResponse), kRelayName);
}

void relay(uint32_t port, void* context, const uint8_t* data, uint32_t length) {
  const auto callback = kit::AsyncFamily::applicationCallback<Qor_Tp_Direct_ResponseCallback_t>(context);
  relaySegment(port, callback, *kit::AsyncFamily::decodedRecord<AsyncResponse>(context),
               std::span<const uint8_t>(data, length));
}

}  // namespace

kit::AsyncFamily responseFamily(uint8_t channel) {
  return kit::AsyncFamily(tp_protocol::kDirectCommand, {tp_protocol::kNextSegment, channel}, sizeof(AsyncResponse));
}

// A response that breaks (an inconsistent segment, an empty one inside it) is dropped and reported; one larger than
// the buffer is delivered cut, after the error callback has been told so: the application never takes a cut or
// mixed response for a whole one, and the next response starts afresh with its own value.
void relaySegment(uint32_t port, Qor_Tp_Direct_ResponseCallback_t callback, AsyncResponse& collection,
                  std::span<const uint8_t> answer) {
  if (collection.discarding != 0) {
    const std::optional<tp_protocol::DirectAnswer> head = readHead(answer);
    collection.discarding = head && head->more != 0 ? 1 : 0;
    return;
  }
  Segment segment;
  if (readSegment(answer, segment) != SegmentFault::kNone || (segment.data.empty() && collection.received != 0)) {
    reject(port, collection, answer);
    return;
  }
  const size_t room = sizeof collection.buffer - collection.received;
  const size_t taken = std::min(room, segment.data.size());
  if (taken != 0) std::memcpy(collection.buffer + collection.received, segment.data.data(), taken);
  collection.received += static_cast<uint32_t>(taken);
  if (taken < segment.data.size()) collection.cut = 1;
  if (segment.head.value != 0) collection.value = segment.head.value;
  if (segment.more()) return;
  if (collection.cut != 0) kit::reportRelayFailure(port, kTp.code(kResponseBufferTooSmall), kRelayName);
  const Qor_Tp_Direct_State_t state = stateFromSegmentAnswer(segment.head, collection.value);
  if (callback != nullptr) callback(port, segment.head.channel, &state, collection.received, collection.buffer);
  forget(collection);
}

}  // namespace qor::tp

using namespace qor;
using namespace qor::tp;

uint32_t Qor_Tp_Direct_GetResponse_Async_AddCallback(uint32_t port, uint8_t channel,
                                                     Qor_Tp_Direct_ResponseCallback_t callback) try {
  const kit::Call call(kTp, port);
  if (uint32_t code = checkTp(call)) return code;
  if (uint32_t code = checkPointer(call, reinterpret_cast<const void*>(callback), "callback")) return code;
  return responseFamily(channel).add(port, relay, callback);
} catch (...) {
  return kTp.failedCall(port);
}

uint32_t Qor_Tp_Direct_GetResponse_Async_RemoveCallback(uint32_t port, uint8_t channel) try {
  const kit::Call call(kTp, port);
  if (uint32_t code = checkTp(call)) return code;
  return responseFamily(channel).remove(port);
} catch (...) {
  return kTp.failedCall(port);
}
