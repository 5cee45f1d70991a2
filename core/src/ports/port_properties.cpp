/*
 * Reads and writes a port's identity and settings. The exported getters check the handle, then
 * read the port's state under its general section, or read its flags. The two identity setters
 * used during the open write under that same section. Qor_GetPropertyById is the one switch that
 * several getters route through, while Qor_SetPropertyById accepts just two ids. A failed handle
 * check gives the invalid-handle code, or a fallback value where the getter returns no code.
 */
#include "ports/port_properties.hpp"

#include "config_file/interface_config.hpp"
#include "ports/port_table.hpp"
#include "qor_api.h"
#include "qor_shared/host_types.hpp"
#include "qor_shared/scoped_lock.hpp"
#include "startup/error_store.hpp"
#include "startup/exported_call.hpp"

namespace {

// Records and returns the invalid-parameter code, naming the id in hex.
uint32_t unknownProperty(Qor_PortInfo_t& entry, uint8_t id) {
  return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER, "property id '0x%02x' is unknown", id);
}

}  // namespace

using namespace qor::client;

// Identity setters of the open, under the port's general section.
void Qor_Client_SetRealHostInterfaceType(Qor_PortInfo_t& entry, uint32_t type) {
  PortState& context = portState(entry);
  qor::SectionLock general(context.general);
  context.realHostInterfaceType = type;
}

void Qor_Client_SetInterfaceType(Qor_PortInfo_t& entry, uint32_t type) {
  PortState& context = portState(entry);
  qor::SectionLock general(context.general);
  context.interfaceType = type;
}

