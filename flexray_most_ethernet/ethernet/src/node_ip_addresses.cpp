// The node's local IPv4 and IPv6 addresses (command 0x20): adding, removing and reading them all.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "ethernet_library.hpp"
#include "node_command.hpp"
#include "qor_ethernet_node.h"

namespace qor::ethernet {
namespace {

// An IPv4 list entry takes 12 bytes. The reader copies the address and then the mask from the
// entry's start.
constexpr size_t kIp4EntryBytes = 12;
// An IPv6 list entry takes 20 bytes: 16 address bytes, with the prefix byte at offset 16.
constexpr size_t kIp6EntryBytes = 20, kIp6AddressBytes = 16;

// The checks of a caller's record: present, its flags.
template <class Record>
uint32_t checkRecord(const kit::Call& call, const Record* record, const char* name) {
  // The only flag allowed is QOR_ETHERNET_NODE_QUALIFIED, and every add, remove and read passes
  // through this check.
  if (uint32_t code = checkEthernetInterface(call)) return code;
  if (uint32_t code = call.checkPointer(record, name)) return code;
  return call.checkFlags(record->flags, QOR_ETHERNET_NODE_QUALIFIED);
}

// The answer to an add or remove is received and then dropped. exchangeNode pads the record to its
// full length before sending.
uint32_t send(const kit::Call& call, kit::RecordWriter& record) {
  std::vector<uint8_t> answer;
  return exchangeNode(call, record, answer);
}

uint32_t addIp4(const kit::Call& call, const Qor_Ethernet_Node_Ip4Address_t* address) {
  if (uint32_t code = checkRecord(call, address, "address")) return code;
  // After the 8-byte head come the address, the mask and the qualifier, which is 0 unless flag bit
  // 0 is set. The rest of the 24 bytes is zero-filled.
  kit::RecordWriter record = nodeRecord(24, kIp4AddressAdd, address->flags);
  record.bytes(address->address, sizeof address->address).bytes(address->mask, sizeof address->mask);
  record.u32(qualifierToSend(address->flags, address->qualifier));
  return send(call, record);
}

uint32_t removeIp4(const kit::Call& call, const Qor_Ethernet_Node_Ip4AddressKey_t* key) {
  if (uint32_t code = checkRecord(call, key, "key")) return code;
  // The remove record holds the address and the flag-gated qualifier after the head, zero-filled
  // to 20 bytes.
  kit::RecordWriter record = nodeRecord(20, kIp4AddressRemove, key->flags);
  record.bytes(key->address, sizeof key->address).u32(qualifierToSend(key->flags, key->qualifier));
  return send(call, record);
}

uint32_t addIp6(const kit::Call& call, const Qor_Ethernet_Node_Ip6Address_t* address) {
  if (uint32_t code = checkRecord(call, address, "address")) return code;
  // The three reserved bytes are OR-ed together so that a single checkReserved call sees all of
  // them.
  if (uint32_t code = call.checkReserved(address->reserved[0] | address->reserved[1] | address->reserved[2])) {
    return code;
  }
  kit::RecordWriter record = nodeRecord(36, kIp6AddressAdd, address->flags);
  // Unlike the IPv4 records, the qualifier goes out as given here, not through qualifierToSend.
  // The rest up to 36 bytes is zero-filled.
  record.bytes(address->address, sizeof address->address).u8(address->prefix).zeros(3).u32(address->qualifier);
  return send(call, record);
}

uint32_t removeIp6(const kit::Call& call, const Qor_Ethernet_Node_Ip6AddressKey_t* key) {
  if (uint32_t code = checkRecord(call, key, "key")) return code;
  kit::RecordWriter record = nodeRecord(32, kIp6AddressRemove, key->flags);
  // Here too the qualifier is sent whatever the flags are, and the record is zero-filled to 32
  // bytes.
  record.bytes(key->address, sizeof key->address).u32(key->qualifier);
  return send(call, record);
}

// Sends the read request of the selection; answer gets the list.
uint32_t readAddresses(const kit::Call& call, NodeSubFunction subFunction,
                       const Qor_Ethernet_Node_Selection_t* selection, const void* list, std::vector<uint8_t>& answer) {
  if (uint32_t code = checkRecord(call, selection, "selection")) return code;
  if (uint32_t code = call.checkPointer(list, "list")) return code;
  kit::RecordWriter record = nodeRecord(16, subFunction, selection->flags);
  // Only the IPv4 read leaves the qualifier out without the flag.
  record.u32(subFunction == kIp4AddressesRead ? qualifierToSend(selection->flags, selection->qualifier)
                                              : selection->qualifier);
  return exchangeNode(call, record, answer);
}

uint32_t getAllIp4(const kit::Call& call, const Qor_Ethernet_Node_Selection_t* selection,
                   Qor_Ethernet_Node_Ip4AddressList_t* list) {
  std::vector<uint8_t> answer;
  // If the request fails, the caller's list is left untouched. readList clears it only after the
  // answer holds its 12-byte list head.
  if (uint32_t code = readAddresses(call, kIp4AddressesRead, selection, list, answer)) return code;
  return readList(call, answer, list, &Qor_Ethernet_Node_Ip4AddressList_t::entries, kIp4EntryBytes, "addresses",
                  [](Qor_Ethernet_Node_Ip4Entry_t& entry, std::span<const uint8_t> bytes) {
                    // The address is copied from offset 0 and the mask right after it. Any bytes
                    // past them in the 12-byte entry are not read.
                    std::copy_n(bytes.begin(), sizeof entry.address, entry.address);
                    std::copy_n(bytes.begin() + sizeof entry.address, sizeof entry.mask, entry.mask);
                  });
}

uint32_t getAllIp6(const kit::Call& call, const Qor_Ethernet_Node_Selection_t* selection,
                   Qor_Ethernet_Node_Ip6AddressList_t* list) {
  std::vector<uint8_t> answer;
  if (uint32_t code = readAddresses(call, kIp6AddressesRead, selection, list, answer)) return code;
  return readList(call, answer, list, &Qor_Ethernet_Node_Ip6AddressList_t::entries, kIp6EntryBytes, "addresses",
                  [](Qor_Ethernet_Node_Ip6Entry_t& entry, std::span<const uint8_t> bytes) {
                    std::copy_n(bytes.begin(), kIp6AddressBytes, entry.address);
                    // The prefix is the single byte right after the 16 address bytes. The
                    // remaining entry bytes are not read.
                    entry.prefix = bytes[kIp6AddressBytes];
                  });
}

}  // namespace
}  // namespace qor::ethernet

