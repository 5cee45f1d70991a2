// Frame triggers, L-PDUs, PDUs and the place of a PDU in an L-PDU (command 0x20, sub-functions 31 to 38): each
// configured from the caller's record or deleted by its key.
#include "flexray_library.hpp"
#include "qor_flexray_pdu.h"

namespace qor::flexray {
namespace {

// Each value is the sub-function word that opens the record for command 0x20. Every configure
// number is followed by its delete number, and the PDU-in-L-PDU pair sits between the L-PDU and
// frame-trigger pairs.
enum PduSubFunction : uint32_t {
  kPduConfigure = 31,
  kPduDelete = 32,
  kLPduConfigure = 33,
  kLPduDelete = 34,
  kPduInLPduConfigure = 35,
  kPduInLPduDelete = 36,
  kFrameTriggerConfigure = 37,
  kFrameTriggerDelete = 38,
};

// These are the caller's trigger flag bits that are copied into the firmware byte at the same
// positions.
constexpr uint32_t kFrameTriggerPlainFlags = 0x0F;
constexpr uint32_t kFrameTriggerMovedFlag = 0x10;
constexpr uint32_t kFirmwareMovedFlag = 0x20;

// {sub-function, 0} and the fields that follow.
kit::RecordWriter recordOf(PduSubFunction subFunction, size_t bytes, uint8_t flags = 0) {
  // The size passed here is the sum of the fields each caller writes. For example, a frame trigger
  // is 8 head bytes + 4 + 2 + 1 + 1 + 1 + 1 + 2 = 20.
  kit::RecordWriter record(bytes);
  // The head is always 8 bytes: the sub-function, the flags byte, and three zero bytes.
  record.u32(subFunction).u8(flags).zeros(3);
  return record;
}

// Bits 0 to 3 travel unchanged; bit 4 is the firmware's bit 5.
uint8_t firmwareTriggerFlags(uint32_t flags) {
  // Bits above bit 4 never reach the result. For example, caller flags 0x13 become 0x03 | 0x20 =
  // 0x23, and 0x40 becomes 0.
  const uint32_t moved = (flags & kFrameTriggerMovedFlag) != 0 ? kFirmwareMovedFlag : 0;
  return static_cast<uint8_t>((flags & kFrameTriggerPlainFlags) | moved);
}

uint32_t configureFrameTrigger(const kit::Call& call, const Qor_FlexRay_FrameTrigger_t* trigger) {
  // The checks run in this order: record, reserved bytes, channel. The first nonzero code is
  // returned, and no record is built or exchanged when any check fails.
  if (uint32_t code = checkRecord(call, trigger, "trigger", QOR_FLEXRAY_FRAME_TRIGGER_FLAGS)) return code;
  if (uint32_t code = call.checkReserved(trigger->reserved, "reserved bytes have to be zero")) return code;
  if (uint32_t code = checkChannel(call, trigger->channel)) return code;
  kit::RecordWriter record = recordOf(kFrameTriggerConfigure, 20, firmwareTriggerFlags(trigger->flags));
  record.u32(trigger->identifier).u16(trigger->slotIdentifier).u8(trigger->selector1).u8(trigger->selector2);
  // The two trailing zero bytes complete the 20 bytes passed to recordOf.
  record.u8(trigger->channel).u8(trigger->value).u16(0);
  // The controller exchange's code is this function's result.
  return exchangeController(call, record);
}

uint32_t deleteFrameTrigger(const kit::Call& call, const Qor_FlexRay_FrameTriggerKey_t* key) {
  if (uint32_t code = checkRecord(call, key, "key", 0)) return code;
  if (uint32_t code = checkChannel(call, key->channel)) return code;
  // The 12 bytes are the 8-byte head plus slot identifier (2), selector (1) and channel (1).
  kit::RecordWriter record = recordOf(kFrameTriggerDelete, 12);
  record.u16(key->slotIdentifier).u8(key->selector).u8(key->channel);
  return exchangeController(call, record);
}

uint32_t configureLPdu(const kit::Call& call, const Qor_FlexRay_LPdu_t* lPdu) {
  if (uint32_t code = checkRecord(call, lPdu, "lPdu", QOR_FLEXRAY_LPDU_FLAGS)) return code;
  if (uint32_t code = call.checkReserved(lPdu->reserved, "reserved bytes have to be zero")) return code;
  // The cast keeps only the low 8 bits of the caller's flags. Unlike frame triggers, no bit is
  // moved.
  kit::RecordWriter record = recordOf(kLPduConfigure, 16, static_cast<uint8_t>(lPdu->flags));
  // The final zero byte fills the record to the 16 bytes given above, after the head, identifier
  // and values.
  record.u32(lPdu->identifier).bytes(lPdu->values, sizeof lPdu->values).u8(0);
  return exchangeController(call, record);
}

uint32_t configurePdu(const kit::Call& call, const Qor_FlexRay_Pdu_t* pdu) {
  if (uint32_t code = checkRecord(call, pdu, "pdu", 0)) return code;
  if (uint32_t code = call.checkReserved(pdu->reserved, "reserved bytes have to be zero")) return code;
  kit::RecordWriter record = recordOf(kPduConfigure, 16);
  // The value byte is padded with three zeros, so the record is 8 + 4 + 1 + 3 = 16 bytes.
  record.u32(pdu->identifier).u8(pdu->value).zeros(3);
  return exchangeController(call, record);
}

uint32_t configurePduInLPdu(const kit::Call& call, const Qor_FlexRay_PduInLPdu_t* place) {
  if (uint32_t code = checkRecord(call, place, "place", QOR_FLEXRAY_PDU_IN_LPDU_FLAGS)) return code;
  if (uint32_t code = call.checkReserved(place->reserved, "reserved bytes have to be zero")) return code;
  kit::RecordWriter record = recordOf(kPduInLPduConfigure, 20, static_cast<uint8_t>(place->flags));
  // 8 + 4 + 4 + 2 + 1 + 1 = 20 bytes: both identifiers, the 16-bit and 8-bit values, and a zero
  // pad byte.
  record.u32(place->lPduIdentifier).u32(place->pduIdentifier).u16(place->value16).u8(place->value8).u8(0);
  return exchangeController(call, record);
}

// L-PDUs and PDUs: {sub-function, 0, identifier}.
uint32_t deleteByIdentifier(const kit::Call& call, PduSubFunction subFunction, const Qor_FlexRay_IdentifierKey_t* key) {
  if (uint32_t code = checkRecord(call, key, "key", 0)) return code;
  // 12 bytes are the 8-byte head plus the 4-byte identifier. The head carries kLPduDelete or
  // kPduDelete, depending on the caller.
  kit::RecordWriter record = recordOf(subFunction, 12);
  record.u32(key->identifier);
  return exchangeController(call, record);
}

// The record's last four bytes carry nothing of the key: zeros.
uint32_t deletePduInLPdu(const kit::Call& call, const Qor_FlexRay_PduInLPduKey_t* key) {
  if (uint32_t code = checkRecord(call, key, "key", 0)) return code;
  kit::RecordWriter record = recordOf(kPduInLPduDelete, 20);
  // Four zero bytes keep the delete record at 20 bytes, the same length as the configure record
  // for a PDU in an L-PDU.
  record.u32(key->lPduIdentifier).u32(key->pduIdentifier).zeros(4);
  return exchangeController(call, record);
}

}  // namespace
}  // namespace qor::flexray

