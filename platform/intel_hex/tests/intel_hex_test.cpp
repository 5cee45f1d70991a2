// The Intel HEX reader against texts that srec_cat (srecord) writes from known images, and against damaged texts,
// which give 0 from both calls and leave the buffer untouched.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "IntelHex.h"
#include "qor_test/files.hpp"
#include "srec_cat_fixture.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
// A prefill byte: a buffer byte that still holds it was left alone by ReadHexBuffer.
constexpr uint8_t kUntouched = 0xA5;

// The bytes come from a seeded Mersenne Twister with each output cut to its low 8 bits, so a case
// with the same seed always gets the same bytes.
Bytes pattern(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(length);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// The image the text gives, read into a buffer prefilled with kUntouched and larger than needed; what
// GetDataBufferSize said is checked against ReadHexBuffer's length.
Bytes image(const std::string& text) {
  const uint32_t size = GetDataBufferSize(text.data(), static_cast<uint32_t>(text.size()));
  // The buffer is 16 bytes longer than the image, so a buffer that is too small can never be why
  // ReadHexBuffer refuses; the spare tail is dropped by the resize below.
  Bytes buffer(size + 16, kUntouched);
  const uint32_t length = ReadHexBuffer(text.data(), static_cast<uint32_t>(text.size()), buffer.data(),
                                        static_cast<uint32_t>(buffer.size()));
  EXPECT_EQ(length, size);
  // An invalid text gives a length of 0, so the image comes back empty.
  buffer.resize(length);
  return buffer;
}

class SrecCat : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, which is why it gets the string's mutable data; each
    // test then works in a directory of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "intel_hex_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // A failed read gives an empty text, which image turns into an empty image, so the comparison
  // fails instead of the test crashing.
  std::string hexText(const std::vector<qor::test::HexPiece>& pieces, const std::vector<std::string>& options = {}) {
    const std::string path = (directory_ / "image.hex").string();
    EXPECT_TRUE(qor::test::writeIntelHex(path, pieces, options)) << "srec_cat failed";
    return qor::test::readFile(path).value_or("");
  }

  std::filesystem::path directory_;
};

