/*
 * Compares the low byte of the port's interface type with QOR_INTERFACE_KLINE; only on a mismatch
 * does the port's own check run before the wrong-type failure.
 */
#include "kline_library.hpp"

#include "qor_api.h"

namespace qor::kline {

uint32_t checkKLine(const kit::Call& call) {
  if ((Qor_GetInterfaceType(call.port()) & 0xFF) == QOR_INTERFACE_KLINE) return 0;
  if (uint32_t code = call.checkPort()) return code;
  return call.fail(kKLine.code(kWrongInterfaceType), "K-Line Interface expected!!!");
}

}  // namespace qor::kline
