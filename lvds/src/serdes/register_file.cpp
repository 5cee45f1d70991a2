/*
 * Turns register-file text into register writes: readRegisterFile splits the text at '\n', cuts
 * each line to kRegisterLineLimit characters and hands it to parseRegisterLine with its 1-based
 * number. parseRegisterLine drops everything from the first '#', splits the rest at ',' or ';'
 * into trimmed fields, and keeps the first seven. It then classifies the line as Blank,
 * FieldCount, ParserError or Write. For a Write line, number and parseValue check each field
 * against the range of the RegisterWrite member it fills, so no value is narrowed silently. The
 * sixth field is counted but never parsed.
 */
#include "serdes/register_file.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <string>

namespace qor::lvds {

namespace {

constexpr size_t kUsedFields = 7;
// Set on every write. The next two flags are added when the fourth or fifth field is nonzero.
constexpr uint32_t kDataFlag = 4;
constexpr uint32_t kFieldFourFlag = 2;
constexpr uint32_t kFieldFiveFlag = 1;
constexpr std::string_view kSeparators = ",;";
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";
// Eight hex digits fill a uint32_t, so the value parse cannot overflow.
constexpr size_t kMaxValueDigits = 8;

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  // find_last_not_of cannot be npos once a non-space was found. Example: "  ab " gives first 2 and
  // last 3, so substr(2, 2) is "ab".
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

bool hexPrefixed(std::string_view field) {
  // Needs at least one digit after the prefix, so a bare "0x" is not hex. number() then reads it
  // as octal "x" and refuses it.
  return field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X');
}

// A whole field in C notation (decimal, 0x hexadecimal, 0 octal), at most `maximum`.
std::optional<uint32_t> number(std::string_view field, uint32_t maximum) {
  int base = 10;
  if (hexPrefixed(field)) {
    base = 16;
    field.remove_prefix(2);
  } else if (field.size() > 1 && field[0] == '0') {
    base = 8;
    field.remove_prefix(1);
  }
  // 64 bits, so a value that fits here but exceeds `maximum` is refused by the range check rather
  // than wrapped. Example: 0x100 against 0xFF.
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, base);
  // Rejects an empty field (as between two adjacent separators), trailing characters such as
  // "12a", and values above `maximum`.
  if (field.empty() || error != std::errc() || end != field.data() + field.size() || value > maximum) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// The value field: "0x" and one to eight hex digits, whose count with the prefix gives the width (3 or 4 characters
// one byte, up to 9 or 10 four).
bool parseValue(std::string_view field, RegisterWrite& write) {
  if (!hexPrefixed(field)) return false;
  const std::string_view digits = field.substr(2);
  if (digits.size() > kMaxValueDigits) return false;
  uint32_t value = 0;
  // from_chars does not itself require a digit count. The size check above is what keeps this
  // within uint32_t.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  write.value = value;
  // Leading zeros count toward the width. "0x1" and "0x12" give 1, "0x0012" gives 2, "0x12345678"
  // gives 4.
  write.width = static_cast<uint8_t>((field.size() - 1) / 2);
  return true;
}

bool parseFields(const std::array<std::string_view, kUsedFields>& fields, RegisterWrite& write) {
  constexpr uint32_t kAny = std::numeric_limits<uint32_t>::max();
  // The maxima match uint8_t and uint16_t, so the casts below keep the value.
  const std::optional<uint32_t> device = number(fields[0], 0xFF);
  const std::optional<uint32_t> registerIndex = number(fields[1], 0xFFFF);
  const std::optional<uint32_t> fourth = number(fields[3], kAny);
  const std::optional<uint32_t> fifth = number(fields[4], kAny);
  const std::optional<uint32_t> delay = number(fields[6], kAny);
  // parseValue runs last and only if every number parsed, so `write` is untouched on those
  // failures.
  if (!device || !registerIndex || !fourth || !fifth || !delay || !parseValue(fields[2], write)) return false;
  write.device = static_cast<uint8_t>(*device);
  write.registerIndex = static_cast<uint16_t>(*registerIndex);
  write.flags = kDataFlag | (*fourth != 0 ? kFieldFourFlag : 0) | (*fifth != 0 ? kFieldFiveFlag : 0);
  write.delayMs = *delay;
  return true;
}

}  // namespace

RegisterLine parseRegisterLine(std::string_view text, uint32_t number, bool overlong) {
  RegisterLine line;
  line.number = number;
  // The caller has already cut `text` to the limit. A '#' past the limit is therefore not seen
  // here.
  const size_t comment = text.find('#');
  // Past the limit only a comment may go on: the fields have to lie within it.
  if (overlong && comment == std::string_view::npos) {
    line.kind = RegisterLine::Kind::ParserError;
    return line;
  }
  const std::string_view content = text.substr(0, comment);
  // Returns with the default Kind::Blank and zero fields.
  if (trimmed(content).empty()) return line;

  std::array<std::string_view, kUsedFields> fields;
  // Counts every field but stores only the first seven. When `end` is npos, substr takes the rest
  // of the line. Example: "1,2" gives fields == 2.
  for (size_t start = 0;;) {
    const size_t end = content.find_first_of(kSeparators, start);
    if (line.fields < kUsedFields) fields[line.fields] = trimmed(content.substr(start, end - start));
    ++line.fields;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Extra fields beyond seven are counted but not checked.
  if (line.fields < kUsedFields) {
    line.kind = RegisterLine::Kind::FieldCount;
    return line;
  }
  line.kind = parseFields(fields, line.write) ? RegisterLine::Kind::Write : RegisterLine::Kind::ParserError;
  return line;
}

std::vector<RegisterLine> readRegisterFile(std::string_view text) {
  std::vector<RegisterLine> lines;
  uint32_t number = 0;
  // A final '\n' ends the loop without producing an extra empty line. A '\r' before the '\n' is
  // removed by trimming.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view whole = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The length is measured on the whole line, comment included, before cutting.
    const bool overlong = whole.size() > kRegisterLineLimit;
    // The counter also advances for blank lines, so the numbers match the file's lines.
    RegisterLine line = parseRegisterLine(whole.substr(0, kRegisterLineLimit), ++number, overlong);
    if (line.kind != RegisterLine::Kind::Blank) lines.push_back(line);
  }
  return lines;
}

}  // namespace qor::lvds
