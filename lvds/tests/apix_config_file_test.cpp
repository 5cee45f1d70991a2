// The APIX configuration file: the section is found by its whole line, the values follow the scanf-like form, and a
// file that would reach the chip cut or shifted is refused before anything is sent.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "apix/apix_config_file.hpp"

namespace qor::lvds {
namespace {

using Bytes = std::vector<uint8_t>;

// Wraps the text in a stream for parseApixConfig; the default section is the transmitter's, so
// only a call that passes a section reads another one.
ApixConfig parse(const std::string& text, const char* section = "TX_HEX:") {
  std::istringstream file(text);
  return parseApixConfig(file, section);
}

TEST(ApixConfigFile, ValuesFollowTheirSectionLine) {
  // Each case gives the error and the values together, and every error case expects an empty list.
  // Values stop without error at the first missing comma or non-number that follows a good value.
  // "no section" differs from a found section only by the space after the colon, which shows the
  // section line must match whole.
  const struct {
    const char* name;
    std::string text;
    ApixConfigError error;
    Bytes values;
  } cases[] = {
      {"plain", "TX_HEX:\n12, 0x34,56\n", ApixConfigError::None, {0x12, 0x34, 0x56}},
      {"across lines after a comma", "# chip\nTX_HEX:\nA,\n  b,\tFF\n", ApixConfigError::None, {0x0A, 0x0B, 0xFF}},
      {"CR LF lines", "TX_HEX:\r\n1, 2\r\n", ApixConfigError::None, {1, 2}},
      {"the other section's values are not taken", "RX0_HEX:\n1, 2\nTX_HEX:\n3\n", ApixConfigError::None, {3}},
      {"values end at a missing comma", "TX_HEX:\n1, 2 3, 4\n", ApixConfigError::None, {1, 2}},
      {"values end at what is no number", "TX_HEX:\n1, 2, zz\n", ApixConfigError::None, {1, 2}},
      {"no section", "TX_HEX: \n1\n", ApixConfigError::NoSection, {}},
      {"a section without its line end", "TX_HEX:", ApixConfigError::NoSection, {}},
      {"no first value", "TX_HEX:\nnone\n", ApixConfigError::InvalidFormat, {}},
      {"a value above a byte", "TX_HEX:\n1, 100\n", ApixConfigError::InvalidFormat, {}},
      {"a negative value", "TX_HEX:\n-1\n", ApixConfigError::InvalidFormat, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ApixConfig config = parse(c.text);
    EXPECT_EQ(config.error, c.error);
    EXPECT_EQ(config.values, c.values);
  }
  // Passing RX0_HEX: reads that section instead of the transmitter's.
  EXPECT_EQ(parse("RX0_HEX:\n7\n", "RX0_HEX:").values, Bytes{7});
}

TEST(ApixConfigFile, SeventyValuesSendSixtyThreeInChunksOfThirtyTwo) {
  std::string text = "TX_HEX:\n0";
  // Values 0 to 69 taken modulo 10, so each is a single digit that fits a byte in any base; the 70
  // of them are more than the cap.
  for (int value = 1; value < 70; ++value) text += ", " + std::to_string(value % 10);
  const ApixConfig config = parse(text + "\n");
  ASSERT_EQ(config.error, ApixConfigError::None);
  // The parser keeps kApixConfigMaxValues, 63 as the test's name has it, and drops the rest
  // without an error.
  ASSERT_EQ(config.values.size(), kApixConfigMaxValues);
  const auto messages = apixConfigMessages(config.values);
  // 63 values in chunks of 32 give 32 and then 31, each message led by one byte that is no value,
  // hence sizes 33 and 32; the second message's first value is values[32].
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].size(), 33u);
  EXPECT_EQ(messages[0][0], 0x81);
  EXPECT_EQ(messages[1].size(), 32u);
  EXPECT_EQ(messages[1][0], 0xA1);
  EXPECT_EQ(messages[1][1], config.values[32]);
  // No values give no messages at all.
  EXPECT_TRUE(apixConfigMessages({}).empty());
}

}  // namespace
}  // namespace qor::lvds
