// The frame generator end to end against the emulated generator, on the model with 1,036-byte queues (1,000-byte
// upload chunks) and on the second-generation model: uploads that come back byte for byte, previews saved as bitmaps
// with every pixel predicted, displays and properties byte-exact, the port's time-out raised and set back, and a
// generator that lies about its chunks refused without an endless read or an allocation it asks for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generator_road_fixture.hpp"
#include "qor_emulator/frame.hpp"
#include "qor_test/file_faults.hpp"
#include "qor_test/files.hpp"
#include "qor_test/refused_calls.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;
using emulator::LvdsGeneratorFirmware;
using emulator::RecordBytes;
using ChunkFault = LvdsGeneratorFirmware::ChunkFault;
namespace gen = qor::lvds_generator;

constexpr char kBitmap[] = "/tmp/upload.bmp";
constexpr char kReadBack[] = "/tmp/read_back.bmp";
constexpr char kPreview[] = "/tmp/preview.bmp";
// The emulated generator delays its answers by 800 ms, beyond this 500 ms time-out. A delayed
// command succeeds only if the library raised the port's time-out for it.
constexpr uint32_t kShortTimeoutMs = 500;
constexpr auto kLongerThanTheTimeout = std::chrono::milliseconds(800);

// Both generator models run the same tests through this fixture; uploadComesBackByteForByte is
// shared by the tests of each model.
class GeneratorRoad : public LvdsGeneratorRoad {
 protected:
  explicit GeneratorRoad(uint32_t model = kGeneratorModel) : LvdsGeneratorRoad(model) {}

  void uploadComesBackByteForByte(uint32_t port);
};

class ComboGeneratorRoad : public GeneratorRoad {
 protected:
  ComboGeneratorRoad() : GeneratorRoad(kComboModel) {}
};

// A grabber that generates nothing.
class GrabberModelRoad : public GeneratorRoad {
 protected:
  GrabberModelRoad() : GeneratorRoad(80) {}
};

// The byte b of pixel (x, y), y counted from the top: every pixel a test can predict.
uint8_t pixelByte(uint32_t x, uint32_t y, uint32_t b) { return static_cast<uint8_t>(x * 3 + y * 7 + b * 101); }

// A bitmap file in the library's layout (16-byte file header), written here independently of the library.
Bytes bitmapFile(uint32_t width, uint32_t height, uint32_t bitsPerPixel, bool bottomUp) {
  // The stride rounds a row's bits up to whole 32-bit words. For example, 123 pixels of 24 bits
  // are 2,952 bits, (2,952 + 31) / 32 = 93 words, so 372 bytes: 369 bytes of pixels and 3 of
  // padding.
  const uint32_t stride = (bitsPerPixel * width + 31) / 32 * 4;
  const uint32_t size = stride * height;
  // A top-down bitmap stores its height negated. The cast keeps the two's-complement bits of
  // -height in the unsigned field.
  const uint32_t storedHeight = bottomUp ? height : static_cast<uint32_t>(-static_cast<int32_t>(height));
  // 'BM', a 2-byte zero, the file size, 4 zero bytes and the pixel offset make the 16-byte file
  // header. The 40-byte info header follows, so pixels begin at 56. Width lands at offset 20,
  // height at 24, bits per pixel at 30 and the pixel byte count at 36.
  Bytes file = RecordBytes()
                   .u8('B')
                   .u8('M')
                   .u16(0)
                   .u32(size + 56)
                   .u32(0)
                   .u32(56)
                   .u32(40)
                   .u32(width)
                   .u32(storedHeight)
                   .u16(1)
                   .u16(bitsPerPixel)
                   .u32(0)
                   .u32(size)
                   .zeros(16);
  for (uint32_t row = 0; row < height; ++row) {
    // For a bottom-up file the first stored row is the image's last, so pixelByte still gets y
    // counted from the top.
    const uint32_t y = bottomUp ? height - 1 - row : row;
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t b = 0; b < bitsPerPixel / 8; ++b) file.push_back(pixelByte(x, y, b));
    }
    // Each row is padded with zeros up to the stride. With 123 pixels of 24 bits, that is 3 bytes.
    file.resize(file.size() + (stride - width * bitsPerPixel / 8), 0);
  }
  return file;
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
// A missing file gives no bytes, so it compares unequal to any non-empty expected file.
Bytes bytesOf(const std::optional<std::string>& text) { return text ? Bytes(text->begin(), text->end()) : Bytes{}; }

// The pixel rows of a bitmap the library saved, read back by its loader: rows top-down, unpadded.
struct ReadBitmap {
  // These fields are signed and kept as stored, so a top-down bitmap reads back with a negative
  // height.
  int32_t width = 0, height = 0;
  uint16_t bitsPerPixel = 0;
  Bytes rows;
};
ReadBitmap readBitmap(uint32_t port, const char* path) {
  uint8_t* image = nullptr;
  uint32_t size = 0, offset = 0, pixelSize = 0;
  // If the loader fails, the result is all zeros and empty, so every check on it fails instead of
  // reading an unset pointer.
  if (Qor_Lvds_LoadBitmapDataFromFile(port, path, &image, &size, &offset, &pixelSize) != 0) return {};
  ReadBitmap read;
  // The offsets are those of the library's layout as bitmapFile writes it: width at 20, height at
  // 24, bits per pixel at 30.
  std::memcpy(&read.width, image + 20, 4);
  std::memcpy(&read.height, image + 24, 4);
  std::memcpy(&read.bitsPerPixel, image + 30, 2);
  // rowBytes is the unpadded width of a row. For example, 9 pixels of 24 bits are 27 bytes within
  // a stride of 28.
  const uint32_t rowBytes = uint32_t(read.width) * read.bitsPerPixel / 8;
  const uint32_t stride = (uint32_t(read.bitsPerPixel) * uint32_t(read.width) + 31) / 32 * 4;
  const uint32_t rows = uint32_t(std::abs(read.height));
  for (uint32_t row = 0; row < rows; ++row) {
    // A positive height means bottom-up storage, so row 0 from the top is the last stored row.
    const uint32_t stored = read.height > 0 ? rows - 1 - row : row;
    read.rows.insert(read.rows.end(), image + offset + stored * stride, image + offset + stored * stride + rowBytes);
  }
  // The loader's buffer is owned by the caller and is released here once the rows are copied.
  std::free(image);
  return read;
}

