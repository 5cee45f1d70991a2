/*
 * Implements the library's shared steps: the interface check, command 0x20 exchanges with one
 * control byte and a 272-byte answer capacity, and the channel range tests for values from the
 * caller and from the firmware.
 */
#include "flexray_library.hpp"

#include <vector>

#include "qor_flexray_node.h"

namespace qor::flexray {

uint32_t checkFlexRayInterface(const kit::Call& call) {
  return call.checkInterface(QOR_INTERFACE_FLEXRAY, "FlexRay Interface expected!!!");
}

// Keeps the answer in a local vector that is then dropped, for callers that need only the
// acknowledgement.
uint32_t exchangeController(const kit::Call& call, const kit::RecordWriter& record) {
  std::vector<uint8_t> answer;
  return exchangeController(call, record, answer);
}

uint32_t exchangeController(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer) {
  return call.exchange(kControllerCommand, kControllerControlBytes, record, answer, kControllerAnswerCapacity);
}

uint32_t checkChannel(const kit::Call& call, uint8_t channel) {
  return channel > QOR_FLEXRAY_MAX_CHANNEL
             ? call.fail(kit::GeneralError::InvalidParameter, "channel value '%02x' is unknown", channel)
             : 0;
}

uint32_t checkFirmwareChannel(const kit::Call& call, uint8_t channel) {
  return channel > QOR_FLEXRAY_MAX_CHANNEL
             ? call.fail(kit::GeneralError::InvalidResponseParameter, "channel value '%02x' is unknown", channel)
             : 0;
}

}  // namespace qor::flexray
