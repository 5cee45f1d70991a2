/*
 * Queues CAN messages into the port's transmit FIFO and resets it. The C entry points at the end
 * wrap each call so that any exception returns kCan.failedCall(port). A single message is sent at
 * once as one record, without looking at free slots. A batch of classic or extended messages is
 * split by a ChunkPacker into chunks that fit the request's room. Before a chunk is sent, the FIFO
 * state is polled until enough slots are free; one time-out, counted from the start of the call,
 * covers every wait. Classic batches check each chunk's messages just before sending it, while
 * extended batches check every message before the first chunk goes out.
 */
#include <chrono>
#include <optional>
#include <span>

#include "can_library.hpp"
#include "qor_can_tx_fifo.h"
#include "qor_kit/call.hpp"
#include "qor_kit/chunk_packer.hpp"
#include "qor_kit/poll.hpp"
#include "tx_fifo_records.hpp"
#include "tx_fifo_state.hpp"

namespace qor::can {
namespace {

using Clock = std::chrono::steady_clock;
using kit::GeneralError;

// Handed to pollUntil as the interval between two reads of the FIFO state.
constexpr uint32_t kPollIntervalMs = 1;

// Asks the state until at least `wanted` slots are free; the time-out counts from the call's start.
uint32_t waitForFreeSlots(const kit::Call& call, Clock::time_point start, uint32_t timeoutMs, uint32_t wanted,
                          uint32_t& freeSlots) {
  // The lambda can end the poll in three ways: 0 means enough slots are free, a nonzero code means
  // a read failed, and nullopt asks for another read.
  const std::optional<uint32_t> result =
      kit::pollUntil(start, timeoutMs, kPollIntervalMs, [&]() -> std::optional<uint32_t> {
        TxFifoState state{};
        // A failed state read ends the wait at once with that read's code instead of retrying
        // until the time-out.
        if (uint32_t code = readTxFifoState(call, state)) return code;
        // The count is stored on every read, so after a success the caller sees the count that met
        // the need, not just the fact that it was met.
        freeSlots = state.freeSlots;
        return freeSlots >= wanted ? std::optional<uint32_t>(0) : std::nullopt;
      });
  // An empty result from pollUntil means no read ever met `wanted` in time, and it is reported as
  // the FIFO time-out code.
  return result ? *result : call.fail(kCan.code(kTxFifoTimeout));
}

// Sends one message with no wait for free slots. The data pointer is checked only when the DLC
// carries data bytes, so a null pointer passes for a DLC that maps to zero bytes and then gives an
// empty span.
uint32_t queueMessage(const kit::Call& call, uint32_t identifier, const uint8_t* data, uint8_t dlc) {
  if (uint32_t code = checkCanInterface(call)) return code;
  if (uint32_t code = checkDlc(call, dlc)) return code;
  const uint8_t dataBytes = dataBytesOfDlc(dlc);
  if (dataBytes > 0) {
    if (uint32_t code = call.checkPointer(data, "data")) return code;
  }
  return call.send(kTxFifoMessageCommand, singleMessageRecord(identifier, dlc, std::span(data, dataBytes)));
}

// firstIndex turns a position inside the chunk into a position in the caller's array for the error
// text. For example, in a chunk that starts at message 12, its third message is reported as item
// 14.
uint32_t checkClassicMessages(const kit::Call& call, std::span<const Qor_Can_TxFifo_Msg_t> chunk, uint32_t firstIndex) {
  for (size_t index = 0; index < chunk.size(); ++index) {
    // A nonzero result is the offset of a reserved byte that is set, and it is reported in the
    // error text.
    if (uint32_t offset = highestReservedOffset(chunk[index])) {
      return call.fail(GeneralError::InvalidParameter,
                       "Invalid reserved parameter byte: \n\toffset: %u \n\titem number: %u", offset,
                       static_cast<unsigned>(firstIndex + index));
    }
  }
  return 0;
}

// A chunk takes at most the free slots. Each chunk's messages are checked just before it is sent, so the chunks
// before one with a bad message stay queued.
uint32_t queueClassic(const kit::Call& call, uint32_t timeoutMs, uint32_t count, const Qor_Can_TxFifo_Msg_t* msgs) {
  if (uint32_t code = checkCanInterface(call)) return code;
  // An empty batch succeeds before the pointer check, so a null msgs with count 0 is accepted and
  // nothing is sent.
  if (count == 0) return 0;
  if (uint32_t code = call.checkPointer(msgs, "msgs")) return code;
  uint32_t room = 0;
  if (uint32_t code = call.pieceLength(kClassicChunkHeadBytes, &room)) return code;
  // Every classic record has the same size, so the packer's sizing lambda ignores the index.
  const kit::ChunkPacker packer(count, room, [](uint32_t) { return kClassicRecordBytes; });
  // If not even one record fits in the room, the batch is refused before anything is sent.
  if (packer.oversizeEntry()) return call.fail(GeneralError::InvalidDataLength, "no room for a message");
  // start is taken once, so the waits before all chunks share the caller's single time-out.
  const auto start = Clock::now();
  const std::span<const Qor_Can_TxFifo_Msg_t> messages(msgs, count);
  // The wait needs only one free slot; the packer then limits the chunk to the slots the wait
  // reported.
  return packer.sendAll([&](uint32_t& slots) { return waitForFreeSlots(call, start, timeoutMs, 1, slots); },
                        [&](uint32_t first, uint32_t entries, uint32_t& slots) {
                          const std::span<const Qor_Can_TxFifo_Msg_t> chunk = messages.subspan(first, entries);
                          if (uint32_t code = checkClassicMessages(call, chunk, first)) return code;
                          // The slots this chunk uses are taken off the count, so the next chunk
                          // is sized against what is left.
                          slots -= entries;
                          return call.send(kTxFifoClassicChunkCommand, classicChunkRecord(chunk));
                        });
}

// Accepts only a zero reserved field, an itemFlag of 0 or 1, message flags that
// translatedMessageFlags can map, and a DLC accepted by checkDlc.
uint32_t checkExtendedMessage(const kit::Call& call, const Qor_Can_TxFifo_Msg2_t& message, uint32_t index) {
  if (message.reserved != 0) {
    return call.fail(GeneralError::InvalidParameter, "reserved bytes in item with index '%u' must be zero", index);
  }
  if (message.itemFlag > 1) return call.fail(GeneralError::UnknownFlag, "unknown flag in item with index '%u'", index);
  if (!translatedMessageFlags(message.msgFlags)) {
    return call.fail(GeneralError::UnknownFlag, "unknown CAN message flag in item with index '%u'", index);
  }
  return checkDlc(call, message.dlc);
}

// Every message is checked before the first chunk leaves. A message takes two slots, and the state is asked again
// before each chunk.
uint32_t queueExtended(const kit::Call& call, uint32_t flags, uint32_t timeoutMs, uint32_t count,
                       const Qor_Can_TxFifo_Msg2_t* msgs) {
  // Unlike the classic path, the clock starts before the argument checks, so time spent on checks
  // counts toward the time-out.
  const auto start = Clock::now();
  if (uint32_t code = checkCanInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, 0)) return code;
  if (count == 0) return 0;
  if (uint32_t code = call.checkPointer(msgs, "msgs")) return code;
  uint32_t parameterLength = 0;
  if (uint32_t code = call.parameterLength(&parameterLength)) return code;
  // All messages are checked before the packer runs, so a bad message anywhere in the batch means
  // no chunk is sent.
  for (uint32_t index = 0; index < count; ++index) {
    if (uint32_t code = checkExtendedMessage(call, msgs[index], index)) return code;
  }
  const kit::ChunkPacker packer(count, parameterLength,
                                [&](uint32_t index) { return extendedRecordBytes(msgs[index].dlc); });
  if (packer.oversizeEntry()) {
    return call.fail(GeneralError::InvalidDataLength, "parameter length %u holds no message", parameterLength);
  }
  return packer.sendAll(
      [&](uint32_t& messages) {
        // A single free slot holds no message: wait as for a full FIFO.
        uint32_t freeSlots = 0;
        if (uint32_t code = waitForFreeSlots(call, start, timeoutMs, kExtendedMessageSlots, freeSlots)) return code;
        // Slots are turned into whole messages. For example, 5 free slots with two slots per
        // message allow 2 messages, and the odd slot stays unused.
        messages = freeSlots / kExtendedMessageSlots;
        return 0u;
      },
      [&](uint32_t first, uint32_t entries, uint32_t& messages) {
        kit::RecordWriter chunk(parameterLength);
        for (uint32_t index = first; index < first + entries; ++index) {
          appendExtendedRecord(chunk, msgs[index], *translatedMessageFlags(msgs[index].msgFlags));
        }
        // Zeroing the count makes the packer wait again, so the state is read before every chunk
        // rather than trusting the previous count.
        messages = 0;
        return call.send(kTxFifoExtendedChunkCommand, chunk);
      });
}

}  // namespace
}  // namespace qor::can

