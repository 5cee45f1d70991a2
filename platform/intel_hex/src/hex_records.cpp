#include "hex_records.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace intel_hex {
namespace {

enum RecordType : uint8_t {
  kData = 0,
  kEndOfFile = 1,
  kExtendedSegmentAddress = 2,
  kStartSegmentAddress = 3,
  kExtendedLinearAddress = 4,
  kStartLinearAddress = 5,
};

// The payload length that each type other than data must have.
constexpr std::array<uint8_t, 6> kFixedLength = {0, 0, 2, 4, 2, 4};

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::optional<uint8_t> hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

// One record's bytes (length, address, type, payload, checksum), decoded from the hex digits behind its ':'.
struct Record {
  std::array<uint8_t, 5 + 255> bytes{};
  size_t count = 0;

  uint8_t length() const { return bytes[0]; }
  uint16_t offset() const { return static_cast<uint16_t>(bytes[1] << 8 | bytes[2]); }
  uint8_t type() const { return bytes[3]; }
  std::span<const uint8_t> payload() const { return std::span(bytes).subspan(4, length()); }
  uint32_t payloadWord() const {  // the big-endian value of a 2-byte address payload
    return static_cast<uint32_t>(bytes[4] << 8 | bytes[5]);
  }
};

// Reads the record whose ':' is at text[position]; position moves behind it. Nothing on a malformed record.
std::optional<Record> readRecord(std::string_view text, size_t& position) {
  Record record;
  size_t at = position + 1;
  auto readByte = [&]() -> std::optional<uint8_t> {
    if (text.size() - at < 2) return std::nullopt;
    const auto high = hexDigit(text[at]), low = hexDigit(text[at + 1]);
    if (!high || !low) return std::nullopt;
    at += 2;
    return static_cast<uint8_t>(*high << 4 | *low);
  };
  const auto length = readByte();
  if (!length) return std::nullopt;
  record.bytes[0] = *length;
  const size_t total = 5 + size_t{*length};
  uint8_t sum = *length;
  for (size_t i = 1; i < total; ++i) {
    const auto byte = readByte();
    if (!byte) return std::nullopt;
    record.bytes[i] = *byte;
    sum = static_cast<uint8_t>(sum + *byte);
  }
  if (sum != 0) return std::nullopt;
  record.count = total;
  position = at;
  return record;
}

}  // namespace

DataSpan walkRecords(std::string_view text, const DataVisitor& visit) {
  constexpr DataSpan kInvalid{};
  DataSpan span{UINT64_MAX, 0};
  uint64_t base = 0;
  bool ended = false;
  size_t position = 0;
  while (position < text.size()) {
    if (isSeparator(text[position])) {
      ++position;
      continue;
    }
    if (ended || text[position] != ':') return kInvalid;
    const auto record = readRecord(text, position);
    if (!record) return kInvalid;
    const uint8_t type = record->type();
    if (type > kStartLinearAddress) return kInvalid;
    if (type != kData && record->length() != kFixedLength[type]) return kInvalid;
    switch (type) {
      case kData: {
        if (record->length() == 0) break;
        const uint64_t start = base + record->offset();
        const uint64_t end = start + record->length();
        if (end > uint64_t{UINT32_MAX} + 1) return kInvalid;
        span.lowest = std::min(span.lowest, start);
        span.end = std::max(span.end, end);
        if (visit) visit(static_cast<uint32_t>(start), record->payload());
        break;
      }
      case kEndOfFile:
        ended = true;
        break;
      case kExtendedSegmentAddress:
        base = uint64_t{record->payloadWord()} << 4;
        break;
      case kExtendedLinearAddress:
        base = uint64_t{record->payloadWord()} << 16;
        break;
      default:  // start addresses say where code begins, nothing of the image
        break;
    }
  }
  if (!ended || span.end == 0) return kInvalid;
  return span;
}

}  // namespace intel_hex
