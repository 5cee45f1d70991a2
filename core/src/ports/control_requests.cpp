// The daemon's control requests: driver information, refresh, polling cycle, connection time-out, last error.
#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "ports/control_requests.hpp"
#include "ports/private_pair.hpp"
#include "qor_api.h"
#include "qor_network_adapters.h"
#include "qor_protocol.h"
#include "qor_shared/host_types.hpp"
#include "startup/error_store.hpp"
#include "startup/exported_call.hpp"

using namespace qor::client;

namespace {

// Control requests go to no port: only the code and the request's total length are set, and the
// fields between them stay 0.
ServerRequestHeader controlHeader(uint8_t code, uint32_t length) { return ServerRequestHeader{code, 0, 0, 0, length}; }

// Sends a request that carries one 32-bit value after its header; received gets the number of
// reply bytes that controlRequest wrote into reply.
uint32_t valueRequest(uint8_t code, uint32_t value, void* reply, uint32_t replyCapacity, size_t* received) {
  ControlValueRequest request{controlHeader(code, sizeof(ControlValueRequest)), value};
  return controlRequest(&request, sizeof request, reply, replyCapacity, received);
}

// The reply's error, or 0x2000100 when the reply is too short to carry one.
uint32_t replyError(const ServerResponseHeader& reply, size_t received) {
  return received < sizeof reply ? QOR_ERR_API_COULD_NOT_CONNECT : reply.error;
}

// Records code with the daemon's text of its last error (message 0x18) for no port.
uint32_t recordWithServerText(uint32_t code) {
  ServerRequestHeader request = controlHeader(QOR_MSG_LAST_SERVER_ERROR, QOR_BARE_REQUEST_LENGTH);
  // One byte more than the capacity handed to controlRequest, so the text can always be ended with
  // a NUL, even when the reply fills that capacity.
  std::vector<char> reply(QOR_LAST_SERVER_ERROR_REPLY_SIZE + 1, '\0');
  size_t received = 0;
  if (controlRequest(&request, sizeof request, reply.data(), QOR_LAST_SERVER_ERROR_REPLY_SIZE, &received) != 0) {
    // The failed request itself is recorded here, and the caller gets code back without code being
    // stored.
    Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_COULD_NOT_CONNECT, "%s", strerror(errno));
    return code;
  }
  // The text ends with the bytes received, whatever the daemon's NUL says.
  const char* text = received > sizeof(ServerResponseHeader) ? reply.data() + sizeof(ServerResponseHeader) : "";
  reply[received] = '\0';
  return storeError(nullptr, code, text);
}

