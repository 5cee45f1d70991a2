// Packet data and MOST Ethernet packets (command 0x24, the selector the one control byte): queueing a packet, the
// transmitter's state, and the send that waits on the host until the transmitter is idle.
#include <optional>
#include <span>
#include <vector>

#include "most_library.hpp"
#include "qor_kit/async_family.hpp"
#include "qor_kit/poll.hpp"
#include "qor_most_packet_data.h"
#include "qor_most_status.h"

namespace qor::most {
namespace {

constexpr uint8_t kPacketCommand = 0x24;
// The state answer is 12 bytes, so this capacity covers both the queue answer and the state
// answer.
constexpr uint32_t kAnswerCapacity = 12;
// In the queue answer, the send flag is bit 0 of byte 4. In the state answer, busy is bit 0 of
// byte 4 and the firmware status is a u32 at offset 8.
constexpr size_t kQueueAnswerBytes = 8, kStateAnswerBytes = 12;
// The packet head is the selector, a zero byte, a zero u16, the target u16 and the length u16. The
// MEP head is the selector, seven zeros, the length u16 and a zero u16.
constexpr uint32_t kPacketHeadBytes = 8, kMepHeadBytes = 12;
constexpr uint32_t kPollIntervalMs = 1, kWaitMarginMs = 3;
// This name is reported with relay failures, because the relay runs outside any Call.
constexpr const char* kAsyncFunction = "Qor_Most_Pdts_GetTxState_Async";

// The selector is the first byte of every command 0x24 record, and it picks the operation.
enum Selector : uint8_t { kSendPacket = 0, kPacketState = 1, kSendMep = 2, kMepState = 3 };

// A state request is 4 bytes: the selector, a zero byte and a zero u16.
kit::RecordWriter stateRequest(Selector selector) {
  kit::RecordWriter record(4);
  record.u8(selector).u8(0).u16(0);
  return record;
}

kit::AsyncFamily packetStateFamily() { return kit::AsyncFamily(kPacketCommand, {kPacketState}, 0); }

// Sends a queue record; flag gets the send flag.
uint32_t queue(const kit::Call& call, const kit::RecordWriter& record, uint32_t* flag) {
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(kPacketCommand, 1, record, answer, kAnswerCapacity)) return code;
  if (answer.size() < kQueueAnswerBytes) return shortAnswer(call, answer.size());
  *flag = answer[4] & 1u;
  return 0;
}

// flag is required in every case. data may be null only when length is 0, because then no bytes
// are appended.
uint32_t checkData(const kit::Call& call, const uint8_t* data, uint32_t length, const uint32_t* flag) {
  if (uint32_t code = call.checkPointer(flag, "flag")) return code;
  return length != 0 ? call.checkPointer(data, "data") : 0;
}

uint32_t queuePacket(const kit::Call& call, uint16_t target, const uint8_t* data, uint32_t length, uint32_t* flag) {
  if (uint32_t code = checkMostInterface(call)) return code;
  if (uint32_t code = checkData(call, data, length, flag)) return code;
  // The length must stay within QOR_MOST_PDTS_MAX_DATA_BYTES and fit behind the 8-byte head. For
  // example, a length of 10 makes an 18-byte record.
  if (uint32_t code = checkDataLength(call, kPacketHeadBytes, length, QOR_MOST_PDTS_MAX_DATA_BYTES)) return code;
  kit::RecordWriter record(kPacketHeadBytes + length);
  record.u8(kSendPacket).u8(0).u16(0).u16(target).u16(static_cast<uint16_t>(length)).bytes(data, length);
  return queue(call, record, flag);
}

uint32_t queueMep(const kit::Call& call, uint16_t length, const uint8_t* data, uint32_t* flag) {
  if (uint32_t code = checkMostInterface(call)) return code;
  if (uint32_t code = checkData(call, data, length, flag)) return code;
  uint32_t parameterLength = 0;
  if (uint32_t code = call.parameterLength(&parameterLength)) return code;
  // length is 16 bits, so the port's parameter length is its only limit. For example, 100 data
  // bytes need a parameter length of at least 112.
  if (uint64_t{length} + kMepHeadBytes > parameterLength) {
    return call.fail(kit::GeneralError::InvalidDataLength, "too many data bytes");
  }
  kit::RecordWriter record(kMepHeadBytes + length);
  record.u8(kSendMep).zeros(7).u16(length).u16(0).bytes(data, length);
  return queue(call, record, flag);
}

// busy is written before the status is translated; the translation's code is the result.
uint32_t decodeState(uint32_t port, std::span<const uint8_t> answer, uint32_t* status, uint32_t* busy) {
  *busy = answer[4] & 1u;
  // The firmware status goes through Qor_Most_TranslateStatusFromFwToApi, and that call's code is
  // the result. busy has already been written when the translation fails.
  return Qor_Most_TranslateStatusFromFwToApi(port, kit::AnswerReader(answer).u32(8), status);
}

// This function checks no pointers, so callers must check status and busy first. Both getState and
// sendAndWait do.
uint32_t readState(const kit::Call& call, Selector selector, uint32_t* status, uint32_t* busy) {
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(kPacketCommand, 1, stateRequest(selector), answer, kAnswerCapacity)) return code;
  if (answer.size() < kStateAnswerBytes) return shortAnswer(call, answer.size());
  return decodeState(call.port(), answer, status, busy);
}

uint32_t getState(const kit::Call& call, Selector selector, uint32_t* status, uint32_t* busy) {
  if (uint32_t code = checkMostInterface(call)) return code;
  if (uint32_t code = call.checkPointer(status, "status")) return code;
  if (uint32_t code = call.checkPointer(busy, "busy")) return code;
  return readState(call, selector, status, busy);
}

