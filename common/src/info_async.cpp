/*
 * Gives asynchronous forms of four information queries. Each query has an AsyncFamily constant
 * holding its command, any query bytes and the size of the decoded record. The Async function
 * sends the request, AddCallback registers a relay with the application's callback for the port,
 * and RemoveCallback takes them away. When an answer arrives, the relay decodes it into the record
 * kept in the callback's context and hands that record to the application. The firmware version is
 * passed on as raw bytes instead.
 */
#include <span>

#include "common_library.hpp"
#include "controller_answers.hpp"
#include "controller_requests.hpp"
#include "qor_api.h"
#include "qor_common_controller.h"
#include "qor_kit/async_family.hpp"
#include "qor_kit/call.hpp"

namespace qor::common {
namespace {

using kit::AsyncFamily;

// Record size 0: the version relay decodes nothing.
const AsyncFamily kFirmwareVersionFamily(kFirmwareVersionCommand, {}, 0);
const AsyncFamily kControllerInfoFamily(firmware::kIdentityCommand, {}, sizeof(Qor_Common_ControllerInfo_t));
const AsyncFamily kInterfaceInfoFamily(kInterfaceInfoCommand, {}, sizeof(Qor_Common_InterfaceInfo_t));
// Shares the identity command with controller info. It is the only family given a query value.
const AsyncFamily kTransceiverInfoFamily(firmware::kIdentityCommand, {kTransceiverInfoQuery},
                                         sizeof(Qor_Common_TransceiverInfo_t));

// What a decoding relay needs of its family: the record, the application's callback and the decoder.
struct ControllerInfoAnswer {
  using Record = Qor_Common_ControllerInfo_t;
  using Callback = Qor_Common_GetControllerInfo_Callback_t;
  // Names the relay in the failure report, so the report tells which query's answer could not be
  // decoded.
  static constexpr const char* kRelay = "Qor_Common_GetControllerInfo_Async_Callback";
  static bool decode(uint32_t port, std::span<const uint8_t> answer, Record& record) {
    // As in the synchronous call, the decoding depends on the port's host interface type.
    return decodeControllerInfo(answer, Qor_GetHostInterfaceType(port), record);
  }
};

struct InterfaceInfoAnswer {
  using Record = Qor_Common_InterfaceInfo_t;
  using Callback = Qor_Common_GetInterfaceInfo_Callback_t;
  static constexpr const char* kRelay = "Qor_Common_GetInterfaceInfo_Async_Callback";
  // The port is not needed, because this decoding does not depend on the interface type.
  static bool decode(uint32_t, std::span<const uint8_t> answer, Record& record) {
    return decodeInterfaceInfo(answer, record);
  }
};

struct TransceiverInfoAnswer {
  using Record = Qor_Common_TransceiverInfo_t;
  using Callback = Qor_Common_GetTransceiverInfo_Callback_t;
  static constexpr const char* kRelay = "Qor_Common_GetTransceiverInfo_Async_Callback";
  static bool decode(uint32_t, std::span<const uint8_t> answer, Record& record) {
    return decodeTransceiverInfo(answer, record);
  }
};

// On the port's callback thread: decodes into the entry's record and hands it to the application.
template <class Answer>
void decodingRelay(uint32_t port, void* context, const uint8_t* data, uint32_t length) {
  // The context carries both the storage for the family's record and the application's callback.
  auto* record = AsyncFamily::decodedRecord<typename Answer::Record>(context);
  // On a decoding failure, an invalid-response-length code is reported with the relay's name, and
  // the application's callback is not called.
  if (!Answer::decode(port, std::span(data, length), *record)) {
    kit::reportRelayFailure(port, kCommon.code(kit::GeneralError::InvalidResponseLength), Answer::kRelay);
    return;
  }
  // The application receives a pointer to the record kept in the entry, not a copy.
  AsyncFamily::applicationCallback<typename Answer::Callback>(context)(port, record);
}

void firmwareVersionRelay(uint32_t port, void* context, const uint8_t* data, uint32_t length) {
  // The answer's bytes and length go to the application unchanged.
  AsyncFamily::applicationCallback<Qor_Common_GetFirmwareVersion_Callback_t>(context)(port, data, length);
}

// The auto parameter makes this a template, so each query's own callback type is passed to
// family.add.
uint32_t addCallback(const AsyncFamily& family, uint32_t port, Qor_AsyncCommunication_Callback_t relay, auto callback) {
  // The same refusal as Call::checkPointer's, for a function pointer.
  if (callback == nullptr) {
    // A Call is built here only to record the failure against the port.
    return kit::Call(kCommon, port).fail(kit::GeneralError::InvalidParameter, "'callback' is NULL");
  }
  return family.add(port, relay, callback);
}

}  // namespace
}  // namespace qor::common

