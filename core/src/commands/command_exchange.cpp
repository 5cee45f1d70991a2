/*
 * Runs a port's firmware command exchange. The exported calls check their arguments and take the
 * port's command lock. For a call that waits, they arm an ArmedResponse record describing the
 * expected answer, build the command in the port's message template through
 * Qor_Client_SendFwCommand, post it with Qor_Client_SendCommand, and wait with waitForEvent. On
 * the receiving side, Qor_Client_ReceivedFrame gives each frame to matchFrame, which runs under
 * the general section. It compares the frame with the armed record and either fills the caller's
 * buffer and signals an event, or leaves the frame to routeUnmatchedFrame. A lost device or a
 * daemon that left the port turns sends and waits into the device-lost error.
 */
#include "commands/command_exchange.hpp"
#include "commands/command_state.hpp"
#include "commands/receive_role.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "commands/unmatched_frames.hpp"
#include "ports/application_names.hpp"
#include "ports/port_events.hpp"
#include "ports/port_table.hpp"
#include "qor_api.h"
#include "qor_protocol.h"
#include "qor_shared/deadline.hpp"
#include "qor_shared/firmware_records.hpp"
#include "qor_shared/protocol.hpp"
#include "qor_shared/scoped_lock.hpp"
#include "startup/error_store.hpp"
#include "startup/exported_call.hpp"

using namespace qor::client;
namespace protocol = qor::protocol;

namespace {

// Capacity of ExpectedResponse::control: Qor_CommandWithResponseEx refuses larger counts, and
// ArmedResponse clips to it.
constexpr uint8_t kMaxControlBytes = 8;

// Qor_Command waits for an acknowledge unless async is enabled and acknowledges were not asked
// for; e.g. async enabled without CommandsWaitForAcknowledge sends and returns at once.
bool commandsWithoutResponseAreSynchronous(Qor_PortInfo_t& entry) {
  return !portFlag(entry, PortFlag::AsyncEnabled) || portFlag(entry, PortFlag::CommandsWaitForAcknowledge);
}

// Frames whose command, type and control bytes match the armed record end the caller's wait.
bool matchFrame(Qor_PortInfo_t& entry, const protocol::Frame& frame) {
  PortState& context = portState(entry);
  ExpectedResponse& expected = commandState(entry).expected;
  // A frame can match only while a record is armed and only for the same command byte; any other
  // frame returns false and is routed as unmatched.
  if (expected.armedPort == QOR_NO_PORT || expected.command != frame.header.command) return false;
  // A negative acknowledge for the armed command ends the wait whatever frame type was expected;
  // its code is stored with its text and handed to the waiter through the error event.
  if (frame.isNegativeAcknowledge()) {
    const std::string_view text = frame.negativeAcknowledgeText();
    char stored[QOR_ERROR_TEXT_SIZE];
    // The text is bounded by its own length through the %.* precision, so it needs no NUL;
    // snprintf truncates it to QOR_ERROR_TEXT_SIZE - 1 characters.
    snprintf(stored, sizeof stored, "%.*s", static_cast<int>(text.size()), text.data());
    storeError(&entry, frame.negativeAcknowledgeCode(), stored);
    signalError(context, frame.negativeAcknowledgeCode());
    return true;
  }
  if (frame.header.type != expected.frameType) return false;
  if (frame.header.type == QOR_FRAME_ACKNOWLEDGE) {
    Qor_Internal_SetEvent(&context.events.acknowledge);
    return true;
  }
  // The answer must begin with the control bytes the command's parameters began with; e.g. with
  // controlCount 2 and parameters 0x05 0x01, an answer starting 0x05 0x02 stays unmatched.
  if (frame.data.size() < expected.controlCount ||
      memcmp(frame.data.data(), expected.control, expected.controlCount) != 0) {
    return false;
  }
  // Capacity is the caller's *size as armed; a null size counts as zero.
  const uint32_t capacity = expected.size ? *expected.size : 0;
  // An answer larger than the buffer still ends the wait, but as an error with nothing copied;
  // e.g. capacity 16 and a 20-byte answer.
  if (frame.data.size() > capacity) {
    const uint32_t code = Qor_Client_ErrorHandler(&entry, QOR_ERR_API_RESPONSE_BUFFER_TOO_SMALL,
                                                  "response buffer (%d bytes) < response (%d bytes)",
                                                  static_cast<int>(capacity), static_cast<int>(frame.data.size()));
    signalError(context, code);
    return true;
  }
  // The length in *size replaces the capacity before the response event wakes the waiter, so the
  // waiter sees a complete answer.
  if (!frame.data.empty()) memcpy(expected.buffer, frame.data.data(), frame.data.size());
  *expected.size = static_cast<uint32_t>(frame.data.size());
  Qor_Internal_SetEvent(&context.events.response);
  return true;
}

uint32_t checkFirmwareHost(PortRef& ref) {
  if (ref.state().interfaceHost != QOR_INTERFACE_HOST_FIRMWARE) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_DEVICE_TYPE, "Firmware interface host expected");
  }
  return 0;
}

