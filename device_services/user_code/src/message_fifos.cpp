// Message FIFOs between the host and running programs (command 0x22, {u32 sub-function, u32 FIFO id, ...}; the answers
// repeat both words, 8 control bytes, except create by name, which repeats the sub-function's first byte). A message
// read comes by request or by itself after notification is on (fifo_messages.hpp).
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "fifo_messages.hpp"
#include "qor_async.h"
#include "qor_kit/async_family.hpp"
#include "qor_kit/async_switch_turn.hpp"
#include "qor_kit/port_table.hpp"
#include "qor_user_code.h"
#include "user_code_library.hpp"

using qor::kit::Call;
using qor::user_code::FifoMessage;
using qor::user_code::kUserCode;
using qor::user_code::messageIn;

namespace {

constexpr uint8_t kFifoCommand = 0x22;
// Most answers must carry 8 control bytes. Create by name is the only call here that passes 1
// instead (kOneControlByte).
constexpr uint8_t kIdControlBytes = 8;
constexpr uint8_t kOneControlByte = 1;
// 16 bytes serve three uses: the four words ahead of written data, the head of a message answer
// ahead of its data, and the amount taken off the piece length to get the room for a message.
constexpr uint32_t kMessageHeadBytes = 16;
// Counted with the terminating NUL.
constexpr size_t kMaximumNameBytes = 256;
// Property ids 0 to 2 are accepted, and any higher id is refused before anything is sent.
constexpr uint16_t kLastProperty = 2;

// The sub-function is the first word of every record sent with kFifoCommand.
enum FifoSub : uint32_t {
  kCreateById = 0,
  kCreateByName = 1,
  kDelete = 2,
  kWrite = 3,
  kRead = 4,
  kNotification = 5,
  kProperty = 6,
};

// The FIFO callbacks this library keeps on a port, and whether it switched the port's asynchronous communication on.
struct FifoCallbacks {
  // FIFO ids on this port whose message callbacks are currently registered.
  std::set<uint32_t> fifos;
  // Stays true from the first holdAsync that switched communication on until releaseAsync switches
  // it off.
  bool switchedOnHere = false;
};
// One entry per port, shared by holdAsync and releaseAsync.
qor::kit::PortTable<FifoCallbacks> fifoCallbacks;

// Asynchronous answers are matched on their first 8 bytes: sub-function kRead and the FIFO id,
// both little-endian. For example, FIFO 0x0102 matches {4,0,0,0,0x02,0x01,0,0}, the same head a
// message answer starts with.
qor::kit::AsyncFamily messageFamily(uint32_t fifoId) {
  return qor::kit::AsyncFamily(kFifoCommand,
                               {kRead, 0, 0, 0, static_cast<uint8_t>(fifoId), static_cast<uint8_t>(fifoId >> 8),
                                static_cast<uint8_t>(fifoId >> 16), static_cast<uint8_t>(fifoId >> 24)},
                               0);
}

void relayMessage(uint32_t port, void* context, const uint8_t* data, uint32_t length) {
  // The entry's user data starts zeroed: a message that comes before the callback is stored reaches nobody.
  const auto callback = qor::kit::AsyncFamily::applicationCallback<Qor_UserCode_MsgFifo_Callback_t>(context);
  if (callback == nullptr) return;
  const std::optional<FifoMessage> message = messageIn(std::span(data, length));
  // A message whose length runs past its answer is reported as a relay failure under the
  // callback's name and never reaches the application.
  if (!message) {
    qor::kit::reportRelayFailure(port, kUserCode.code(qor::user_code::kInvalidParameter),
                                 "Qor_UserCode_MsgFifo_Msg_Read_Callback");
    return;
  }
  // Only flag bits 0 and 1 are passed on. The data pointer aims into the answer itself, so it is
  // valid only for the duration of the call.
  callback(port, message->fifoId, message->flags & 3u, static_cast<uint32_t>(message->data.size()),
           message->data.data());
}

uint32_t fifoExchange(const Call& call, const qor::kit::RecordWriter& record, std::vector<uint8_t>& answer,
                      uint8_t controlBytes = kIdControlBytes) {
  return call.exchange(kFifoCommand, controlBytes, record, answer);
}

// The user-code check comes first, then the flags limit: 1 for the two create calls and 0 for the
// rest.
uint32_t checkCall(const Call& call, uint32_t flags, uint32_t allowed) {
  if (uint32_t code = qor::user_code::checkUserCode(call)) return code;
  return flags > allowed ? call.fail(kUserCode.code(qor::user_code::kUnknownFlag)) : 0;
}

// The record is four words: sub-function 5, FIFO id, 0, and 1 or 0 for on or off.
uint32_t notification(const Call& call, uint32_t fifoId, bool on) {
  qor::kit::RecordWriter record(16);
  record.u32(kNotification).u32(fifoId).u32(0).u32(on ? 1 : 0);
  std::vector<uint8_t> answer;
  return fifoExchange(call, record, answer);
}

// Asynchronous communication goes on for a FIFO's callback when it is off, with commands without response waiting
// for their acknowledge; it goes off only when this library switched it on and no other FIFO callback of the port
// needs it: switching one FIFO off must not silence the others, nor the application's own switch.
uint32_t holdAsync(uint32_t port, uint32_t fifoId) {
  // The turn object lives until return and covers the enabled check, the switch and the table
  // update. releaseAsync takes the same turn for the port.
  const qor::kit::AsyncSwitchTurn turn(port);
  const bool switchOn = !Qor_AsyncCommunication_IsEnabled(port);
  if (switchOn) {
    if (uint32_t code = Qor_AsyncCommunication_Enable(port, nullptr)) return code;
  }
  // This runs even when communication was already on, so commands without response wait for their
  // acknowledge from here on.
  uint32_t code = Qor_AsyncCommunication_FunctionsWithoutResponse_Sync(port);
  if (code == 0) {
    code = fifoCallbacks.withState(port, [&](FifoCallbacks& callbacks) {
      callbacks.fifos.insert(fifoId);
      // Once true, the flag stays true: a later FIFO that found communication already on must not
      // erase that this library turned it on.
      callbacks.switchedOnHere = callbacks.switchedOnHere || switchOn;
    });
  }
  // On failure, communication is switched off again only if this call switched it on.
  if (code != 0 && switchOn) Qor_AsyncCommunication_Disable(port);
  return code;
}

// After the FIFO's callback entry is removed.
uint32_t releaseAsync(uint32_t port, uint32_t fifoId) {
  const qor::kit::AsyncSwitchTurn turn(port);
  bool switchOff = false;
  // Without an entry for the port nothing is erased and nothing is switched off.
  fifoCallbacks.ifState(port, [&](FifoCallbacks& callbacks) {
    callbacks.fifos.erase(fifoId);
    // For example, with FIFOs {1, 2} switched on here, releasing 1 keeps communication on for 2,
    // and releasing 2 then switches it off.
    switchOff = callbacks.switchedOnHere && callbacks.fifos.empty();
    // Cleared so that a later holdAsync decides afresh whether it is the one switching on.
    if (switchOff) callbacks.switchedOnHere = false;
  });
  return switchOff ? Qor_AsyncCommunication_Disable(port) : 0;
}

}  // namespace

