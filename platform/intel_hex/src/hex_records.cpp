#include "hex_records.hpp"

#include <algorithm>
#include <array>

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

// Each character's value as a hex digit; 0xFF for a character that is none.
constexpr std::array<uint8_t, 256> kDigitValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(0xFF);
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) values[c] = static_cast<uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<uint8_t>(c - 'a' + 10);
  return values;
}();

// The byte of the two hex digits at text[at], or -1; text holds both.
int byteAt(std::string_view text, size_t at) {
  const uint8_t high = kDigitValues[static_cast<uint8_t>(text[at])];
  const uint8_t low = kDigitValues[static_cast<uint8_t>(text[at + 1])];
  return (high | low) > 0x0F ? -1 : high << 4 | low;
}

// One record's bytes (length, address, type, payload, checksum), decoded from the hex digits behind its ':'.
struct Record {
  std::array<uint8_t, 5 + 255> bytes{};

  uint8_t length() const { return bytes[0]; }
  uint16_t offset() const { return static_cast<uint16_t>(bytes[1] << 8 | bytes[2]); }
  uint8_t type() const { return bytes[3]; }
  std::span<const uint8_t> payload() const { return std::span(bytes).subspan(4, length()); }
  uint32_t payloadWord() const {  // the big-endian value of a 2-byte address payload
    return static_cast<uint32_t>(bytes[4] << 8 | bytes[5]);
  }
};

// Reads the record whose ':' is at text[position] into record; position moves behind it. False on a malformed
// record: digits missing or of another character, or a checksum that does not add up.
bool readRecord(std::string_view text, size_t& position, Record& record) {
  const size_t first = position + 1;
  if (text.size() - first < 2) return false;
  const int length = byteAt(text, first);
  if (length < 0) return false;
  const size_t total = 5 + static_cast<size_t>(length);
  if ((text.size() - first) / 2 < total) return false;
  uint8_t sum = 0;
  for (size_t i = 0; i < total; ++i) {
    const int byte = byteAt(text, first + 2 * i);
    if (byte < 0) return false;
    record.bytes[i] = static_cast<uint8_t>(byte);
    sum = static_cast<uint8_t>(sum + byte);
  }
  if (sum != 0) return false;
  position = first + 2 * total;
  return true;
}

}  // namespace

DataSpan walkRecords(std::string_view text, const DataVisitor& visit) {
  constexpr DataSpan kInvalid{};
  DataSpan span{UINT64_MAX, 0};
  uint64_t base = 0;
  bool ended = false;
  size_t position = 0;
  Record record;
  while (position < text.size()) {
    if (isSeparator(text[position])) {
      ++position;
      continue;
    }
    if (ended || text[position] != ':') return kInvalid;
    if (!readRecord(text, position, record)) return kInvalid;
    const uint8_t type = record.type();
    if (type > kStartLinearAddress) return kInvalid;
    if (type != kData && record.length() != kFixedLength[type]) return kInvalid;
    switch (type) {
      case kData: {
        if (record.length() == 0) break;
        const uint64_t start = base + record.offset();
        const uint64_t end = start + record.length();
        if (end > uint64_t{UINT32_MAX} + 1) return kInvalid;
        span.lowest = std::min(span.lowest, start);
        span.end = std::max(span.end, end);
        if (visit) visit(static_cast<uint32_t>(start), record.payload());
        break;
      }
      case kEndOfFile:
        ended = true;
        break;
      case kExtendedSegmentAddress:
        base = uint64_t{record.payloadWord()} << 4;
        break;
      case kExtendedLinearAddress:
        base = uint64_t{record.payloadWord()} << 16;
        break;
      default:  // start addresses say where code begins, nothing of the image
        break;
    }
  }
  if (!ended || span.end == 0) return kInvalid;
  return span;
}

}  // namespace intel_hex
