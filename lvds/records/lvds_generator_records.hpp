// The records of an LVDS controller's generators: the frame generator's image store and display (commands 0x20,
// 0x21 sub-functions 0 and 1, 0x27, 0x30 to 0x54) and the pattern generators (0x26). Offsets are from the first data
// byte. libqor_api_lvds writes the requests and reads the answers, the emulator's generators read the requests and
// build the answers.
//
// Frame generator, without control bytes unless said:
//   command  request                                       answer
//   0x20     DisplayProperties                             acknowledge
//   0x21     DisplayProperties2 (sub 0), one control byte  the sub-function
//            the u32 sub-function 1, one control byte      HardwareInfo2Answer
//   0x27     PropertyHead (sub 0 get, 1 set with the value), MuxSourceQuery (2), MuxSourceSet (3); two control bytes
//            answers: PropertyHead and the value (0), the head (1, 3), MuxSourceAnswer (2)
//   0x30     SaveChunkHead, then the chunk                 acknowledge
//   0x31     FileHead (delete one)                         acknowledge
//   0x32     nothing (delete all)                          acknowledge
//   0x40     InterleaveRecord                              acknowledge
//   0x42     DisplayColour                                 acknowledge
//   0x43     FileHead (display one)                        acknowledge
//   0x45     DisplayBufferHead, then the chunk             acknowledge
//   0x50     nothing                                       MemoryInfoAnswer
//   0x51     FileHead                                      FileInfoAnswer
//   0x52     FileHead (the file's preview)                 ImageChunkHead, then the chunk
//   0x53     nothing                                       DeviceInfoAnswer
//   0x54     FileHead (the file's image)                   ImageChunkHead, then the chunk
// Raw data of the generator travel on the data channel (lvds_data_records.hpp, sub-functions 0 and 1).
//
// Pattern generators, command 0x26 with two control bytes (the sub-function and the generator): every request begins
// PatternHead; the answer repeats it. Further bytes by sub-function in PatternSubFunction's comments.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::lvds_generator {

inline constexpr uint8_t kDisplayPropertiesCommand = 0x20;
inline constexpr uint8_t kControllerCommand = 0x21;
inline constexpr uint8_t kPatternCommand = 0x26;
inline constexpr uint8_t kPropertyCommand = 0x27;
inline constexpr uint8_t kSaveChunkCommand = 0x30;
inline constexpr uint8_t kDeleteFileCommand = 0x31;
inline constexpr uint8_t kDeleteAllCommand = 0x32;
inline constexpr uint8_t kInterleaveCommand = 0x40;
inline constexpr uint8_t kDisplayColourCommand = 0x42;
inline constexpr uint8_t kDisplayFileCommand = 0x43;
inline constexpr uint8_t kDisplayBufferCommand = 0x45;
inline constexpr uint8_t kMemoryInfoCommand = 0x50;
inline constexpr uint8_t kFileInfoCommand = 0x51;
inline constexpr uint8_t kPreviewCommand = 0x52;
inline constexpr uint8_t kDeviceInfoCommand = 0x53;
inline constexpr uint8_t kImageCommand = 0x54;

// The generator's image store: files numbered 0 to 255.
inline constexpr size_t kFileSlots = 256;

// ---- display ----
struct DisplayProperties {
  uint32_t pixelClockCode;  // +0 0, 1 or 2
  uint8_t timing[32];       // +4
};
static_assert(sizeof(DisplayProperties) == 36);

// The timing of a display: nine u32 in this order.
struct DisplayTiming {
  uint32_t pixelClock;            // +0
  uint32_t horizontalBlank;       // +4
  uint32_t horizontalTotal;       // +8
  uint32_t horizontalSync;        // +12
  uint32_t horizontalFrontPorch;  // +16
  uint32_t verticalBlank;         // +20
  uint32_t verticalTotal;         // +24
  uint32_t verticalSync;          // +28
  uint32_t verticalFrontPorch;    // +32
};
static_assert(sizeof(DisplayTiming) == 36);

enum ControllerSubFunction : uint8_t { kDisplayProperties2 = 0, kHardwareInfo2 = 1 };

struct DisplayProperties2 {
  uint8_t subFunction;   // +0 kDisplayProperties2
  uint8_t reserved1[3];  // +1
  uint32_t flags;        // +4 bits 0 to 2
  DisplayTiming timing;  // +8
};
static_assert(sizeof(DisplayProperties2) == 44 && offsetof(DisplayProperties2, timing) == 8);

struct HardwareInfo2Answer {
  uint32_t subFunction;  // +0 kHardwareInfo2
  DisplayTiming timing;  // +4
  uint16_t value40;      // +40
  uint8_t displayCode;   // +42 the firmware's code
  uint8_t reserved43;    // +43
};
static_assert(sizeof(HardwareInfo2Answer) == 44 && offsetof(HardwareInfo2Answer, displayCode) == 42);

// A grabber's answer holds its hardware value in value36 and its deserializer chip's code in displayCode.
struct DeviceInfoAnswer {
  uint32_t kind;        // +0 0, 1 or 2
  uint8_t bytes4[32];   // +4
  uint16_t value36;     // +36
  uint8_t displayCode;  // +38 the firmware's code
  uint8_t reserved39;   // +39
};
static_assert(sizeof(DeviceInfoAnswer) == 40 && offsetof(DeviceInfoAnswer, displayCode) == 38);

