/*
 * Supplies the checks and the record helpers that each direct-connection function uses. checkTp
 * and checkPointer validate the port and the pointers, modeCode maps the mode, and directRecord
 * and exchangeDirect build a command and send it under one fixed command number.
 */
#include "tp_library.hpp"

#include "qor_api.h"
#include "qor_error_codes.h"

namespace qor::tp {

uint32_t checkTp(const kit::Call& call) {
  // Only the low byte of the interface type selects the kind of interface.
  switch (Qor_GetInterfaceType(call.port()) & 0xFFu) {
    case QOR_INTERFACE_CAN:
    case QOR_INTERFACE_FLEXRAY:
    case QOR_INTERFACE_ETHERNET:
      return 0;
    default:
      break;
  }
  // For other types, checkPort runs first, so a bad handle reports its own code rather than the
  // interface-type error.
  if (uint32_t code = call.checkPort()) return code;
  return call.fail(kTp.code(kInvalidInterfaceType), "interface does not support common TP functions");
}

uint32_t checkPointer(const kit::Call& call, const void* pointer, const char* name) {
  return pointer == nullptr ? call.fail(QOR_ERR_API_INVALID_PARAMETER, "'%s' is NULL", name) : 0;
}

uint32_t modeCode(const kit::Call& call, uint8_t mode, uint8_t* code) {
  if (mode != 1 && mode != 2) return call.fail(kTp.code(kUnknownMode), "mode value '0x%02x' is unknown", mode);
  *code = static_cast<uint8_t>(mode - 1);
  return 0;
}

uint32_t exchangeDirect(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer) {
  return call.exchange(tp_protocol::kDirectCommand, tp_protocol::kControlBytes, record, answer,
                       tp_protocol::kDirectAnswerCapacity);
}

kit::RecordWriter directRecord(uint8_t subFunction, uint8_t channel, size_t capacity) {
  kit::RecordWriter record(capacity);
  record.u8(subFunction).u8(channel).u16(0);
  return record;
}

}  // namespace qor::tp
