// Initialising a rest-bus interface: the port's tables of users, PDUs and signals cleared, then the interface
// re-initialised as every controller is.
#include "cyclor_library.hpp"
#include "qor_common_controller.h"
#include "signals/pdu_table.hpp"
#include "signals/signal_table.hpp"
#include "signals/user_table.hpp"

using namespace qor;
using namespace qor::cyclor;

extern "C" uint32_t Qor_Cyclor_InitInterface(uint32_t port, uint32_t flags) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, 0)) return code;
  clearUsers(port);
  clearPdus(port);
  clearSignals(port);
  return Qor_Common_InitInterface(port);
} catch (...) {
  return kCyclor.failedCall(port);
}
