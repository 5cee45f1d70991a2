/*
 * Builds trace-entry records from firmware poll items. Each record is a byte vector: a head with
 * its length, channel id, bus type and timestamp, then a bus-specific body. adopt turns the vector
 * into a SharedEntry. The from-item functions check an item's declared sizes against its bytes and
 * return nullptr when they do not fit, and fromRecord checks a finished record the same way.
 */
#include "trace_entry.hpp"

#include <algorithm>
#include <cstring>

namespace qor::trace {
namespace {

// Firmware item layouts.
constexpr size_t kCanItemHead = 16;
constexpr size_t kCanItemDataLength = 15;
constexpr size_t kCanMaxData = sizeof(Qor_Trace_Entry_Can_t::data);
constexpr size_t kLinItemHeader = 12;
constexpr size_t kLinItemTimestamp = 4;
constexpr size_t kLinSmallItemHead = 8;
constexpr size_t kLinMaxBytes = sizeof(Qor_Trace_Entry_Lin_t::bytes);
constexpr size_t kItemTimestamp = 4;  // FlexRay and Ethernet
constexpr size_t kItemHead = offsets::kItemTimestampEnd - offsets::kHead;

template <class T>
void put(std::vector<uint8_t>& record, size_t offset, T value) {
  // memcpy writes the value in host byte order at any offset, with no alignment needed.
  std::memcpy(record.data() + offset, &value, sizeof value);
}

std::vector<uint8_t> headedRecord(size_t length, uint32_t channelId, uint32_t busType) {
  std::vector<uint8_t> record(length);
  put(record, offsetof(Qor_Trace_Entry_t, length), static_cast<uint32_t>(length));
  put(record, offsetof(Qor_Trace_Entry_t, channelId), channelId);
  put(record, offsetof(Qor_Trace_Entry_t, busType), busType);
  return record;
}

void setTimestamp(std::vector<uint8_t>& record, uint64_t timestamp) {
  put(record, offsetof(Qor_Trace_Entry_t, timestamp), timestamp);
}

// FlexRay entries and Ethernet items are copied whole behind the head; empty when the item does not hold together.
std::vector<uint8_t> wholeItemRecord(uint32_t channelId, std::span<const uint8_t> item, uint32_t busType) {
  const auto itemLength = readAt<uint16_t>(item, 0);
  // For example, a 40-byte item whose length field says 48 is rejected, while one that says 32
  // (and is at least kItemHead) copies 32 bytes and ignores the rest. The lower bound makes the
  // record reach offsets::kItemTimestampEnd, the minimum fromRecord asks for these buses.
  if (!itemLength || *itemLength < kItemHead || *itemLength > item.size()) return {};
  std::vector<uint8_t> record = headedRecord(offsets::kHead + *itemLength, channelId, busType);
  std::copy_n(item.begin(), *itemLength, record.begin() + offsets::kHead);
  setTimestamp(record, fieldAt<uint64_t>(item, kItemTimestamp));
  return record;
}

// This is the shortest record fromRecord accepts for each bus type; an unknown bus type needs only
// the common head.
size_t minimumLength(uint8_t busType) {
  switch (busType) {
    case QOR_TRACE_BUS_CAN:
      return offsets::kCanData;
    case QOR_TRACE_BUS_LIN:
      return offsets::kLinRecord;
    case QOR_TRACE_BUS_FLEXRAY:
    case QOR_TRACE_BUS_ETHERNET:
      return offsets::kItemTimestampEnd;
    default:
      return offsets::kHead;
  }
}

}  // namespace

std::span<const uint8_t> bytesAt(std::span<const uint8_t> record, size_t offset, size_t count) {
  if (offset >= record.size()) return {};
  // The result is clamped to the record: a 10-byte record with offset 8 and count 4 gives 2 bytes,
  // and an offset at or past the end gives an empty span.
  return record.subspan(offset, std::min(count, record.size() - offset));
}

SharedEntry TraceEntry::fromCanItem(uint32_t channelId, std::span<const uint8_t> item) {
  if (item.size() < kCanItemHead) return nullptr;
  const size_t dataLength = item[kCanItemDataLength];
  // The subtraction cannot wrap because the item is at least kCanItemHead long. For example, a
  // 20-byte item whose length byte is 8 has only 4 data bytes and is rejected.
  if (dataLength > kCanMaxData || item.size() - kCanItemHead < dataLength) return nullptr;
  std::vector<uint8_t> record = headedRecord(offsets::kCanData + dataLength, channelId, QOR_TRACE_BUS_CAN);
  // The record body is the item's own head and data, copied unchanged after the common head.
  std::copy_n(item.begin(), kCanItemHead + dataLength, record.begin() + offsets::kHead);
  setTimestamp(record, fieldAt<uint64_t>(item, 0));
  return adopt(std::move(record));
}

SharedEntry TraceEntry::fromLinItem(uint32_t channelId, std::span<const uint8_t> item) {
  if (item.size() < kLinItemHeader + kLinSmallItemHead) return nullptr;
  const std::span<const uint8_t> small = item.subspan(kLinItemHeader);
  // The count is the smallest of the declared count small[1], the entry's capacity and the bytes
  // present after the small head. With small[1] at 8 and a 12-byte small part, 4 bytes are copied.
  const size_t count = std::min({size_t{small[1]}, kLinMaxBytes, small.size() - kLinSmallItemHead});
  // A LIN record is always kLinRecord bytes whatever the count, which is why fromRecord asks for
  // that exact length.
  std::vector<uint8_t> record = headedRecord(offsets::kLinRecord, channelId, QOR_TRACE_BUS_LIN);
  setTimestamp(record, fieldAt<uint64_t>(item, kLinItemTimestamp));
  put<uint16_t>(record, offsetof(Qor_Trace_Entry_Lin_t, status), small[0]);
  record[offsetof(Qor_Trace_Entry_Lin_t, byteCount)] = static_cast<uint8_t>(count);
  record[offsetof(Qor_Trace_Entry_Lin_t, identifier)] = small[2];
  std::copy_n(small.begin() + kLinSmallItemHead, count, record.begin() + offsetof(Qor_Trace_Entry_Lin_t, bytes));
  put(record, offsetof(Qor_Trace_Entry_Lin_t, bitTime), fieldAt<uint32_t>(small, 4));
  return adopt(std::move(record));
}

SharedEntry TraceEntry::fromFlexRayEntry(uint32_t channelId, std::span<const uint8_t> item) {
  std::vector<uint8_t> record = wholeItemRecord(channelId, item, QOR_TRACE_BUS_FLEXRAY);
  return record.empty() ? nullptr : adopt(std::move(record));
}

SharedEntry TraceEntry::fromEthernetItem(uint32_t channelId, std::span<const uint8_t> item) {
  std::vector<uint8_t> record = wholeItemRecord(channelId, item, QOR_TRACE_BUS_ETHERNET);
  return record.empty() ? nullptr : adopt(std::move(record));
}

SharedEntry TraceEntry::fromRecord(std::span<const uint8_t> record) {
  const auto length = readAt<uint32_t>(record, 0);
  // The length field must match the span exactly and lie between the head size and
  // QOR_TRACE_ENTRY_MAX_LENGTH; the accepted bytes are copied into the entry.
  if (!length || *length != record.size() || record.size() < offsets::kHead ||
      record.size() > QOR_TRACE_ENTRY_MAX_LENGTH) {
    return nullptr;
  }
  const uint8_t busType = record[offsetof(Qor_Trace_Entry_t, busType)];
  if (record.size() < minimumLength(busType)) return nullptr;
  if (busType == QOR_TRACE_BUS_LIN && record.size() != offsets::kLinRecord) return nullptr;
  return adopt(std::vector<uint8_t>(record.begin(), record.end()));
}

void TraceEntry::setRelativeTimestamp(const TraceEntry& later, const TraceEntry& earlier) {
  // This stores the unsigned difference of the two timestamps: 1500 and 1000 give 500.
  put(record_, offsetof(Qor_Trace_Entry_t, relativeTimestamp), later.timestamp() - earlier.timestamp());
}

void TraceEntry::setBufferOverrunFlag() {
  switch (busType()) {
    case QOR_TRACE_BUS_CAN:
      record_[offsetof(Qor_Trace_Entry_Can_t, flags)] |= QOR_TRACE_CAN_BUFFER_OVERRUN;
      break;
    case QOR_TRACE_BUS_LIN:
      // Sets the top bit of the first byte of the LIN status field.
      record_[offsetof(Qor_Trace_Entry_Lin_t, status)] |= 0x80;
      break;
    case QOR_TRACE_BUS_FLEXRAY:
    case QOR_TRACE_BUS_ETHERNET:
      // FlexRay and Ethernet records mark the overrun by writing 0 to the 16-bit itemType field,
      // at the offset the Ethernet layout gives it.
      put<uint16_t>(record_, offsetof(Qor_Trace_Entry_Ethernet_t, itemType), 0);
      break;
    default:
      break;
  }
}

}  // namespace qor::trace