// A synchronous exchange: arm, send, wait for the response, disarm. The command lock is held throughout.
uint32_t exchange(PortRef& ref, uint8_t command, uint8_t controlCount, const void* parameters, uint32_t length,
                  void* response, uint32_t* size) {
  Qor_PortInfo_t& entry = ref.entry();
  // The lambda bounds the command lock and the armed record: both are released, and the record
  // disarmed, before the failure handling below runs.
  const uint32_t result = [&] {
    qor::SectionLock commandLock(commandState(ref.entry()).lock);
    // Arming before the send lets an answer that arrives right after the send find the record; the
    // control bytes are the first controlCount bytes of the parameters.
    const ArmedResponse armed(entry, command, QOR_FRAME_RESPONSE, static_cast<const uint8_t*>(parameters), controlCount,
                              response, size);
    // No acknowledge is requested, because the response itself ends the wait.
    const uint32_t sent = Qor_Client_SendFwCommand(entry, QOR_REQUEST_NO_ACKNOWLEDGE, command, parameters, length);
    if (sent != 0) return sent;
    return waitForEvent(entry, ref.state().events.response, ref.state().responseTimeoutMs.load());
  }();
  if (result == 0) return 0;
  *size = 0;
  // waitForEvent stores this code with an empty text; this replaces it with one naming the command
  // and the interface.
  if (result == QOR_ERR_API_NO_RESPONSE) {
    Qor_Client_ErrorHandler(&entry, QOR_ERR_API_NO_RESPONSE, "no response for command 0x%02x on interface 0x%02x",
                            command, ref.state().interfaceType);
  }
  return result;
}

uint32_t checkBuffers(PortRef& ref, const void* parameters, uint32_t length, const void* response,
                      const uint32_t* size) {
  // Null response is allowed only with *size 0, null parameters only with length 0; size itself
  // must exist because it carries the capacity in and the length out.
  if (size == nullptr || (response == nullptr && *size != 0) || (parameters == nullptr && length != 0)) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  return 0;
}

}  // namespace

// Fills the record under the general section that matchFrame also runs under, so the response
// thread never sees a half-written record; armedPort, the field matchFrame tests first, is set
// last.
ArmedResponse::ArmedResponse(Qor_PortInfo_t& entry, uint8_t command, uint32_t expectedType, const uint8_t* control,
                             uint8_t controlCount, void* buffer, uint32_t* size)
    : entry_(entry) {
  qor::SectionLock general(portState(entry).general);
  ExpectedResponse& expected = commandState(entry).expected;
  expected.command = command;
  expected.frameType = expectedType;
  expected.controlCount = std::min(controlCount, kMaxControlBytes);
  if (control != nullptr && expected.controlCount != 0) memcpy(expected.control, control, expected.controlCount);
  expected.buffer = buffer;
  expected.size = size;
  // The entry's index in PortInfo marks the record armed; matchFrame only checks that it differs
  // from QOR_NO_PORT.
  expected.armedPort = static_cast<uint32_t>(&entry - PortInfo);
}