// Queues, then polls the state while the transmitter is busy, within timeoutUs / 1000 + 3 ms. The last poll
// decides: still busy then adds QOR_MOST_PDTS_RESULT_STILL_BUSY to the send flag.
template <class QueueStep>
uint32_t sendAndWait(const kit::Call& call, Selector stateSelector, uint32_t timeoutUs, uint32_t* status,
                     uint32_t* result, QueueStep queueStep) {
  // The pointers are checked before the queue step, so a bad status or result pointer fails before
  // any packet is queued.
  if (uint32_t code = checkMostInterface(call)) return code;
  if (uint32_t code = call.checkPointer(status, "status")) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  uint32_t flag = 0;
  if (uint32_t code = queueStep(&flag)) return code;
  uint32_t busy = 0;
  // The lambda returns an empty optional to keep polling while busy, 0 once idle, and the read's
  // code if a read fails. An empty result from pollUntil is treated as still busy. For example, a
  // timeout of 5500 µs gives 5 + 3 = 8 ms with a 1 ms interval.
  const std::optional<uint32_t> code =
      kit::pollUntil(timeoutUs / 1000 + kWaitMarginMs, kPollIntervalMs, [&]() -> std::optional<uint32_t> {
        if (uint32_t failure = readState(call, stateSelector, status, &busy)) return failure;
        if (busy != 0) return {};
        return 0u;
      });
  // A failed state read ends the call with its code, and *result is left unwritten.
  if (code.has_value() && *code != 0) return *code;
  *result = code.has_value() ? flag : flag | QOR_MOST_PDTS_RESULT_STILL_BUSY;
  return 0;
}

// On the port's callback thread.
void packetStateRelay(uint32_t port, void* context, const uint8_t* data, uint32_t length) {
  const std::span<const uint8_t> answer(data, length);
  // A short answer is reported instead of being passed on, and the application callback is not
  // called.
  if (answer.size() < kStateAnswerBytes) {
    kit::reportRelayFailure(port, kMost.code(kit::GeneralError::InvalidResponseLength), kAsyncFunction);
    return;
  }
  uint32_t status = 0, busy = 0;
  if (uint32_t code = decodeState(port, answer, &status, &busy)) {
    kit::reportRelayFailure(port, code, kAsyncFunction);
    return;
  }
  // The context holds the application callback that was registered with the relay.
  kit::AsyncFamily::applicationCallback<Qor_Most_Pdts_GetTxStateCallback_t>(context)(port, status, busy);
}

uint32_t requestPacketState(const kit::Call& call) {
  if (uint32_t code = checkMostInterface(call)) return code;
  return packetStateFamily().request(call, stateRequest(kPacketState));
}

uint32_t addPacketStateCallback(const kit::Call& call, Qor_Most_Pdts_GetTxStateCallback_t callback) {
  if (uint32_t code = checkMostInterface(call)) return code;
  if (uint32_t code = call.checkPointer(reinterpret_cast<const void*>(callback), "callback")) return code;
  // The relay is registered for the port together with the application callback, which becomes the
  // relay's context.
  return packetStateFamily().add(call.port(), packetStateRelay, callback);
}

uint32_t removePacketStateCallback(const kit::Call& call) {
  if (uint32_t code = checkMostInterface(call)) return code;
  return packetStateFamily().remove(call.port());
}

}  // namespace
}  // namespace qor::most

using namespace qor::most;
using qor::kit::Call;

uint32_t Qor_Most_Pdts_QueueMessage(uint32_t port, uint16_t targetAddress, const uint8_t* data, uint32_t length,
                                    uint32_t* flag) try {
  return queuePacket(Call(kMost, port), targetAddress, data, length, flag);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Pdts_SendMessage(uint32_t port, uint32_t timeout, uint16_t targetAddress, const uint8_t* data,
                                   uint32_t length, uint32_t* status, uint32_t* result) try {
  // One Call serves both the queue step and the polling, and the lambda captures it by reference.
  // The lambda runs inside sendAndWait, while that Call is still alive.
  const Call call(kMost, port);
  return sendAndWait(call, kPacketState, timeout, status, result,
                     [&](uint32_t* flag) { return queuePacket(call, targetAddress, data, length, flag); });
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Pdts_GetTxState(uint32_t port, uint32_t* status, uint32_t* busy) try {
  return getState(Call(kMost, port), kPacketState, status, busy);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Pdts_GetTxState_Async(uint32_t port) try {
  return requestPacketState(Call(kMost, port));
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Pdts_GetTxState_Async_AddCallback(uint32_t port, Qor_Most_Pdts_GetTxStateCallback_t callback) try {
  return addPacketStateCallback(Call(kMost, port), callback);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Pdts_GetTxState_Async_RemoveCallback(uint32_t port) try {
  return removePacketStateCallback(Call(kMost, port));
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Pdts_Mep_QueueMessage(uint32_t port, uint16_t length, const uint8_t* data, uint32_t* flag) try {
  return queueMep(Call(kMost, port), length, data, flag);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Pdts_Mep_SendMessage(uint32_t port, uint32_t timeout, uint16_t length, const uint8_t* data,
                                       uint32_t* status, uint32_t* result) try {
  const Call call(kMost, port);
  return sendAndWait(call, kMepState, timeout, status, result,
                     [&](uint32_t* flag) { return queueMep(call, length, data, flag); });
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Pdts_Mep_GetTxState(uint32_t port, uint32_t* status, uint32_t* busy) try {
  return getState(Call(kMost, port), kMepState, status, busy);
} catch (...) {
  return kMost.failedCall(port);
}
