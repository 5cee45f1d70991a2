/*
 * Implements the ScriptLine cursor moves that take more than one line of code: skipping blanks,
 * matching a literal, and reading bounded decimal numbers that put the cursor back on failure. It
 * also formats the failure that names a script line and a column.
 */
#include "script_line.hpp"

namespace qor::flasher {

void ScriptLine::skipBlanks() {
  while (!atEnd() && isBlank(text_[position_])) ++position_;
}

bool ScriptLine::consume(std::string_view literal) {
  if (!text_.substr(position_).starts_with(literal)) return false;
  position_ += literal.size();
  return true;
}

std::optional<uint32_t> ScriptLine::unsignedNumber() {
  const size_t start = position_;
  const std::string_view digits = take([](char c) { return c >= '0' && c <= '9'; });
  uint64_t value = 0;
  for (char digit : digits) {
    value = value * 10 + static_cast<uint64_t>(digit - '0');
    // Stops accumulating once past 32 bits, so a long run of digits cannot overflow the 64-bit
    // value; the digits stay consumed until the check below restores the cursor.
    if (value > UINT32_MAX) break;
  }
  if (digits.empty() || value > UINT32_MAX) {
    position_ = start;
    return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::optional<int32_t> ScriptLine::signedNumber() {
  const size_t start = position_;
  // A '-' with no valid number after it is undone with the rest, since the cursor goes back to
  // start.
  const bool negative = consume("-");
  const auto magnitude = unsignedNumber();
  // The negative side allows one more: "-2147483648" is accepted, "2147483648" is not.
  const uint64_t limit = negative ? uint64_t{INT32_MAX} + 1 : INT32_MAX;
  if (!magnitude || *magnitude > limit) {
    position_ = start;
    return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(*magnitude) : *magnitude);
}

uint32_t lineError(const ScriptLine& line, uint32_t column, const char* what, FlasherError error,
                   const char* separator) {
  return fail(error, "%s%s(line=%u, column=%u)", what, separator, line.number(), column);
}

}  // namespace qor::flasher