TEST_F(GrabberModelRoad, TheGeneratorFunctionsCheckTheModelFirstAndThePropertiesOnlyTheInterface) {
  // A port of another interface, used only to show that the property call checks the interface
  // type.
  const uint32_t can = open(2);
  const uint32_t port = open(1);
  Qor_Lvds_FrameGenerator_FileInfo_t fileInfo{};
  Qor_Lvds_FrameGenerator_MemoryInfo_t memory{};
  Qor_Lvds_FrameGenerator_HardwareInfo_t hardware{};
  Qor_Lvds_FrameGenerator_HardwareInfo2_t hardware2{};
  const Qor_Lvds_FrameGenerator_DisplayBuffer_t buffer{};
  const Qor_Lvds_FrameGenerator_DisplayProperties_t properties{1, {}, {}};
  const Qor_Lvds_FrameGenerator_DisplayProperties2_t properties2{};
  uint8_t bytes[8] = {};
  uint32_t length = sizeof bytes;
  // The lambdas capture the out-structures and buffers by reference, so each call writes into
  // storage that lives through all the checks. Each call is checked against the grabber-model port
  // and the closed port with the code and text in notAGenerator.
  const NamedCall calls[] = {
      {"save", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_SaveFile(p, 1, kBitmap); }},
      {"delete", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_DeleteFile(p, 1); }},
      {"delete all", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_DeleteAll(p); }},
      {"file info", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_GetFileInfo(p, 1, &fileInfo); }},
      {"memory", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_GetMemoryInfo(p, &memory); }},
      {"preview", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_GetPreviewImage(p, 1, kPreview); }},
      {"image", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_GetImage(p, 1, kReadBack); }},
      {"display file", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_DisplayFile(p, 1); }},
      {"interleave", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_InterleaveFiles(p, 1, 2); }},
      {"colour", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_DisplayColour(p, 1, 2, 3, 4, 5); }},
      {"buffer", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_DisplayBuffer(p, &buffer, bytes); }},
      {"properties", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_SetDisplayProperties(p, &properties); }},
      {"properties 2", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_SetDisplayProperties2(p, &properties2); }},
      {"hardware", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_GetHardwareInfo(p, &hardware); }},
      {"hardware 2", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_GetHardwareInfo2(p, &hardware2); }},
      {"data write", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_Data_Write(p, 0, 1, bytes); }},
      {"data read", [&](uint32_t p) { return Qor_Lvds_FrameGenerator_Data_Read(p, 0, &length, bytes); }},
  };
  const WrongPort notAGenerator{QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE, "LVDS Frame Generator device expected"};
  expectEachRefusesOtherPorts(calls, notAGenerator, port, kClosedPort);
  EXPECT_FALSE(readFile(kReadBack)) << "a refused read-back creates no file";
  // Each recorded request is the controller command with parameter 4, so none of the refused calls
  // reached the generator.
  for (const auto& request : generator_->requests()) {
    EXPECT_EQ(request, std::make_pair(gen::kControllerCommand, uint8_t{4})) << "only the open's queries";
  }
  EXPECT_TRUE(data_->requests().empty());

  // The properties and the multiplexer's source are any LVDS port's.
  const uint8_t value[2] = {5, 6};
  EXPECT_EQ(Qor_Lvds_FrameGenerator_Property_SetById(can, 0, 1, 2, value), QOR_ERR_LVDS_WRONG_INTERFACE_TYPE);
  // The same grabber-model port that every generator call refused can set a property and the
  // multiplexer's source.
  ASSERT_EQ(Qor_Lvds_FrameGenerator_Property_SetById(port, 3, 11, 2, value), 0u) << lastError();
  EXPECT_EQ(generator_->property(3, 11), (Bytes{5, 6}));
  const Qor_Lvds_FrameGenerator_MuxSource_t source{1, 7, 8, 0};
  ASSERT_EQ(Qor_Lvds_FrameGenerator_MuxSource_Set(port, &source), 0u) << lastError();
  EXPECT_EQ(generator_->muxSource(), std::make_pair(uint8_t{7}, uint8_t{8}));
}

