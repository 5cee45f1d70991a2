/*
 * Gives the exported functions their common steps: the rest-bus interface check, the
 * configuration-by-id command with its length checked against the port, the run-time command
 * exchange and the translations shared by several modules. The exported ConfigById entry points
 * check the pointer and hand the data to configById.
 */
#include "cyclor_library.hpp"

#include <algorithm>
#include <cstring>

#include "qor_api.h"

namespace qor::cyclor {

uint32_t checkRestBusInterface(const kit::Call& call) {
  // A rest-bus port passes without checkPort; otherwise a bad handle is reported before the wrong
  // interface type.
  if (Qor_GetInterfaceType(call.port()) == QOR_INTERFACE_RESTBUS) return 0;
  if (uint32_t code = call.checkPort()) return code;
  return call.fail(kit::GeneralError::WrongInterfaceType, "CYCLOR Interface expected");
}

uint32_t configById(const kit::Call& call, uint8_t module, uint8_t id, std::span<const uint8_t> data) {
  uint32_t parameterLength = 0;
  if (uint32_t code = call.parameterLength(&parameterLength)) return code;
  // With a parameter length of 1024, room is 1016; with 40000 it is capped at 32760; with 8 or
  // less it is 0.
  const uint32_t room =
      std::min(kMaxConfigByIdData, parameterLength > kConfigByIdHead ? parameterLength - kConfigByIdHead : 0);
  if (data.size() > room) {
    return call.fail(kit::GeneralError::InvalidParameter, "configuration record of %zu bytes exceeds %u bytes",
                     data.size(), room);
  }
  kit::RecordWriter record(kConfigByIdHead + data.size());
  // The 8-byte head matches kConfigByIdHead; the u16 cast cannot cut, as data is at most 32760
  // bytes here.
  record.u32(0).u8(module).u8(id).u16(static_cast<uint16_t>(data.size())).bytes(data);
  std::vector<uint8_t> answer;
  return call.exchange(restbus::kConfigByIdCommand, 1, record, answer, 4);
}

uint32_t runTime(const kit::Call& call, uint8_t command, const kit::RecordWriter& record,
                 std::vector<uint8_t>& answer) {
  return call.exchange(command, 1, record, answer, QOR_RESPONSE_CAPACITY);
}

uint32_t runTime(const kit::Call& call, uint8_t command, const kit::RecordWriter& record) {
  std::vector<uint8_t> answer;
  return runTime(call, command, record, answer);
}

kit::RecordWriter runTimeRecord() { return kit::RecordWriter(QOR_RESPONSE_CAPACITY); }

uint32_t translateEndianness(const kit::Call& call, uint32_t value, uint8_t* out) {
  // Values 0 to 2 pass unchanged, 3 and above are refused with the value in the text.
  if (value > 2) return call.fail(kit::GeneralError::InvalidParameter, "Endianness '0x%02x' is unknown", value);
  *out = static_cast<uint8_t>(value);
  return 0;
}

uint32_t translateBusType(const kit::Call& call, uint32_t value, Cyclor_Param_BusType_t* out) {
  if (value > 3) return call.fail(kit::GeneralError::InvalidParameter, "bus type %u is unknwon", value);
  *out = value;
  return 0;
}

void copyName(char* destination, size_t room, const char* source) {
  // A null source gives an empty text; with room 8 a 10-character source is cut to 7 characters
  // and the terminator.
  const size_t length = source == nullptr ? 0 : strnlen(source, room - 1);
  if (length != 0) memcpy(destination, source, length);
  destination[length] = '\0';
}

}  // namespace qor::cyclor

using namespace qor;
using namespace qor::cyclor;

extern "C" {

uint32_t Qor_Cyclor_Config_ConfigById(uint32_t port, Cyclor_Param_SoftwareModule_t module, uint8_t id, uint16_t length,
                                      const uint8_t* data) try {
  const kit::Call call(kCyclor, port);
  // A null pointer is accepted with length 0 and becomes an empty record.
  if (length != 0 && data == nullptr) return call.checkPointer(data, "data");
  return configById(call, module, id, std::span(data, length));
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Internal_ConfigById(uint32_t port, Cyclor_Param_SoftwareModule_t module, uint8_t id,
                                        const uint8_t* data, uint16_t length) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  // Forwards with length and data swapped into the public function's order, after the interface
  // check that the public one does not make.
  return Qor_Cyclor_Config_ConfigById(port, module, id, length, data);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Com_ConfigById(uint32_t port, uint8_t id, uint16_t length, const void* data) {
  return Qor_Cyclor_Config_ConfigById(port, Cyclor_Module_Com, id, length, static_cast<const uint8_t*>(data));
}

}  // extern "C"
