/*
 * These are the shared checks of the resistor functions. Each returns 0 or the code from the
 * call's failure, so callers chain them with early returns.
 */
#include "resistors_library.hpp"

#include "qor_types.h"

namespace qor::resistors {

uint32_t checkResistorsInterface(const kit::Call& call) {
  return call.checkInterface(QOR_INTERFACE_RESISTORS, "RESISTORS Interface expected");
}

uint32_t checkArray(const kit::Call& call, uint32_t count, const void* array, const char* name) {
  // With count 0 the pointer is never looked at, so null passes.
  return count == 0 ? 0 : call.checkPointer(array, name);
}

uint32_t invalidIndex(const kit::Call& call, uint32_t index) {
  return call.fail(kResistors.code(kInvalidParameter), "invalid resistor index '%u'", index);
}

}  // namespace qor::resistors