void GeneratorRoad::uploadComesBackByteForByte(uint32_t port) {
  const Bytes file = bitmapFile(123, 77, 24, true);
  ASSERT_TRUE(writeFile(kBitmap, text(file)));
  ASSERT_EQ(Qor_Lvds_FrameGenerator_SaveFile(port, 3, kBitmap), 0u) << lastError();
  EXPECT_EQ(generator_->file(3), file);
  uint32_t maximum = 0;
  ASSERT_EQ(Qor_GetParamSize(port, &maximum), 0u);
  // A chunk carries the largest parameter block less its head. The expected count rounds the file
  // size up to whole chunks.
  const size_t chunk = maximum - sizeof(gen::SaveChunkHead);
  EXPECT_EQ(requestsOf(gen::kSaveChunkCommand), (file.size() + chunk - 1) / chunk);

  // Reading the image back into kReadBack must give the uploaded file unchanged, headers included.
  ASSERT_EQ(Qor_Lvds_FrameGenerator_GetImage(port, 3, kReadBack), 0u) << lastError();
  EXPECT_EQ(bytesOf(readFile(kReadBack)), file) << "the image comes back as it was uploaded";

  Qor_Lvds_FrameGenerator_FileInfo_t info{};
  ASSERT_EQ(Qor_Lvds_FrameGenerator_GetFileInfo(port, 3, &info), 0u) << lastError();
  EXPECT_EQ(info.valid, 1u);
  EXPECT_EQ(info.bitsPerPixel, 24u);
  EXPECT_EQ(info.width, 123u);
  EXPECT_EQ(info.height, 77u);
  Qor_Lvds_FrameGenerator_MemoryInfo_t memory{};
  ASSERT_EQ(Qor_Lvds_FrameGenerator_GetMemoryInfo(port, &memory), 0u) << lastError();
  EXPECT_EQ(memory.fileCount, 1u);
  EXPECT_EQ(memory.files[0], 3u);
  EXPECT_EQ(memory.flag, 1u);
}

TEST_F(GeneratorRoad, AnUploadOfThousandByteChunksComesBackByteForByte) {
  const uint32_t port = open(1);
  uploadComesBackByteForByte(port);
  // 123 x 77 pixels of 24 bits: 28,644 bytes of file in chunks of 1,000.
  EXPECT_EQ(requestsOf(gen::kSaveChunkCommand), 29u);
  const auto frames = device_->recorder().frames();
  size_t chunks = 0;
  for (const auto& frame : frames) {
    if (frame.command() != gen::kSaveChunkCommand) continue;
    // The first parameter is the file slot, 3. The second is 0 on the first chunk and 1 on every
    // later one, so the generator can tell a new file from a continuation.
    const auto p = frame.parameters();
    EXPECT_EQ(p[0], 3u);
    EXPECT_EQ(p[1], chunks == 0 ? 0u : 1u) << "the continuation byte";
    EXPECT_LE(p.size(), kGeneratorParameterLength);
    ++chunks;
  }
}

TEST_F(ComboGeneratorRoad, AnUploadOfTheSecondGenerationComesBackByteForByte) {
  // With 32,744-byte chunks the 28,700-byte file fits in one chunk, which the count at the end
  // expects.
  generator_->setChunkSize(32744);
  const uint32_t port = open(1);
  EXPECT_EQ(Qor_Lvds_IsGenerator(port), 1u);
  EXPECT_EQ(Qor_Lvds_IsGrabber(port), 0u);
  uploadComesBackByteForByte(port);
  EXPECT_EQ(requestsOf(gen::kSaveChunkCommand), 1u);
}

TEST_F(GeneratorRoad, ABitmapThatLiesAboutItsSizesIsRefusedBeforeAnythingIsSent) {
  const uint32_t port = open(1);
  Bytes file = bitmapFile(10, 10, 24, false);
  const uint32_t lie = 100000;
  // Offset 36 is the header's pixel byte count. The real 10 × 10 × 24-bit image has 320 bytes (a
  // 30-byte row padded to 32), and the header claims 100,000 instead.
  std::memcpy(file.data() + 36, &lie, sizeof lie);
  ASSERT_TRUE(writeFile(kBitmap, text(file)));
  EXPECT_EQ(Qor_Lvds_FrameGenerator_SaveFile(port, 1, kBitmap), QOR_ERR_LVDS_FILE_ERROR);
  // No chunk was sent, so the check happens on the file before the upload starts.
  EXPECT_EQ(requestsOf(gen::kSaveChunkCommand), 0u);
}

TEST_F(GeneratorRoad, TheTimeOutIsRaisedForLongCommandsNeverLoweredAndAlwaysSetBack) {
  const uint32_t port = open(1);
  ASSERT_EQ(Qor_SetResponseTimeout(port, kShortTimeoutMs), 0u);
  generator_->delayAnswers(gen::kDeleteFileCommand, kLongerThanTheTimeout);
  // The delete is answered after 800 ms and still succeeds, so the library raised the 500 ms
  // time-out for it. The following check shows it was put back.
  EXPECT_EQ(Qor_Lvds_FrameGenerator_DeleteFile(port, 4), 0u) << lastError();
  EXPECT_EQ(Qor_GetResponseTimeout(port), kShortTimeoutMs);
  generator_->refuseNext(gen::kDeleteFileCommand, 0x1F);
  // The generator's refusal code 0x1F is passed through to the caller as the result.
  EXPECT_EQ(Qor_Lvds_FrameGenerator_DeleteFile(port, 4), 0x1Fu);
  EXPECT_EQ(Qor_GetResponseTimeout(port), kShortTimeoutMs) << "set back after a failure too";

  generator_->delayAnswers(gen::kDeleteAllCommand, kLongerThanTheTimeout);
  EXPECT_EQ(Qor_Lvds_FrameGenerator_DeleteAll(port), 0u) << lastError();
  // A port time-out of 300,000 ms is already longer than the library would raise it to, so it is
  // left as it was.
  ASSERT_EQ(Qor_SetResponseTimeout(port, 300000), 0u);
  EXPECT_EQ(Qor_Lvds_FrameGenerator_DeleteAll(port), 0u) << lastError();
  EXPECT_EQ(Qor_GetResponseTimeout(port), 300000u) << "a longer time-out is kept";

  ASSERT_EQ(Qor_SetResponseTimeout(port, kShortTimeoutMs), 0u);
  generator_->delayAnswers(gen::kControllerCommand, kLongerThanTheTimeout);
  Qor_Lvds_FrameGenerator_DisplayProperties2_t properties{};
  EXPECT_EQ(Qor_Lvds_FrameGenerator_SetDisplayProperties2(port, &properties), 0u) << lastError();
  // With this flag the port's 500 ms time-out is kept, so the 800 ms delay ends the call with no
  // response.
  properties.flags = QOR_LVDS_GENERATOR_DISPLAY_NO_WAIT;
  EXPECT_EQ(Qor_Lvds_FrameGenerator_SetDisplayProperties2(port, &properties), QOR_ERR_API_NO_RESPONSE)
      << "flag bit 0 keeps the port's time-out";
  EXPECT_EQ(Qor_GetResponseTimeout(port), kShortTimeoutMs);
}