extern "C" {

uint32_t Qor_GetInterfaceType(uint32_t port) try {
  PortRef ref = checkedPort(port);
  // An invalid handle gives 0 instead of a type.
  return ref ? ref.state().interfaceType : 0;
} catch (...) {
  return failedCall(port, 0u);
}

uint32_t Qor_GetHostInterfaceType(uint32_t port) try {
  uint32_t type = QOR_HOST_INTERFACE_TYPE_UNKNOWN;
  // Reads through the property switch, so the read happens under the general section; any failure,
  // including a bad handle, gives the unknown type.
  return Qor_GetPropertyById(port, QOR_PROPERTY_REAL_HOST_INTERFACE_TYPE, &type) == 0 ? type
                                                                                      : QOR_HOST_INTERFACE_TYPE_UNKNOWN;
} catch (...) {
  return failedCall(port, uint32_t{QOR_HOST_INTERFACE_TYPE_UNKNOWN});
}

uint32_t Qor_GetInterfaceHost(uint32_t port) try {
  uint32_t host = 0;
  // 3 is the value returned whenever the property cannot be read.
  return Qor_GetPropertyById(port, QOR_PROPERTY_INTERFACE_HOST, &host) == 0 ? host : 3;
} catch (...) {
  return failedCall(port, 3u);
}

uint32_t Qor_GetInterfaceInfo(uint32_t port, Qor_InterfaceInfo_t* info) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  if (info == nullptr) return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  // The whole descriptor is copied under the section, so an overwrite of its host type by
  // Qor_SetPropertyById is never seen half-done.
  qor::SectionLock general(ref.state().general);
  *info = ref.state().descriptor;
  return 0;
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_GetParamSize(uint32_t port, uint32_t* size) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  if (size == nullptr) return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  *size = ref.state().maxParameterLength;
  return 0;
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_GetLockStatus(uint32_t port) try {
  PortRef ref = checkedPort(port);
  if (!ref) return 0;
  Qor_PortInfo_t& entry = ref.entry();
  // Each held lock sets its own bit; an invalid handle gives 0, the same as holding no lock.
  return (portFlag(entry, PortFlag::ControllerLock) ? QOR_LOCK_CONTROLLER : 0) |
         (portFlag(entry, PortFlag::InterfaceLock) ? QOR_LOCK_INTERFACE : 0) |
         (portFlag(entry, PortFlag::MonitorLock) ? QOR_LOCK_MONITOR : 0);
} catch (...) {
  return failedCall(port, 0u);
}

uint32_t Qor_SetResponseTimeout(uint32_t port, uint32_t milliseconds) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  // An atomic store, so nothing else is locked; lockRequest reads the value when it sends.
  ref.state().responseTimeoutMs.store(milliseconds);
  return 0;
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_GetResponseTimeout(uint32_t port) try {
  PortRef ref = checkedPort(port);
  return ref ? ref.state().responseTimeoutMs.load() : 0;
} catch (...) {
  return failedCall(port, 0u);
}

bool Qor_IsAsyncCommunicationEnabled(uint32_t port) try {
  PortRef ref = checkedPort(port);
  // An invalid handle reports false, the same as async communication being off.
  return ref && portFlag(ref.entry(), PortFlag::AsyncEnabled);
} catch (...) {
  return failedCall(port, false);
}

uint32_t Qor_GetPropertyById(uint32_t port, Qor_PortPropertyId id, uint32_t* value) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  Qor_PortInfo_t& entry = ref.entry();
  PortState& context = ref.state();
  if (value == nullptr) return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  // Taken before the id is examined, so every case below reads the identity as one consistent
  // state.
  qor::SectionLock general(context.general);
  // The dedicated-firmware property reads the interface configuration file: not under the port's section.
  if (id == QOR_PROPERTY_USE_DEDICATED_FIRMWARE) {
    const uint32_t device = context.deviceIdentifier;
    // The device id was copied while the section was still held, so the file is read for the value
    // of that moment.
    general.unlock();
    return dedicatedFirmwareSetting(entry, device, *value);
  }
  switch (id) {
    case QOR_PROPERTY_DAEMON_MONITORS:
      *value = portFlag(entry, PortFlag::Property0) ? 1 : 0;
      return 0;
    case QOR_PROPERTY_INTERFACE_HOST:
      *value = context.interfaceHost;
      return 0;
    case QOR_PROPERTY_DEVICE_IDENTIFIER:
      *value = context.deviceIdentifier;
      return 0;
    case QOR_PROPERTY_PORT_INDEX:
      *value = context.portIndex;
      return 0;
    case QOR_PROPERTY_APPLICATION_INDEX:
      *value = context.applicationIndex;
      return 0;
    case QOR_PROPERTY_COMMUNICATION_TYPE:
      *value = context.hostCommunicationType;
      return 0;
    case QOR_PROPERTY_PARAMETER_WIDTH:
      *value = portFlag(entry, PortFlag::Parameters64Bit) ? 64 : 32;
      return 0;
    case QOR_PROPERTY_REAL_HOST_INTERFACE_TYPE:
      *value = context.realHostInterfaceType;
      return 0;
    case QOR_PROPERTY_INTERFACE_TYPE:
      *value = context.interfaceType;
      return 0;
    default:
      return unknownProperty(entry, id);
  }
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_SetPropertyById(uint32_t port, Qor_PortPropertyId id, uint32_t value) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  Qor_PortInfo_t& entry = ref.entry();
  PortState& context = ref.state();
  qor::SectionLock general(context.general);
  switch (id) {
    case QOR_PROPERTY_DAEMON_MONITORS:
      // This is the same flag the getter returns for this id, as 0 or 1.
      setPortFlag(entry, PortFlag::Property0, value != 0);
      return 0;
    case QOR_PROPERTY_OVERWRITE_HOST_INTERFACE_TYPE:
      // Only the descriptor's host type changes: Qor_GetInterfaceInfo then reports the new type,
      // while the real host type property keeps the value set at open.
      context.descriptor.hostInterfaceType = value;
      return 0;
    default:
      // Every other id is refused as unknown, including ids that can only be read.
      return unknownProperty(entry, id);
  }
} catch (...) {
  return failedCall(port);
}

const char* Qor_GetHostInterfaceTypeDescription(uint32_t type) try {
  // Needs no port; an exception gives an empty string.
  return Qor_Internal_GetHostInterfaceTypeDescription(type);
} catch (...) {
  return failedCall(QOR_NO_PORT, "");
}

}  // extern "C"