using namespace qor::flexray;
using qor::kit::Call;

// The function-try-block turns any exception from the checks or the exchange into the code of
// kFlexRay.failedCall(port), so no exception leaves the exported function.
uint32_t Qor_FlexRay_FrameTrigger_Config(uint32_t port, const Qor_FlexRay_FrameTrigger_t* trigger) try {
  return configureFrameTrigger(Call(kFlexRay, port), trigger);
} catch (...) {
  return kFlexRay.failedCall(port);
}

uint32_t Qor_FlexRay_FrameTrigger_Delete(uint32_t port, const Qor_FlexRay_FrameTriggerKey_t* key) try {
  return deleteFrameTrigger(Call(kFlexRay, port), key);
} catch (...) {
  return kFlexRay.failedCall(port);
}

uint32_t Qor_FlexRay_LPdu_Config(uint32_t port, const Qor_FlexRay_LPdu_t* lPdu) try {
  return configureLPdu(Call(kFlexRay, port), lPdu);
} catch (...) {
  return kFlexRay.failedCall(port);
}

// L-PDU and PDU deletes share deleteByIdentifier and differ only in the sub-function passed.
uint32_t Qor_FlexRay_LPdu_Delete(uint32_t port, const Qor_FlexRay_IdentifierKey_t* key) try {
  return deleteByIdentifier(Call(kFlexRay, port), kLPduDelete, key);
} catch (...) {
  return kFlexRay.failedCall(port);
}

uint32_t Qor_FlexRay_Pdu_Config(uint32_t port, const Qor_FlexRay_Pdu_t* pdu) try {
  return configurePdu(Call(kFlexRay, port), pdu);
} catch (...) {
  return kFlexRay.failedCall(port);
}

uint32_t Qor_FlexRay_Pdu_Delete(uint32_t port, const Qor_FlexRay_IdentifierKey_t* key) try {
  return deleteByIdentifier(Call(kFlexRay, port), kPduDelete, key);
} catch (...) {
  return kFlexRay.failedCall(port);
}

uint32_t Qor_FlexRay_PduInLPdu_Config(uint32_t port, const Qor_FlexRay_PduInLPdu_t* place) try {
  return configurePduInLPdu(Call(kFlexRay, port), place);
} catch (...) {
  return kFlexRay.failedCall(port);
}

uint32_t Qor_FlexRay_PduInLPdu_Delete(uint32_t port, const Qor_FlexRay_PduInLPduKey_t* key) try {
  return deletePduInLPdu(Call(kFlexRay, port), key);
} catch (...) {
  return kFlexRay.failedCall(port);
}
