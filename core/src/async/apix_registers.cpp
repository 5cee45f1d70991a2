// APIX register access through the daemon (message 0x51); the raw APIX commands are not served by this system.
#include <cstring>

#include "commands/command_exchange.hpp"
#include "commands/command_state.hpp"
#include "commands/receive_role.hpp"
#include "ports/port_events.hpp"
#include "ports/port_table.hpp"
#include "qor_api.h"
#include "qor_protocol.h"
#include "qor_shared/scoped_lock.hpp"
#include "startup/error_store.hpp"
#include "startup/exported_call.hpp"

using namespace qor::client;

namespace {

// Sends a 0x51 message under the command lock and waits for the reply or the daemon's error report.
uint32_t apixExchange(PortRef& ref, const ApixRegisterRequest& request) {
  Qor_PortInfo_t& entry = ref.entry();
  PortState& context = ref.state();
  // Holding the command lock from the reset through the wait keeps other commands of the port from
  // touching the exchange events between sending and the reply.
  qor::SectionLock commandLock(commandState(entry).lock);
  clearExchangeEvents(context);
  // Reset before sending so that a reply signalled for an earlier request cannot end this wait at
  // once.
  Qor_Internal_ResetEvent(&context.events.apixReply);
  if (uint32_t result =
          Qor_Client_SendCommand(entry, reinterpret_cast<const uint8_t*>(&request), request.header.length)) {
    return result;
  }
  // The wait is bounded by the port's response timeout as it stands at this moment.
  return waitForEvent(entry, context.events.apixReply, context.responseTimeoutMs.load());
}

// The header's length field is the whole message length that the caller computes; fields not set
// here stay zero.
ApixRegisterRequest apixRequest(const PortState& context, uint32_t subCommand, uint32_t length) {
  ApixRegisterRequest request{};
  request.header = {QOR_MSG_APIX_REGISTER_ACCESS, context.portIndex, context.applicationIndex, 0, length};
  request.subCommand = subCommand;
  return request;
}

}  // namespace

extern "C" {

// Raw APIX commands are refused with QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE, stored on the port when
// the handle resolves and with no port otherwise; the variadic arguments are never read.
uint32_t Qor_Apix_Command(uint32_t port, ...) try {
  PortRef ref = PortRef::acquire(port);
  return storeError(ref ? &ref.entry() : nullptr, QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE, "");
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_Apix_CommandWithResponse(uint32_t port, ...) try {
  PortRef ref = PortRef::acquire(port);
  return storeError(ref ? &ref.entry() : nullptr, QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE, "");
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_Apix_Write(uint32_t port, uint32_t length, const uint8_t* data) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  // The limit is checked before the data are copied into request.data.
  if (length > QOR_APIX_MAX_DATA) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER,
                                   "too many data bytes to write - a maximum of %u bytes can be written",
                                   QOR_APIX_MAX_DATA);
  }
  if (data == nullptr && length != 0)
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  // The message ends right after the data bytes, e.g. 10 bytes give a length of
  // offsetof(ApixRegisterRequest, data) + 10.
  ApixRegisterRequest request = apixRequest(ref.state(), QOR_APIX_WRITE, offsetof(ApixRegisterRequest, data) + length);
  request.dataLength = length;
  if (length != 0) memcpy(request.data, data, length);
  return apixExchange(ref, request);
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_Apix_Read(uint32_t port, uint32_t mode, uint32_t* size, void* buffer) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  // Only mode 0 is accepted.
  if (mode != 0) return storeError(&ref.entry(), QOR_ERR_API_UNKNOWN_FLAG, "");
  // A null buffer is accepted only when *size is 0.
  if (size == nullptr || (buffer == nullptr && *size != 0)) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  // The daemon answers every register message with an error report, so no reply data ever reach the buffer.
  const uint32_t result =
      apixExchange(ref, apixRequest(ref.state(), QOR_APIX_READ, offsetof(ApixRegisterRequest, dataLength)));
  // On success *size stays as the caller passed it.
  if (result != 0) *size = 0;
  return result;
} catch (...) {
  return failedCall(port);
}

}  // extern "C"
