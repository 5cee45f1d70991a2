// The frame grabbers' records that the LVDS library writes and reads and the emulator's grabbers answer: the first
// generation's FPGA registers and FIFO block, the second generation's firmware records. Little endian, packed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::lvds_grabber {

// ---- first generation: host-side FPGA ----
enum FpgaRegister : uint8_t {
  kHardwareRegister = 0,   // bits 16-31: hardware value
  kVersionRegister = 1,    // bits 24-31: version in tenths
  kControlRegister = 3,    // bit 0 state flag, bits 8-11 deserializer code, 16-19 levels, 25 sync start
  kCaptureRegister = 4,    // write kCaptureFrame or kReadOut; read kCaptureDone, kSyncErrorFound
  kReferenceRegister = 5,  // read bit 0: a reference is stored; write kReadOut
  kCompareRegister = 6,    // read kComparatorReady, kCompareDone; write kStartCompare
  kCompareResultRegister = 7,
  kCompareMaskRegister = 8,
  kTriggerRegister = 9,      // write kTriggerOff / kTriggerLow / kTriggerHigh; read the trigger state
  kPixelClockRegister = 10,  // period count of the measured pixel clock, 0 until measured
  kSyncPairRegister = 11,    // bits 16-31 and 0-15: two sync values
  kSyncWordRegister = 12,
  kSyncDRegister = 13,
  kSyncARegister = 14,
  kSyncExtraRegister = 15,
  kSizeRegister = 16,            // bits 0-15 horizontal, 16-31 vertical size
  kSyncErrorPlaceRegister = 17,  // bits 16-31 line, 0-15 column of a sync error
  kPorchRegister = 18,           // bits 0-15 horizontal, 16-31 vertical back porch
  kFirstRoutingRegister = 64,    // 64 to 71: four source bytes each
  kClockSourceRegister = 73,
};

inline constexpr uint32_t kStateFlag = 1u << 0;
inline constexpr uint32_t kStartSync = 1u << 25;
inline constexpr uint32_t kCaptureFrame = 1;
inline constexpr uint32_t kReadOut = 2;
inline constexpr uint32_t kCaptureDone = 1u << 17;
inline constexpr uint32_t kSyncErrorFound = 1u << 16;
inline constexpr uint32_t kReferenceStored = 1u << 0;
inline constexpr uint32_t kComparatorReady = 1u << 0;
inline constexpr uint32_t kCompareDone = 1u << 8;
inline constexpr uint32_t kStartCompare = 16;
inline constexpr uint32_t kTriggerOff = 0;
inline constexpr uint32_t kTriggerLow = 1;
inline constexpr uint32_t kTriggerHigh = 3;
inline constexpr uint32_t kClockSourceMode0 = 32;
inline constexpr uint32_t kClockSourceMode1 = 19;
// The pixel clock is this many hertz divided by the period count.
inline constexpr uint32_t kPixelClockBase = 51200000;

// The head of every FIFO block, in both directions.
struct __attribute__((packed)) FifoBlockHeader {
  uint8_t marker;     // +0 kFifoMarker
  uint8_t kind;       // +1 kFifoKind
  uint32_t length;    // +2 data bytes behind the head
  uint32_t offset;    // +6 where the data lie in the whole image
  uint8_t endMarker;  // +10 kFifoEndMarker
  uint8_t zero;       // +11 0
};
static_assert(sizeof(FifoBlockHeader) == 12, "a FIFO block header is 12 bytes");
static_assert(offsetof(FifoBlockHeader, offset) == 6, "block offset at 6");
inline constexpr uint8_t kFifoMarker = 0x10;
inline constexpr uint8_t kFifoKind = 0x01;
inline constexpr uint8_t kFifoEndMarker = 0x1F;

inline FifoBlockHeader fifoBlockHeader(uint32_t length, uint32_t offset) {
  return {kFifoMarker, kFifoKind, length, offset, kFifoEndMarker, 0};
}

// ---- second generation: command 0x61 ----
// Sub-function 3 sets the capture's video timing and signal routing; sub-function 4 answers the same record.
struct __attribute__((packed)) InitRecord {
  uint8_t subFunction;           // +0
  uint8_t channel;               // +1
  uint16_t reserved2;            // +2
  uint8_t blueGreenSources[16];  // +4
  uint8_t redSources[8];         // +20
  uint8_t hSyncLevel;            // +28
  uint8_t hSyncSource;           // +29
  uint8_t vSyncLevel;            // +30
  uint8_t vSyncSource;           // +31
  uint8_t dataEnableLevel;       // +32
  uint8_t dataEnableSource;      // +33
  uint8_t clockEdge;             // +34
  uint8_t zero35;                // +35 0
  uint8_t one36;                 // +36 1
  uint8_t dataEnableLevelAgain;  // +37
  uint8_t vBackPorch;            // +38 low byte
  uint8_t hBackPorch;            // +39 low byte
  uint16_t height;               // +40
  uint16_t width;                // +42
};
static_assert(sizeof(InitRecord) == 44, "the initialisation record is 44 bytes");
static_assert(offsetof(InitRecord, hSyncLevel) == 28, "levels and sources from 28");
static_assert(offsetof(InitRecord, height) == 40, "height at 40");

}  // namespace qor::lvds_grabber