TEST_F(GeneratorRoad, DisplaysGoByteExact) {
  const uint32_t port = open(1);
  ASSERT_EQ(Qor_Lvds_FrameGenerator_DisplayFile(port, 9), 0u) << lastError();
  EXPECT_EQ(generator_->display().kind, LvdsGeneratorFirmware::Display::Kind::File);
  EXPECT_EQ(generator_->display().file, 9u);
  ASSERT_EQ(Qor_Lvds_FrameGenerator_InterleaveFiles(port, 4, 5), 0u) << lastError();
  EXPECT_EQ(generator_->display().second, 5u);
  ASSERT_EQ(Qor_Lvds_FrameGenerator_DisplayColour(port, 0x01020304, 0x05060708, 9, 10, 11), 0u) << lastError();
  // The two colour words go out little-endian: 0x01020304 becomes 4, 3, 2, 1. The last three
  // values and one zero byte follow.
  EXPECT_EQ(generator_->display().colour, (Bytes{4, 3, 2, 1, 8, 7, 6, 5, 9, 10, 11, 0}));

  Qor_Lvds_FrameGenerator_DisplayProperties_t properties{};
  for (uint8_t t = 0; t < 32; ++t) properties.timing[t] = t;
  const struct {
    uint8_t clock;
    uint8_t reserved;
    uint32_t code;
    const char* text;
  } clocks[] = {{1, 0, 0, ""},
                {3, 0, 0, ""},
                {0, 0, QOR_ERR_LVDS_INVALID_PARAMETER, "invalid pixel clock value"},
                {4, 0, QOR_ERR_LVDS_INVALID_PARAMETER, "invalid pixel clock value"},
                {1, 1, QOR_ERR_LVDS_INVALID_PARAMETER, "reserved bytes have to be zero"}};
  for (const auto& c : clocks) {
    SCOPED_TRACE(int(c.clock));
    properties.pixelClock = c.clock;
    properties.reserved[2] = c.reserved;
    EXPECT_EQ(Qor_Lvds_FrameGenerator_SetDisplayProperties(port, &properties), c.code);
    EXPECT_TRUE(lastErrorSays(c.text));
    if (c.code == 0) {
      // The clock is sent as clock − 1: clock 3 goes out as 2. Three zero bytes and the 32 timing
      // bytes 0 to 31 follow.
      Bytes expected = {uint8_t(c.clock - 1), 0, 0, 0};
      expected.insert(expected.end(), properties.timing, properties.timing + 32);
      EXPECT_EQ(generator_->displayProperties(), expected);
    }
  }

  Qor_Lvds_FrameGenerator_DisplayProperties2_t properties2{};
  properties2.flags = 6;
  properties2.timing = {148500000, 280, 2200, 44, 88, 45, 1125, 5, 4};
  ASSERT_EQ(Qor_Lvds_FrameGenerator_SetDisplayProperties2(port, &properties2), 0u) << lastError();
  // One byte and three zero bytes come first, then the flags word 6 and the nine timing words in
  // their order.
  Bytes expected = RecordBytes()
                       .u8(0)
                       .zeros(3)
                       .u32(6)
                       .u32(148500000)
                       .u32(280)
                       .u32(2200)
                       .u32(44)
                       .u32(88)
                       .u32(45)
                       .u32(1125)
                       .u32(5)
                       .u32(4);
  EXPECT_EQ(generator_->displayProperties2(), expected);
  // Flags 6 are accepted, but 8 sets a bit the call does not know.
  properties2.flags = 8;
  EXPECT_EQ(Qor_Lvds_FrameGenerator_SetDisplayProperties2(port, &properties2), QOR_ERR_LVDS_UNKNOWN_FLAG);
}

