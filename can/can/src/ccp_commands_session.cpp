// CCP commands of the session: connect, test, disconnect, session status, seed and key, identification, version and
// the ECU's services.
#include <algorithm>

#include "ccp_commands.hpp"

namespace qor::can::ccp {
namespace {

// Disconnect modes 0 and 1 are accepted; any higher value fails before anything is sent.
constexpr uint8_t kHighestDisconnectMode = 1;
// Bits 0, 1, 2, 6 and 7: setSessionStatus refuses any other bit, and getSessionStatus clears the
// other bits of the ECU's byte.
constexpr uint8_t kSessionStatusBits = 0xC7;
// Fixed byte counts for the seed, key, master ID and service parameters copied into or out of a
// CRO or CRM.
constexpr uint8_t kSeedBytes = 5;
constexpr size_t kKeyBytes = 6;
constexpr size_t kMasterIdBytes = 6;
constexpr size_t kServiceParameterBytes = 4;

// Exactly one of 0x01, 0x02 and 0x40; any other nonzero value, such as 0x03 or 0x04, gets the
// refusal that only one resource may be requested.
bool isSingleResource(uint8_t resource) { return resource == 0x01 || resource == 0x02 || resource == 0x40; }

uint32_t connect(const kit::Call& call, uint8_t channel, CommandCode code, uint16_t stationAddress) {
  if (uint32_t result = checkCanInterface(call)) return result;
  Qor_Can_Ccp_Response_t response;
  // Connect and Test share this; the station address is written with u16LowFirst at byte 2, not
  // through value as the memory commands' sizes and addresses are.
  return run(call, channel, Cro(code).u16LowFirst(2, stationAddress), response);
}

uint32_t disconnect(const kit::Call& call, uint8_t channel, uint8_t mode, uint16_t stationAddress) {
  if (uint32_t code = checkCanInterface(call)) return code;
  if (mode > kHighestDisconnectMode) {
    return call.fail(kit::GeneralError::UnknownMode, "mode value '0x%02x' is unknown", mode);
  }
  Qor_Can_Ccp_Response_t response;
  // Mode at byte 2 and the station address from byte 4; byte 3 is not written here.
  return run(call, channel, Cro(kDisconnect).u8(2, mode).u16LowFirst(4, stationAddress), response);
}

uint32_t setSessionStatus(const kit::Call& call, uint8_t channel, uint8_t statusFlag) {
  if (uint32_t code = checkCanInterface(call)) return code;
  // Any bit outside kSessionStatusBits fails, so 0x08 is refused while 0xC1 passes.
  if ((statusFlag & ~kSessionStatusBits) != 0) {
    return call.fail(kit::GeneralError::UnknownFlag, "'statusFlag' value '0x%02x' is unknown", statusFlag);
  }
  Qor_Can_Ccp_Response_t response;
  return run(call, channel, Cro(kSetSessionStatus).u8(2, statusFlag), response);
}

uint32_t getSessionStatus(const kit::Call& call, uint8_t channel, Qor_Can_Ccp_SessionStatus_t* status) {
  if (uint32_t code = checkCanInterface(call)) return code;
  if (uint32_t code = call.checkPointer(status, "status")) return code;
  Qor_Can_Ccp_Response_t response;
  if (uint32_t code = run(call, channel, Cro(kGetSessionStatus), response)) return code;
  *status = {};
  // The struct was cleared only once run had succeeded, so a failure leaves it untouched; status
  // is CRM byte 3 masked, qualifier byte 4, and info follows from byte 5.
  status->status = response.crm[3] & kSessionStatusBits;
  status->qualifier = response.crm[4];
  std::copy_n(response.crm + 5, sizeof status->info, status->info);
  return 0;
}

uint32_t getSeed(const kit::Call& call, uint8_t channel, uint8_t resource, uint8_t* seed) {
  if (uint32_t code = checkCanInterface(call)) return code;
  // Zero is tested before the single-resource test so an empty request gets its own message.
  if (resource == 0) return call.fail(kit::GeneralError::InvalidParameter, "no resource or function was selected");
  if (!isSingleResource(resource)) {
    return call.fail(kit::GeneralError::InvalidParameter, "only one resource or function may be requested");
  }
  // The seed pointer is checked only after the resource, so a bad resource is reported even when
  // seed is null.
  if (uint32_t code = call.checkPointer(seed, "seed")) return code;
  Qor_Can_Ccp_Response_t response;
  if (uint32_t code = run(call, channel, Cro(kGetSeed).u8(2, resource), response)) return code;
  // Five seed bytes from the CRM's data part are copied; the caller's buffer must hold at least
  // that many.
  std::ranges::copy(crmData(response).first(kSeedBytes), seed);
  return 0;
}

uint32_t unlock(const kit::Call& call, uint8_t channel, const uint8_t* key, uint8_t* privileges) {
  if (uint32_t code = checkCanInterface(call)) return code;
  if (uint32_t code = call.checkPointer(key, "key")) return code;
  if (uint32_t code = call.checkPointer(privileges, "privileges")) return code;
  Qor_Can_Ccp_Response_t response;
  // The key is always six bytes from byte 2, so key must point at six readable bytes; on success
  // privileges gets CRM byte 3 masked with kResourceBits.
  if (uint32_t code = run(call, channel, Cro(kUnlock).bytes(2, {key, kKeyBytes}), response)) return code;
  *privileges = response.crm[3] & kResourceBits;
  return 0;
}

uint32_t exchangeId(const kit::Call& call, uint8_t channel, const uint8_t* masterId, Qor_Can_Ccp_ExchangeId_t* result) {
  if (uint32_t code = checkCanInterface(call)) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  Cro cro(kExchangeId);
  // masterId is optional: when it is null, bytes 2 to 7 of the CRO are not filled here.
  if (masterId != nullptr) cro.bytes(2, {masterId, kMasterIdBytes});
  Qor_Can_Ccp_Response_t response;
  // On success the result takes CRM bytes 3 to 6, the last two masked with kResourceBits; a
  // failure leaves it untouched.
  if (uint32_t code = run(call, channel, cro, response)) return code;
  *result = {response.crm[3], response.crm[4], static_cast<uint8_t>(response.crm[5] & kResourceBits),
             static_cast<uint8_t>(response.crm[6] & kResourceBits)};
  return 0;
}

uint32_t getCcpVersion(const kit::Call& call, uint8_t channel, uint8_t mainVersion, uint8_t release,
                       Qor_Can_Ccp_ShortResult_t* result) {
  if (uint32_t code = checkCanInterface(call)) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  Qor_Can_Ccp_Response_t response;
  // mainVersion at byte 2 and release at byte 3; on success the result gets CRM bytes 3 and 4 with
  // its third field zero.
  if (uint32_t code = run(call, channel, Cro(kGetCcpVersion).u8(2, mainVersion).u8(3, release), response)) {
    return code;
  }
  *result = {response.crm[3], response.crm[4], 0};
  return 0;
}

uint32_t service(const kit::Call& call, uint8_t channel, CommandCode code, uint16_t serviceNumber,
                 const uint8_t* parameters, Qor_Can_Ccp_ShortResult_t* result) {
  if (uint32_t failed = checkCanInterface(call)) return failed;
  if (uint32_t failed = call.checkPointer(result, "result")) return failed;
  Cro cro(code);
  // DiagService and ActionService share this; the service number is a two-byte value at byte 2.
  cro.value(2, serviceNumber, 2);
  // parameters is optional: when it is null, bytes 4 to 7 are not filled here; otherwise it must
  // point at four readable bytes.
  if (parameters != nullptr) cro.bytes(4, {parameters, kServiceParameterBytes});
  Qor_Can_Ccp_Response_t response;
  // On success the result takes CRM bytes 3 and 4 and a zero, as getCcpVersion does; a failure
  // leaves it untouched.
  if (uint32_t failed = run(call, channel, cro, response)) return failed;
  *result = {response.crm[3], response.crm[4], 0};
  return 0;
}

}  // namespace
}  // namespace qor::can::ccp