// Control request 0x17: asks the daemon for the devices of one host type; Ethernet types carry the adapters to
// search behind, type 32 the address of the USB-over-Ethernet adapter.
uint32_t askDriverInfo(uint32_t hostInterfaceType, const Qor_NetworkAdapter_t* adapters, uint32_t adapterCount,
                       void* buffer, uint32_t* size, uint32_t target = 0) {
  const uint32_t capacity = *size;
  // Guards the sum below: the reply buffer holds the header plus capacity bytes, and that size is
  // passed to controlRequest as a uint32_t.
  if (capacity > std::numeric_limits<uint32_t>::max() - sizeof(ServerResponseHeader)) {
    *size = 0;
    return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_INVALID_PARAMETER, "size of driver info: %u byte", capacity);
  }
  DriverInfoRequest request{};
  uint32_t length = QOR_DRIVER_INFO_REQUEST_LENGTH;
  // Type 18 sends the adapter count followed by the adapters, and type 32 sends the target. Any
  // other type sends only the fixed part. Each case has its own request length.
  if (hostInterfaceType == qor::kEthernetHostType) {
    memcpy(request.data, &adapterCount, sizeof adapterCount);
    if (adapterCount != 0) memcpy(request.data + sizeof adapterCount, adapters, adapterCount * sizeof adapters[0]);
    length = QOR_DRIVER_INFO_REQUEST_LENGTH_ETHERNET;
  } else if (hostInterfaceType == qor::kUsbOverEthernetAdapter) {
    memcpy(request.data, &target, sizeof target);
    length = QOR_DRIVER_INFO_REQUEST_LENGTH_USB_OVER_ETHERNET;
  }
  request.header = controlHeader(QOR_MSG_DRIVER_INFO, length);
  request.hostInterfaceType = hostInterfaceType;
  // capacity tells the daemon how many bytes of data the caller has room for.
  request.capacity = capacity;

  std::vector<uint8_t> reply(sizeof(ServerResponseHeader) + capacity);
  size_t received = 0;
  uint32_t result = controlRequest(&request, length, reply.data(), static_cast<uint32_t>(reply.size()), &received);
  ServerResponseHeader head{};
  // A reply too short to hold its header is treated like a failed request: a lost connection.
  if (result == 0 && received < sizeof head) result = QOR_ERR_API_COULD_NOT_CONNECT;
  if (result != 0) {
    *size = 0;
    return result;
  }
  memcpy(&head, reply.data(), sizeof head);
  // A reply to some other message is refused and reported with both codes.
  if (head.code != QOR_MSG_DRIVER_INFO) {
    *size = 0;
    return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_UNEXPECTED_COMMAND, "expected '0x%02X' - received '0x%02X'",
                                   QOR_MSG_DRIVER_INFO, head.code);
  }
  if (head.error != 0) {
    *size = 0;
    // The daemon's own error is stored together with the daemon's text of its last error.
    return recordWithServerText(head.error);
  }
  // The data are what the length field claims, and never more than arrived.
  const size_t claimed = head.length >= sizeof head ? head.length - sizeof head : 0;
  // For example, with header size h, a length field of h+100 claims 100 bytes; if only h+52 bytes
  // arrived, 52 are copied.
  const size_t data = std::min(claimed, received - sizeof head);
  // The check uses the claim, not what arrived: a daemon claiming more than the caller's room is
  // reported even when fewer bytes came.
  if (claimed > capacity) {
    *size = 0;
    return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_RESPONSE_BUFFER_TOO_SMALL, "size of driver info: %d byte",
                                   static_cast<int>(claimed));
  }
  if (data != 0) memcpy(buffer, reply.data() + sizeof head, data);
  *size = static_cast<uint32_t>(data);
  return 0;
}

}  // namespace

namespace qor::client {

uint32_t ethernetDriverInfo(uint32_t adapterCount, const Qor_NetworkAdapter_t* adapters, void* buffer, uint32_t* size) {
  // A null list is allowed only with a count of 0, and more adapters than the request can carry
  // are refused before anything is sent.
  if ((adapters == nullptr && adapterCount != 0) || adapterCount > QOR_DRIVER_INFO_MAX_ADAPTERS) {
    *size = 0;
    return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_INVALID_PARAMETER, "invalid adapter list");
  }
  // askDriverInfo adds the adapter list only when this type equals qor::kEthernetHostType.
  return askDriverInfo(18, adapters, adapterCount, buffer, size);
}

uint32_t usbOverEthernetDriverInfo(uint32_t target, void* buffer, uint32_t* size) {
  return askDriverInfo(32, nullptr, 0, buffer, size, target);
}

uint32_t refreshDriverInfo(uint32_t flags) {
  // Only bits 0 and 1 are defined, so the accepted values are 0 to 3.
  if (flags > 3) {
    return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_UNKNOWN_FLAG,
                                   "internal flag for 'RefreshDriverInfo' is unknown");
  }
  ServerResponseHeader reply{};
  size_t received = 0;
  uint32_t result = valueRequest(QOR_MSG_REFRESH_DRIVER_INFO, flags, &reply, sizeof reply, &received);
  if (result != 0) return result;
  result = replyError(reply, received);
  // The request worked but the daemon answered with an error: that error is stored with an empty
  // text.
  return result == 0 ? 0 : storeError(nullptr, result, "");
}

}  // namespace qor::client

