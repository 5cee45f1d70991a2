// An interface as the interface enumeration lists it, for the tests of the configuration file and its XML access.
#pragma once

#include <cstdint>

#include "qor_interface_list.h"

namespace qor::test {

inline Qor_InterfaceData_t record(uint8_t interfaceType, uint8_t controller, uint8_t interfaceNumber,
                                  uint8_t communication, uint32_t hostType, uint32_t serial) {
  Qor_InterfaceData_t data{};
  data.interfaceType = interfaceType;
  data.controllerNumber = controller;
  data.interfaceNumber = interfaceNumber;
  data.communicationType = communication;
  data.hostInterfaceType = hostType;
  data.serialNumber = serial;
  return data;
}

}  // namespace qor::test
