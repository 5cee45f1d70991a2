// The VORA unit's register access over an APIX link: the frames the library sends with APIX command 1 (a register
// write or a read request), the request for the read's answer (command 2) and the answer frames that APIX reads
// return. The library writes the requests and reads the answers, the emulator's VORA unit the other way round. Also
// the unit's registers and the values the sequence writes to them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::vora {

inline constexpr uint8_t kRegisterCommand = 1;  // a register frame follows
inline constexpr uint8_t kAnswerCommand = 2;    // {kAnswerRequest}: send the answer of the last read
inline constexpr uint8_t kAnswerRequest = 7;

// Register sizes as the API numbers them: 0 a byte, 1 16 bits, 2 32 bits.
enum RegisterSize : uint8_t { kByte = 0, kHalfWord = 1, kWord = 2 };
inline constexpr uint8_t kLastSize = kWord;

inline constexpr uint32_t kAddressMask = 0xFFFFF;
// Bits above the address in the frame's low three address bytes: a write carries bit 20, a read does not.
inline constexpr uint32_t kWriteSizeCodes[] = {0x100000, 0x500000, 0x900000};
inline constexpr uint32_t kReadSizeCodes[] = {0x000000, 0x400000, 0x800000};
inline constexpr uint32_t kWriteBit = 0x100000;
inline constexpr uint32_t kSizeCodeShift = 22;
// How far a write's value is shifted up in its data word, by size.
inline constexpr uint32_t kWriteValueShifts[] = {24, 16, 0};

// Command 1's data: a data word and the low three bytes of the address word.
struct __attribute__((packed)) RegisterFrame {
  uint32_t data;       // +0: a write's value shifted by size; a read's tag << 24
  uint8_t address[3];  // +4: (address & kAddressMask) | size code, little endian
};
static_assert(sizeof(RegisterFrame) == 7 && offsetof(RegisterFrame, address) == 4, "a register frame is 7 bytes");
inline constexpr uint32_t kTagShift = 24;

// What an APIX read returns: frames of at most kAnswerFrameSize bytes; a read's answer is marked thus.
inline constexpr uint32_t kAnswerFrameSize = 39;
struct __attribute__((packed)) AnswerFrame {
  uint8_t marker;        // +0: kAnswerMarker
  uint8_t reserved1[2];  // +1
  uint8_t kind;          // +3: kAnswerKind
  uint32_t value;        // +4: the register's value
  uint8_t reserved8;     // +8
  uint8_t tag;           // +9: the tag of the read it answers
  uint8_t status;        // +10: kAnswerNotReady asks to request the answer again
};
static_assert(sizeof(AnswerFrame) == 11 && offsetof(AnswerFrame, tag) == 9, "an answer's tag at 9");
inline constexpr uint8_t kAnswerMarker = 0xAF;
inline constexpr uint8_t kAnswerKind = 2;
inline constexpr uint8_t kAnswerNotReady = 0xC0;

// ---- registers ----
inline constexpr uint32_t kUnlockRegister = 0x11004;  // written kUnlockValue at each start
inline constexpr uint32_t kUnlockValue = 0x4D21B6E9;
inline constexpr uint32_t kMotorRegister = 0x400;  // speed << 16 | control word
inline constexpr uint32_t kMotorCheck = 0x4011;
inline constexpr uint32_t kMotorDirection0 = 0x4111;
inline constexpr uint32_t kMotorDirection1 = 0x4811;
inline constexpr uint32_t kMotorStop = 0x4100;
inline constexpr uint32_t kModeRegister = 0x10840;  // 16 bit
inline constexpr uint32_t kModeCheck = 0x50;
inline constexpr uint32_t kModeCheckType1 = 0x52;
inline constexpr uint32_t kModeReverse = 0xD0;  // before a change of direction
inline constexpr uint32_t kStatusRegister = 0x15000;
inline constexpr uint32_t kStatusRegisterType1 = 0x15008;  // the motor check of vora type 1
inline constexpr uint32_t kStatusSupply = 1u << 0;
inline constexpr uint32_t kStatusParkDirection = 1u << 1;
inline constexpr uint32_t kStatusDriverReady = 1u << 3;
inline constexpr uint32_t kDistanceRegister = 432;   // 16 bit: the move's distance
inline constexpr uint32_t kRemainingRegister = 434;  // 32 bit: bits 16-31 the distance still to go
inline constexpr uint32_t kMotorWordRegister = 438;  // 16 bit: written before each move
inline constexpr uint32_t kClearRegister = 440;      // 16 bit: written 0 at start
inline constexpr uint32_t kParkRegister = 442;       // 32 bit: bits 16-31 0xFFFF once parked
inline constexpr uint32_t kStartWordRegister = 446;  // 16 bit: the motor word, at start
inline constexpr uint16_t kMoveEnded = 0xFFFF;       // also a remaining distance of 0

}  // namespace qor::vora
