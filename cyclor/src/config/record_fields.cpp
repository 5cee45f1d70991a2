/*
 * Checks a caller's record against a rule's field table and packs the firmware record from it.
 * pack takes the flags word, runs checkFields (flags, then reserved bytes, then enumerations and
 * counts) over the rule's fields, then picks a variant by its selector byte and checks that
 * variant's fields the same way. Over the merged fields, each array's count is held to its
 * capacity and each element is checked. Only then does place lay out the fixed part, the elements
 * are appended and the rule's check runs. Every refusal goes through Packed::refuse, which empties
 * bytes.
 */
#include "config/record_fields.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qor::cyclor {
namespace {

// The error of a record whose counts ask for more elements than its arrays hold.
constexpr uint16_t kInvalidParameter = 0x05;

// Reads at most four bytes into the low end of a zeroed word, so a 2-byte field holding 0x34 0x12
// gives 0x1234 and a wider field gives its first four bytes.
uint32_t valueAt(const uint8_t* record, const Field& field) {
  uint32_t value = 0;
  memcpy(&value, record + field.offset, std::min<size_t>(field.width, sizeof value));  // little endian host
  return value;
}

bool allZero(const uint8_t* bytes, size_t count) {
  return std::all_of(bytes, bytes + count, [](uint8_t byte) { return byte == 0; });
}

// The flags word that onlyWith() fields depend on: the Flags field at offset 0, if any.
uint32_t flagsWord(std::span<const Field> fields, const uint8_t* record) {
  // Only a Flags field at offset 0 counts; without one the word is 0, and then only fields with
  // when 0 apply.
  for (const Field& field : fields) {
    if (field.kind == FieldKind::Flags && field.offset == 0) return valueAt(record, field);
  }
  return 0;
}

// A field applies only when all its bits are set: when 0x6 with flags 0x2 does not apply, with 0x7
// it does.
bool applies(const Field& field, uint32_t flagWord) { return (flagWord & field.when) == field.when; }

// One pass of checks over fields of one kind; number stands in the texts of flags and reserved bytes (an element's
// index), a value check's text takes the value.
bool checkPass(FieldKind kind, std::span<const Field> fields, const uint8_t* record, uint32_t flagWord, uint32_t number,
               Packed& packed) {
  for (const Field& field : fields) {
    if (!applies(field, flagWord)) continue;
    // The Enum pass also checks Count fields, since both hold their highest value in limit.
    const bool valueCheck =
        kind == FieldKind::Enum && (field.kind == FieldKind::Enum || field.kind == FieldKind::Count);
    if (field.kind != kind && !valueCheck) continue;
    switch (kind) {
      case FieldKind::Flags:
        // Any bit outside limit refuses: limit 0x3 with value 0x5 leaves 0x4, so the record is
        // refused.
        if ((valueAt(record, field) & ~field.limit) != 0) return packed.refuse(field.error, field.text, number);
        break;
      case FieldKind::Reserved:
        if (!allZero(record + field.offset, field.width)) return packed.refuse(field.error, field.text, number);
        break;
      default:
        // An Enum or Count text gets the offending value, not the element number: limit 2 with
        // value 3 formats 3.
        if (valueAt(record, field) > field.limit) return packed.refuse(field.error, field.text, valueAt(record, field));
        break;
    }
  }
  return true;
}

bool checkFields(std::span<const Field> fields, const uint8_t* record, uint32_t flagWord, uint32_t number,
                 Packed& packed) {
  // The passes run in this order and the first refusal stops the rest.
  return checkPass(FieldKind::Flags, fields, record, flagWord, number, packed) &&
         checkPass(FieldKind::Reserved, fields, record, flagWord, number, packed) &&
         checkPass(FieldKind::Enum, fields, record, flagWord, number, packed);
}

size_t sentEnd(std::span<const Field> fields) {
  size_t end = 0;
  for (const Field& field : fields) {
    // Arrays are left out because their elements are appended behind the fixed part; a field at 12
    // of 4 bytes and a NotUsed one at 16 of 3 bytes end the fixed part at 19.
    if (field.kind != FieldKind::Array && field.sent()) end = std::max<size_t>(end, field.sentAt() + field.sentWidth());
  }
  return end;
}

// Places the fixed fields that go out.
void place(std::span<const Field> fields, const uint8_t* record, uint32_t flagWord, std::vector<uint8_t>& out) {
  for (const Field& field : fields) {
    // A dropped or non-applying field is skipped, so its bytes keep the zeros of the buffer.
    if (!field.sent() || !applies(field, flagWord)) continue;
    uint8_t* to = out.data() + field.sentAt();
    switch (field.kind) {
      case FieldKind::Flags: {
        // Only the allowed bits go out; the others were already refused by checkPass.
        const uint32_t allowed = valueAt(record, field) & field.limit;
        memcpy(to, &allowed, field.sentWidth());
        break;
      }
      case FieldKind::Copy:
      case FieldKind::Enum:
      case FieldKind::Count:
        memcpy(to, record + field.offset, field.sentWidth());
        break;
      case FieldKind::Reserved:
      case FieldKind::NotUsed:
      case FieldKind::Array:
        break;
    }
  }
}

// The elements of an array: as many as its counts add up to.
uint64_t elementsOf(const Field& array, std::span<const Field> all, const uint8_t* record, uint32_t flagWord) {
  uint64_t elements = 0;
  for (const Field& field : all) {
    // Counts of the same group whose flags apply are summed in 64 bits, so two u32 counts cannot
    // wrap.
    if (field.kind == FieldKind::Count && field.group == array.group && applies(field, flagWord)) {
      elements += valueAt(record, field);
    }
  }
  return elements;
}

}  // namespace