extern "C" {

uint32_t Qor_GetDriverInfo(uint32_t hostInterfaceType, void* buffer, uint32_t* size) try {
  // buffer may be null only when *size is 0, which asks for no data.
  if (size == nullptr || (buffer == nullptr && *size != 0)) {
    return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  // A type not in the table gives null and still goes to the daemon unchanged.
  const qor::HostType* host = qor::findHostType(hostInterfaceType);
  // The daemon has no path to APIX devices.
  if (host != nullptr && host->communication == QOR_COMMUNICATION_APIX) {
    syslog(LOG_INFO, "%s : Interface Type %u for Linux currently not supported\r\n", "Qor_GetDriverInfo",
           hostInterfaceType);
    *size = 0;
    return 0;
  }
  // For Ethernet, this host's adapters are read first; count starts as the array's room.
  if (hostInterfaceType == qor::kEthernetHostType) {
    Qor_NetworkAdapter_t adapters[QOR_DRIVER_INFO_MAX_ADAPTERS];
    uint32_t count = QOR_DRIVER_INFO_MAX_ADAPTERS;
    if (uint32_t result = Qor_Ethernet_GetNetworkAdapterInfo(&count, adapters)) {
      *size = 0;
      return result;
    }
    return askDriverInfo(hostInterfaceType, adapters, count, buffer, size);
  }
  return askDriverInfo(hostInterfaceType, nullptr, 0, buffer, size);
} catch (...) {
  // Every exported function catches all exceptions, so none leaves through the C interface;
  // failedCall supplies the return value.
  return failedCall(QOR_NO_PORT);
}

uint32_t Qor_Ethernet_GetDriverInfo(uint32_t adapterCount, const Qor_NetworkAdapter_t* adapters, void* output) try {
  // The reply goes into a block of QOR_ETHERNET_DRIVER_INFO_SIZE bytes, so output must hold that
  // many.
  if (output == nullptr) return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_INVALID_PARAMETER, "invalid adapter list");
  uint32_t size = QOR_ETHERNET_DRIVER_INFO_SIZE;
  return ethernetDriverInfo(adapterCount, adapters, output, &size);
} catch (...) {
  return failedCall(QOR_NO_PORT);
}

uint32_t Qor_GetDriverInfo_Ethernet(uint32_t address, uint32_t netmask, uint32_t* count) try {
  if (count == nullptr) return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  // Builds a single adapter from the address and netmask; the reply's first four bytes are read as
  // the count.
  const Qor_NetworkAdapter_t adapter{address, netmask};
  uint8_t output[QOR_ETHERNET_DRIVER_INFO_SIZE] = {};
  const uint32_t result = Qor_Ethernet_GetDriverInfo(1, &adapter, output);
  // The copy happens even on failure, and the count is then overwritten with 0. Because output
  // starts zeroed, no uninitialised bytes are ever copied.
  memcpy(count, output, sizeof *count);
  if (result != 0) *count = 0;
  return result;
} catch (...) {
  return failedCall(QOR_NO_PORT);
}

// Flags 3 sets both bits: the USB devices are included, and bit 1 is handed to the daemon's
// refresh.
uint32_t Qor_RefreshDriverInfo(void) try { return refreshDriverInfo(3); } catch (...) {
  return failedCall(QOR_NO_PORT);
}

uint32_t Qor_SetFullSpeedPollingCycle(uint32_t milliseconds) try {
  ServerResponseHeader reply{};
  size_t received = 0;
  uint32_t result = valueRequest(QOR_MSG_FULL_SPEED_POLLING_CYCLE, milliseconds, &reply, sizeof reply, &received);
  if (result != 0) return result;
  result = replyError(reply, received);
  // Here a daemon error goes through Qor_Client_ErrorHandler with a text, not through storeError
  // with an empty one.
  return result == 0 ? 0 : Qor_Client_ErrorHandler(nullptr, result, "could not set polling cycle");
} catch (...) {
  return failedCall(QOR_NO_PORT);
}

uint32_t Qor_SetConnectionTimeout(uint32_t milliseconds, uint32_t* previous) try {
  ConnectionTimeoutReply reply{};
  size_t received = 0;
  // The reply carries, after the header, the timeout that was in force before.
  uint32_t result = valueRequest(QOR_MSG_CONNECTION_TIMEOUT, milliseconds, &reply, sizeof reply, &received);
  if (result != 0) return result;
  result = replyError(reply.header, received);
  if (result != 0) return storeError(nullptr, result, "");
  // A bare header is not enough: without the previous timeout the reply counts as a lost
  // connection.
  if (received < sizeof reply) return storeError(nullptr, QOR_ERR_API_COULD_NOT_CONNECT, "");
  // previous may be null when the caller does not want the old value.
  if (previous != nullptr) *previous = reply.previousTimeout;
  return 0;
} catch (...) {
  return failedCall(QOR_NO_PORT);
}

}  // extern "C"
