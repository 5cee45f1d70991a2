/*
 * Turns the daemon's device table into entries: a 12-byte header with the entry count as a
 * little-endian u32 at offset 8, then 32-byte entries of which five u32 fields are read.
 */
#include "enumeration/device_table.hpp"

#include <algorithm>

#include "qor_shared/byte_reader.hpp"

namespace qor::client {
namespace {

constexpr size_t kHeader = 12;
constexpr size_t kCountOffset = 8;
constexpr size_t kEntrySize = 32;

// The fields of an entry that the library reads, by offset.
constexpr size_t kHostTypeOffset = 0;
constexpr size_t kCommunicationOffset = 4;
constexpr size_t kDeviceNumberOffset = 8;
constexpr size_t kSerialOffset = 12;
constexpr size_t kPositionOffset = 20;

}  // namespace

std::vector<DeviceTableEntry> parseDeviceTable(std::span<const uint8_t> data) {
  if (data.size() < kHeader) return {};
  // The header check makes the count readable, and the count is clipped to the whole entries
  // present: 100 bytes hold (100 − 12) / 32 = 2 entries even when the count says 5.
  const size_t count = std::min<size_t>(*readU32LE(data, kCountOffset), (data.size() - kHeader) / kEntrySize);
  std::vector<DeviceTableEntry> entries;
  entries.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const auto device = data.subspan(kHeader + i * kEntrySize, kEntrySize);
    const auto field = [device](size_t offset) { return *readU32LE(device, offset); };
    entries.push_back({field(kHostTypeOffset), field(kCommunicationOffset), field(kDeviceNumberOffset),
                       field(kSerialOffset), field(kPositionOffset)});
  }
  return entries;
}

}  // namespace qor::client
