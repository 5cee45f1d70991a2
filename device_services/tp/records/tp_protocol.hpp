// The firmware's transport-protocol engine as the library and the emulated firmware both speak it: the channel pool
// (command 0x8E) and direct connections on a channel (command 0x8F). Every request and answer begins with
// {sub-function, channel}, the two control bytes that match an answer to its request. One place for both sides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qor_protocol.h"

namespace qor::tp_protocol {

// ---- the channel pool ----
inline constexpr uint8_t kPoolCommand = 0x8E;
inline constexpr uint32_t kPoolAnswerBytes = 8;
enum PoolSubFunction : uint8_t { kPoolGet = 0, kPoolFree = 1, kPoolReset = 3 };
// Answer of kPoolGet: +4 u8 found (0: no free channel), +5 u8 channel.
inline constexpr size_t kPoolFoundOffset = 4;
inline constexpr size_t kPoolChannelOffset = 5;

// ---- direct connections ----
inline constexpr uint8_t kDirectCommand = 0x8F;
inline constexpr uint8_t kControlBytes = 2;

enum DirectSubFunction : uint8_t {
  kDirectReset = 0,
  kInitialise = 1,    // {sub, channel, 6 x 0, u8 1, u8 0, u16 0, 16 parameter bytes}
  kStart = 2,         // {sub, channel, u16 0, u8 mode code, u8 0, u16 length, data}
  kQueueSegment = 3,  // {sub, channel, u16 0, u32 segment flags, u8 mode code, u8 0, u16 length, data}
  kStop = 4,          // as kStart
  kState = 5,         // {sub, channel, u8 0, u8 0, u8 pending only, u8 0, u16 0}
  kNextSegment = 6,   // {sub, channel, u16 0}
  kNotification = 7,  // {sub, channel, 6 x 0, u8 on, 3 x 0}
};

inline constexpr size_t kInitialiseParameterBytes = 16;
inline constexpr size_t kStartHeadBytes = 8;
inline constexpr size_t kSegmentHeadBytes = 12;

// Segment flags of kQueueSegment.
inline constexpr uint32_t kLastSegment = 1u << 0;
inline constexpr uint32_t kContinuation = 1u << 1;

// The answer of kState and kNextSegment; a segment's data follow it.
struct DirectAnswer {
  uint8_t subFunction;    // +0
  uint8_t channel;        // +1
  uint16_t reserved2;     // +2
  uint8_t stateA;         // +4
  uint8_t stateB;         // +5
  uint16_t reserved6;     // +6
  uint32_t value;         // +8
  uint8_t code1;          // +12
  uint8_t code2;          // +13
  uint16_t segmentBytes;  // +14 (kNextSegment)
  uint32_t more;          // +16 (kNextSegment): not 0 while segments of the response follow
};
static_assert(sizeof(DirectAnswer) == 20, "a direct answer's head is 20 bytes");
inline constexpr size_t kSegmentDataOffset = sizeof(DirectAnswer);

// State bits A of a kState answer that the engine sets itself.
inline constexpr uint8_t kStateSending = 1u << 0;  // the request is still being sent

// The answer buffer of the direct commands.
inline constexpr uint32_t kDirectAnswerCapacity = QOR_RESPONSE_CAPACITY;

}  // namespace qor::tp_protocol