TEST_F(GeneratorRoad, ABufferIsDisplayedInChunksOfTheParameterLength) {
  const uint32_t port = open(1);
  Bytes data(2500);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13);
  // 2,500 bytes in chunks of 996 go as 996, 996 and 508, which makes the three chunks checked
  // below.
  const Qor_Lvds_FrameGenerator_DisplayBuffer_t buffer{0, uint32_t(data.size()), {1, 2, 3, 0xFFFF}};
  ASSERT_EQ(Qor_Lvds_FrameGenerator_DisplayBuffer(port, &buffer, data.data()), 0u) << lastError();
  const auto shown = generator_->display();
  EXPECT_EQ(shown.buffer, data);
  EXPECT_EQ(shown.bufferChunks, 3u) << "996 bytes per chunk";
  EXPECT_EQ(shown.fields, (std::array<uint16_t, 4>{1, 2, 3, 0xFFFF}));

  const Qor_Lvds_FrameGenerator_DisplayBuffer_t empty{0, 0, {}};
  ASSERT_EQ(Qor_Lvds_FrameGenerator_DisplayBuffer(port, &empty, nullptr), 0u) << lastError();
  EXPECT_EQ(generator_->display().bufferChunks, 1u) << "an empty buffer is one empty chunk";
  EXPECT_TRUE(generator_->display().buffer.empty());
  const Qor_Lvds_FrameGenerator_DisplayBuffer_t flagged{1, 0, {}};
  EXPECT_EQ(Qor_Lvds_FrameGenerator_DisplayBuffer(port, &flagged, nullptr), QOR_ERR_LVDS_UNKNOWN_FLAG);
  // A length of 5 with no data is refused as a parameter error, not sent.
  const Qor_Lvds_FrameGenerator_DisplayBuffer_t missing{0, 5, {}};
  EXPECT_EQ(Qor_Lvds_FrameGenerator_DisplayBuffer(port, &missing, nullptr), QOR_ERR_LVDS_INVALID_PARAMETER);
}

TEST_F(GeneratorRoad, TheHardwareInformationNamesTheDisplayAsTheApiNumbersIt) {
  const uint32_t port = open(1);
  const struct {
    uint8_t firmware;
    bool mii;
    uint8_t api;
  } codes[] = {{0, false, 1},   {3, false, 4},   {4, false, 5},   {4, true, 18}, {5, false, 6},  {12, false, 7},
               {13, false, 14}, {14, false, 13}, {33, false, 19}, {6, false, 0}, {255, false, 0}};
  for (const auto& c : codes) {
    SCOPED_TRACE(int(c.firmware));
    generator_->setMii(c.mii);
    gen::DeviceInfoAnswer answer{};
    answer.kind = 1;
    // The 32 information bytes are 1 to 32, so the check on information[31] shows the last one was
    // carried whole.
    for (uint8_t b = 0; b < 32; ++b) answer.bytes4[b] = uint8_t(b + 1);
    answer.value36 = 0xBEEF;
    answer.displayCode = c.firmware;
    generator_->setDeviceInfo(answer);
    Qor_Lvds_FrameGenerator_HardwareInfo_t info{};
    ASSERT_EQ(Qor_Lvds_FrameGenerator_GetHardwareInfo(port, &info), 0u) << lastError();
    EXPECT_EQ(info.displayCode, c.api);
    // The answer's kind 1 is reported as 2, and kind 3 after the loop as 0.
    EXPECT_EQ(info.kind, 2u);
    EXPECT_EQ(info.value, 0xBEEFu);
    EXPECT_EQ(info.information[31], 32u);

    gen::HardwareInfo2Answer answer2{};
    answer2.timing = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    answer2.value40 = 0x1234;
    answer2.displayCode = c.firmware;
    generator_->setHardwareInfo2(answer2);
    Qor_Lvds_FrameGenerator_HardwareInfo2_t info2{};
    ASSERT_EQ(Qor_Lvds_FrameGenerator_GetHardwareInfo2(port, &info2), 0u) << lastError();
    EXPECT_EQ(info2.displayCode, c.api);
    EXPECT_EQ(info2.timing.verticalFrontPorch, 9u);
    EXPECT_EQ(info2.value, 0x1234u);
  }
  gen::DeviceInfoAnswer unknownKind{};
  unknownKind.kind = 3;
  generator_->setDeviceInfo(unknownKind);
  Qor_Lvds_FrameGenerator_HardwareInfo_t info{};
  ASSERT_EQ(Qor_Lvds_FrameGenerator_GetHardwareInfo(port, &info), 0u) << lastError();
  EXPECT_EQ(info.kind, 0u);
}

