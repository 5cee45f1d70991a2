// The UDS diagnostic configuration (the kit's 36-byte record) and switching it off.
#include <cstddef>

#include "ethernet_library.hpp"
#include "qor_ethernet_tp.h"
#include "qor_kit/diagnostic_config.hpp"

namespace qor::ethernet {
namespace {

// The length of the record that switches diagnostics off, passed to the kit's sender unchanged.
constexpr size_t kOffRecordBytes = 12;

// The checks run in this order and the first nonzero code is returned: the interface, a present
// config, flags limited to QOR_ETHERNET_DIAG_FLAGS, then the reserved field. The kit sends the
// record only after all of them pass.
uint32_t configUds(const kit::Call& call, uint8_t channel, uint32_t value, const Qor_Ethernet_DiagConfigUds_t* config) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = call.checkFlags(config->flags, QOR_ETHERNET_DIAG_FLAGS)) return code;
  if (uint32_t code = call.checkReserved(config->reserved)) return code;
  return kit::sendUdsConfig(call, channel, value, *config);
}

// The off request takes no caller record, so the interface check is its only check.
uint32_t configOff(const kit::Call& call, uint8_t channel) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  return kit::switchDiagnosticOff(call, channel, kOffRecordBytes);
}

}  // namespace
}  // namespace qor::ethernet

using qor::ethernet::kEthernet;
using qor::kit::Call;

// Any exception, including one thrown while building the Call, becomes the library's failed-call
// code for the port instead of leaving the exported function.
uint32_t Qor_Ethernet_Diag_Config_Uds(uint32_t port, uint8_t channel, uint32_t value,
                                      const Qor_Ethernet_DiagConfigUds_t* config) try {
  return qor::ethernet::configUds(Call(kEthernet, port), channel, value, config);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Diag_Config_Off(uint32_t port, uint8_t channel) try {
  return qor::ethernet::configOff(Call(kEthernet, port), channel);
} catch (...) {
  return kEthernet.failedCall(port);
}
