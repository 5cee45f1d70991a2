// The I2C register file's lines: what each becomes, from a table of lines, and how the reader takes a file's lines
// whatever their length and line ends.
#include "serdes/register_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor::lvds {
namespace {

using Kind = RegisterLine::Kind;

// A table row. fields defaults to 7 and write to empty; neither is compared for blank lines.
struct Case {
  const char* line;
  Kind kind;
  uint32_t fields = 7;
  RegisterWrite write = {};
};

// Compares every field, including delayMs, so a case fails on any difference.
bool operator==(const RegisterWrite& a, const RegisterWrite& b) {
  return a.device == b.device && a.registerIndex == b.registerIndex && a.width == b.width && a.value == b.value &&
         a.flags == b.flags && a.delayMs == b.delayMs;
}

TEST(RegisterFileLine, EachLineBecomesAWriteASkipOrAParserError) {
  // Writes are listed as device, register, width, value, flags, delay. Width follows the hex digit
  // count, leading zeros included: 3 digits give 2 bytes, 5 give 3, 7 or 8 give 4. Device and
  // register may be decimal, or octal with a leading 0 (010 becomes 8). The value must be hex.
  // Device above 0xFF, register above 0xFFFF and delay above 4294967295 are refused. A comment
  // after # is ignored even when it holds a comma.
  const Case cases[] = {
      {"0x50, 0x10, 0x1234, 0, 1, 0, 5", Kind::Write, 7, {0x50, 0x10, 2, 0x1234, 5, 5}},
      {"0x50;0x10;0x12;1;0;0;0", Kind::Write, 7, {0x50, 0x10, 1, 0x12, 6, 0}},
      {"80,16,0x00001234,7,7,0,0", Kind::Write, 7, {80, 16, 4, 0x1234, 7, 0}},
      {"0x50,0x10,0x123,0,0,0,0", Kind::Write, 7, {0x50, 0x10, 2, 0x123, 4, 0}},
      {"0x50,0x10,0x12345,0,0,0,0", Kind::Write, 7, {0x50, 0x10, 3, 0x12345, 4, 0}},
      {"0x50,0x10,0x123456,0,0,0,0", Kind::Write, 7, {0x50, 0x10, 3, 0x123456, 4, 0}},
      {"0x50,0x10,0x1234567,0,0,0,0", Kind::Write, 7, {0x50, 0x10, 4, 0x1234567, 4, 0}},
      {"0x50,0x10,0xFFFFFFFF,0,0,0,0", Kind::Write, 7, {0x50, 0x10, 4, 0xFFFFFFFF, 4, 0}},
      {"010,0X10,0x12,0,0,0,0", Kind::Write, 7, {8, 16, 1, 0x12, 4, 0}},
      {"0x50,0x10,0x12 ,0,1,0,5", Kind::Write, 7, {0x50, 0x10, 1, 0x12, 5, 5}},
      {"0x50,0x10,0x12,0,1,0,5\r", Kind::Write, 7, {0x50, 0x10, 1, 0x12, 5, 5}},
      {"0x50,0x10,0x12,0,1,unused,5", Kind::Write, 7, {0x50, 0x10, 1, 0x12, 5, 5}},
      {"0x50,0x10,0x12,0,1,0,5,more,fields", Kind::Write, 9, {0x50, 0x10, 1, 0x12, 5, 5}},
      {"0x50,0x10,0x12,0,1,0,5 # the rest is a comment, 0x60", Kind::Write, 7, {0x50, 0x10, 1, 0x12, 5, 5}},
      {"0xFF,0xFFFF,0x12,0,0,0,4294967295", Kind::Write, 7, {0xFF, 0xFFFF, 1, 0x12, 4, 4294967295u}},
      {"", Kind::Blank, 0},
      {"# a comment", Kind::Blank, 0},
      {"   \t\r", Kind::Blank, 0},
      {"  # an indented comment, with, seven, fields, in, it, here", Kind::Blank, 0},
      {"0x50,0x10,0x1234,0,1,0", Kind::FieldCount, 6},
      {"0x50", Kind::FieldCount, 1},
      {"0x50,0x10,18,0,1,0,5", Kind::ParserError},
      {"0x50,0x10,0x,0,1,0,5", Kind::ParserError},
      {"0x50,0x10,0x123456789,0,1,0,5", Kind::ParserError},
      {"0x50,0x10,0xZZ,0,1,0,5", Kind::ParserError},
      {"0x50,0x10,0x12 34,0,1,0,5", Kind::ParserError},
      {"0x150,0x10,0x12,0,1,0,5", Kind::ParserError},
      {"0x50,0x12345,0x12,0,1,0,5", Kind::ParserError},
      {"0x50,,0x12,0,1,0,5", Kind::ParserError},
      {",,,,,,", Kind::ParserError},
      {"device,0x10,0x12,0,1,0,5", Kind::ParserError},
      {"0x50,0x10,0x12,0,1,0,-5", Kind::ParserError},
      {"0x50,0x10,0x12,0,1,0,4294967296", Kind::ParserError},
      {"0x50,0x10,0x12,0,1,0,09", Kind::ParserError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Number 12 is passed in and must come back unchanged on every kind of line.
    const RegisterLine line = parseRegisterLine(c.line, 12, false);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.number, 12u);
    if (c.kind != Kind::Blank) {
      EXPECT_EQ(line.fields, c.fields);
    }
    if (c.kind == Kind::Write) {
      EXPECT_TRUE(line.write == c.write);
    }
  }
}

TEST(RegisterFileReader, LinesAreTakenWholeAndCountedWhateverTheirLengthAndEnds) {
  const std::string write = "0x50,0x10,0x12,0,1,0,5";
  const std::string longComment = "#" + std::string(3000, '-');
  // Fields past the limit, built so that what lies beyond 1023 characters would parse as a write of its own.
  const std::string longFields =
      "0x50,0x10,0x12,0,1,0,5," + std::string(1000, ' ') + "0x50,0x11,0x34,0,0,0,0\n" + "0x52,0x11,0x34,0,0,0,0";
  const std::string longTail = write + " #" + std::string(2000, 'x');
  // The lines are: 1 "# head", 2 empty, 3 write, 4 longComment, 5 longFields' first part, 6 the
  // 0x52 write, 7 longTail, 8 a final write with no line end. Blank and comment lines are not
  // returned, which leaves the 5 entries checked below.
  const std::string text = "# head\r\n\n" + write + "\r\n" + longComment + "\n" + longFields + "\n" + longTail + "\n" +
                           "0x51,0x20,0x99,0,0,0,1";  // no line end at the end
  const auto lines = readRegisterFile(text);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].number, 3u);
  EXPECT_EQ(lines[0].kind, Kind::Write);
  EXPECT_EQ(lines[1].number, 5u);
  EXPECT_EQ(lines[1].kind, Kind::ParserError) << "a line whose fields run past the limit is refused whole";
  EXPECT_EQ(lines[2].number, 6u);
  EXPECT_EQ(lines[2].write.device, 0x52) << "the line after it is a line of its own";
  EXPECT_EQ(lines[3].number, 7u);
  EXPECT_EQ(lines[3].kind, Kind::Write) << "a comment may run on";
  EXPECT_EQ(lines[4].number, 8u);
  EXPECT_EQ(lines[4].write.device, 0x51);
  EXPECT_EQ(lines[4].write.delayMs, 1u);

  // "0x50,0x10,0x12,0,1,0,5," is 23 characters, so the spaces bring the line to exactly
  // kRegisterLineLimit. A line of that length is still read as a write, with an eighth field of
  // spaces.
  const std::string exactlyAtTheLimit = "0x50,0x10,0x12,0,1,0,5," + std::string(kRegisterLineLimit - 23, ' ');
  ASSERT_EQ(exactlyAtTheLimit.size(), kRegisterLineLimit);
  const auto atLimit = readRegisterFile(exactlyAtTheLimit + "\n");
  ASSERT_EQ(atLimit.size(), 1u);
  EXPECT_EQ(atLimit[0].kind, Kind::Write);
  // Empty input, and input with only blank or comment lines, both give no entries.
  EXPECT_TRUE(readRegisterFile("").empty());
  EXPECT_TRUE(readRegisterFile("\n\n# only comments\n").empty());
}

}  // namespace
}  // namespace qor::lvds
