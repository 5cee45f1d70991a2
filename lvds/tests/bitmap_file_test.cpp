// Bitmap files: what the library writes, PIL (an independent reader) reads with the same pixels, and what PIL writes,
// the library loads with the same pixels, at padded and unpadded widths, 24 and 32 bits, both row orders. PIL knows
// only the common 14-byte file header; the library's header is 16 bytes (two zero bytes after "BM"), so the helper
// script converts between the layouts explicitly (bitmap_pil.py). Files whose headers lie are refused with their code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_lvds.h"
#include "qor_test/file_faults.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPort = 0;  // failures are recorded for the process
// Every case's files go here; SetUp creates the folder.
constexpr char kDirectory[] = "/tmp/bitmaps/";

std::string lastError() { return Qor_GetLastErrorDescription(); }

// The whole file as bytes; a missing file gives an empty vector.
Bytes readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// The stream is a temporary, closed when the statement ends, so the file is complete before it is
// read or loaded.
void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Pixels of a case, rows top-down and packed, every byte telling its row and place.
Bytes pixelsOf(uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
  Bytes pixels(size_t{width} * height * bytesPerPixel);
  // i * 13 + 7 kept to a byte gives 7, 20, 33, 46 and so on; 13 is odd, so 256 bytes pass before a
  // value repeats, and a byte copied to the wrong place or row differs from the one expected.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 13 + 7);
  return pixels;
}

// The first three bytes of each pixel, as PIL gives them back.
Bytes colourBytes(const Bytes& pixels, uint32_t bytesPerPixel) {
  Bytes colours;
  // Steps by bytesPerPixel and keeps three bytes each, so a 32-bit pixel loses its fourth.
  for (size_t i = 0; i < pixels.size(); i += bytesPerPixel) colours.insert(colours.end(), &pixels[i], &pixels[i] + 3);
  return colours;
}

// The padded rows of packed ones, top-down or bottom-up.
Bytes paddedRows(const Bytes& pixels, uint32_t width, uint32_t height, uint32_t bitsPerPixel, bool bottomUp) {
  // rowBytes is the packed row; stride rounds the row's bits up to a multiple of 32: width 3 at 24
  // bits packs 9 bytes, and (72 + 31) / 32 * 4 = 12.
  const size_t rowBytes = size_t{width} * bitsPerPixel / 8;
  const size_t stride = (size_t{width} * bitsPerPixel + 31) / 32 * 4;
  // Padding bytes stay 0.
  Bytes rows(stride * height, 0);
  for (uint32_t row = 0; row < height; ++row) {
    // Bottom-up, output row 0 takes the last source row.
    const uint32_t source = bottomUp ? height - 1 - row : row;
    std::memcpy(rows.data() + row * stride, pixels.data() + source * rowBytes, rowBytes);
  }
  return rows;
}

// Runs the PIL helper; its output lines.
std::vector<std::string> pil(const std::string& arguments) {
  // QOR_LVDS_BITMAP_PIL is the helper's command; its output is read line by line, at most 255
  // characters a line, with the newline cut.
  FILE* output = popen((std::string(QOR_LVDS_BITMAP_PIL) + " " + arguments).c_str(), "r");
  EXPECT_NE(output, nullptr);
  if (output == nullptr) return {};
  std::vector<std::string> lines;
  char line[256];
  while (std::fgets(line, sizeof line, output) != nullptr) lines.emplace_back(line, std::strcspn(line, "\n"));
  // A nonzero exit status fails the test, but the lines read are still returned.
  EXPECT_EQ(pclose(output), 0) << "PIL helper " << arguments;
  return lines;
}

// code is the load's result; file, offset and pixelSize are filled only when it is 0.
struct Loaded {
  uint32_t code = 0;
  Bytes file;
  uint32_t offset = 0;
  uint32_t pixelSize = 0;
};