bool Packed::refuse(uint16_t error, const char* format, uint32_t value) {
  // The error sits in the low 16 bits: error 0x05 gives 0x020A0005.
  code = 0x020A0000u | error;
  char formatted[256];
  snprintf(formatted, sizeof formatted, format, value);
  text = formatted;
  // A refused Packed carries no bytes, even when refused after bytes were assigned.
  bytes.clear();
  return false;
}

Packed pack(const RecordRule& rule, const uint8_t* record) {
  Packed packed;
  const uint32_t flagWord = flagsWord(rule.fields, record);
  if (!checkFields(rule.fields, record, flagWord, 0, packed)) return packed;
  std::span<const Field> more;
  if (!rule.variants.empty()) {
    // The selector is read from the caller's record at selectorOffset, whether or not a field
    // covers that byte.
    const uint8_t selector = record[rule.selectorOffset];
    const auto found = std::find_if(rule.variants.begin(), rule.variants.end(),
                                    [&](const Variant& candidate) { return candidate.selector == selector; });
    if (found == rule.variants.end()) {
      packed.refuse(rule.unknownVariantError, rule.unknownVariantText, selector);
      return packed;
    }
    more = found->fields;
    // A variant is checked with the flag word taken from the rule's own fields only.
    if (!checkFields(more, record, flagWord, 0, packed)) return packed;
  }
  std::vector<Field> all(rule.fields.begin(), rule.fields.end());
  all.insert(all.end(), more.begin(), more.end());

  // The arrays: their counts within the room of the caller's record, each element checked.
  std::vector<std::pair<const Field*, uint64_t>> arrays;
  for (const Field& field : all) {
    if (field.kind != FieldKind::Array || !applies(field, flagWord)) continue;
    const uint64_t elements = elementsOf(field, all, record, flagWord);
    // With capacity 8, counts of 5 and 4 give 9 and are refused; the text reports the fixed part
    // plus 9 element widths.
    if (elements > field.capacity) {
      const uint64_t bytes = sentEnd(all) + elements * field.width;
      packed.refuse(kInvalidParameter, "record of %u bytes is too long",
                    static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu)));
      return packed;
    }
    for (uint64_t i = 0; i < elements; ++i) {
      const uint8_t* element = record + field.offset + i * field.width;
      // Each element is checked with its index as number, so a refusal's text names the element.
      if (!checkFields(field.elements, element, flagWord, static_cast<uint32_t>(i), packed)) return packed;
    }
    // The pointer into all stays valid because all is not changed after this loop.
    arrays.emplace_back(&field, elements);
  }

  packed.bytes.assign(sentEnd(all), 0);
  place(all, record, flagWord, packed.bytes);
  for (const auto& [array, elements] : arrays) {
    const uint8_t* from = record + array->offset;
    // Elements go out as the caller laid them out, arrays in the order of all.
    packed.bytes.insert(packed.bytes.end(), from, from + elements * array->width);
  }
  if (rule.check != nullptr && !rule.check(packed)) return packed;
  return packed;
}

}  // namespace qor::cyclor
