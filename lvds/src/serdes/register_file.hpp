// The I2C register file: a text file of register writes, one per line, which the library plays into the data channel.
//
//   # device, register, value (hex, its digits give the width), flag bit 1, flag bit 0, unused, delay in ms
//   0x50, 0x10, 0x1234, 0, 1, 0, 5
//
// Fields are separated by ',' or ';' and are numbers in C notation; text from '#' on is a comment. A line is read
// whole, whatever its length; one whose fields run past 1023 characters, or whose fields do not fit what they
// name, is a parser error and ends the playback: it never becomes a write to another device, register or width.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qor::lvds {

// One register write of the file.
struct RegisterWrite {
  uint8_t device = 0;
  uint16_t registerIndex = 0;
  uint8_t width = 0;  // 1 to 4 bytes of value, least significant first
  uint32_t value = 0;
  uint32_t flags = 0;  // the register write's flags: 4 (data bytes), plus 2 and 1 from the line
  uint32_t delayMs = 0;
};

struct RegisterLine {
  enum class Kind {
    Blank,        // empty, white space or a comment: skipped without a word
    FieldCount,   // fewer than seven fields: skipped with a message
    ParserError,  // a field that is not what it must be: the playback ends here
    Write,
  };
  Kind kind = Kind::Blank;
  uint32_t number = 0;  // counted from 1
  uint32_t fields = 0;  // the fields found
  RegisterWrite write;
};

// The most characters of a line's fields.
inline constexpr size_t kRegisterLineLimit = 1023;

// The outcome of one line, given without its line end; overlong: the line went on past what `text` holds.
RegisterLine parseRegisterLine(std::string_view text, uint32_t number, bool overlong);

// Every line of the file's text that is not blank, in order.
std::vector<RegisterLine> readRegisterFile(std::string_view text);

}  // namespace qor::lvds
