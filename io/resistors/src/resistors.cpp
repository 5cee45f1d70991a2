// The exported value functions: the interface check, then the road the device's decades take.
#include "qor_api.h"
#include "qor_resistors.h"
#include "qor_shared/host_types.hpp"
#include "resistors_library.hpp"

namespace qor::resistors {
namespace {

bool onFpga(uint32_t port) { return Qor_GetInterfaceHost(port) == QOR_INTERFACE_HOST_FPGA; }

}  // namespace

uint32_t checkResistorsInterface(const kit::Call& call) {
  return call.checkInterface(QOR_INTERFACE_RESISTORS, "RESISTORS Interface expected");
}

uint32_t checkArray(const kit::Call& call, uint32_t count, const void* array, const char* name) {
  return count == 0 ? 0 : call.checkPointer(array, name);
}

uint32_t invalidIndex(const kit::Call& call, uint32_t index) {
  return call.fail(kResistors.code(kInvalidParameter), "invalid resistor index '%u'", index);
}

}  // namespace qor::resistors

using qor::resistors::kResistors;
namespace resistors = qor::resistors;

uint32_t Qor_Resistors_GetNumberOfResistors(uint32_t port) {
  const qor::HostType* host = qor::findHostType(Qor_GetHostInterfaceType(port));
  return host != nullptr ? host->resistorDecades : 0;
}

uint32_t Qor_Resistors_Values_Set(uint32_t port, uint32_t count, const uint32_t* indexes, const uint32_t* values) try {
  const qor::kit::Call call(kResistors, port);
  if (uint32_t code = resistors::checkResistorsInterface(call)) return code;
  if (!resistors::onFpga(port)) return Qor_Resistors_Values_Set_Fw(port, count, indexes, values);
  if (uint32_t code = resistors::checkArray(call, count, indexes, "indexes")) return code;
  if (uint32_t code = resistors::checkArray(call, count, values, "values")) return code;
  return resistors::setFpgaDecades(call, count, indexes, values);
} catch (...) {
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