using qor::can::kCan;
using qor::kit::Call;
namespace ccp = qor::can::ccp;

// Connect and Test reach the same helper and differ only in the command code they pass.
uint32_t Qor_Can_Ccp_Command_Connect(uint32_t port, uint8_t channel, uint16_t stationAddress) try {
  return ccp::connect(Call(kCan, port), channel, ccp::kConnect, stationAddress);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Ccp_Command_Test(uint32_t port, uint8_t channel, uint16_t stationAddress) try {
  return ccp::connect(Call(kCan, port), channel, ccp::kTest, stationAddress);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Ccp_Command_Disconnect(uint32_t port, uint8_t channel, uint8_t mode, uint16_t stationAddress) try {
  return ccp::disconnect(Call(kCan, port), channel, mode, stationAddress);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Ccp_Command_SetSessionStatus(uint32_t port, uint8_t channel, uint8_t statusFlag) try {
  return ccp::setSessionStatus(Call(kCan, port), channel, statusFlag);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Ccp_Command_GetSessionStatus(uint32_t port, uint8_t channel, Qor_Can_Ccp_SessionStatus_t* status) try {
  return ccp::getSessionStatus(Call(kCan, port), channel, status);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Ccp_Command_GetSeed(uint32_t port, uint8_t channel, uint8_t resource, uint8_t* seed) try {
  return ccp::getSeed(Call(kCan, port), channel, resource, seed);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Ccp_Command_Unlock(uint32_t port, uint8_t channel, const uint8_t* key, uint8_t* privileges) try {
  return ccp::unlock(Call(kCan, port), channel, key, privileges);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Ccp_Command_ExchangeId(uint32_t port, uint8_t channel, const uint8_t* masterId,
                                        Qor_Can_Ccp_ExchangeId_t* result) try {
  return ccp::exchangeId(Call(kCan, port), channel, masterId, result);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Ccp_Command_GetCcpVersion(uint32_t port, uint8_t channel, uint8_t mainVersion, uint8_t release,
                                           Qor_Can_Ccp_ShortResult_t* result) try {
  return ccp::getCcpVersion(Call(kCan, port), channel, mainVersion, release, result);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Ccp_Command_DiagService(uint32_t port, uint8_t channel, uint16_t serviceNumber,
                                         const uint8_t* parameters, Qor_Can_Ccp_ShortResult_t* result) try {
  return ccp::service(Call(kCan, port), channel, ccp::kDiagService, serviceNumber, parameters, result);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Ccp_Command_ActionService(uint32_t port, uint8_t channel, uint16_t serviceNumber,
                                           const uint8_t* parameters, Qor_Can_Ccp_ShortResult_t* result) try {
  return ccp::service(Call(kCan, port), channel, ccp::kActionService, serviceNumber, parameters, result);
} catch (...) {
  return kCan.failedCall(port);
}
