// The one shape of the configuration operations: a caller's record is checked and packed into the firmware's record
// by a declarative table of its fields, so that an operation is a row of that table, not code.
//
//   constexpr Field kTxPduConfig[] = {flags(), copy(4, 4), copy(8, 4), pduType(12), copy(13, 1), ...};
//   constexpr RecordRule kRule = configRule<Qor_Cyclor_Com_TxPdu_Config_t>("TxPdu_Config", 0, 2, kTxPduConfig);
//   Packed packed = pack(kRule, record);   // the firmware record, or the code and text of the refusal
//
// A field is read at its offset in the caller's record and goes out at the same place unless moved (to()), with its
// width unless narrowed (a checked value whose upper bytes are zero). A field that depends on flag bits (onlyWith())
// is checked, read and sent only when the record's flags word has all of them, and goes out as zero otherwise.
// Arrays follow the fixed part: their elements (each checked by its own fields) go out one after the other behind
// the fixed part of the firmware record, as many as the array's count fields add up to.
//
// The checks run in the order the operations promise: the flags words, then reserved bytes, then enumerations and
// counts, then the arrays' elements, then the rule's own check. Bytes marked not used are never read from the
// caller's record and go out as zero.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qor_shared/restbus_commands.hpp"

namespace qor::cyclor {

enum class FieldKind : uint8_t {
  Flags,     // flag bits: bits outside the mask are refused; the allowed ones go out
  Copy,      // passed through
  Reserved,  // must be zero; goes out as zero
  NotUsed,   // not taken from the caller; zero in the firmware record at its offset
  Enum,      // a value up to its highest, passed through
  Count,     // a count of an array's elements (up to its highest), passed through
  Array,     // the elements of an array
};

struct Field {
  static constexpr uint16_t kSame = 0xFFFF;     // at: where the caller has it
  static constexpr uint16_t kDropped = 0xFFFE;  // at: not sent

  FieldKind kind;
  uint16_t offset;        // in the caller's record (NotUsed: in the firmware record)
  uint16_t width;         // Array: the size of one element
  uint32_t limit = 0;     // Flags: allowed bits; Enum, Count: the highest value
  uint16_t error = 0;     // the library's error number of a refusal
  const char* text = "";  // its text; an Enum's is formatted with the value, an element's others with its number
  uint16_t at = kSame;    // in the firmware record
  uint16_t outWidth = 0;  // bytes sent, when fewer than width
  uint32_t when = 0;      // flag bits the field needs
  uint8_t group = 0;      // Count, Array: the array that a count counts
  uint16_t capacity = 0;  // Array: the elements the caller's record has room for
  std::span<const Field> elements{};  // Array: the fields of one element, offsets from its start

  constexpr Field to(uint16_t position, uint16_t bytes = 0) const {
    Field moved = *this;
    moved.at = position;
    moved.outWidth = bytes;
    return moved;
  }
  constexpr Field notSent() const { return to(kDropped); }
  constexpr Field onlyWith(uint32_t bits) const {
    Field conditional = *this;
    conditional.when = bits;
    return conditional;
  }
  constexpr Field counting(uint8_t array) const {
    Field grouped = *this;
    grouped.group = array;
    return grouped;
  }
  constexpr uint16_t sentAt() const { return at == kSame ? offset : at; }
  constexpr uint16_t sentWidth() const { return outWidth != 0 ? outWidth : width; }
  constexpr bool sent() const { return at != kDropped; }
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
};

struct RecordRule {
  const char* name;
  // restbus::kConfigByIdCommand: a configuration record of the module under id; else a run-time command, id its sub
  uint8_t command;
  uint8_t module;
  uint8_t id;
  size_t apiSize;  // the caller's record
  std::span<const Field> fields;
  // A selector byte and its variants; each variant's fields follow the rule's own.
  uint16_t selectorOffset = 0;
  std::span<const Variant> variants{};
  uint16_t unknownVariantError = 0;
  const char* unknownVariantText = "";
  // A check of values that depend on each other, on the packed record once all fields have passed: false after
  // packed.refuse().
  bool (*check)(Packed& packed) = nullptr;