// Once this returns, no matchFrame call writes to the caller's buffer or size any more.
ArmedResponse::~ArmedResponse() {
  qor::SectionLock general(portState(entry_).general);
  commandState(entry_).expected.armedPort = QOR_NO_PORT;
}

uint32_t Qor_Client_DeviceLostError(Qor_PortInfo_t& entry) {
  // Both cases return the same code; daemonLeft only chooses the text.
  const char* text = portState(entry).queues.daemonLeft.load()
                         ? "the daemon stopped serving the port (it stopped or let go of it): close the port and open "
                           "it again"
                         : "the daemon disconnected the port from its device: close the port and open it again";
  return Qor_Client_ErrorHandler(&entry, QOR_ERR_SERVER_DEVICE_NOT_CONNECTED, "%s", text);
}

bool Qor_Client_DaemonLeftPort(Qor_PortInfo_t& entry) {
  PortState& context = portState(entry);
  // Once deviceLost is set it stays set here, so later calls skip asking whether the daemon still
  // serves the application.
  if (context.queues.deviceLost.load()) return true;
  if (qor::client::daemonServesApplication(context)) return false;
  context.queues.daemonLeft.store(true);
  context.queues.deviceLost.store(true);
  // The broadcast is done holding the port's mutex, so a waitForEvent loop between its deviceLost
  // check and its wait cannot miss it.
  qor::MutexLock lock(context.events.pair.mutex());
  pthread_cond_broadcast(&context.events.pair.condition());
  return true;
}

uint32_t Qor_Client_SendCommand(Qor_PortInfo_t& entry, const uint8_t* message, uint32_t length) {
  PortState& context = portState(entry);
  // The daemon would still pass the command to the device, but its answer could never come back.
  if (context.queues.deviceLost.load()) return Qor_Client_DeviceLostError(entry);
  // These values stand for a queue already closed when the send is attempted: rc stays -1 and
  // strerror reports EBADF.
  int rc = -1;
  int sendError = EBADF;
  bool closedMeanwhile = false;
  {
    // The queues section keeps a concurrent close from closing the descriptor during the send.
    qor::SectionLock queues(context.queues.section);
    if (context.queues.request != -1) {
      // A daemon that stopped reading must not hang the caller.
      const timespec deadline = qor::realtimeDeadline(context.responseTimeoutMs.load());
      rc = mq_timedsend(context.queues.request, reinterpret_cast<const char*>(message), length, 0, &deadline);
      sendError = errno;
    } else {
      // A closed queue without closeRequested falls through as a failed send.
      closedMeanwhile = context.queues.closeRequested;
    }
  }
  // Another thread's close got there first: the port is no longer open.
  if (closedMeanwhile) return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PORT_HANDLE, "port not initialized");
  if (rc != 0) {
    // A failed send whose daemon left the port is reported as device lost, not as a write error.
    if (Qor_Client_DaemonLeftPort(entry)) return Qor_Client_DeviceLostError(entry);
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_WRITE_PIPE, "error during MsgSend: %s", strerror(sendError));
  }
  return 0;
}

