/*
 * Reads the transmit FIFO's state, two 32-bit values one of which is the number of free slots. It
 * can be read at once through an exchange, or asynchronously through an AsyncFamily whose answers
 * reach a relay on the port's callback thread. decodeTxFifoState is shared by both paths and by
 * the queueing code's wait, so an answer that is too short is refused the same way everywhere. On
 * the synchronous path the output pointers are checked before any request is sent.
 */
#include "tx_fifo_state.hpp"

#include <vector>

#include "can_library.hpp"
#include "qor_can_tx_fifo.h"
#include "qor_kit/async_family.hpp"
#include "tx_fifo_records.hpp"

namespace qor::can {
namespace {

using kit::AsyncFamily;

// The single family for the state command, shared by the async request, the adding of a callback
// and its removal.
const AsyncFamily kStateFamily(kTxFifoStateCommand, {}, 0);

// On the port's callback thread.
void stateRelay(uint32_t port, void* context, const uint8_t* data, uint32_t length) {
  // A short answer is reported as a relay failure, and the application callback is then not called
  // for that answer.
  const std::optional<TxFifoState> state = decodeTxFifoState(std::span(data, length));
  if (!state) {
    kit::reportRelayFailure(port, kCan.code(kit::GeneralError::InvalidResponseLength), "Qor_Can_TxFifo_GetState_Async");
    return;
  }
  // The context carries the application's callback, which gets the two decoded values in the order
  // the C callback type declares.
  AsyncFamily::applicationCallback<Qor_Can_TxFifo_GetState_Callback_t>(context)(port, state->secondValue,
                                                                                state->freeSlots);
}

// Both output pointers are checked before the exchange, so a null pointer sends no request.
uint32_t getState(const kit::Call& call, uint32_t* secondState, uint32_t* freeSlots) {
  if (uint32_t code = checkCanInterface(call)) return code;
  if (uint32_t code = call.checkPointer(secondState, "secondState")) return code;
  if (uint32_t code = call.checkPointer(freeSlots, "freeSlots")) return code;
  TxFifoState state{};
  if (uint32_t code = readTxFifoState(call, state)) return code;
  *secondState = state.secondValue;
  *freeSlots = state.freeSlots;
  return 0;
}

}  // namespace

std::optional<TxFifoState> decodeTxFifoState(std::span<const uint8_t> answer) {
  const kit::AnswerReader reader(answer);
  // An answer shorter than kTxFifoStateBytes gives nullopt. The two values are read at offsets 0
  // and 4.
  if (!reader.has(kTxFifoStateBytes)) return std::nullopt;
  return TxFifoState{reader.u32(0), reader.u32(4)};
}

uint32_t readTxFifoState(const kit::Call& call, TxFifoState& state) {
  std::vector<uint8_t> answer;
  // The exchange sends an empty record and names kTxFifoStateBytes as the answer length it
  // expects.
  if (uint32_t code = call.exchange(kTxFifoStateCommand, 0, kit::RecordWriter(0), answer, kTxFifoStateBytes)) {
    return code;
  }
  const std::optional<TxFifoState> decoded = decodeTxFifoState(answer);
  if (!decoded) {
    // The error text holds the size that actually arrived.
    return call.fail(kit::GeneralError::InvalidResponseLength, "%u", static_cast<unsigned>(answer.size()));
  }
  state = *decoded;
  return 0;
}

}  // namespace qor::can

using qor::can::kCan;
using qor::kit::Call;

uint32_t Qor_Can_TxFifo_GetState(uint32_t port, uint32_t* secondState, uint32_t* freeSlots) try {
  return qor::can::getState(Call(kCan, port), secondState, freeSlots);
} catch (...) {
  return kCan.failedCall(port);
}

// Returns once the request is sent; the state reaches the callback added for this port.
uint32_t Qor_Can_TxFifo_GetState_Async(uint32_t port) try {
  const Call call(kCan, port);
  if (uint32_t code = qor::can::checkCanInterface(call)) return code;
  return qor::can::kStateFamily.request(call, qor::kit::RecordWriter(0));
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_TxFifo_GetState_Async_AddCallback(uint32_t port, Qor_Can_TxFifo_GetState_Callback_t callback) try {
  // The same refusal as Call::checkPointer's, for a function pointer.
  if (callback == nullptr) return Call(kCan, port).fail(qor::kit::GeneralError::InvalidParameter, "'callback' is NULL");
  // stateRelay decodes each answer before the application's callback sees it.
  return qor::can::kStateFamily.add(port, qor::can::stateRelay, callback);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_TxFifo_GetState_Async_RemoveCallback(uint32_t port) try {
  return qor::can::kStateFamily.remove(port);
} catch (...) {
  return kCan.failedCall(port);
}