Loaded load(const std::string& path) {
  Loaded loaded;
  uint8_t* image = nullptr;
  uint32_t fileSize = 0;
  loaded.code =
      Qor_Lvds_LoadBitmapDataFromFile(kPort, path.c_str(), &image, &fileSize, &loaded.offset, &loaded.pixelSize);
  // On success the library hands over a buffer that is copied here and freed with free; on failure
  // the pointer must stay null.
  if (loaded.code == 0) {
    loaded.file.assign(image, image + fileSize);
    std::free(image);
  } else {
    EXPECT_EQ(image, nullptr) << "no image after a failed load";
  }
  return loaded;
}

// pixels is taken by value and grown with zeros to room, so the length passed is at least room;
// room 0 passes the pixels as they are. Width and height are cut to 16 bits.
uint32_t save(const std::string& path, Qor_Lvds_BitmapMode_t mode, uint32_t width, uint32_t height, uint8_t bits,
              Bytes pixels, size_t room = 0) {
  pixels.resize(std::max(pixels.size(), room));
  return Qor_Lvds_SaveBitmapToFile(kPort, mode, static_cast<uint16_t>(width), static_cast<uint16_t>(height), bits,
                                   static_cast<uint32_t>(pixels.size()), pixels.data(), path.c_str());
}

// Reads a field at any offset by copying its bytes, so no alignment is needed.
template <class T>
T fieldAt(const Bytes& bytes, size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

class BitmapFiles : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(kDirectory); }
  static std::string path(const std::string& name) { return kDirectory + name; }
};

struct Shape {
  uint32_t width;
  uint8_t bits;
};
// Widths whose 24-bit rows need 3, 2, 1 and no padding bytes, and 32-bit rows, which never need any.
constexpr Shape kShapes[] = {{1, 24}, {2, 24}, {3, 24}, {4, 24}, {5, 24}, {1, 32}, {3, 32}, {4, 32}};
constexpr uint32_t kHeight = 3;

// For example 5x3_24_bottom_up.bmp; the PIL cases prefix pil_.
std::string caseName(const Shape& shape, Qor_Lvds_BitmapMode_t mode) {
  return std::to_string(shape.width) + "x" + std::to_string(kHeight) + "_" + std::to_string(shape.bits) +
         (mode == QOR_LVDS_BITMAP_TOP_DOWN ? "_top_down" : "_bottom_up") + ".bmp";
}

TEST_F(BitmapFiles, AThreePixelRowIsPaddedAndTheHeadersAreTheLibrarysOwn) {
  // 3 pixels of 24 bits in 2 rows, with room for 24 bytes, the padded size.
  const Bytes pixels = pixelsOf(3, 2, 3);
  ASSERT_EQ(save(path("golden.bmp"), QOR_LVDS_BITMAP_TOP_DOWN, 3, 2, 24, pixels, 24), 0u) << lastError();
  const Bytes file = readFile(path("golden.bmp"));
  // File size 80 = 56 header bytes + 24 pixel bytes, pixel offset 56; info header size 40, width
  // 3, height 0xFFFFFFFE (-2, top-down), 1 plane, 24 bits, no compression, image size 24.
  Bytes expected = {'B', 'M', 0, 0, 80, 0, 0, 0, 0,    0,    0,    0,    56, 0, 0,  0,  // 16-byte file header
                    40,  0,   0, 0, 3,  0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1,  0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0};
  // The rest of the info header, up to offset 56, is zero.
  expected.resize(56, 0);
  const Bytes rows = paddedRows(pixels, 3, 2, 24, false);
  ASSERT_EQ(rows.size(), 24u) << "9 bytes a row, 12 with padding";
  expected.insert(expected.end(), rows.begin(), rows.end());
  EXPECT_EQ(file, expected);
}

