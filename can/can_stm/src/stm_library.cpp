/*
 * Holds the checks every exported call of the module shares: the handle's interface type, then a
 * property id against the highest one a record accepts.
 */
#include "stm_library.hpp"

namespace qor::can_stm {

uint32_t checkStmInterface(const kit::Call& call) {
  return call.checkInterface(QOR_INTERFACE_CAN_STM, "CAN STM Interface expected");
}

uint32_t checkPropertyId(const kit::Call& call, uint32_t property, uint32_t highest) {
  return property > highest ? call.fail(kit::GeneralError::InvalidParameter, "property ID is unknown") : 0;
}

}  // namespace qor::can_stm
