/*
 * Holds the checks that the library's functions share: the port's interface must be Ethernet, and
 * a record's parameter length must be larger than its head plus one item's head.
 */
#include "ethernet_library.hpp"

namespace qor::ethernet {

uint32_t checkEthernetInterface(const kit::Call& call) {
  return call.checkInterface(QOR_INTERFACE_ETHERNET, "Ethernet Interface expected");
}

uint32_t itemRecordLength(const kit::Call& call, uint32_t headBytes, uint32_t itemHeadBytes, const char* itemName,
                          uint32_t& parameterLength) {
  if (uint32_t code = call.parameterLength(&parameterLength)) return code;
  // With headBytes 8 and itemHeadBytes 12, every length up to 20 fails and 21 is the smallest
  // accepted.
  if (parameterLength <= headBytes + itemHeadBytes) {
    return call.fail(kit::GeneralError::InvalidDataLength, "parameter length %u holds no %s", parameterLength,
                     itemName);
  }
  return 0;
}

}  // namespace qor::ethernet