using qor::can::kCan;
using qor::kit::Call;

// The reset request carries a single 32-bit zero as its record.
uint32_t Qor_Can_TxFifo_Reset(uint32_t port) try {
  const Call call(kCan, port);
  if (uint32_t code = qor::can::checkCanInterface(call)) return code;
  qor::kit::RecordWriter record(sizeof(uint32_t));
  record.u32(0);
  return call.send(qor::can::kTxFifoResetCommand, record);
} catch (...) {
  return kCan.failedCall(port);
}

// Each wrapper builds the Call for the port and passes it, with the arguments, to the matching
// function in the anonymous namespace.
uint32_t Qor_Can_TxFifo_QueueMsg(uint32_t port, uint32_t identifier, const uint8_t* data, uint8_t dlc) try {
  return qor::can::queueMessage(Call(kCan, port), identifier, data, dlc);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_TxFifo_QueueMsgs(uint32_t port, uint32_t timeoutMs, uint32_t count,
                                  const Qor_Can_TxFifo_Msg_t* msgs) try {
  return qor::can::queueClassic(Call(kCan, port), timeoutMs, count, msgs);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_TxFifo_QueueMsgs2(uint32_t port, uint32_t flags, uint32_t timeoutMs, uint32_t count,
                                   const Qor_Can_TxFifo_Msg2_t* msgs) try {
  return qor::can::queueExtended(Call(kCan, port), flags, timeoutMs, count, msgs);
} catch (...) {
  return kCan.failedCall(port);
}
