// One line of an update script under a cursor: the words, values and numbers of its parameters, each with the column
// it stands at (from 1), and the failures that name line and column.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "flasher_library.hpp"

namespace qor::flasher {

class ScriptLine {
 public:
  ScriptLine(std::string_view text, uint32_t number) : text_(text), number_(number) {}

  std::string_view text() const { return text_; }
  uint32_t number() const { return number_; }
  size_t position() const { return position_; }
  uint32_t column() const { return static_cast<uint32_t>(position_ + 1); }
  void moveTo(size_t position) { position_ = position < text_.size() ? position : text_.size(); }
  bool atEnd() const { return position_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[position_]; }

  void skipBlanks();
  // Consumes the literal when the line continues with it.
  bool consume(std::string_view literal);
  // The run of characters from here that the predicate takes (possibly empty).
  template <class Predicate>
  std::string_view take(Predicate accepts) {
    const size_t start = position_;
    while (!atEnd() && accepts(text_[position_])) ++position_;
    return text_.substr(start, position_ - start);
  }
  // A value: letters, digits and + - . / _.
  std::string_view value() { return take(isValueCharacter); }
  // A name: letters, digits and _.
  std::string_view name() { return take(isNameCharacter); }
  // An unsigned decimal of at least one digit that fits 32 bits; nothing otherwise (the cursor then stays).
  std::optional<uint32_t> unsignedNumber();
  // The same with an optional '-' and the int32 range.
  std::optional<int32_t> signedNumber();

  static bool isBlank(char c) { return c == ' ' || c == '\t'; }
  static bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  static bool isNameCharacter(char c) { return isLetterOrDigit(c) || c == '_'; }
  static bool isValueCharacter(char c) { return isNameCharacter(c) || c == '+' || c == '-' || c == '.' || c == '/'; }

 private:
  std::string_view text_;
  uint32_t number_;
  size_t position_ = 0;
};

// The error with "<what><separator>(line=<n>, column=<column>)"; some texts have always had no blank before the
// parenthesis, so the separator is the caller's.
uint32_t lineError(const ScriptLine& line, uint32_t column, const char* what, FlasherError error = kUpdateFileSyntax,
                   const char* separator = " ");
// A syntax error at the cursor's column.
inline uint32_t syntaxError(const ScriptLine& line, const char* what) { return lineError(line, line.column(), what); }

}  // namespace qor::flasher
