// COM at run time: command 33, whose record begins with its sub-function.
#include <algorithm>
#include <cstring>

#include "cyclor_library.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace {

// Sub-function numbers, written as the first word of each command-33 record.
enum ComSub : uint32_t {
  kInit = 0,
  kDeInit = 3,
  kTxPduSend = 4,
  kTxPduSignalWrite = 5,
  kRampControl = 6,
  kSignalWrite = 7,
  kSignalGroupTxWrite = 9,
  kSignalGroupRxRead = 10,
  kPropertyGet = 12,
  kPropertySet = 13,
  kTxPduRead = 20,
  kTxPduWrite = 21,
};

// The highest ramp count Ramp_Control accepts, the most its one-byte count field can hold.
constexpr uint32_t kMaxRamps = 255;

// A length of 0 needs no buffer, so null data passes then; otherwise the pointer check's code is
// returned.
uint32_t checkData(const kit::Call& call, uint32_t length, const void* data) {
  return length != 0 ? call.checkPointer(data, "data") : 0;
}

// Only property ids 0, 1 and 2 are accepted; 3 or higher fails with InvalidParameter.
uint32_t checkProperty(const kit::Call& call, uint32_t propertyId) {
  return propertyId > 2 ? call.fail(kit::GeneralError::InvalidParameter, "id '%u' is unknown", propertyId) : 0;
}