TEST_F(GeneratorRoad, PropertiesAreBoundedByTheRecordTheRoomAndTheIdAnswered) {
  const uint32_t port = open(1);
  // The largest value is the parameter length less the 8 bytes the record takes besides it. One
  // byte more is refused.
  const std::vector<uint8_t> largest(kGeneratorParameterLength - 8, 0x42);
  ASSERT_EQ(Qor_Lvds_FrameGenerator_Property_SetById(port, 2, 5, uint16_t(largest.size()), largest.data()), 0u)
      << lastError();
  EXPECT_EQ(generator_->property(2, 5), largest);
  EXPECT_EQ(Qor_Lvds_FrameGenerator_Property_SetById(port, 2, 5, uint16_t(largest.size() + 1), largest.data()),
            QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorSays("too many data bytes"));
  // Id 12 under group 2 is refused before anything is sent.
  EXPECT_EQ(Qor_Lvds_FrameGenerator_Property_SetById(port, 2, 12, 1, largest.data()), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorSays("property id is unknown"));

  const uint8_t value[3] = {7, 8, 9};
  ASSERT_EQ(Qor_Lvds_FrameGenerator_Property_SetById(port, 1, 4, 3, value), 0u) << lastError();
  uint8_t read[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  uint16_t length = 2;
  // A room of 2 for a 3-byte value is refused, and the error text names the 3 bytes needed.
  EXPECT_EQ(Qor_Lvds_FrameGenerator_Property_GetById(port, 1, 4, &length, read), QOR_ERR_LVDS_USER_BUFFER_TOO_SMALL);
  EXPECT_TRUE(lastErrorSays("the property value needs 3 bytes")) << lastError();
  length = 4;
  ASSERT_EQ(Qor_Lvds_FrameGenerator_Property_GetById(port, 1, 4, &length, read), 0u) << lastError();
  EXPECT_EQ(length, 3u);
  // Only the 3 value bytes are written; the fourth keeps its 0xAA.
  EXPECT_EQ(Bytes(read, read + 4), (Bytes{7, 8, 9, 0xAA}));
  // The emulator answers for id 5 while id 4 was asked, and the mismatched answer is refused as an
  // internal error.
  generator_->answerPropertyAs(5);
  EXPECT_EQ(Qor_Lvds_FrameGenerator_Property_GetById(port, 1, 4, &length, read), QOR_ERR_SERVER_INTERNAL);

  const Qor_Lvds_FrameGenerator_MuxSource_t source{0, 1, 2, 0};
  ASSERT_EQ(Qor_Lvds_FrameGenerator_MuxSource_Set(port, &source), 0u) << lastError();
  const uint8_t noFlags[4] = {};
  // The result is prefilled with 9s, so each field read back as 1, 2 or 0 was written by the call.
  Qor_Lvds_FrameGenerator_MuxSourceResult_t result{9, 9, 9};
  ASSERT_EQ(Qor_Lvds_FrameGenerator_MuxSource_Get(port, noFlags, &result), 0u) << lastError();
  EXPECT_EQ(result.first, 1u);
  EXPECT_EQ(result.second, 2u);
  EXPECT_EQ(result.reserved, 0u);
  const Qor_Lvds_FrameGenerator_MuxSource_t flagged{2, 1, 2, 0};
  EXPECT_EQ(Qor_Lvds_FrameGenerator_MuxSource_Set(port, &flagged), QOR_ERR_LVDS_UNKNOWN_FLAG);
  const Qor_Lvds_FrameGenerator_MuxSource_t reserved{0, 1, 2, 1};
  EXPECT_EQ(Qor_Lvds_FrameGenerator_MuxSource_Set(port, &reserved), QOR_ERR_LVDS_INVALID_PARAMETER);
  const uint8_t someFlag[4] = {0, 0, 1, 0};
  EXPECT_EQ(Qor_Lvds_FrameGenerator_MuxSource_Get(port, someFlag, &result), QOR_ERR_LVDS_INVALID_PARAMETER);
}

TEST_F(GeneratorRoad, RawDataAreEightBytesAtMostAndReadNoFurtherThanTheRoomAndWhatArrived) {
  const uint32_t port = open(1);
  const uint8_t bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(Qor_Lvds_FrameGenerator_Data_Write(port, 0, 9, bytes), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_TRUE(lastErrorSays("max number of bytes = 8"));
  EXPECT_EQ(Qor_Lvds_FrameGenerator_Data_Write(port, 1, 1, bytes), QOR_ERR_LVDS_UNKNOWN_FLAG);
  ASSERT_EQ(Qor_Lvds_FrameGenerator_Data_Write(port, 0, 8, bytes), 0u) << lastError();
  // The parameters are a zero flags word, the count 8 as a little-endian word, then the 8 data
  // bytes.
  EXPECT_EQ(lastParameters(0x60), (Bytes{0, 0, 0, 0, 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));

  uint8_t read[10];
  std::memset(read, 0xAA, sizeof read);
  uint32_t length = 10;
  ASSERT_EQ(Qor_Lvds_FrameGenerator_Data_Read(port, 0, &length, read), 0u) << lastError();
  EXPECT_EQ(length, 8u);
  // With a room of 10 only 8 bytes arrive; the ninth byte keeps its 0xAA.
  EXPECT_EQ(Bytes(read, read + 9), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xAA}));
  std::memset(read, 0xAA, sizeof read);
  length = 3;
  EXPECT_EQ(Qor_Lvds_FrameGenerator_Data_Read(port, 0, &length, read), QOR_ERR_LVDS_USER_BUFFER_TOO_SMALL);
  EXPECT_TRUE(lastErrorSays("8 bytes were read but the buffer can hold only 3 bytes")) << lastError();
  // The too-small refusal still fills the 3 bytes of room and no more.
  EXPECT_EQ(Bytes(read, read + 4), (Bytes{1, 2, 3, 0xAA}));

  // A count far beyond the answer: the caller's room of 10 is not filled from beyond what arrived.
  device_->expect(0x60, {1, 0, 0, 0}).answer({1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x11, 0x22});
  std::memset(read, 0xAA, sizeof read);
  length = 10;
  EXPECT_EQ(Qor_Lvds_FrameGenerator_Data_Read(port, 0, &length, read), QOR_ERR_LVDS_USER_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(Bytes(read, read + 3), (Bytes{0x11, 0x22, 0xAA}));
}

TEST_F(GeneratorRoad, TheMemoryListHoldsNoMoreFilesThanCountedAndNoneThatWasNotNamed) {
  const uint32_t port = open(1);
  gen::MemoryInfoAnswer answer{};
  answer.first = 256;
  answer.second = 250;
  answer.fileCount = 3;
  answer.incomplete = 1;
  // Bit n of the first slot byte names file n. Byte 31's top bit is 31 × 8 + 7 = 255.
  answer.slots[0] = 0b1010'0110;  // files 1, 2, 5, 7
  answer.slots[31] = 0x80;        // file 255
  generator_->setMemoryInfo(answer);
  Qor_Lvds_FrameGenerator_MemoryInfo_t memory;
  std::memset(&memory, 0xAA, sizeof memory);
  ASSERT_EQ(Qor_Lvds_FrameGenerator_GetMemoryInfo(port, &memory), 0u) << lastError();
  EXPECT_EQ(memory.fileCount, 3u);
  // The structure was filled with 0xAA, so files[3] reading 0 shows that the entries past the
  // count are cleared.
  EXPECT_EQ(Bytes(memory.files, memory.files + 4), (Bytes{1, 2, 5, 0}));
  EXPECT_EQ(memory.flag, 1u) << "more named than counted";
  EXPECT_EQ(memory.first, 256u);
  EXPECT_EQ(memory.second, 250u);

  answer.fileCount = 9;
  generator_->setMemoryInfo(answer);
  ASSERT_EQ(Qor_Lvds_FrameGenerator_GetMemoryInfo(port, &memory), 0u) << lastError();
  // With a count of 9 but only five files named, the list holds those five and the flag is 0.
  EXPECT_EQ(memory.fileCount, 5u) << "the files named, not the count";
  EXPECT_EQ(memory.files[4], 255u);
  EXPECT_EQ(memory.flag, 0u);
}

void previewOfEveryTenthPixel(uint32_t port, LvdsGeneratorFirmware& generator, bool bottomUp, uint32_t chunk) {
  SCOPED_TRACE(std::string(bottomUp ? "bottom-up" : "top-down") + " in chunks of " + std::to_string(chunk));
  generator.setChunkSize(chunk);
  generator.storeFile(6, bitmapFile(95, 43, 24, bottomUp));
  ASSERT_EQ(Qor_Lvds_FrameGenerator_GetPreviewImage(port, 6, kPreview), 0u) << lastError();
  const ReadBitmap preview = readBitmap(port, kPreview);
  // Each side is the source's divided by 10, rounded down: 95 / 10 = 9 and 43 / 10 = 4. So column
  // 90 and row 40 are not sampled.
  EXPECT_EQ(preview.width, 9);
  EXPECT_EQ(preview.height, -4) << "saved top-down";
  EXPECT_EQ(preview.bitsPerPixel, 24u);
  Bytes expected;
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 9; ++x) {
      // Preview pixel (x, y) is source pixel (10x, 10y) counted from the top, whatever the
      // source's row order.
      for (uint32_t b = 0; b < 3; ++b) expected.push_back(pixelByte(x * 10, y * 10, b));
    }
  }
  EXPECT_EQ(preview.rows, expected);
}

