/*
 * Checks a caller's record against a table of Field rows and builds the firmware record from it.
 * pack runs checkAll (flags, then reserved bytes, then values) over the rule's fields. It then
 * picks a variant by the selector byte and runs the same passes on that variant's fields. Only
 * when both pass does it size a zeroed buffer to the furthest fixed field and let place fill it.
 * Last it appends the tail, whose length is the sum of the Count fields times the element size.
 * Every refusal goes through Packed::refuse, which sets code and text and empties bytes.
 */
#include "record_fields.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qor::cyclor {
namespace {

// Reads up to four bytes at the field's offset into a zeroed word. A two-byte field holding 34 12
// gives 0x1234, and wider fields are cut to their first four bytes.
uint32_t valueAt(const uint8_t* record, const Field& field) {
  uint32_t value = 0;
  memcpy(&value, record + field.offset, std::min<size_t>(field.width, sizeof value));  // little endian host
  return value;
}

bool allZero(const uint8_t* bytes, size_t count) {
  return std::all_of(bytes, bytes + count, [](uint8_t byte) { return byte == 0; });
}

bool checkFlags(std::span<const Field> fields, const uint8_t* record, Packed& packed) {
  for (const Field& field : fields) {
    // Any bit outside the mask refuses: with limit 0x3, a value of 0x5 leaves 0x4 and fails.
    if (field.kind == FieldKind::Flags && (valueAt(record, field) & ~field.limit) != 0) {
      return packed.refuse(field.error, field.text);
    }
  }
  return true;
}

bool checkReserved(std::span<const Field> fields, const uint8_t* record, Packed& packed) {
  for (const Field& field : fields) {
    if (field.kind == FieldKind::Reserved && !allZero(record + field.offset, field.width)) {
      return packed.refuse(field.error, field.text);
    }
  }
  return true;
}

bool checkValues(std::span<const Field> fields, const uint8_t* record, Packed& packed) {
  for (const Field& field : fields) {
    // Enum and Count share the upper bound in limit, and the refusal text is formatted with the
    // value that was too high.
    if ((field.kind == FieldKind::Enum || field.kind == FieldKind::Count) && valueAt(record, field) > field.limit) {
      return packed.refuse(field.error, field.text, valueAt(record, field));
    }
  }
  return true;
}

// The first refusal ends checking, so reserved bytes are looked at only once every Flags field has
// passed, and values only after that.
bool checkAll(std::span<const Field> fields, const uint8_t* record, Packed& packed) {
  return checkFlags(fields, record, packed) && checkReserved(fields, record, packed) &&
         checkValues(fields, record, packed);
}

// Gives the end of the furthest field: fields at (0,4) and (12,1) give 13, and an empty span gives
// 0.
size_t fixedEnd(std::span<const Field> fields) {
  size_t end = 0;
  for (const Field& field : fields) end = std::max<size_t>(end, field.offset + field.width);
  return end;
}

// Only a Flags field at offset 0 counts, and its raw value is returned, not the masked one. With
// no such field the word is 0, so no CopyIfFlag field is copied.
uint32_t flagsWord(std::span<const Field> fields, const uint8_t* record) {
  for (const Field& field : fields) {
    if (field.kind == FieldKind::Flags && field.offset == 0) return valueAt(record, field);
  }
  return 0;
}

// Copies what goes out of the fixed fields and adds their counts.
uint64_t place(std::span<const Field> fields, const uint8_t* record, uint32_t flagWord, std::vector<uint8_t>& out) {
  uint64_t elements = 0;
  for (const Field& field : fields) {
    uint8_t* to = out.data() + field.offset;
    switch (field.kind) {
      case FieldKind::Flags: {
        const uint32_t allowed = valueAt(record, field) & field.limit;
        // Only the bits the mask allows go out, so 0x5 with limit 0x3 would leave 0x1, though
        // checkFlags has already refused such a value.
        memcpy(to, &allowed, field.width);
        break;
      }
      case FieldKind::CopyIfFlag:
        if ((flagWord & field.limit) != 0) memcpy(to, record + field.offset, field.width);
        break;
      case FieldKind::Count:
        elements += valueAt(record, field);
        memcpy(to, record + field.offset, field.width);
        break;
      case FieldKind::Copy:
      case FieldKind::Enum:
        memcpy(to, record + field.offset, field.width);
        break;
      case FieldKind::Reserved:
      case FieldKind::NotUsed:
        break;
    }
  }
  return elements;
}

}  // namespace

bool Packed::refuse(uint16_t error, const char* format, uint32_t value) {
  // The error number fills the low 16 bits under a fixed high part, so code is non-zero after any
  // refusal.
  code = 0x020A0000u | error;
  char formatted[256];
  // The format takes at most one value, and the text is cut to 255 characters.
  snprintf(formatted, sizeof formatted, format, value);
  text = formatted;
  // Clearing bytes means a refused Packed never carries a partial record.
  bytes.clear();
  return false;
}

Packed pack(const RecordRule& rule, const uint8_t* record) {
  Packed packed;
  if (!checkAll(rule.fields, record, packed)) return packed;
  const Variant* variant = nullptr;
  if (!rule.variants.empty()) {
    // The selector byte is read at selectorOffset whether or not a field covers it.
    const uint8_t selector = record[rule.selectorOffset];
    const auto found = std::find_if(rule.variants.begin(), rule.variants.end(),
                                    [&](const Variant& candidate) { return candidate.selector == selector; });
    if (found == rule.variants.end()) {
      packed.refuse(rule.unknownVariantError, rule.unknownVariantText, selector);
      return packed;
    }
    variant = &*found;
    // A variant's fields are checked only after all of the rule's fields have passed, in the same
    // three passes.
    if (!checkAll(variant->fields, record, packed)) return packed;
  }
  const std::span<const Field> more = variant != nullptr ? variant->fields : std::span<const Field>();
  const size_t fixed = std::max(fixedEnd(rule.fields), fixedEnd(more));
  // A variant whose element size is 0 falls back to the rule's element size.
  const uint16_t elementSize =
      variant != nullptr && variant->tail.elementSize != 0 ? variant->tail.elementSize : rule.tail.elementSize;
  packed.bytes.assign(fixed, 0);
  // The flags word comes only from the rule's fields, so it also decides the variant's CopyIfFlag
  // fields.
  const uint32_t flagWord = flagsWord(rule.fields, record);
  const uint64_t elements =
      place(rule.fields, record, flagWord, packed.bytes) + place(more, record, flagWord, packed.bytes);
  // Counts are u32 at most three times: the tail is refused by the configuration command's length check, never
  // wrapped.
  const uint64_t tailBytes = elements * elementSize;
  // Example: 70000 elements of 1 byte exceed 0xFFFF and are refused; the reported length is capped
  // so that it fits %u.
  if (tailBytes > 0xFFFFu) {
    packed.refuse(0x05, "record of %u bytes is too long",
                  static_cast<uint32_t>(std::min<uint64_t>(fixed + tailBytes, 0xFFFFFFFFu)));
    return packed;
  }
  // The caller's record must hold fixed plus tailBytes bytes, and the tail is copied from directly
  // after the fixed part.
  packed.bytes.insert(packed.bytes.end(), record + fixed, record + fixed + tailBytes);
  // The rule's check sees the whole packed record, tail included.
  if (rule.check != nullptr && !rule.check(packed)) return packed;
  return packed;
}

}  // namespace qor::cyclor
