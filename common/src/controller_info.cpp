/*
 * Serves two synchronous queries of the identity command: the controller's information and an
 * interface's number. Each exported function builds a Call for the common library and the port,
 * and turns any exception into that library's failed-call code. The inner helper checks the port
 * and pointers, exchanges one record with the controller, and decodes the answer. It writes the
 * caller's output only when the exchange and the decoding both succeed.
 */
#include <vector>

#include "common_library.hpp"
#include "controller_answers.hpp"
#include "controller_requests.hpp"
#include "qor_api.h"
#include "qor_common_controller.h"
#include "qor_kit/call.hpp"

namespace qor::common {
namespace {

// The answer capacity given to the interface-number exchange. The answer repeats the query's first
// byte, and the number follows it at offset 1.
constexpr uint32_t kInterfaceNumberAnswerCapacity = 4;

uint32_t controllerInfo(const kit::Call& call, Qor_Common_ControllerInfo_t* info) {
  if (uint32_t code = call.checkPort()) return code;
  if (uint32_t code = call.checkPointer(info, "info")) return code;
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(firmware::kIdentityCommand, 0, controllerQuery(kControllerInfoQuery), answer)) {
    return code;
  }
  // Decoded into a local first, so *info keeps its old content when the answer cannot be decoded.
  Qor_Common_ControllerInfo_t decoded;
  // The decoding depends on the host interface type of the port, so the same answer bytes can give
  // different records on different ports.
  if (!decodeControllerInfo(answer, Qor_GetHostInterfaceType(call.port()), decoded)) {
    return call.shortAnswer(kit::AnswerReader(answer));
  }
  *info = decoded;
  return 0;
}

uint32_t interfaceNumber(const kit::Call& call, const Qor_Common_InterfaceNumberRequest_t* request,
                         Qor_Common_InterfaceNumberResult_t* result) {
  if (uint32_t code = call.checkPort()) return code;
  if (uint32_t code = call.checkPointer(request, "request")) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  if (uint32_t code = call.checkFlags(request->flags, 0)) return code;
  if (uint32_t code = call.checkReserved(request->reserved, "reserved bytes have to be zero")) return code;
  kit::RecordWriter record(8);
  // Eight bytes: u32 query 5, the interface type in the firmware's coding, the index, and u16 zero
  // padding (4 + 1 + 1 + 2).
  record.u32(kInterfaceNumberQuery).u8(firmwareInterfaceType(request->interfaceType)).u8(request->index).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(firmware::kIdentityCommand, 1, record, answer, kInterfaceNumberAnswerCapacity)) {
    return code;
  }
  const kit::AnswerReader reader(answer);
  // The byte is read before the completeness check; if the answer was too short, the check below
  // reports it and the value is dropped.
  const uint8_t number = reader.u8(1);
  if (!reader.complete()) return call.shortAnswer(reader);
  *result = Qor_Common_InterfaceNumberResult_t{number, {0, 0, 0}};
  return 0;
}

}  // namespace
}  // namespace qor::common

using qor::common::kCommon;

// A function-try-block, so an exception from building the Call is also caught and reported for the
// port.
uint32_t Qor_Common_GetControllerInfo(uint32_t port, Qor_Common_ControllerInfo_t* info) try {
  return qor::common::controllerInfo(qor::kit::Call(kCommon, port), info);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_GetInterfaceNumber(uint32_t port, const Qor_Common_InterfaceNumberRequest_t* request,
                                       Qor_Common_InterfaceNumberResult_t* result) try {
  return qor::common::interfaceNumber(qor::kit::Call(kCommon, port), request, result);
} catch (...) {
  return kCommon.failedCall(port);
}