// A sub-function without parameters.
uint32_t plain(uint32_t port, uint32_t sub) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  kit::RecordWriter record = runTimeRecord();
  record.u32(sub);
  return runTime(call, restbus::kComRunTimeCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

// The ids pointer is checked before both of its words are read; the record carries the
// sub-function and then ids[0] and ids[1].
uint32_t signalGroup(uint32_t port, uint32_t sub, const uint32_t ids[2]) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(ids, "ids")) return code;
  kit::RecordWriter record = runTimeRecord();
  record.u32(sub).u32(ids[0]).u32(ids[1]);
  return runTime(call, restbus::kComRunTimeCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // namespace

extern "C" {

uint32_t Qor_Cyclor_Com_Init(uint32_t port) { return plain(port, kInit); }
uint32_t Qor_Cyclor_Com_DeInit(uint32_t port) { return plain(port, kDeInit); }

// The pduId goes out as given, with no range check here.
uint32_t Qor_Cyclor_Com_TxPdu_Send(uint32_t port, uint32_t pduId) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  kit::RecordWriter record = runTimeRecord();
  record.u32(kTxPduSend).u32(pduId);
  return runTime(call, restbus::kComRunTimeCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Com_TxPdu_Write(uint32_t port, uint32_t flags, uint32_t pduId, uint32_t length,
                                    const uint8_t* data) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  // Only bit 0 of flags is accepted, and flags is passed on to the firmware unchanged.
  if (uint32_t code = call.checkFlags(flags, 0x1)) return code;
  if (length > QOR_CYCLOR_MAX_TXPDU_DATA) {
    return call.fail(kit::GeneralError::InvalidParameter, "maximum data length in api layer = %u bytes",
                     QOR_CYCLOR_MAX_TXPDU_DATA);
  }
  if (uint32_t code = checkData(call, length, data)) return code;
  kit::RecordWriter record = runTimeRecord();
  // The record is {21, flags, pduId, length}, followed by length bytes of data.
  record.u32(kTxPduWrite).u32(flags).u32(pduId).u32(length).bytes(data, length);
  return runTime(call, restbus::kComRunTimeCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

// *size is the room in data on entry and, only on success, the length written.
uint32_t Qor_Cyclor_Com_TxPdu_Read(uint32_t port, uint32_t flags, uint32_t pduId, uint32_t* size, void* data) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, 0x1)) return code;
  if (uint32_t code = call.checkPointer(size, "size")) return code;
  // *size is read only after its pointer passed the check; a room of 0 lets data be null.
  if (uint32_t code = checkData(call, *size, data)) return code;
  kit::RecordWriter record = runTimeRecord();
  record.u32(kTxPduRead).u32(flags).u32(pduId);
  std::vector<uint8_t> answer;
  if (uint32_t code = runTime(call, restbus::kComRunTimeCommand, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The answer must hold at least 8 bytes: a word at offset 4 gives the length, and the data
  // starts at offset 8.
  if (uint32_t code = call.checkAnswer(reader, 8)) return code;
  // The length the answer claims, but never more than it carries.
  const uint32_t length = reader.u32(4);
  const auto received = static_cast<uint32_t>(reader.rest(8).size());
  if (length > received) {
    return call.fail(kCyclor.code(kConfigurationError), "response data (%u bytes) > received data (%u bytes)", length,
                     received);
  }
  const uint32_t room = *size;
  // The copy happens before the room check, so a too-small buffer still receives its first bytes.
  // Example: room 16 and length 20 copy 16 bytes, then fail, leaving *size at 16.
  memcpy(data, answer.data() + 8, std::min(room, length));
  if (length > room) {
    return call.fail(kCyclor.code(kBufferTooSmall), "response data (%u bytes) > buffer size (%u bytes)", length, room);
  }
  *size = length;
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Com_TxPdu_Property_SetById(uint32_t port, uint32_t pduId, uint32_t propertyId, uint32_t value) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = checkProperty(call, propertyId)) return code;
  kit::RecordWriter record = runTimeRecord();
  // The property id travels as a u16 followed by a zero u16, then the value word.
  record.u32(kPropertySet).u32(pduId).u16(static_cast<uint16_t>(propertyId)).u16(0).u32(value);
  return runTime(call, restbus::kComRunTimeCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Com_TxPdu_Property_GetById(uint32_t port, uint32_t pduId, uint32_t propertyId,
                                               uint32_t* value) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = checkProperty(call, propertyId)) return code;
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  kit::RecordWriter record = runTimeRecord();
  record.u32(kPropertyGet).u32(pduId).u16(static_cast<uint16_t>(propertyId)).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = runTime(call, restbus::kComRunTimeCommand, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The answer must hold 16 bytes, and the value is the word at offset 12.
  if (uint32_t code = call.checkAnswer(reader, 16)) return code;
  *value = reader.u32(12);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Com_TxPdu_Ramp_Control(uint32_t port, uint32_t flags, uint32_t count,
                                           const Qor_Cyclor_Com_TxPdu_RampControl_t* ramps) try {
  // Ties the caller's struct to the 12 bytes each ramp takes in the record.
  static_assert(sizeof(Qor_Cyclor_Com_TxPdu_RampControl_t) == 12);
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  // No flag bits are accepted.
  if (uint32_t code = call.checkFlags(flags, 0)) return code;
  // The firmware counts ramps in one byte: more would be cut silently.
  if (count > kMaxRamps) {
    return call.fail(kit::GeneralError::InvalidParameter, "at most %u ramps can be controlled at once", kMaxRamps);
  }
  if (count != 0) {
    if (uint32_t code = call.checkPointer(ramps, "ramps")) return code;
  }
  // All ramps are checked before the record is built, so a bad ramp at any index means nothing is
  // sent.
  for (uint32_t i = 0; i < count; ++i) {
    if ((ramps[i].reserved[0] | ramps[i].reserved[1] | ramps[i].reserved[2]) != 0) {
      return call.fail(kCyclor.code(kInvalidParameter), "reserved bytes of ramp with index %u have to be zero", i);
    }
    if (ramps[i].mode > 1) return call.fail(kCyclor.code(kUnknownMode), "mode of ramp with index %u is unknown", i);
  }
  kit::RecordWriter record = runTimeRecord();
  record.u32(kRampControl).u8(static_cast<uint8_t>(count)).zeros(3);
  // Each ramp goes out as {value0, value1, u8 mode, 3 zero bytes}, 12 bytes, so two ramps add 24
  // bytes after the 8-byte head of sub-function and count.
  for (uint32_t i = 0; i < count; ++i) record.u32(ramps[i].value0).u32(ramps[i].value1).u8(ramps[i].mode).zeros(3);
  return runTime(call, restbus::kComRunTimeCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Com_TxPdu_Signal_Write(uint32_t port, uint32_t pduId, uint32_t signalId, uint32_t length,
                                           const uint8_t* data) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (length > QOR_CYCLOR_MAX_TXPDU_DATA) {
    return call.fail(kit::GeneralError::InvalidParameter, "maximum data length = %u bytes", QOR_CYCLOR_MAX_TXPDU_DATA);
  }
  if (uint32_t code = checkData(call, length, data)) return code;
  kit::RecordWriter record = runTimeRecord();
  // The record is {5, pduId, signalId, u16 length, u16 0}, followed by the data.
  record.u32(kTxPduSignalWrite).u32(pduId).u32(signalId).u16(static_cast<uint16_t>(length)).u16(0).bytes(data, length);
  return runTime(call, restbus::kComRunTimeCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

// Signal id and length are already 16 bits wide and go out as given, followed by the data.
uint32_t Qor_Cyclor_Com_Signal_WriteSignal(uint32_t port, uint16_t signalId, uint16_t length, const uint8_t* data) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (length > QOR_CYCLOR_MAX_SIGNAL_WRITE_DATA) {
    return call.fail(kit::GeneralError::InvalidParameter, "maximum data length supported by Qor-API = %u bytes",
                     QOR_CYCLOR_MAX_SIGNAL_WRITE_DATA);
  }
  if (uint32_t code = checkData(call, length, data)) return code;
  kit::RecordWriter record = runTimeRecord();
  record.u32(kSignalWrite).u16(signalId).u16(length).bytes(data, length);
  return runTime(call, restbus::kComRunTimeCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

// Sub-function 9 with the two words of ids.
uint32_t Qor_Cyclor_SignalGroup_TxPdu_Write(uint32_t port, const uint32_t ids[2]) {
  return signalGroup(port, kSignalGroupTxWrite, ids);
}

// Sub-function 10 with the same two-word record as the Tx write.
uint32_t Qor_Cyclor_SignalGroup_RxPdu_Read(uint32_t port, const uint32_t ids[2]) {
  return signalGroup(port, kSignalGroupRxRead, ids);
}

}  // extern "C"