namespace qor::user_code {

std::optional<FifoMessage> messageIn(std::span<const uint8_t> answer) {
  const kit::AnswerReader reader(answer);
  const uint32_t fifoId = reader.u32(4);
  const uint8_t flags = reader.u8(8);
  const uint32_t length = reader.u32(12);
  // When complete() is false, the subtraction is never evaluated, so it cannot wrap on answers
  // shorter than 16 bytes. For example, a 20-byte answer allows lengths up to 4, and 5 gives
  // nullopt.
  if (!reader.complete() || length > answer.size() - kMessageHeadBytes) return std::nullopt;
  return FifoMessage{fifoId, flags, answer.subspan(kMessageHeadBytes, length)};
}

uint32_t readMessage(const kit::Call& call, std::span<const uint8_t> answer, uint32_t room, void* buffer,
                     uint32_t* messageFlags, uint32_t* size) {
  const std::optional<FifoMessage> message = messageIn(answer);
  if (!message) return call.fail(kUserCode.code(kInvalidParameter), "message of an answer of %zu bytes", answer.size());
  const auto length = static_cast<uint32_t>(message->data.size());
  *messageFlags = message->flags & 3u;
  if (length > room) {
    *messageFlags &= ~1u;
    // With room 0 the buffer may be null, so no copy is attempted.
    if (room != 0) std::memcpy(buffer, message->data.data(), room);
    return call.fail(kUserCode.code(kResponseBufferTooSmall),
                     "response buffer (%u bytes) < response data (%u bytes) - data was lost", room, length);
  }
  if (length != 0) std::memcpy(buffer, message->data.data(), length);
  *size = length;
  return 0;
}

}  // namespace qor::user_code

