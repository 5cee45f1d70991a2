// The stand-in core's open functions for libraries that open their own ports: a descriptor finds a plugged device
// (StandinCore::plugIn) and opens a port of it; the port's descriptor and its model's controller count, as the core
// gives them.
#include <optional>

#include "qor_api.h"
#include "qor_helpers.h"
#include "qor_interface_list.h"
#include "standin_ports.hpp"

using namespace qor::test;
using namespace qor::test::standin;

namespace {

bool sameDevice(const StandinPort& device, const Qor_InterfaceInfo_t& info) {
  return device.hostType == info.hostInterfaceType && device.controller == info.controllerNumber &&
         device.deviceNumber == info.deviceNumber;
}

// Opens a port of the first plugged device the descriptor names (any interface number when anyInterface), and
// completes the descriptor with its interface number.
uint32_t openByDescriptor(Qor_InterfaceInfo_t& info, bool anyInterface, uint32_t* port) {
  if (port == nullptr) return record(QOR_NO_PORT, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  *port = QOR_NO_PORT;
  const auto device = StandinCore::instance().withNeighbours([&](StandinCore::Neighbours& neighbours) {
    for (const StandinPort& plugged : neighbours.devices) {
      if (sameDevice(plugged, info) && (anyInterface || plugged.interfaceNumber == info.interfaceNumber)) {
        return std::optional<StandinPort>(plugged);
      }
    }
    return std::optional<StandinPort>();
  });
  if (!device) return record(QOR_NO_PORT, QOR_ERR_API_INVALID_INTERFACE, "no such interface");
  const uint32_t handle = StandinCore::instance().open(*device);
  if (handle == QOR_NO_PORT) return record(QOR_NO_PORT, QOR_ERR_API_TOO_MANY_DEVICES, "no port free");
  info.interfaceNumber = device->interfaceNumber;
  *port = handle;
  return 0;
}

}  // namespace

void StandinCore::plugIn(const StandinPort& device) {
  withNeighbours([&](Neighbours& neighbours) { return (neighbours.devices.push_back(device), 0); });
}

extern "C" {

uint32_t Qor_OpenInterface2(uint32_t, const Qor_InterfaceInfo_t* info, uint32_t* port) {
  if (info == nullptr) return record(QOR_NO_PORT, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  Qor_InterfaceInfo_t named = *info;
  return openByDescriptor(named, false, port);
}

uint32_t Qor_Interface_OpenFirstAvailableInterface(Qor_InterfaceInfo_t* info, uint32_t* port) {
  if (info == nullptr) return record(QOR_NO_PORT, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  return openByDescriptor(*info, true, port);
}

uint32_t Qor_GetInterfaceInfo(uint32_t port, Qor_InterfaceInfo_t* info) {
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  if (info == nullptr) return record(port, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  *info = Qor_InterfaceInfo_t{};
  info->hostInterfaceType = state->plugged.hostType;
  info->controllerNumber = state->plugged.controller;
  info->interfaceNumber = state->plugged.interfaceNumber;
  info->deviceNumber = state->plugged.deviceNumber;
  return 0;
}

uint32_t Qor_Interface_GetMaxNumberOfControllers(uint32_t hostInterfaceType, uint8_t* count) {
  if (count == nullptr) return record(QOR_NO_PORT, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  return Qor_Internal_GetMaxNumberOfControllers(hostInterfaceType, count);
}

}  // extern "C"
