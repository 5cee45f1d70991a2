// The node's MAC address (command 0x20): reading and setting it.
#include <algorithm>
#include <vector>

#include "ethernet_library.hpp"
#include "node_command.hpp"
#include "qor_ethernet_node.h"

namespace qor::ethernet {
namespace {

// The address starts at byte 8 of the answer, and the answer must hold the offset plus 6 bytes, 14
// in all, so a 13-byte answer fails before anything is copied.
constexpr size_t kMacAddressOffset = 8;
constexpr size_t kMacAnswerBytes = kMacAddressOffset + 6;

uint32_t getMacAddress(const kit::Call& call, const Qor_Ethernet_Node_Selection_t* selection,
                       Qor_Ethernet_Node_MacAddress_t* macAddress) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  if (uint32_t code = call.checkPointer(selection, "selection")) return code;
  if (uint32_t code = call.checkPointer(macAddress, "macAddress")) return code;
  // QOR_ETHERNET_NODE_QUALIFIED is the only flag allowed here; the same flags then go into the
  // record head and pick the qualifier that is sent.
  if (uint32_t code = call.checkFlags(selection->flags, QOR_ETHERNET_NODE_QUALIFIED)) return code;
  kit::RecordWriter record = nodeRecord(16, kMacAddressRead, selection->flags);
  record.u32(qualifierToSend(selection->flags, selection->qualifier));
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeNode(call, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, kMacAnswerBytes)) return code;
  *macAddress = {};
  // The whole output is zeroed first and only then gets the address bytes from offset 8;
  // *macAddress is left untouched by any failed check or exchange.
  std::ranges::copy(reader.bytes(kMacAddressOffset, sizeof macAddress->address), macAddress->address);
  return 0;
}

uint32_t setMacAddress(const kit::Call& call, const Qor_Ethernet_Node_MacAddressSetting_t* setting) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  if (uint32_t code = call.checkPointer(setting, "setting")) return code;
  if (uint32_t code = call.checkFlags(setting->flags, QOR_ETHERNET_NODE_QUALIFIED)) return code;
  if (uint32_t code = call.checkReserved(setting->reserved)) return code;
  kit::RecordWriter record = nodeRecord(24, kMacAddressSet, setting->flags);
  // The address is followed by a 2-byte zero pad, and then the qualifier as qualifierToSend picks
  // it from the flags.
  record.bytes(setting->address, sizeof setting->address).u16(0);
  record.u32(qualifierToSend(setting->flags, setting->qualifier));
  std::vector<uint8_t> answer;
  // The answer is never read, so only the exchange's code reaches the caller.
  return exchangeNode(call, record, answer);
}

}  // namespace
}  // namespace qor::ethernet

using namespace qor::ethernet;
using qor::kit::Call;

// Any exception from the call or its checks becomes the code from kEthernet.failedCall for this
// port, so no exception leaves the function.
uint32_t Qor_Ethernet_Node_MacAddress_Get(uint32_t port, const Qor_Ethernet_Node_Selection_t* selection,
                                          Qor_Ethernet_Node_MacAddress_t* macAddress) try {
  return getMacAddress(Call(kEthernet, port), selection, macAddress);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Node_MacAddress_Set(uint32_t port, const Qor_Ethernet_Node_MacAddressSetting_t* setting) try {
  return setMacAddress(Call(kEthernet, port), setting);
} catch (...) {
  return kEthernet.failedCall(port);
}
