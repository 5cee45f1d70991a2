/*
 * Checks that a call's port is a LIN interface.
 */
#include "lin_library.hpp"

namespace qor::lin {

uint32_t checkLinInterface(const kit::Call& call) {
  return call.checkInterface(QOR_INTERFACE_LIN, "LIN interface expected");
}

}  // namespace qor::lin
