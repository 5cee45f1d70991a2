/*
 * Lists the interfaces of one device by opening its controllers one after another through a
 * ControllerAccess, and provides the access that goes to the library's own port calls. Each
 * controller gets a copy of the device record with its controller number, is opened, and either
 * gives its single interface type or, on firmware hosts, has its firmware identity queried so that
 * one record is added per listed interface. A controller's records are gathered apart and appended
 * only when they fit in the room. Its port is closed before the next controller is opened.
 */
#include "enumeration/device_interfaces.hpp"

#include "qor_api.h"
#include "qor_helpers.h"
#include "qor_protocol.h"
#include "qor_records/interface_identity.hpp"
#include "qor_shared/host_types.hpp"

namespace qor::client {
namespace {

constexpr uint8_t kNoIdentityParameters[8] = {};

// Each call goes straight to the matching library function, with no state of its own.
class LibraryControllers final : public ControllerAccess {
 public:
  uint32_t open(Qor_InterfaceInfo_t& descriptor, uint32_t& port) override {
    return Qor_Interface_OpenFirstAvailableInterface(&descriptor, &port);
  }
  uint32_t interfaceHost(uint32_t port) override { return Qor_GetInterfaceHost(port); }
  uint32_t interfaceType(uint32_t port) override { return Qor_GetInterfaceType(port); }
  uint32_t hostInterfaceType(uint32_t port) override { return Qor_GetHostInterfaceType(port); }
  uint32_t identity(uint32_t port, FirmwareIdentity& identity) override {
    return queryIdentity(port, kNoIdentityParameters, sizeof kNoIdentityParameters, QOR_RESPONSE_CAPACITY, identity);
  }
  uint32_t close(uint32_t port) override { return Qor_CloseInterface(port); }
};

// The interface type a listed firmware entry stands for; 0 for none.
uint32_t listedType(uint32_t hostInterfaceType, uint8_t firmwareCode) {
  // The resistors model maps to the resistors type whatever the firmware code is; other codes are
  // translated, and 0 makes the caller skip the entry.
  if (hostInterfaceType == kResistorsModel) return QOR_INTERFACE_RESISTORS;
  return Qor_Internal_TranslateInterfaceType_Fw2Api(firmwareCode);
}

}  // namespace

ControllerAccess& libraryControllers() {
  // One function-local instance is shared by every caller; C++ initialises it once, even with
  // concurrent first calls.
  static LibraryControllers controllers;
  return controllers;
}

uint32_t addDeviceInterfaces(ControllerAccess& access, const Qor_InterfaceData_t& device, uint32_t controllers,
                             size_t room, std::vector<Qor_InterfaceData_t>& list) {
  uint32_t result = 0;
  // Controller numbers are stored in a uint8_t, so a model reporting 300 controllers is listed
  // only up to 255.
  for (uint32_t controller = 1; controller <= controllers && controller <= UINT8_MAX; ++controller) {
    Qor_InterfaceData_t record = device;
    record.controllerNumber = static_cast<uint8_t>(controller);
    record.interfaceNumber = 1;
    Qor_InterfaceInfo_t descriptor = interfaceDescriptor(record);
    uint32_t port = QOR_NO_PORT;
    if (uint32_t opened = access.open(descriptor, port)) {
      // Only a failed connection is kept as the result; other open failures just leave the
      // controller out.
      if (opened == QOR_ERR_API_COULD_NOT_CONNECT) result = opened;
      continue;
    }
    std::vector<Qor_InterfaceData_t> found;
    if (access.interfaceHost(port) != QOR_INTERFACE_HOST_FIRMWARE) {
      record.interfaceType = static_cast<uint8_t>(access.interfaceType(port));
      found.push_back(record);
    } else {
      FirmwareIdentity identity;
      // The port is closed before moving on, so a failed identity query leaks no port; its code
      // becomes the result.
      if (uint32_t failed = access.identity(port, identity)) {
        access.close(port);
        result = failed;
        continue;
      }
      record.hostInterfaceType = access.hostInterfaceType(port);
      for (const auto& [code, number] : identity.interfaces) {
        const uint32_t type = listedType(record.hostInterfaceType, code);
        if (type == 0) continue;
        record.interfaceType = static_cast<uint8_t>(type);
        record.interfaceNumber = number;
        found.push_back(record);
      }
    }
    // The check comes before the insert, so list never grows beyond room: with 126 records, 3
    // found and room 128, 129 > 128 fails and none of the three are added.
    if (list.size() + found.size() > room) {
      access.close(port);
      return Qor_ErrorHandler(QOR_NO_PORT, QOR_ERR_API_RESPONSE_BUFFER_TOO_SMALL,
                              "max number of interfaces (internal) = %zu", room);
    }
    list.insert(list.end(), found.begin(), found.end());
    // A failed close ends the device at once, though this controller's records are already in the
    // list.
    if (uint32_t closed = access.close(port)) return closed;
  }
  return result;
}

}  // namespace qor::client