using qor::common::kCommon;
using qor::common::kControllerInfoFamily;
using qor::common::kFirmwareVersionFamily;
using qor::common::kInterfaceInfoFamily;
using qor::common::kTransceiverInfoFamily;
using qor::kit::Call;
using qor::kit::RecordWriter;

uint32_t Qor_Common_GetFirmwareVersion_Async(uint32_t port) try {
  // The firmware-version request carries no parameters.
  return kFirmwareVersionFamily.request(Call(kCommon, port), RecordWriter(0));
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_GetFirmwareVersion_Async_AddCallback(uint32_t port,
                                                         Qor_Common_GetFirmwareVersion_Callback_t callback) try {
  return qor::common::addCallback(kFirmwareVersionFamily, port, qor::common::firmwareVersionRelay, callback);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_GetFirmwareVersion_Async_RemoveCallback(uint32_t port) try {
  return kFirmwareVersionFamily.remove(port);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_GetControllerInfo_Async(uint32_t port) try {
  // The 4-byte record whose first word selects query 0.
  return kControllerInfoFamily.request(Call(kCommon, port),
                                       qor::common::controllerQuery(qor::common::kControllerInfoQuery));
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_GetControllerInfo_Async_AddCallback(uint32_t port,
                                                        Qor_Common_GetControllerInfo_Callback_t callback) try {
  return qor::common::addCallback(kControllerInfoFamily, port,
                                  qor::common::decodingRelay<qor::common::ControllerInfoAnswer>, callback);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_GetControllerInfo_Async_RemoveCallback(uint32_t port) try {
  return kControllerInfoFamily.remove(port);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_GetInterfaceInfo_Async(uint32_t port) try {
  return kInterfaceInfoFamily.request(Call(kCommon, port), RecordWriter(0));
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_GetInterfaceInfo_Async_AddCallback(uint32_t port,
                                                       Qor_Common_GetInterfaceInfo_Callback_t callback) try {
  return qor::common::addCallback(kInterfaceInfoFamily, port,
                                  qor::common::decodingRelay<qor::common::InterfaceInfoAnswer>, callback);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_GetInterfaceInfo_Async_RemoveCallback(uint32_t port) try {
  return kInterfaceInfoFamily.remove(port);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_GetTransceiverInfo_Async(uint32_t port) try {
  // The same 4-byte record shape with query 2, sent on the same identity command as controller
  // info.
  return kTransceiverInfoFamily.request(Call(kCommon, port),
                                        qor::common::controllerQuery(qor::common::kTransceiverInfoQuery));
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_GetTransceiverInfo_Async_AddCallback(uint32_t port,
                                                         Qor_Common_GetTransceiverInfo_Callback_t callback) try {
  return qor::common::addCallback(kTransceiverInfoFamily, port,
                                  qor::common::decodingRelay<qor::common::TransceiverInfoAnswer>, callback);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_GetTransceiverInfo_Async_RemoveCallback(uint32_t port) try {
  return kTransceiverInfoFamily.remove(port);
} catch (...) {
  return kCommon.failedCall(port);
}
