// Loading a TAR instance's items (sub-function 2): records of whole items within the port's maximum parameter length.
// Every item is checked before the first record leaves, so a refused call has loaded nothing.
#include <cstdint>

#include "ethernet_library.hpp"
#include "qor_ethernet_tar.h"
#include "qor_kit/chunk_packer.hpp"
#include "tar_command.hpp"

namespace qor::ethernet {
namespace {

// The record head is the 32-bit sub-function, the instance, a zero byte and the 16-bit item count,
// as recordHead writes it.
constexpr uint32_t kRecordHeadBytes = 8;
// Each item head is 1 + 1 + 2 + 2 + 2 + 2 + 2 = 12 bytes, as appendItem writes it. The TX and RX
// bytes follow the head.
constexpr uint32_t kItemHeadBytes = 12;
// A record counts its items in 16 bits.
constexpr uint32_t kMostItemsPerRecord = UINT16_MAX;

// Only this flag decides whether RX bytes are copied into the record and whether rxData must be
// non-null.
bool rxDataPresent(const Qor_Ethernet_Tar_Item_t& item) {
  return (item.rxFlags & QOR_ETHERNET_TAR_RX_DATA_PRESENT) != 0;
}

// The RX length counts whether or not the RX data go along.
uint32_t itemBytes(const Qor_Ethernet_Tar_Item_t& item) { return kItemHeadBytes + item.txLength + item.rxLength; }

// Every refusal names the item's index. rxData may be null when the present flag is clear, because
// appendItem then never reads it. limit is the room after the record head. For example, with a
// parameter length of 256, limit is 248. An item with txLength 100 and rxLength 50 takes 162 bytes
// and passes.
uint32_t checkItem(const kit::Call& call, const Qor_Ethernet_Tar_Item_t& item, uint32_t index, uint32_t limit) {
  if (item.txFlags > QOR_ETHERNET_TAR_TX_FLAGS) {
    return call.fail(kEthernet.code(kUnknownFlag), "unknown TX flag in item with index %u", index);
  }
  if (item.rxFlags > QOR_ETHERNET_TAR_RX_DATA_PRESENT) {
    return call.fail(kEthernet.code(kUnknownFlag), "unknown RX flag in item with index %u", index);
  }
  if (item.txLength != 0 && item.txData == nullptr) {
    return call.fail(kEthernet.code(kInvalidParameter), "'txData' of item with index %u is NULL", index);
  }
  if (rxDataPresent(item) && item.rxLength != 0 && item.rxData == nullptr) {
    return call.fail(kEthernet.code(kInvalidParameter), "'rxData' of item with index %u is NULL", index);
  }
  if (itemBytes(item) > limit) {
    return call.fail(kEthernet.code(kInvalidParameter),
                     "item with index %u: %u bytes exceed the %u that a record holds", index, itemBytes(item), limit);
  }
  return 0;
}

// The count is narrowed to 16 bits. sendAll's slot budget of kMostItemsPerRecord keeps the count
// within that range.
kit::RecordWriter recordHead(size_t capacity, uint8_t instance, uint32_t items) {
  kit::RecordWriter record(capacity);
  record.u32(kTarAddItems).u8(instance).u8(0).u16(static_cast<uint16_t>(items));
  return record;
}

// The second byte is written as 0 or 1 from the present flag alone. The trailing zero 16-bit
// fields keep the item head at 12 bytes.
void appendItem(kit::RecordWriter& record, const Qor_Ethernet_Tar_Item_t& item) {
  record.u8(item.txFlags).u8(rxDataPresent(item) ? 1 : 0).u16(0);
  record.u16(item.value).u16(item.txLength).u16(item.rxLength).u16(0);
  record.bytes(item.txData, item.txLength);
  if (rxDataPresent(item)) record.bytes(item.rxData, item.rxLength);
}

// items is checked for null only when count is nonzero, so an empty load may pass a null pointer.
uint32_t addItems(const kit::Call& call, uint8_t instance, uint32_t count, const Qor_Ethernet_Tar_Item_t* items) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  if (count != 0) {
    if (uint32_t code = call.checkPointer(items, "items")) return code;
  }
  uint32_t parameterLength = 0;
  // itemRecordLength supplies the port's maximum parameter length. Its code is returned if it
  // fails, before any item is looked at.
  if (uint32_t code = itemRecordLength(call, kRecordHeadBytes, kItemHeadBytes, "item", parameterLength)) return code;
  // limit is the room left for items after the 8-byte record head.
  const uint32_t limit = parameterLength - kRecordHeadBytes;
  for (uint32_t index = 0; index < count; ++index) {
    if (uint32_t code = checkItem(call, items[index], index, limit)) return code;
  }
  // An empty load still sends one 8-byte record with a count of 0.
  if (count == 0) return exchangeTar(call, recordHead(kRecordHeadBytes, instance, 0));
  // The packer gets the item count, the per-record byte limit and each item's size from itemBytes.
  // The same sizes were checked against limit above.
  const kit::ChunkPacker packer(count, limit, [&](uint32_t index) { return itemBytes(items[index]); });
  return packer.sendAll(
      [](uint32_t& slots) {
        slots = kMostItemsPerRecord;
        return 0u;
      },
      [&](uint32_t first, uint32_t entries, uint32_t& slots) {
        // Each record is sized at the full parameter length and holds entries consecutive items
        // starting at first. The budget is reset before the exchange, and the exchange code is
        // handed back to sendAll.
        kit::RecordWriter record = recordHead(parameterLength, instance, entries);
        for (uint32_t index = first; index < first + entries; ++index) appendItem(record, items[index]);
        slots = kMostItemsPerRecord;
        return exchangeTar(call, record);
      });
}

}  // namespace
}  // namespace qor::ethernet

using namespace qor::ethernet;
using qor::kit::Call;

// Any exception in checking or sending becomes failedCall(port)'s code.
uint32_t Qor_Ethernet_Tar_AddItems(uint32_t port, uint8_t instance, uint32_t count,
                                   const Qor_Ethernet_Tar_Item_t* items) try {
  return addItems(Call(kEthernet, port), instance, count, items);
} catch (...) {
  return kEthernet.failedCall(port);
}

// The four per-kind names forward to the same function. The items are not checked against the
// instance's socket kind here.
uint32_t Qor_Ethernet_Tar_AddItems_Udp4(uint32_t port, uint8_t instance, uint32_t count,
                                        const Qor_Ethernet_Tar_Item_t* items) {
  return Qor_Ethernet_Tar_AddItems(port, instance, count, items);
}

uint32_t Qor_Ethernet_Tar_AddItems_Tcp4(uint32_t port, uint8_t instance, uint32_t count,
                                        const Qor_Ethernet_Tar_Item_t* items) {
  return Qor_Ethernet_Tar_AddItems(port, instance, count, items);
}

uint32_t Qor_Ethernet_Tar_AddItems_Udp6(uint32_t port, uint8_t instance, uint32_t count,
                                        const Qor_Ethernet_Tar_Item_t* items) {
  return Qor_Ethernet_Tar_AddItems(port, instance, count, items);
}

uint32_t Qor_Ethernet_Tar_AddItems_Tcp6(uint32_t port, uint8_t instance, uint32_t count,
                                        const Qor_Ethernet_Tar_Item_t* items) {
  return Qor_Ethernet_Tar_AddItems(port, instance, count, items);
}
