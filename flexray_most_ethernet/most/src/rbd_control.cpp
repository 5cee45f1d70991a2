// Driving the ring break diagnosis (command 0x25): reset, port output, system state, initiating a diagnosis and the
// responses the node gives during one.
#include <vector>

#include "most_library.hpp"
#include "qor_most_rbd.h"
#include "rbd_command.hpp"

namespace qor::most {
namespace {

// The set-responses record has a fixed length of 72 bytes, and the part after the types is filled
// with zeros.
constexpr size_t kSetResponsesBytes = 72;

// The answer is fetched but discarded; only the code from exchange is returned.
uint32_t send(const kit::Call& call, kit::RecordWriter& record) {
  std::vector<uint8_t> answer;
  return call.exchange(kRbdCommand, 1, record, answer, kRbdAnswerCapacity);
}

// A record of the selector's head and one byte with three zeros.
uint32_t sendByte(const kit::Call& call, RbdSelector selector, uint8_t value) {
  kit::RecordWriter record = rbdRecord(8, selector);
  record.u8(value).zeros(3);
  return send(call, record);
}

uint32_t reset(const kit::Call& call) {
  if (uint32_t code = checkMostInterface(call)) return code;
  kit::RecordWriter record = rbdRecord(4, kRbdReset);
  return send(call, record);
}

uint32_t setPortOutput(const kit::Call& call, uint8_t level) {
  if (uint32_t code = checkMostInterface(call)) return code;
  // A level above QOR_MOST_RBD_MAX_LEVEL fails with the library's own invalid-level code, and
  // nothing is sent.
  if (level > QOR_MOST_RBD_MAX_LEVEL) return call.fail(kMost.code(kRbdInvalidLevel), "%u", level);
  return sendByte(call, kRbdPortOutput, level);
}

uint32_t setSystemState(const kit::Call& call, uint8_t status) {
  if (uint32_t code = checkMostInterface(call)) return code;
  if (status > QOR_MOST_RBD_MAX_SYSTEM_STATUS) {
    return call.fail(kMost.code(kRbdInvalidState), "Invalid status: %u", status);
  }
  return sendByte(call, kRbdSystemState, status);
}

uint32_t initiate(const kit::Call& call, uint32_t flags, uint32_t value1, uint32_t value2, uint8_t value3) {
  if (uint32_t code = checkMostInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, QOR_MOST_RBD_FLAGS, "%u")) return code;
  kit::RecordWriter record = rbdRecord(20, kRbdInitiate);
  // The 16 bytes written here are the flags byte and three zeros, value1, value2, and value3 with
  // three zeros. Together with rbdRecord's head they make up the 20-byte record.
  record.u8(static_cast<uint8_t>(flags)).zeros(3).u32(value1).u32(value2).u8(value3).zeros(3);
  return send(call, record);
}

uint32_t setResponses(const kit::Call& call, uint32_t flags, uint8_t option, uint8_t count, const uint8_t* types) {
  if (uint32_t code = checkMostInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, QOR_MOST_RBD_FLAGS, "%u")) return code;
  // The order of checks is: the count against its maximum, then the pointer, then every type. Any
  // failure means nothing is sent. For example, types {0, 9} with 9 above the maximum fail and
  // name response 1.
  if (count > QOR_MOST_RBD_MAX_RESPONSES) {
    return call.fail(kit::GeneralError::InvalidDataLength, "Invalid numberOfResponses: %u", count);
  }
  if (count != 0) {
    if (uint32_t code = call.checkPointer(types, "types")) return code;
  }
  for (int i = 0; i < count; ++i) {
    if (types[i] > QOR_MOST_RBD_MAX_RESPONSE_TYPE) {
      return call.fail(kit::GeneralError::InvalidParameter, "unknown response type ('%d') in response %d", types[i], i);
    }
  }
  kit::RecordWriter record = rbdRecord(kSetResponsesBytes, kRbdSetResponses);
  // After the head come the flags and three zeros, the count, the option and a zero u16, then the
  // count type bytes.
  record.u8(static_cast<uint8_t>(flags)).zeros(3).u8(count).u8(option).u16(0).bytes(types, count);
  // room() is what is left of the 72 bytes, so the record always goes out at full length.
  record.zeros(record.room());
  return send(call, record);
}

}  // namespace
}  // namespace qor::most

using namespace qor::most;
using qor::kit::Call;

// Any exception becomes kMost.failedCall(port), as in every exported function.
uint32_t Qor_Most_Rbd_Reset(uint32_t port) try { return reset(Call(kMost, port)); } catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Rbd_SetPortOutput(uint32_t port, uint8_t level) try {
  return setPortOutput(Call(kMost, port), level);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Rbd_SetSystemState(uint32_t port, uint8_t status) try {
  return setSystemState(Call(kMost, port), status);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Rbd_Initiate(uint32_t port, uint32_t flags, uint32_t value1, uint32_t value2, uint8_t value3) try {
  return initiate(Call(kMost, port), flags, value1, value2, value3);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Rbd_SetResponses(uint32_t port, uint32_t flags, uint8_t option, uint8_t count,
                                   const uint8_t* types) try {
  return setResponses(Call(kMost, port), flags, option, count, types);
} catch (...) {
  return kMost.failedCall(port);
}
