// The one shape of the configuration operations: a caller's record is checked and packed into the firmware's record
// by a declarative table of its fields, so that an operation is a row of that table, not code.
//
//   constexpr Field kTxPduConfig[] = {flags(0), copy(4, 4), copy(8, 4), pduType(12), copy(13, 1), ...};
//   constexpr RecordRule kRule{"TxPdu_Config", 2, kTxPduConfig};
//   Packed packed = pack(kRule, record);   // the firmware record, or the code and text of the refusal
//
// The checks run in the order the operations promise: the flags word, then reserved bytes, then enumerations and
// other values. Bytes marked not used are never read from the caller's record and go out as zero.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qor::cyclor {

enum class FieldKind : uint8_t {
  Flags,       // a word of flag bits: bits outside the mask are refused; the allowed ones go out
  Copy,        // passed through
  CopyIfFlag,  // passed through when the flags word has the bit (mask), else zero
  Reserved,    // must be zero
  NotUsed,     // not taken from the caller; zero
  Enum,        // a value up to max, passed through
  Count,       // a count of elements after the fixed part (up to max), passed through
};

struct Field {
  FieldKind kind;
  uint16_t offset;
  uint16_t width;
  uint32_t limit = 0;     // Flags: allowed bits; Enum, Count: the highest value; CopyIfFlag: the flag bit
  uint16_t error = 0;     // the library's error number of a refusal
  const char* text = "";  // its text; an Enum's is formatted with the value
};

// The part of a record that follows its fixed fields: count elements of elementSize bytes, where count is the sum
// of the Count fields (none: no tail).
struct Tail {
  uint16_t elementSize = 0;
};

struct Packed {
  uint32_t code = 0;  // 0, or the library's code of the refusal
  std::string text;
  std::vector<uint8_t> bytes;

  // Records the refusal (the text formatted with value) and returns false.
  bool refuse(uint16_t error, const char* format, uint32_t value = 0);
};

// A record whose layout goes on by the value of a selector byte (a mode or a type).
struct Variant {
  uint8_t selector;
  std::span<const Field> fields;
  Tail tail{};
};

struct RecordRule {
  const char* name;
  uint8_t id;  // the configuration id
  std::span<const Field> fields;
  Tail tail{};
  // A selector byte and its variants; each variant's fields follow the rule's own.
  uint16_t selectorOffset = 0;
  std::span<const Variant> variants{};
  uint16_t unknownVariantError = 0;
  const char* unknownVariantText = "";
  // A check of values that depend on each other, on the packed record once all fields have passed: false after
  // packed.refuse().
  bool (*check)(Packed& packed) = nullptr;
};

// The firmware record, or the refusal. The caller's record is read only where the fields say.
Packed pack(const RecordRule& rule, const uint8_t* record);

// Field makers for the tables.
constexpr Field flags(uint32_t allowed = 0, uint16_t offset = 0, const char* text = "") {
  return {FieldKind::Flags, offset, 4, allowed, 0x06, text};
}
constexpr Field copy(uint16_t offset, uint16_t width) { return {FieldKind::Copy, offset, width}; }
constexpr Field copyIfFlag(uint16_t offset, uint16_t width, uint32_t bit) {
  return {FieldKind::CopyIfFlag, offset, width, bit};
}
constexpr Field reserved(uint16_t offset, uint16_t width, const char* text = "reserved bytes have to be zero",
                         uint16_t error = 0x05) {
  return {FieldKind::Reserved, offset, width, 0, error, text};
}
constexpr Field notUsed(uint16_t offset, uint16_t width) { return {FieldKind::NotUsed, offset, width}; }
constexpr Field enumeration(uint16_t offset, uint32_t max, uint16_t error, const char* text, uint16_t width = 1) {
  return {FieldKind::Enum, offset, width, max, error, text};
}
constexpr Field count(uint16_t offset, uint16_t width, uint32_t max, uint16_t error = 0x05, const char* text = "") {
  return {FieldKind::Count, offset, width, max, error, text};
}

// The byte order of a field, as every module takes it (0-2).
constexpr Field endianness(uint16_t offset) { return enumeration(offset, 2, 0x05, "Endianness '0x%02x' is unknown"); }

}  // namespace qor::cyclor