struct DisplayColour {
  uint32_t first;      // +0
  uint32_t second;     // +4
  uint8_t values[3];   // +8
  uint8_t reserved11;  // +11
};
static_assert(sizeof(DisplayColour) == 12);

struct DisplayBufferHead {
  uint32_t flags;        // +0 kFollowingChunk on every chunk after the first
  uint32_t chunkLength;  // +4 the chunk from +16
  uint16_t fields[4];    // +8
};
static_assert(sizeof(DisplayBufferHead) == 16);
inline constexpr uint32_t kFollowingChunk = 1;

// ---- properties and the multiplexer source: command 0x27 ----
enum PropertySubFunction : uint8_t { kPropertyGet = 0, kPropertySet = 1, kMuxSourceGet = 2, kMuxSourceSet = 3 };

struct PropertyHead {
  uint8_t subFunction;  // +0
  uint8_t channel;      // +1
  uint16_t reserved2;   // +2
  uint16_t id;          // +4 0 to 11
  uint16_t length;      // +6 the value from +8
};
static_assert(sizeof(PropertyHead) == 8 && offsetof(PropertyHead, length) == 6);

struct MuxSourceQuery {
  uint8_t subFunction;   // +0 kMuxSourceGet
  uint8_t reserved1[7];  // +1
};
static_assert(sizeof(MuxSourceQuery) == 8);

struct MuxSourceAnswer {
  uint8_t subFunction;   // +0
  uint8_t reserved1[3];  // +1
  uint8_t first;         // +4
  uint8_t second;        // +5
};
static_assert(sizeof(MuxSourceAnswer) == 6);

struct MuxSourceSet {
  uint8_t subFunction;   // +0 kMuxSourceSet
  uint8_t reserved1[3];  // +1
  uint32_t flags;        // +4 0 or 1
  uint8_t first;         // +8
  uint8_t second;        // +9
  uint16_t reserved10;   // +10
};
static_assert(sizeof(MuxSourceSet) == 12 && offsetof(MuxSourceSet, first) == 8);

// ---- image store ----
struct FileHead {
  uint8_t file;          // +0
  uint8_t reserved1[3];  // +1
};
static_assert(sizeof(FileHead) == 4);

struct InterleaveRecord {
  uint8_t first;       // +0
  uint8_t second;      // +1
  uint16_t reserved2;  // +2
};
static_assert(sizeof(InterleaveRecord) == 4);

struct SaveChunkHead {
  uint8_t file;          // +0
  uint8_t continuation;  // +1 0 on the first chunk, 1 on the later ones
  uint16_t reserved2;    // +2
  uint32_t totalSize;    // +4 the whole file's bytes
  uint32_t chunkLength;  // +8 the chunk from +12
};
static_assert(sizeof(SaveChunkHead) == 12 && offsetof(SaveChunkHead, chunkLength) == 8);

struct MemoryInfoAnswer {
  uint32_t first;      // +0
  uint32_t second;     // +4
  uint16_t reserved8;  // +8
  uint8_t fileCount;   // +10
  uint8_t incomplete;  // +11 0 when the list of files is whole
  uint8_t slots[32];   // +12 a bit per file number, bit 0 of the first byte for file 0
};
static_assert(sizeof(MemoryInfoAnswer) == 44 && offsetof(MemoryInfoAnswer, slots) == 12);

struct FileInfoAnswer {
  uint8_t valid;          // +0 1 for a file that holds an image
  uint8_t reserved1;      // +1
  uint16_t bitsPerPixel;  // +2
  uint32_t value4;        // +4
  uint32_t width;         // +8
  uint32_t height;        // +12
};
static_assert(sizeof(FileInfoAnswer) == 16 && offsetof(FileInfoAnswer, width) == 8);

// The answers of a preview or an image read-back: one chunk each; remaining counts the bytes after this chunk.
struct ImageChunkHead {
  uint8_t file;          // +0
  uint8_t reserved1[3];  // +1
  uint32_t chunkLength;  // +4 the chunk from +12
  uint32_t remaining;    // +8
};
static_assert(sizeof(ImageChunkHead) == 12 && offsetof(ImageChunkHead, remaining) == 8);

// ---- pattern generators: command 0x26 ----
enum PatternSubFunction : uint8_t {
  kPatternReset = 0,
  kPatternInit = 1,           // u32 pattern type
  kPatternDefaultCreate = 2,  // u8 picture format, three zero bytes
  kPatternDataSet = 3,        // u8 picture format, u8 0, u16 length, the data
  kPatternDataGet = 4,        // answer: +4 picture format, u16 length at +6, the data from +8
  kPatternEnable = 5,
  kPatternDisable = 6,
  kPatternDefinitionSet = 7,  // u16 first value, u16 second value, u8 first byte, u8 second byte, u16 0
  kPatternDefinitionGet = 8,  // answer: u16 first value +4, u16 second value +6, first byte +8, second byte +9
  kPatternTimingSet = 9,      // u32, u32
  kPatternStart = 11,
  kPatternStop = 12,
  kPatternPropertySet = 13,      // u16 id, u16 0, u32 value
  kPatternPropertyGet = 14,      // u16 id, u16 0; answer: u16 id at +4, u32 value at +8
  kPatternVideoTimingsSet = 15,  // six u16
  kPatternVideoTimingsGet = 16,  // answer: six u16 from +4
};

struct PatternHead {
  uint8_t subFunction;  // +0
  uint8_t generator;    // +1
  uint16_t reserved2;   // +2
};
static_assert(sizeof(PatternHead) == 4);

}  // namespace qor::lvds_generator