TEST_F(GeneratorRoad, APreviewIsEveryTenthPixelSavedAsABitmap) {
  const uint32_t port = open(1);
  previewOfEveryTenthPixel(port, *generator_, true, 1000);
  // Chunks of 30 bytes split the 108-byte preview over several answers, here from a top-down
  // source.
  previewOfEveryTenthPixel(port, *generator_, false, 30);
  EXPECT_EQ(Qor_Lvds_FrameGenerator_GetPreviewImage(port, 99, kPreview), QOR_ERR_LVDS_FILE_TYPE_NOT_SUPPORTED)
      << "no file there";
  generator_->storeFile(7, bitmapFile(9, 40, 24, true));
  // A width of 9 gives 9 / 10 = 0 preview columns, so no preview is made.
  EXPECT_EQ(Qor_Lvds_FrameGenerator_GetPreviewImage(port, 7, kPreview), QOR_ERR_LVDS_FILE_TYPE_NOT_SUPPORTED)
      << "less than ten pixels wide has no preview";
}

TEST_F(GeneratorRoad, APreviewShorterThanTheImageItsFileNamesIsNotSaved) {
  const uint32_t port = open(1);
  generator_->storeFile(5, bitmapFile(95, 43, 24, true));
  // 9 x 4 pixels of 24 bits need 108 bytes; the generator announces 100 and sends them whole: refused at the first
  // answer.
  Bytes answer = RecordBytes().u8(5).zeros(3).u32(100).u32(0);
  answer.resize(answer.size() + 100, 0x33);
  device_->expect(gen::kPreviewCommand, {5, 0, 0, 0}).answer(answer);
  EXPECT_EQ(Qor_Lvds_FrameGenerator_GetPreviewImage(port, 5, kPreview), QOR_ERR_LVDS_FILE_ERROR);
  EXPECT_TRUE(lastErrorSays("reported file size is corrupt")) << lastError();
  EXPECT_FALSE(readFile(kPreview));

  // A file said to hold 655,350 x 655,350 pixels of 32 bits, whose preview would take 17 GB, with 100 bytes sent:
  // refused at once, without room taken for what the file names.
  device_->expect(gen::kFileInfoCommand, {5, 0, 0, 0})
      .answer(RecordBytes().u8(1).u8(0).u16(32).u32(0).u32(655350).u32(655350));
  device_->expect(gen::kPreviewCommand, {5, 0, 0, 0}).answer(answer);
  EXPECT_EQ(Qor_Lvds_FrameGenerator_GetPreviewImage(port, 5, kPreview), QOR_ERR_LVDS_FILE_ERROR);
  EXPECT_TRUE(lastErrorSays("reported file size is corrupt")) << lastError();
  EXPECT_FALSE(readFile(kPreview));
}