uint32_t Qor_UserCode_MsgFifo_Fifo_CreateById(uint32_t port, uint32_t flags, uint32_t fifoId) try {
  const Call call(kUserCode, port);
  if (uint32_t code = checkCall(call, flags, 1)) return code;
  qor::kit::RecordWriter record(12);
  // The flags word sent to the device carries only bit 0, which checkCall has already limited to 0
  // or 1.
  record.u32(kCreateById).u32(fifoId).u32(flags & 1u);
  std::vector<uint8_t> answer;
  return fifoExchange(call, record, answer);
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_MsgFifo_Fifo_CreateByName(uint32_t port, uint32_t flags, const char* name, uint32_t sizeValue,
                                                uint32_t* fifoId) try {
  const Call call(kUserCode, port);
  if (uint32_t code = checkCall(call, flags, 1)) return code;
  if (uint32_t code = call.checkPointer(name, "name")) return code;
  if (uint32_t code = call.checkPointer(fifoId, "fifoId")) return code;
  // The NUL is counted, so a 255-character name (256 bytes) passes and a 256-character name is
  // refused.
  const size_t nameBytes = std::strlen(name) + 1;
  if (nameBytes > kMaximumNameBytes) {
    return call.fail(kUserCode.code(qor::user_code::kInvalidParameter), "size of 'name' exceeds 256 bytes");
  }
  qor::kit::RecordWriter record(16 + nameBytes);
  // The FIFO id word is sent as 0, and the id to use is read from the answer.
  record.u32(kCreateByName).u32(0).u32(flags & 1u).u32(sizeValue).bytes(name, nameBytes);
  std::vector<uint8_t> answer;
  if (uint32_t code = fifoExchange(call, record, answer, kOneControlByte)) return code;
  const qor::kit::AnswerReader reader(answer);
  // The assigned id is read as the word at offset 8. *fifoId is written only when the answer is
  // long enough.
  const uint32_t created = reader.u32(8);
  if (!reader.complete()) return call.shortAnswer(reader);
  *fifoId = created;
  return 0;
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_MsgFifo_Fifo_Delete(uint32_t port, uint32_t flags, uint32_t fifoId) try {
  const Call call(kUserCode, port);
  if (uint32_t code = checkCall(call, flags, 0)) return code;
  qor::kit::RecordWriter record(12);
  record.u32(kDelete).u32(fifoId).u32(0);
  std::vector<uint8_t> answer;
  return fifoExchange(call, record, answer);
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_MsgFifo_Msg_Write(uint32_t port, uint32_t flags, uint32_t fifoId, uint32_t length,
                                        const void* data) try {
  const Call call(kUserCode, port);
  if (uint32_t code = checkCall(call, flags, 0)) return code;
  // Null data is allowed when the length is 0.
  if (length != 0) {
    if (uint32_t code = call.checkPointer(data, "data")) return code;
  }
  uint32_t room = 0;
  // The room for data is the piece length minus the 16 head bytes, which is the most one message
  // may carry.
  if (uint32_t code = call.pieceLength(kMessageHeadBytes, &room)) return code;
  if (length > room) {
    return call.fail(kUserCode.code(qor::user_code::kInvalidParameter), "maximum data length = %u bytes", room);
  }
  qor::kit::RecordWriter record(kMessageHeadBytes + length);
  record.u32(kWrite).u32(fifoId).u32(0).u32(length).bytes(data, length);
  std::vector<uint8_t> answer;
  return fifoExchange(call, record, answer);
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_MsgFifo_Msg_Read(uint32_t port, uint32_t flags, uint32_t fifoId, uint32_t* messageFlags,
                                       uint32_t* size, void* buffer) try {
  const Call call(kUserCode, port);
  if (uint32_t code = checkCall(call, flags, 0)) return code;
  if (uint32_t code = call.checkPointer(messageFlags, "messageFlags")) return code;
  if (uint32_t code = call.checkPointer(size, "size")) return code;
  // The room is read before *size is cleared, so the caller's value sets how much may be copied.
  const uint32_t room = *size;
  if (room != 0) {
    if (uint32_t code = call.checkPointer(buffer, "buffer")) return code;
  }
  *size = 0;
  *messageFlags = 0;
  qor::kit::RecordWriter record(12);
  record.u32(kRead).u32(fifoId).u32(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = fifoExchange(call, record, answer)) return code;
  return qor::user_code::readMessage(call, answer, room, buffer, messageFlags, size);
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_MsgFifo_Msg_Read_Callback_Enable(uint32_t port, uint32_t fifoId,
                                                       Qor_UserCode_MsgFifo_Callback_t callback) try {
  const Call call(kUserCode, port);
  if (uint32_t code = qor::user_code::checkUserCode(call)) return code;
  if (uint32_t code = call.checkPointer(reinterpret_cast<const void*>(callback), "callback")) return code;
  const qor::kit::AsyncFamily family = messageFamily(fifoId);
  // The order is: register the relay entry, secure asynchronous communication, then ask the device
  // for notifications. A message can therefore never arrive without an entry, and each failure
  // undoes the earlier steps in reverse order.
  if (uint32_t code = family.add(port, relayMessage, callback)) return code;
  if (uint32_t code = holdAsync(port, fifoId)) {
    family.remove(port);
    return code;
  }
  if (uint32_t code = notification(call, fifoId, true)) {
    family.remove(port);
    releaseAsync(port, fifoId);
    return code;
  }
  return 0;
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_MsgFifo_Msg_Read_Callback_Disable(uint32_t port, uint32_t fifoId) try {
  const Call call(kUserCode, port);
  if (uint32_t code = qor::user_code::checkUserCode(call)) return code;
  // All three steps run even when one fails. The first failure is returned, checked in the order
  // notification, removal, switch-off.
  const uint32_t notificationCode = notification(call, fifoId, false);
  const uint32_t removeCode = messageFamily(fifoId).remove(port);
  const uint32_t disableCode = releaseAsync(port, fifoId);
  if (notificationCode != 0) return notificationCode;
  return removeCode != 0 ? removeCode : disableCode;
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_MsgFifo_Property_GetById(uint32_t port, uint32_t fifoId, uint16_t propertyId,
                                               uint32_t* value) try {
  const Call call(kUserCode, port);
  if (uint32_t code = qor::user_code::checkUserCode(call)) return code;
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  if (propertyId > kLastProperty) {
    return call.fail(kUserCode.code(qor::user_code::kInvalidParameter), "property id is unknown");
  }
  qor::kit::RecordWriter record(12);
  // The property id and a zero u16 fill the third word of the record together.
  record.u32(kProperty).u32(fifoId).u16(propertyId).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = fifoExchange(call, record, answer)) return code;
  const qor::kit::AnswerReader reader(answer);
  // The property value is the word at offset 12 of the answer. *value is written only when the
  // answer reaches that far.
  const uint32_t read = reader.u32(12);
  if (!reader.complete()) return call.shortAnswer(reader);
  *value = read;
  return 0;
} catch (...) {
  return kUserCode.failedCall(port);
}