using namespace qor::ethernet;
using qor::kit::Call;

// Each exported node function builds a Call for the port and turns any exception into the
// library's failed-call code.
uint32_t Qor_Ethernet_Node_LocalIp4Address_Add(uint32_t port, const Qor_Ethernet_Node_Ip4Address_t* address) try {
  return addIp4(Call(kEthernet, port), address);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Node_LocalIp4Address_Remove(uint32_t port, const Qor_Ethernet_Node_Ip4AddressKey_t* key) try {
  return removeIp4(Call(kEthernet, port), key);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Node_LocalIp4Address_GetAll(uint32_t port, const Qor_Ethernet_Node_Selection_t* selection,
                                                  Qor_Ethernet_Node_Ip4AddressList_t* list) try {
  return getAllIp4(Call(kEthernet, port), selection, list);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Node_LocalIp6Address_Add(uint32_t port, const Qor_Ethernet_Node_Ip6Address_t* address) try {
  return addIp6(Call(kEthernet, port), address);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Node_LocalIp6Address_Remove(uint32_t port, const Qor_Ethernet_Node_Ip6AddressKey_t* key) try {
  return removeIp6(Call(kEthernet, port), key);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Node_LocalIp6Address_GetAll(uint32_t port, const Qor_Ethernet_Node_Selection_t* selection,
                                                  Qor_Ethernet_Node_Ip6AddressList_t* list) try {
  return getAllIp6(Call(kEthernet, port), selection, list);
} catch (...) {
  return kEthernet.failedCall(port);
}