TEST_F(BitmapFiles, WhatTheLibraryWritesReadsBackThroughTheLibraryAndThroughPil) {
  std::string files;
  for (const Shape& shape : kShapes) {
    for (Qor_Lvds_BitmapMode_t mode : {QOR_LVDS_BITMAP_TOP_DOWN, QOR_LVDS_BITMAP_BOTTOM_UP}) {
      const std::string name = caseName(shape, mode);
      SCOPED_TRACE(name);
      const Bytes pixels = pixelsOf(shape.width, kHeight, shape.bits / 8);
      // The room for the padded rows and no more.
      const size_t room = (size_t{shape.width} * shape.bits + 31) / 32 * 4 * kHeight;
      // Width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16 bytes a row and 48 for three rows.
      ASSERT_EQ(save(path(name), mode, shape.width, kHeight, shape.bits, pixels, room), 0u) << lastError();
      const Loaded loaded = load(path(name));
      ASSERT_EQ(loaded.code, 0u) << lastError();
      // Offsets follow the 16-byte layout: width at 20, height at 24 (negative for top-down), bits
      // at 30.
      EXPECT_EQ(fieldAt<int32_t>(loaded.file, 20), int32_t(shape.width));
      EXPECT_EQ(fieldAt<int32_t>(loaded.file, 24),
                mode == QOR_LVDS_BITMAP_TOP_DOWN ? -int32_t(kHeight) : int32_t(kHeight));
      EXPECT_EQ(fieldAt<uint16_t>(loaded.file, 30), shape.bits);
      EXPECT_EQ(loaded.offset, 56u);
      // pixelSize is exactly the padded rows' size.
      EXPECT_EQ(loaded.pixelSize, room);
      const Bytes rows(loaded.file.begin() + loaded.offset, loaded.file.end());
      EXPECT_EQ(rows, paddedRows(pixels, shape.width, kHeight, shape.bits, mode == QOR_LVDS_BITMAP_BOTTOM_UP));
      // The paths are gathered for one helper run, which prints one "width height" line per file
      // in the order given and writes a .raw file beside each.
      files += " " + path(name);
    }
  }
  const auto sizes = pil("read" + files);
  size_t index = 0;
  for (const Shape& shape : kShapes) {
    for (Qor_Lvds_BitmapMode_t mode : {QOR_LVDS_BITMAP_TOP_DOWN, QOR_LVDS_BITMAP_BOTTOM_UP}) {
      const std::string name = caseName(shape, mode);
      SCOPED_TRACE(name);
      // Stops before reading past the lines the helper printed.
      ASSERT_LT(index, sizes.size());
      EXPECT_EQ(sizes[index++], std::to_string(shape.width) + " " + std::to_string(kHeight));
      // PIL gives the image top-down whatever the file's row order.
      EXPECT_EQ(readFile(path(name) + ".raw"),
                colourBytes(pixelsOf(shape.width, kHeight, shape.bits / 8), shape.bits / 8));
    }
  }
}

TEST_F(BitmapFiles, WhatPilWritesTheLibraryLoadsWithTheSamePixels) {
  std::string arguments;
  for (const Shape& shape : kShapes) {
    const std::string name = "pil_" + caseName(shape, QOR_LVDS_BITMAP_BOTTOM_UP);
    // Each shape's packed pixels go to a .in file for the helper.
    writeFile(path(name) + ".in", pixelsOf(shape.width, kHeight, shape.bits / 8));
    // Five arguments for each bitmap: input file, width, height, bits and output path.
    arguments += " " + path(name) + ".in " + std::to_string(shape.width) + " " + std::to_string(kHeight) + " " +
                 std::to_string(shape.bits) + " " + path(name);
  }
  // The output is not needed; pil still fails the test on a nonzero exit.
  pil("write" + arguments);
  for (const Shape& shape : kShapes) {
    const std::string name = "pil_" + caseName(shape, QOR_LVDS_BITMAP_BOTTOM_UP);
    SCOPED_TRACE(name);
    const Loaded loaded = load(path(name));
    ASSERT_EQ(loaded.code, 0u) << lastError();
    ASSERT_EQ(fieldAt<int32_t>(loaded.file, 24), int32_t(kHeight)) << "PIL stores rows bottom-up";
    // Only pixelSize bytes from the offset are compared, so nothing after the pixel array counts.
    const Bytes rows(loaded.file.begin() + loaded.offset, loaded.file.begin() + loaded.offset + loaded.pixelSize);
    EXPECT_EQ(rows, paddedRows(pixelsOf(shape.width, kHeight, shape.bits / 8), shape.width, kHeight, shape.bits, true));
  }
}