uint32_t Qor_Client_SendFwCommand(Qor_PortInfo_t& entry, uint8_t requestKind, uint8_t command, const void* parameters,
                                  uint32_t length) {
  PortState& context = portState(entry);
  // Checked before the template is touched, so a refused command leaves it unchanged.
  if (length > context.maxParameterLength) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_COMMAND_LENGTH,
                                   "%d > %d (max. parameterlength of device)", static_cast<int>(length),
                                   static_cast<int>(context.maxParameterLength));
  }
  std::vector<uint8_t>& message = commandState(entry).messageTemplate;
  constexpr size_t kFrameOffset = sizeof(ServerRequestHeader);
  FirmwareMessageHeader header;
  // The header is copied out and back with memcpy because its position in the byte vector need not
  // be aligned; its other fields keep the template's values.
  memcpy(&header, message.data() + kFrameOffset, sizeof header);
  header.requestKind = requestKind;
  header.command = command;
  // Frame header plus parameters; e.g. 6 parameter bytes give QOR_FRAME_HEADER_SIZE + 6, truncated
  // to 16 bits.
  header.length = static_cast<uint16_t>(QOR_FRAME_HEADER_SIZE + length);
  memcpy(message.data() + kFrameOffset, &header, sizeof header);
  if (length != 0) memcpy(message.data() + kFrameOffset + QOR_FRAME_HEADER_SIZE, parameters, length);
  const auto messageLength = static_cast<uint32_t>(
      protocol::encodeFirmwareFrameMessage(message, context.portIndex, context.applicationIndex,
                                           protocol::Bytes(message.data() + kFrameOffset, header.length)));
  // Clearing before the send keeps an event left from an earlier exchange from ending this wait
  // early; this exchange's answer can only come after the send.
  clearExchangeEvents(context);
  return Qor_Client_SendCommand(entry, message.data(), messageLength);
}

bool Qor_Client_MatchFrame(Qor_PortInfo_t& entry, const protocol::Frame& frame) {
  // The same section as ArmedResponse, so matching and arming or disarming never overlap.
  return qor::underSection(portState(entry).general, [&] { return matchFrame(entry, frame); });
}

void Qor_Client_ReceivedFrame(Qor_PortInfo_t& entry, const protocol::Frame& frame) {
  if (!Qor_Client_MatchFrame(entry, frame)) routeUnmatchedFrame(entry, frame);
}

uint32_t Qor_Client_DaemonRequest(Qor_PortInfo_t& entry, uint8_t code, InternalEvent& event, uint32_t milliseconds) {
  PortState& context = portState(entry);
  qor::SectionLock commandLock(commandState(entry).lock);
  // A bare request: its header carries no payload, and the reset of the awaited event below has
  // the same reason as the clearing in Qor_Client_SendFwCommand.
  const ServerRequestHeader request{code, context.portIndex, context.applicationIndex, 0, QOR_BARE_REQUEST_LENGTH};
  clearExchangeEvents(context);
  Qor_Internal_ResetEvent(&event);
  if (uint32_t result = Qor_Client_SendCommand(entry, reinterpret_cast<const uint8_t*>(&request), sizeof request)) {
    return result;
  }
  return waitForEvent(entry, event, milliseconds);
}

extern "C" {

// Mode 0 waits for an answer repeating the control bytes. Mode 1 arms no record and returns after
// the send, so its answer is routed as unmatched.
uint32_t Qor_CommandWithResponseEx(uint32_t port, uint8_t mode, uint8_t command, uint8_t controlDataLength,
                                   const void* params, uint32_t length, void* response, uint32_t* size) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  if (uint32_t result = checkFirmwareHost(ref)) return result;
  Qor_PortInfo_t& entry = ref.entry();
  if (controlDataLength > kMaxControlBytes) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER, "'controlDataLength' > '%d'",
                                   kMaxControlBytes);
  }
  // The async check comes before the unknown-mode check, and only this refusal stores its code
  // with an empty text.
  if (mode == 1 && !portFlag(entry, PortFlag::AsyncEnabled))
    return storeError(&entry, QOR_ERR_API_ASYNC_NOT_ENABLED, "");
  if (mode > 1) return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER, "unknown mode");
  if (params == nullptr && length != 0) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  // The control bytes that the answer must repeat are the first bytes of the parameters.
  if (controlDataLength > length) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER, "'controlDataLength' > parameter length");
  }
  if (mode == 1) {
    qor::SectionLock commandLock(commandState(ref.entry()).lock);
    return Qor_Client_SendFwCommand(entry, QOR_REQUEST_NO_ACKNOWLEDGE, command, params, length);
  }
  // Only mode 0 writes a response, so only it needs the buffer checks.
  if (uint32_t result = checkBuffers(ref, params, length, response, size)) return result;
  return exchange(ref, command, controlDataLength, params, length, response, size);
} catch (...) {
  // Any exception leaving the call becomes failedCall's result for the port.
  return failedCall(port);
}

