// The exported value functions: the interface check, then the road the device's decades take.
#include "qor_api.h"
#include "qor_resistors.h"
#include "qor_shared/host_types.hpp"
#include "resistors_library.hpp"

namespace qor::resistors {
namespace {

// When this is true the library drives the registers itself. Otherwise each value function hands
// its arguments unchanged to the matching _Fw function.
bool onFpga(uint32_t port) { return Qor_GetInterfaceHost(port) == QOR_INTERFACE_HOST_FPGA; }

}  // namespace
}  // namespace qor::resistors

using qor::resistors::kResistors;
namespace resistors = qor::resistors;

uint32_t Qor_Resistors_GetNumberOfResistors(uint32_t port) {
  // This makes no interface check: an unknown host interface type yields 0 decades rather than an
  // error code.
  const qor::HostType* host = qor::findHostType(Qor_GetHostInterfaceType(port));
  return host != nullptr ? host->resistorDecades : 0;
}

uint32_t Qor_Resistors_Values_Set(uint32_t port, uint32_t count, const uint32_t* indexes, const uint32_t* values) try {
  const qor::kit::Call call(kResistors, port);
  // The interface check comes first, so a bad handle or a non-resistor interface fails on both
  // roads. The array checks are made only on the FPGA road.
  if (uint32_t code = resistors::checkResistorsInterface(call)) return code;
  if (!resistors::onFpga(port)) return Qor_Resistors_Values_Set_Fw(port, count, indexes, values);
  // A count of 0 lets both arrays be null; setFpgaDecades then writes an empty enable mask.
  if (uint32_t code = resistors::checkArray(call, count, indexes, "indexes")) return code;
  if (uint32_t code = resistors::checkArray(call, count, values, "values")) return code;
  return resistors::setFpgaDecades(call, count, indexes, values);
} catch (...) {
  // Any exception escaping the body becomes the library's failed-call code for this port.
  return kResistors.failedCall(port);
}

uint32_t Qor_Resistors_Values_Get(uint32_t port, uint32_t count, const uint32_t* indexes, uint32_t* values) try {
  const qor::kit::Call call(kResistors, port);
  if (uint32_t code = resistors::checkResistorsInterface(call)) return code;
  if (!resistors::onFpga(port)) return Qor_Resistors_Values_Get_Fw(port, count, indexes, values);
  if (uint32_t code = resistors::checkArray(call, count, indexes, "indexes")) return code;
  if (uint32_t code = resistors::checkArray(call, count, values, "values")) return code;
  return resistors::getFpgaDecades(call, count, indexes, values);
} catch (...) {
  return kResistors.failedCall(port);
}

uint32_t Qor_Resistors_Reset(uint32_t port, uint32_t count, const uint32_t* indexes) try {
  const qor::kit::Call call(kResistors, port);
  if (uint32_t code = resistors::checkResistorsInterface(call)) return code;
  if (!resistors::onFpga(port)) return Qor_Resistors_Reset_Fw(port, count, indexes);
  if (uint32_t code = resistors::checkArray(call, count, indexes, "indexes")) return code;
  return resistors::resetFpgaDecades(call, count, indexes);
} catch (...) {
  return kResistors.failedCall(port);
}
