// Interface identifiers and the names that the interface configuration file gives interfaces.
#include <cstring>
#include <string>

#include "config_file/interface_config.hpp"
#include "qor_api.h"
#include "qor_interface_config.h"
#include "qor_records/interface_identity.hpp"
#include "qor_xml.h"
#include "startup/error_store.hpp"
#include "startup/exported_call.hpp"

using namespace qor::client;

namespace {

// Code that unknownInterfaceType passes to the client error handler when no identifier can be
// built for an interface type.
constexpr uint32_t kInvalidInterface = 0x2000009;
// Code that Qor_Interface_Name_Set returns when the XML library refuses the name and another
// interface is found holding it.
constexpr uint32_t kNotAllowed = 0x2000208;

// The type is printed as at least two hex digits, and the error handler's return value becomes the
// caller's result.
uint32_t unknownInterfaceType(uint32_t type) {
  return Qor_Client_ErrorHandler(nullptr, kInvalidInterface,
                                 "unknown interface type (0x%02x) - could not build interface id", type);
}

// Passes the XML library's code on unchanged, with the library's last error description as the
// stored text.
uint32_t xmlFailure(uint32_t code) { return storeError(nullptr, code, Qor_Xml_GetLastErrorDescription()); }

// The identifier of a listed interface and the file that names it.
uint32_t locate(const Qor_InterfaceData_t& record, std::string& identifier, std::string& path) {
  // The host type is checked before the interface type, so a record with both wrong reports only
  // its host type.
  if (uint32_t result = Qor_Internal_CheckHostInterfaceType(record.hostInterfaceType)) {
    return Qor_Client_ErrorHandler(nullptr, result, "host interface type '0x%x' is unknown", record.hostInterfaceType);
  }
  if (uint32_t result = Qor_Internal_CheckInterfaceType(record.interfaceType)) {
    return Qor_Client_ErrorHandler(nullptr, result, "interface type '0x%x' is unknown", record.interfaceType);
  }
  // An empty optional means the record's interface type has no identifier form, so it is reported
  // as unknown rather than as an XML failure.
  std::optional<std::string> built = qor::interfaceIdentifier(record);
  if (!built) return unknownInterfaceType(record.interfaceType);
  identifier = std::move(*built);
  // The path is looked up only after the identifier is known, and its result is locate's result.
  return configFilePath(nullptr, path);
}

}  // namespace

extern "C" {

// *length is in/out: on entry it is the room of text including the terminator, and on success it
// is the identifier's length without the terminator.
uint32_t Qor_Interface_BuildInterfaceId(uint32_t serialNumber, uint32_t communicationType, uint8_t interfaceType,
                                        uint8_t controllerNumber, uint8_t interfaceNumber, uint32_t* length,
                                        char* text) try {
  if (length == nullptr || text == nullptr) {
    return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  const std::optional<std::string> identifier =
      qor::interfaceIdentifier(serialNumber, communicationType, interfaceType, controllerNumber, interfaceNumber);
  if (!identifier) return unknownInterfaceType(interfaceType);
  // For a 10-character identifier, *length must be at least 11; with 10 the call fails and the
  // message asks for 11 bytes.
  if (identifier->size() >= *length) {
    return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_RESPONSE_BUFFER_TOO_SMALL, "interface id needs %zu bytes",
                                   identifier->size() + 1);
  }
  // The copy includes the terminating zero, which the size check above left room for.
  memcpy(text, identifier->c_str(), identifier->size() + 1);
  *length = static_cast<uint32_t>(identifier->size());
  return 0;
} catch (...) {
  // Any exception becomes a failed call with no port, so nothing is thrown across the C boundary.
  return failedCall(QOR_NO_PORT);
}

// *size is the room passed to the XML library; on success it is replaced by the length of the name
// written.
uint32_t Qor_Interface_Name_Get(const Qor_InterfaceData_t* interface, uint32_t* size, char* name) try {
  if (interface == nullptr || size == nullptr || name == nullptr) {
    return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  std::string identifier, path;
  // Failures of locate were already recorded by the error handler and are returned as they are.
  if (uint32_t result = locate(*interface, identifier, path)) return result;
  if (uint32_t result = Qor_Xml_InterfaceConfig_InterfaceName_Get(path.c_str(), identifier.c_str(), *size, name)) {
    return xmlFailure(result);
  }
  *size = static_cast<uint32_t>(strlen(name));
  return 0;
} catch (...) {
  return failedCall(QOR_NO_PORT);
}

uint32_t Qor_Interface_Name_Set(const Qor_InterfaceData_t* interface, const char* name) try {
  if (interface == nullptr || name == nullptr) {
    return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  std::string identifier, path;
  if (uint32_t result = locate(*interface, identifier, path)) return result;
  // The XML library refuses a name in use within its lock, so that two processes cannot both take it; which
  // interface has it is asked afterwards.
  const uint32_t result = Qor_Xml_InterfaceConfig_InterfaceName_Set(path.c_str(), identifier.c_str(), name);
  // Only a node error leads to the lookup of the holder; if that lookup fails, the original code
  // is reported below with the XML description.
  if (result == QOR_XML_ERR_NODE) {
    Qor_InterfaceInfo_t holder{};
    uint32_t serial = 0;
    // A successful lookup replaces the XML error with kNotAllowed and a message naming the
    // holder's host type, controller and interface.
    if (Qor_Xml_InterfaceConfig_InterfaceInfo_GetByName(path.c_str(), name, &holder, &serial) == 0) {
      return Qor_Client_ErrorHandler(nullptr, kNotAllowed,
                                     "name '%s' is already assigned to %s, controller %u, interface %u", name,
                                     Qor_Internal_GetHostInterfaceTypeDescription(holder.hostInterfaceType),
                                     holder.controllerNumber, holder.interfaceNumber);
    }
  }
  // Any other nonzero code is wrapped with the XML library's text.
  return result == 0 ? 0 : xmlFailure(result);
} catch (...) {
  return failedCall(QOR_NO_PORT);
}

}  // extern "C"