  constexpr RecordRule selectedBy(uint16_t offset, std::span<const Variant> choices, uint16_t error,
                                  const char* text) const {
    RecordRule selected = *this;
    selected.selectorOffset = offset;
    selected.variants = choices;
    selected.unknownVariantError = error;
    selected.unknownVariantText = text;
    return selected;
  }
  constexpr RecordRule checkedBy(bool (*rule)(Packed&)) const {
    RecordRule checked = *this;
    checked.check = rule;
    return checked;
  }
};

// A record sent with the configuration command to module under id, or with a run-time command after its u32 sub.
template <class Api>
constexpr RecordRule configRule(const char* name, uint8_t module, uint8_t id, std::span<const Field> fields) {
  return RecordRule{name, restbus::kConfigByIdCommand, module, id, sizeof(Api), fields};
}
template <class Api>
constexpr RecordRule runTimeRule(const char* name, uint8_t command, uint8_t sub, std::span<const Field> fields) {
  return RecordRule{name, command, 0, sub, sizeof(Api), fields};
}

// The firmware record, or the refusal. The caller's record is read only where the fields say.
Packed pack(const RecordRule& rule, const uint8_t* record);

// Whether every field of the rule lies inside the caller's record and every array has its count: for a
// static_assert over each table.
constexpr bool fitsRecord(std::span<const Field> fields, size_t apiSize) {
  for (const Field& field : fields) {
    if (field.kind == FieldKind::NotUsed) continue;
    const size_t end = field.kind == FieldKind::Array ? field.offset + size_t{field.width} * field.capacity
                                                      : size_t{field.offset} + field.width;
    if (end > apiSize || field.sentWidth() > field.width) return false;
    if (field.kind == FieldKind::Array) {
      bool counted = false;
      for (const Field& count : fields)
        counted = counted || (count.kind == FieldKind::Count && count.group == field.group);
      if (!counted || !fitsRecord(field.elements, field.width)) return false;
    }
  }
  return true;
}
constexpr bool fitsRecord(const RecordRule& rule) {
  if (!fitsRecord(rule.fields, rule.apiSize)) return false;
  for (const Variant& variant : rule.variants) {
    // A variant's counts may count the rule's arrays and the other way round: check them together.
    Field both[32] = {};
    size_t n = 0;
    for (const Field& field : rule.fields) both[n++] = field;
    for (const Field& field : variant.fields) both[n++] = field;
    if (!fitsRecord(std::span<const Field>(both, n), rule.apiSize)) return false;
  }
  return true;
}
template <size_t N>
constexpr bool allFitRecords(const RecordRule (&rules)[N]) {
  for (const RecordRule& rule : rules) {
    if (!fitsRecord(rule)) return false;
  }
  return true;
}

// Field makers for the tables.
constexpr Field flags(uint32_t allowed = 0, uint16_t offset = 0, const char* text = "", uint16_t width = 4) {
  return {FieldKind::Flags, offset, width, allowed, 0x06, text};
}
constexpr Field copy(uint16_t offset, uint16_t width) { return {FieldKind::Copy, offset, width}; }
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
// capacity elements of elementSize bytes at offset, counted by the count fields of the same group (0 unless
// counting() says otherwise).
constexpr Field array(uint16_t offset, uint16_t elementSize, uint16_t capacity,
                      std::span<const Field> elementFields = {}) {
  Field field{FieldKind::Array, offset, elementSize};
  field.capacity = capacity;
  field.elements = elementFields;
  return field;
}

// The byte order of a field, as every module takes it (0-2).
constexpr Field endianness(uint16_t offset) { return enumeration(offset, 2, 0x05, "Endianness '0x%02x' is unknown"); }

}  // namespace qor::cyclor