// A read-back takes the old file's place only whole: one that the generator breaks off, or that the disk cannot take
// (it fills after 4 KiB), leaves the old file byte for byte, with nothing beside it. A file of two names is written in
// place, and only once the image is all in.
TEST_F(GeneratorRoad, AReadBackThatFailsLeavesTheOldFile) {
  const uint32_t port = open(1);
  generator_->setChunkSize(400);
  const Bytes image = bitmapFile(60, 50, 24, true);
  // A file of its own for each read-back: the emulated stream of a file the host gave up on is left as it was.
  for (uint8_t file : {2, 3, 4, 5, 6}) generator_->storeFile(file, image);
  const TemporaryDirectory directory;
  const std::string target = directory.file("image.bmp");
  ASSERT_TRUE(writeFile(target, "the old image"));
  generator_->setChunkFault(gen::kImageCommand, ChunkFault::LongerThanSent);
  EXPECT_EQ(Qor_Lvds_FrameGenerator_GetImage(port, 2, target.c_str()), QOR_ERR_LVDS_FILE_ERROR);
  generator_->setChunkFault(gen::kImageCommand, ChunkFault::None);
  EXPECT_EQ(readFile(target), "the old image");
  {
    // The 60 × 50 image needs 180-byte rows, 9,000 bytes plus 56 of header, more than the 4,096
    // the limited disk takes.
    const FileSizeLimit fullDisk(4096);
    EXPECT_EQ(Qor_Lvds_FrameGenerator_GetImage(port, 3, target.c_str()), QOR_ERR_LVDS_FILE_ERROR);
  }
  EXPECT_TRUE(lastErrorSays("error writing file")) << lastError();
  EXPECT_EQ(readFile(target), "the old image");
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"image.bmp"});
  // Once the limit is gone, the next read-back of a fresh file replaces the old image whole.
  ASSERT_EQ(Qor_Lvds_FrameGenerator_GetImage(port, 4, target.c_str()), 0u) << lastError();
  EXPECT_EQ(bytesOf(readFile(target)), image);

  ASSERT_TRUE(writeFile(target, "the old image"));
  const std::string second = directory.file("second.bmp");
  // second is a hard link to the target, so it shows the target's own file. It keeps the old text
  // after a failure and shows the image after a success.
  ASSERT_EQ(::link(target.c_str(), second.c_str()), 0);
  generator_->setChunkFault(gen::kImageCommand, ChunkFault::LongerThanSent);
  EXPECT_EQ(Qor_Lvds_FrameGenerator_GetImage(port, 5, target.c_str()), QOR_ERR_LVDS_FILE_ERROR);
  generator_->setChunkFault(gen::kImageCommand, ChunkFault::None);
  EXPECT_EQ(readFile(second), "the old image");
  ASSERT_EQ(Qor_Lvds_FrameGenerator_GetImage(port, 6, target.c_str()), 0u) << lastError();
  EXPECT_EQ(bytesOf(readFile(second)), image);
}

TEST_F(GeneratorRoad, AGeneratorThatLiesAboutItsChunksIsRefusedWithoutEndlessReadsOrHugeAllocations) {
  const uint32_t port = open(1);
  // Chunks small enough that the preview of 6 x 5 pixels takes several.
  generator_->setChunkSize(40);
  const struct {
    const char* name;
    uint8_t command;
    ChunkFault fault;
  } lies[] = {
      {"an image that never ends", gen::kImageCommand, ChunkFault::Repeats},
      {"an image chunk beyond its answer", gen::kImageCommand, ChunkFault::LongerThanSent},
      {"an image chunk beyond what was announced", gen::kImageCommand, ChunkFault::BeyondAnnounced},
      {"an image of 4 GiB", gen::kImageCommand, ChunkFault::HugeTotal},
      {"a preview that never ends", gen::kPreviewCommand, ChunkFault::Repeats},
      {"a preview chunk beyond its answer", gen::kPreviewCommand, ChunkFault::LongerThanSent},
      {"a preview chunk beyond what was announced", gen::kPreviewCommand, ChunkFault::BeyondAnnounced},
      {"a preview of 4 GiB", gen::kPreviewCommand, ChunkFault::HugeTotal},
  };
  // Each lie on a file of its own: the emulated stream of a file the host gave up on is left as it was.
  uint8_t file = 10;
  for (const auto& lie : lies) {
    SCOPED_TRACE(lie.name);
    // The preview file is removed before each case, so the check that no preview exists belongs to
    // this case alone.
    std::remove(kPreview);
    // Files 11 to 18 are used, one for each lie.
    generator_->storeFile(++file, bitmapFile(60, 50, 24, true));
    generator_->setChunkFault(lie.command, lie.fault);
    const uint32_t code = lie.command == gen::kImageCommand
                              ? Qor_Lvds_FrameGenerator_GetImage(port, file, kReadBack)
                              : Qor_Lvds_FrameGenerator_GetPreviewImage(port, file, kPreview);
    EXPECT_EQ(code, QOR_ERR_LVDS_FILE_ERROR);
    EXPECT_TRUE(lastErrorSays("reported file size is corrupt")) << lastError();
    EXPECT_FALSE(readFile(kReadBack)) << "a failed read-back leaves no file";
    EXPECT_FALSE(readFile(kPreview));
    generator_->setChunkFault(lie.command, ChunkFault::None);
  }
  // Across the four image lies fewer than 40 image requests were sent, so a stream that repeats
  // its chunks is given up on after a bounded number of reads.
  EXPECT_LT(requestsOf(gen::kImageCommand), 40u);
}

}  // namespace
}  // namespace qor::test