uint32_t Qor_CommandWithResponse(uint32_t port, uint8_t command, const void* params, uint32_t length, void* response,
                                 uint32_t* size) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  if (uint32_t result = checkFirmwareHost(ref)) return result;
  if (uint32_t result = checkBuffers(ref, params, length, response, size)) return result;
  // With no control bytes, any response to the command that fits the buffer matches.
  return exchange(ref, command, 0, params, length, response, size);
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_Command(uint32_t port, uint8_t command, const void* params, uint32_t length) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  Qor_PortInfo_t& entry = ref.entry();
  if (params == nullptr && length != 0) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  qor::SectionLock commandLock(commandState(ref.entry()).lock);
  if (uint32_t result = checkFirmwareHost(ref)) return result;
  if (!commandsWithoutResponseAreSynchronous(entry)) {
    return Qor_Client_SendFwCommand(entry, QOR_REQUEST_NO_ACKNOWLEDGE, command, params, length);
  }
  // This record has no buffer or size: matchFrame returns at the acknowledge branch before
  // touching them, and a negative acknowledge still ends the wait with its code.
  const ArmedResponse armed(entry, command, QOR_FRAME_ACKNOWLEDGE, nullptr, 0, nullptr, nullptr);
  if (uint32_t result = Qor_Client_SendFwCommand(entry, QOR_REQUEST_ACKNOWLEDGE, command, params, length)) {
    return result;
  }
  return waitForEvent(entry, ref.state().events.acknowledge, ref.state().responseTimeoutMs.load());
} catch (...) {
  return failedCall(port);
}

// Codes 0, codes above QOR_FIRMWARE_CODE_MAX and calls without a port are described locally; other
// codes are asked of the port's firmware. *size is the capacity in and the copied length out.
uint32_t Qor_GetErrorDescription2(uint32_t port, uint32_t code, uint32_t* size, char* text) try {
  if (size == nullptr || (text == nullptr && *size != 0)) {
    return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  std::vector<char> answer;
  const char* description = nullptr;
  size_t descriptionLength = 0;
  if (code == 0 || code > QOR_FIRMWARE_CODE_MAX || port == QOR_NO_PORT) {
    description = describeCode(code);
    descriptionLength = strlen(description) + 1;
  } else {
    // One byte beyond the answer's capacity, zeroed, so the text always has a terminator after the
    // answer.
    answer.resize(QOR_RESPONSE_CAPACITY + 1, '\0');
    uint32_t answerSize = QOR_RESPONSE_CAPACITY;
    const qor::firmware::ErrorTextQuery query{code};
    const uint32_t result = Qor_CommandWithResponse(port, qor::firmware::kErrorTextCommand, &query, sizeof query,
                                                    answer.data(), &answerSize);
    // A failed query reports size 0 and the query's code.
    if (result != 0) {
      *size = 0;
      return result;
    }
    // The text follows the head and ends at its NUL or with the answer.
    constexpr size_t kTextOffset = sizeof(qor::firmware::ErrorTextHead);
    description = answerSize > kTextOffset ? answer.data() + kTextOffset : "";
    // strnlen stops at the answer's end; e.g. head plus "abc\0" gives 3, then 4 after counting the
    // NUL.
    descriptionLength = answerSize > kTextOffset ? strnlen(description, answerSize - kTextOffset) : 0;
    answer[std::min<size_t>(answerSize, QOR_RESPONSE_CAPACITY)] = '\0';
    ++descriptionLength;  // with its NUL
  }
  // Truncated to the caller's capacity: a 20-byte description with *size 8 copies 8 bytes with no
  // NUL.
  const size_t copied = std::min<size_t>(descriptionLength, *size);
  if (copied != 0) memcpy(text, description, copied);
  *size = static_cast<uint32_t>(copied);
  return 0;
} catch (...) {
  return failedCall(port);
}

}  // extern "C"