TEST_F(SrecCat, ImagesComeBackByteForByteWhateverTheAddressingAndRecordLength) {
  struct Case {
    const char* what;
    uint32_t address;
    size_t length;
    std::vector<std::string> options;
  };
  // 0xFFF0 + 200000 crosses several 64 KiB pages. 0xFFFFFF00 + 256 ends at exactly 0x100000000,
  // the highest end that walkRecords still accepts.
  const Case cases[] = {
      {"a few bytes at 0", 0, 5, {}},
      {"across 64 KiB pages (extended linear records)", 0xFFF0, 200000, {}},
      {"at the loader's address", 0xC0000000, 4096, {}},
      {"at the firmware's address, long records", 0xA1000000, 70000, {"-Output_Block_Size", "255"}},
      {"segmented addressing (extended segment records)", 0x12340, 70000, {"--address-length=3"}},
      {"up to the last address", 0xFFFFFF00, 256, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The seed mixes the address and the length, so each case gets different bytes.
    const Bytes bytes = pattern(c.length, c.address ^ static_cast<uint32_t>(c.length));
    EXPECT_EQ(image(hexText({{c.address, bytes}}, c.options)), bytes);
  }
}

TEST_F(SrecCat, GapsKeepTheBufferAndTheImageStartsAtTheLowestAddress) {
  const Bytes high = pattern(100, 1), low = pattern(30, 2);
  // srec_cat writes the pieces in address order; the image spans 0x1000 .. 0x1400 + 100.
  const Bytes result = image(hexText({{0x1400, high}, {0x1000, low}}));
  // From 0x1000 to 0x1400 is 0x400 bytes, and the high piece adds 100, so the image is 1124 bytes.
  ASSERT_EQ(result.size(), 0x400u + 100u);
  EXPECT_TRUE(std::equal(low.begin(), low.end(), result.begin()));
  // No record gives bytes 30 to 0x3FF, so they keep the prefill.
  EXPECT_TRUE(std::all_of(result.begin() + 30, result.begin() + 0x400, [](uint8_t b) { return b == kUntouched; }));
  EXPECT_TRUE(std::equal(high.begin(), high.end(), result.begin() + 0x400));
}

TEST(IntelHex, DamagedOrIncompleteTextsGiveNothingAndLeaveTheBuffer) {
  // The checksum is worked out like this: 04+00+00+00+01+02+03+04 = 0x0E, and 0x100 - 0x0E = 0xF2.
  const std::string good = ":0400000001020304F2\n:00000001FF\n";
  ASSERT_EQ(GetDataBufferSize(good.data(), static_cast<uint32_t>(good.size())), 4u);
  struct Case {
    const char* what;
    std::string text;
  };
  // In the 4 GiB case the base is 0xFFFF << 16 and the offset is 0xFFFF, so two bytes end at
  // 0x100000001. In the too-large case the bytes sit at 0 and 0x10000000, a span of 0x10000001,
  // which is above the 256 MiB limit.
  const Case cases[] = {
      {"a wrong checksum", ":0400000001020304F3\n:00000001FF\n"},
      {"no end record (a truncated file)", ":0400000001020304F2\n"},
      {"cut inside a record", ":0400000001020304F2\n:000000"},
      {"a record shorter than its length", ":0400000001020304\n:00000001FF\n"},
      {"not a hex digit", ":04000000010203G4F1\n:00000001FF\n"},
      {"text before a record", "x:0400000001020304F2\n:00000001FF\n"},
      {"a record after the end record", ":00000001FF\n:0400000001020304F2\n"},
      {"an unknown record type", ":0400000601020304EC\n:00000001FF\n"},
      {"an address record of the wrong length", ":03000004000100F8\n:0400000001020304F2\n:00000001FF\n"},
      {"an end record with data", ":01000001AA54\n"},
      {"no data at all", ":00000001FF\n"},
      {"empty", ""},
      {"data above 4 GiB", ":02000004FFFFFC\n:02FFFF00AABB9B\n:00000001FF\n"},
      {"an image larger than the reader takes",
       ":020000040000FA\n:01000000AA55\n:020000041000EA\n:01000000BB44\n:00000001FF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto length = static_cast<uint32_t>(c.text.size());
    EXPECT_EQ(GetDataBufferSize(c.text.data(), length), 0u);
    Bytes buffer(64, kUntouched);
    EXPECT_EQ(ReadHexBuffer(c.text.data(), length, buffer.data(), static_cast<uint32_t>(buffer.size())), 0u);
    EXPECT_EQ(buffer, Bytes(64, kUntouched));
  }
}

TEST(IntelHex, ABufferSmallerThanTheImageOrNoneIsRefused) {
  const std::string text = ":0400000001020304F2\n:00000001FF\n";
  Bytes buffer(3, kUntouched);
  // The image is 4 bytes, so a 3-byte buffer is refused.
  EXPECT_EQ(ReadHexBuffer(text.data(), static_cast<uint32_t>(text.size()), buffer.data(), 3), 0u);
  EXPECT_EQ(buffer, Bytes(3, kUntouched));
  EXPECT_EQ(ReadHexBuffer(text.data(), static_cast<uint32_t>(text.size()), nullptr, 4), 0u);
  EXPECT_EQ(GetDataBufferSize(nullptr, 10), 0u);
  // The length bounds the text: the end record beyond it is not read.
  EXPECT_EQ(GetDataBufferSize(text.data(), 20), 0u);
}

TEST(IntelHex, LowerCaseDigitsStartRecordsAndLaterBytesOfOneAddressStand) {
  const std::string text =
      ":0400000001020304f2\r\n:0400000305000000f4\n:0400000501020304ed\n:01000200aa53\n:00000001ff\n";
  // The start records of types 03 and 05 add nothing to the image. The later record writes 0xAA at
  // address 2 over 0x03, and the CRLF between records counts as blanks.
  EXPECT_EQ(image(text), (Bytes{0x01, 0x02, 0xAA, 0x04}));
}

}  // namespace