// Headers of a 2x2 24-bit file, changed field by field.
Bytes validFile() {
  // 2 pixels of 24 bits make 6 bytes a row, 8 padded, 16 for two rows; file size 72 = 56 + 16,
  // offset 56, image size 16 at offset 36.
  Bytes file = {'B', 'M', 0, 0, 72, 0, 0, 0, 0, 0, 0,  0, 56, 0, 0, 0, 40, 0, 0, 0,
                2,   0,   0, 0, 2,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 16, 0, 0, 0};
  // Pixel bytes are 0x5A; the header bytes from 40 to 56 are then set back to zero.
  file.resize(72, 0x5A);
  std::fill(file.begin() + 40, file.begin() + 56, 0);
  return file;
}

template <class T>
Bytes withField(Bytes file, size_t offset, T value) {
  // The file is taken by value, so each case changes its own copy.
  std::memcpy(file.data() + offset, &value, sizeof value);
  return file;
}

Bytes shortened(Bytes file, size_t size) {
  file.resize(size);
  return file;
}

TEST_F(BitmapFiles, AFileThatLiesAboutItselfIsRefusedWithItsCode) {
  // Each case changes one field of an otherwise valid file. The 14-byte case writes 72 at offset
  // 2, where that layout keeps the size, which leaves zeros at 4 to 7, so the 16-byte layout reads
  // a file size of 0. Height 3 needs 24 bytes of rows against 16, pixel size 15 is below 16,
  // offset 40 lies inside the headers, and INT32_MIN has no positive height.
  const struct {
    const char* name;
    Bytes file;
    uint32_t code;
    const char* text;
  } cases[] = {
      {"shorter than its headers", shortened(validFile(), 55), 0x2060003, "no valid bitmap file"},
      {"no magic", withField<uint8_t>(validFile(), 1, 'X'), 0x2060003, "no valid bitmap file"},
      {"compressed", withField<uint32_t>(validFile(), 32, 1), 0x2060003, "not a valid uncompressed bitmap"},
      {"file size larger than the file", withField<uint32_t>(validFile(), 4, 73), 0x2060003,
       "reported file size is corrupt"},
      {"pixel size beyond the file", withField<uint32_t>(validFile(), 36, 0xFFFFFFF0), 0x2060003,
       "reported file size is corrupt"},
      {"pixel size below the rows", withField<uint32_t>(validFile(), 36, 15), 0x2060003,
       "reported file size is corrupt"},
      {"rows beyond the file", withField<int32_t>(validFile(), 24, 3), 0x2060003, "reported file size is corrupt"},
      {"pixel offset beyond the file", withField<uint32_t>(validFile(), 12, 0x7FFFFFFF), 0x2060003,
       "no valid bitmap file"},
      {"pixel offset inside the headers", withField<uint32_t>(validFile(), 12, 40), 0x2060003, "no valid bitmap file"},
      {"the common 14-byte header", withField<uint32_t>(validFile(), 2, 72), 0x2060003,
       "reported file size is corrupt"},
      {"no width", withField<int32_t>(validFile(), 20, 0), 0x2060003, "no valid bitmap file"},
      {"negative width", withField<int32_t>(validFile(), 20, -2), 0x2060003, "no valid bitmap file"},
      {"lowest height", withField<int32_t>(validFile(), 24, INT32_MIN), 0x2060003, "no valid bitmap file"},
      {"two planes", withField<uint16_t>(validFile(), 28, 2), 0x2060003, "no valid bitmap file"},
      {"1 bit per pixel", withField<uint16_t>(validFile(), 30, 1), 0x2060003, "no valid bitmap file"},
      {"33 bits per pixel", withField<uint16_t>(validFile(), 30, 33), 0x2060003, "no valid bitmap file"},
      {"short info header", withField<uint32_t>(validFile(), 16, 12), 0x2060003, "no valid bitmap file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path("lie.bmp"), c.file);
    // Each case overwrites the same path, so each load sees only its own bytes.
    EXPECT_EQ(load(path("lie.bmp")).code, c.code);
    EXPECT_NE(lastError().find(c.text), std::string::npos) << lastError();
  }
  // A missing file has its own code, not the bitmap one.
  EXPECT_EQ(load(path("missing.bmp")).code, QOR_ERR_API_FILE_NOT_FOUND);

  // A pixel size of 0 stands for the padded rows, in the image too.
  writeFile(path("zero.bmp"), withField<uint32_t>(validFile(), 36, 0));
  const Loaded loaded = load(path("zero.bmp"));
  ASSERT_EQ(loaded.code, 0u) << lastError();
  // Two rows of 6 bytes padded to 8 give 16.
  EXPECT_EQ(loaded.pixelSize, 16u);
  EXPECT_EQ(fieldAt<uint32_t>(loaded.file, 36), 16u);
}

TEST_F(BitmapFiles, PixelArraysAreCheckedBeforeTheirFirstByteMoves) {
  // 3 pixels of 24 bits: 9 bytes a row, 12 padded; two rows.
  Bytes data = pixelsOf(3, 2, 3);
  // The last 6 bytes are 0xEE, room for the padding.
  data.resize(24, 0xEE);
  const Bytes before = data;
  // Each of three refusals breaks one rule: a 23-byte buffer below the 24 padded bytes, 17 bytes
  // given against the 18 that two packed rows need, and 12 bits a pixel; data must stay as it was
  // after all three.
  uint32_t size = 18;
  EXPECT_EQ(Qor_Lvds_Bitmap_BuildPixelArray(kPort, false, 3, 2, 24, 23, &size, data.data()), 0x2060005u);
  EXPECT_NE(lastError().find("internal pixel buffer is too small"), std::string::npos) << lastError();
  size = 17;
  EXPECT_EQ(Qor_Lvds_Bitmap_BuildPixelArray(kPort, false, 3, 2, 24, 24, &size, data.data()), 0x2060005u)
      << "fewer bytes than two rows";
  size = 18;
  EXPECT_EQ(Qor_Lvds_Bitmap_BuildPixelArray(kPort, false, 3, 2, 12, 24, &size, data.data()), 0x2060005u);
  EXPECT_EQ(data, before);

  // With true, the 18 packed bytes are padded to 24 in place with the rows reversed, as paddedRows
  // does bottom-up, and size becomes 24.
  ASSERT_EQ(Qor_Lvds_Bitmap_BuildPixelArray(kPort, true, 3, 2, 24, 24, &size, data.data()), 0u) << lastError();
  EXPECT_EQ(size, 24u);
  EXPECT_EQ(data, paddedRows(Bytes(before.begin(), before.begin() + 18), 3, 2, 24, true));

  // 32-bit rows in their order need no conversion; reversed, they are.
  Bytes wide = pixelsOf(2, 3, 4);
  const Bytes original = wide;
  size = 24;
  // 2 pixels of 32 bits make 8-byte rows, already a multiple of 4, so with false the buffer is
  // unchanged.
  ASSERT_EQ(Qor_Lvds_Bitmap_BuildPixelArray(kPort, false, 2, 3, 32, 24, &size, wide.data()), 0u);
  EXPECT_EQ(wide, original);
  ASSERT_EQ(Qor_Lvds_Bitmap_BuildPixelArray(kPort, true, 2, 3, 32, 24, &size, wide.data()), 0u);
  EXPECT_EQ(wide, paddedRows(original, 2, 3, 32, true));
}

TEST_F(BitmapFiles, RefusedSavesWriteNothingAndAFailedWriteLeavesNoHalfFile) {
  const Bytes pixels = pixelsOf(3, 2, 3);
  // Mode 2, a 23-byte buffer and width 0 are refused before any file is opened, so none of the
  // three paths exists afterwards.
  EXPECT_EQ(save(path("mode.bmp"), Qor_Lvds_BitmapMode_t(2), 3, 2, 24, pixels, 24), 0x206000Bu);
  EXPECT_NE(lastError().find("bitmap mode 2 is unknown"), std::string::npos) << lastError();
  EXPECT_EQ(save(path("room.bmp"), QOR_LVDS_BITMAP_TOP_DOWN, 3, 2, 24, pixels, 23), 0x2060005u);
  EXPECT_EQ(save(path("empty.bmp"), QOR_LVDS_BITMAP_TOP_DOWN, 0, 2, 24, pixels, 24), 0x2060005u);
  for (const char* name : {"mode.bmp", "room.bmp", "empty.bmp"}) EXPECT_FALSE(std::filesystem::exists(path(name)));

  // A path in a missing folder fails on open, and the message includes the system's text for
  // ENOENT.
  EXPECT_EQ(save(path("no/such/folder.bmp"), QOR_LVDS_BITMAP_TOP_DOWN, 3, 2, 24, pixels, 24), 0x2060003u);
  EXPECT_NE(lastError().find(std::strerror(ENOENT)), std::string::npos) << lastError();
  // A device that takes no byte, written straight: the first write fails, and the device stays.
  EXPECT_EQ(save("/dev/full", QOR_LVDS_BITMAP_TOP_DOWN, 3, 2, 24, pixels, 24), 0x2060003u);
  EXPECT_NE(lastError().find("error writing bitmap file header to '/dev/full'"), std::string::npos) << lastError();
  // The device node still exists after the failed save.
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

// A save that the disk cannot take whole (it fills after 64 KiB) fails and leaves the old bitmap byte for byte, with
// nothing beside it; a save that fits replaces it whole, and a link to it stays a link. A file of two names is
// written in place, so both hold the new bitmap.
TEST_F(BitmapFiles, ASaveThatCannotBeWrittenWholeLeavesTheOldFile) {
  const qor::test::TemporaryDirectory directory;
  const std::string target = directory.file("frame.bmp");
  const Bytes old = {'o', 'l', 'd'};
  writeFile(target, old);
  // 200 x 200 x 3 is 120000 pixel bytes, beyond the 64 KiB limit.
  const Bytes large = pixelsOf(200, 200, 3);
  {
    // The limit holds only inside this block.
    const qor::test::FileSizeLimit fullDisk(64 * 1024);
    EXPECT_EQ(save(target, QOR_LVDS_BITMAP_BOTTOM_UP, 200, 200, 24, large), 0x2060003u);
  }
  EXPECT_NE(lastError().find("error writing RGB data to '" + target + "'"), std::string::npos) << lastError();
  // The old three bytes stay, and the folder holds only frame.bmp, so no partial file is left
  // beside it.
  EXPECT_EQ(readFile(target), old);
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"frame.bmp"});

  const std::string link = directory.file("latest.bmp");
  std::filesystem::create_symlink(target, link);
  // Saved through the link: the link stays a link, and the target and the link read the same
  // bytes.
  ASSERT_EQ(save(link, QOR_LVDS_BITMAP_TOP_DOWN, 200, 200, 24, large), 0u) << lastError();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(load(target).file, readFile(link));
  // 16 + 40 header bytes and 200 rows of 600 bytes, already a multiple of 4, so no padding.
  EXPECT_EQ(load(target).file.size(), 16u + 40u + 200u * 600u);

  const std::string second = directory.file("second.bmp");
  std::filesystem::create_hard_link(target, second);
  // A save through one of two hard-linked names: both read the new 80-byte bitmap (56 + 2 rows of
  // 12), and the link count stays 2, so the file was not replaced by a new one.
  ASSERT_EQ(save(target, QOR_LVDS_BITMAP_TOP_DOWN, 3, 2, 24, pixelsOf(3, 2, 3), 24), 0u) << lastError();
  EXPECT_EQ(readFile(second), readFile(target));
  EXPECT_EQ(load(second).file.size(), 16u + 40u + 2u * 12u);
  EXPECT_EQ(std::filesystem::hard_link_count(target), 2u);
}

}  // namespace
