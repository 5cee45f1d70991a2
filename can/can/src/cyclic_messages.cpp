// The messages of the firmware's cyclic table: defining, deleting, cycle time, groups, breaks, properties and state.
#include <cstring>
#include <vector>

#include "can_library.hpp"
#include "cyclic_arguments.hpp"
#include "cyclic_commands.hpp"
#include "qor_can_cyclic.h"
#include "qor_can_message.h"
#include "qor_kit/property_by_id.hpp"
#include "qor_protocol.h"

namespace qor::can {
namespace {

using kit::AnswerReader;
using kit::Call;
using kit::GeneralError;
using kit::RecordWriter;

// Ten head bytes (identifier, cycle time, send state, group, option byte, DLC) are followed by
// data padded to 66 bytes, for 76 in all.
constexpr size_t kDefineRecordBytes = 76;
constexpr size_t kDefineDataOffset = 10;
// Starting and stopping a group accepts only this number, although checkGroup lets a message be in
// group 0 or 1.
constexpr uint8_t kGroupsOfStartAndStop = 1;
// Used as the exchange's answer capacity.
constexpr size_t kStateAnswerBytes = sizeof(Qor_Can_CyclicMsgs_MsgState_t);
// The answer follows the define layout: identifier at 0, cycle time at 4, send state at 6, group
// at 7, option at 8, DLC at 9 and data from 12.
constexpr size_t kStateDataOffset = 12;

// One descriptor serves both setting and reading by property ID. The message identifier travels as
// the extra key in both calls.
constexpr kit::PropertyById kMessageProperty{kFdExtension,          kSetProperty,
                                             kReadProperty,         kit::PropertyById::IdField::HalfWordAndReserved,
                                             QOR_RESPONSE_CAPACITY, 4};

// Both send state and group are limited to 0 or 1, and the offending value goes into the error
// text.
uint32_t checkSendState(const Call& call, uint32_t sendState) {
  return sendState > 1 ? call.fail(kCan.code(kInvalidSendState), "%u", sendState) : 0;
}

uint32_t checkGroup(const Call& call, uint32_t group) {
  return group > 1 ? call.fail(kCan.code(kInvalidGroupNumber), "%u", group) : 0;
}

RecordWriter identifierRecord(uint32_t identifier) {
  RecordWriter record(sizeof identifier);
  record.u32(identifier);
  return record;
}

// Eight bytes: identifier, the 16-bit value and a zero half-word. The cycle-time, break-count and
// break-time changes all share this layout.
RecordWriter identifierAndValue(uint32_t identifier, uint16_t value) {
  RecordWriter record(8);
  record.u32(identifier).u16(value).u16(0);
  return record;
}

uint32_t defineMessage(const Call& call, uint32_t identifier, uint16_t cycleTime, uint8_t sendState, uint8_t group,
                       uint8_t optionByte, const uint8_t* data, uint8_t dlc) {
  if (uint32_t code = checkCanInterface(call)) return code;
  if (uint32_t code = checkDlc(call, dlc)) return code;
  if (uint32_t code = checkSendState(call, sendState)) return code;
  if (uint32_t code = checkGroup(call, group)) return code;
  const size_t length = dataBytesOfDlc(dlc);
  if (uint32_t code = checkBytes(call, data, length, "data")) return code;
  RecordWriter record(kDefineRecordBytes);
  record.u32(identifier).u16(cycleTime).u8(sendState).u8(group).u8(optionByte).u8(dlc);
  // The width keeps the record at 76 bytes whatever the DLC, with zeros after the data.
  putPadded(record, data, length, kDefineRecordBytes - kDefineDataOffset);
  return call.send(kDefineMessage, record);
}

// Only the interface is checked here; the identifier and value go out unchecked.
uint32_t sendForMessage(const Call& call, uint8_t command, const RecordWriter& record) {
  if (uint32_t code = checkCanInterface(call)) return code;
  return call.send(command, record);
}

uint32_t changeGroupNumber(const Call& call, uint32_t identifier, uint8_t group) {
  if (uint32_t code = checkCanInterface(call)) return code;
  if (uint32_t code = checkGroup(call, group)) return code;
  RecordWriter record(8);
  // Identifier, group and three zero bytes.
  record.u32(identifier).u8(group).zeros(3);
  return call.send(kChangeGroupNumber, record);
}

uint32_t switchGroup(const Call& call, uint8_t command, uint8_t group) {
  if (uint32_t code = checkCanInterface(call)) return code;
  // Any group other than 1 fails without detail text. The command itself carries an empty record.
  if (group != kGroupsOfStartAndStop) return call.fail(kCan.code(kInvalidGroupNumber));
  return call.send(command, RecordWriter(0));
}

uint32_t setCalculationBreakCount(const Call& call, uint32_t identifier, const Qor_Common_Signal_t& signal,
                                  uint8_t mode, uint16_t value) {
  if (uint32_t code = checkCanInterface(call)) return code;
  // Only modes 0 and 1 are accepted.
  if (mode > 1) return call.fail(GeneralError::UnknownMode);
  FirmwareSignal split;
  if (uint32_t code = splitSignal(call, signal, &split)) return code;
  RecordWriter record(12);
  // 12 bytes: identifier, mode, a zero byte, value, the signal's byte and bit index, and a zero
  // half-word.
  record.u32(identifier).u8(mode).u8(0).u16(value).u8(split.byteIndex).u8(split.bitIndex).u16(0);
  return call.send(kSetCalculationBreakCount, record);
}

// Shared by set and read. Interface, pointer, reserved bytes and ID range are checked in that
// order, and the first failure returns.
uint32_t checkProperty(const Call& call, const Qor_Can_CyclicMsgs_Property_t* property) {
  if (uint32_t code = checkCanInterface(call)) return code;
  if (uint32_t code = call.checkPointer(property, "property")) return code;
  if (uint32_t code = call.checkReserved(property->reserved, "reserved bytes have to be zero")) return code;
  if (property->property > QOR_CAN_CYCLIC_PROPERTY_MAX) {
    return call.fail(GeneralError::InvalidParameter, "property ID is unknown");
  }
  return 0;
}

uint32_t setProperty(const Call& call, const Qor_Can_CyclicMsgs_Property_t* property) {
  if (uint32_t code = checkProperty(call, property)) return code;
  return kMessageProperty.set(call, property->property, property->value, {property->identifier});
}

uint32_t readProperty(const Call& call, const Qor_Can_CyclicMsgs_Property_t* property,
                      Qor_Can_CyclicMsgs_Property_t* result) {
  if (uint32_t code = checkProperty(call, property)) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  uint32_t value = 0;
  if (uint32_t code = kMessageProperty.read(call, property->property, &value, {property->identifier})) return code;
  *result = Qor_Can_CyclicMsgs_Property_t{property->identifier, property->property, 0, value};
  return 0;
}

uint32_t readMessageState(const Call& call, uint32_t identifier, Qor_Can_CyclicMsgs_MsgState_t* state) {
  if (uint32_t code = checkCanInterface(call)) return code;
  if (uint32_t code = call.checkPointer(state, "state")) return code;
  RecordWriter request(8);
  // Identifier followed by a zero word.
  request.u32(identifier).u32(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(kReadMessageState, 0, request, answer, kStateAnswerBytes)) return code;
  const AnswerReader reader(answer);
  // The fixed fields must be present before the DLC at offset 9 is read.
  if (!reader.has(kStateDataOffset)) return call.shortAnswer(reader);
  const uint8_t dlc = reader.u8(9);
  // An out-of-range DLC is rejected before it is turned into a data length.
  if (dlc > QOR_CAN_MAX_DLC) return call.fail(GeneralError::InvalidResponseParameter, "DLC %u", dlc);
  const std::span<const uint8_t> data = reader.bytes(kStateDataOffset, dataBytesOfDlc(dlc));
  // Checked again after taking the data span, because the span's length depends on the DLC.
  if (!reader.complete()) return call.shortAnswer(reader);
  // Decoded into a local so that *state is written only after every check has passed.
  Qor_Can_CyclicMsgs_MsgState_t decoded{};
  decoded.identifier = reader.u32(0);
  decoded.cycleTime = reader.u16(4);
  decoded.group = reader.u8(7);
  // Any nonzero send-state byte reads as 1.
  decoded.sendState = reader.u8(6) != 0 ? 1 : 0;
  decoded.optionByte = reader.u8(8);
  decoded.dlc = dlc;
  // Bytes beyond the DLC's length stay zero.
  if (!data.empty()) std::memcpy(decoded.data, data.data(), data.size());
  *state = decoded;
  return 0;
}

}  // namespace
}  // namespace qor::can

using qor::can::kCan;
using qor::kit::Call;

// As with every entry point here, an exception becomes kCan.failedCall(port).
uint32_t Qor_Can_CyclicMsgs_DefineMsg(uint32_t port, uint32_t identifier, uint16_t cycleTime, uint8_t sendState,
                                      uint8_t group, uint8_t optionByte, const uint8_t* data, uint8_t dlc) try {
  return qor::can::defineMessage(Call(kCan, port), identifier, cycleTime, sendState, group, optionByte, data, dlc);
} catch (...) {
  return kCan.failedCall(port);
}

// Deletion needs only the interface check and a four-byte identifier record.
uint32_t Qor_Can_CyclicMsgs_DeleteMsg(uint32_t port, uint32_t identifier) try {
  return qor::can::sendForMessage(Call(kCan, port), qor::can::kDeleteMessage, qor::can::identifierRecord(identifier));
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_CyclicMsgs_ChangeCycleTime(uint32_t port, uint32_t identifier, uint16_t cycleTime) try {
  return qor::can::sendForMessage(Call(kCan, port), qor::can::kChangeCycleTime,
                                  qor::can::identifierAndValue(identifier, cycleTime));
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_CyclicMsgs_ChangeGroupNumber(uint32_t port, uint32_t identifier, uint8_t group) try {
  return qor::can::changeGroupNumber(Call(kCan, port), identifier, group);
} catch (...) {
  return kCan.failedCall(port);
}

// Starting and stopping a group differ only in the command code given to switchGroup.
uint32_t Qor_Can_CyclicMsgs_StartGroup(uint32_t port, uint8_t group) try {
  return qor::can::switchGroup(Call(kCan, port), qor::can::kStartGroup, group);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_CyclicMsgs_StopGroup(uint32_t port, uint8_t group) try {
  return qor::can::switchGroup(Call(kCan, port), qor::can::kStopGroup, group);
} catch (...) {
  return kCan.failedCall(port);
}

// Break count and break time share the eight-byte identifier-and-value record and differ only in
// the command.
uint32_t Qor_Can_CyclicMsgs_SetMsgBreakCount(uint32_t port, uint32_t identifier, uint16_t count) try {
  return qor::can::sendForMessage(Call(kCan, port), qor::can::kSetBreakCount,
                                  qor::can::identifierAndValue(identifier, count));
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_CyclicMsgs_SetMsgBreakTime(uint32_t port, uint32_t identifier, uint16_t time) try {
  return qor::can::sendForMessage(Call(kCan, port), qor::can::kSetBreakTime,
                                  qor::can::identifierAndValue(identifier, time));
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_CyclicMsgs_SetCalculationBreakCount(uint32_t port, uint32_t identifier, Qor_Common_Signal_t signal,
                                                     uint8_t mode, uint16_t value) try {
  return qor::can::setCalculationBreakCount(Call(kCan, port), identifier, signal, mode, value);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_CyclicMsgs_Property_SetById(uint32_t port, const Qor_Can_CyclicMsgs_Property_t* property) try {
  return qor::can::setProperty(Call(kCan, port), property);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_CyclicMsgs_Property_GetById(uint32_t port, const Qor_Can_CyclicMsgs_Property_t* property,
                                             Qor_Can_CyclicMsgs_Property_t* result) try {
  return qor::can::readProperty(Call(kCan, port), property, result);
} catch (...) {
  return kCan.failedCall(port);
}

// A null state is reported after the interface check, and *state is untouched on any failure.
uint32_t Qor_Can_CyclicMsgs_GetMsgState(uint32_t port, uint32_t identifier, Qor_Can_CyclicMsgs_MsgState_t* state) try {
  return qor::can::readMessageState(Call(kCan, port), identifier, state);
} catch (...) {
  return kCan.failedCall(port);
}
