// The firmware's diagnostic engine as the library and the emulated firmware both speak it: sessions on a diagnostic
// channel, requests in segments, responses fetched in segments, the session state and the session control command.
// One place for both sides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qor_protocol.h"

namespace qor::diag_protocol {

enum Command : uint8_t {
  kStart = 0xA1,           // {channel, mode, u16 length, data}, acknowledged
  kQueueSegment = 0xA2,    // {channel, mode, u8 last, u8 continuation, u16 0, u16 length, data}, acknowledged
  kGetResponse = 0xA3,     // {channel, 3 x 0} -> ResponseHead and data
  kStop = 0xA4,            // as kStart
  kGetState = 0xA5,        // {channel, u8 pending only, u16 0} -> StateAnswer; one control byte
  kSessionControl = 0xAA,  // {sub-function, channel, u16 0, parameters}; two control bytes
};

inline constexpr size_t kStartHeadBytes = 4;
inline constexpr size_t kSegmentHeadBytes = 8;

// The head of a kGetResponse answer; the segment's data follow it.
struct ResponseHead {
  uint8_t channel;     // +0
  uint8_t error;       // +1: kExtendedError when the code needs kLastError
  uint8_t flags;       // +2: the firmware's response flags
  uint8_t state;       // +3: session state
  uint16_t dataBytes;  // +4
  uint16_t more;       // +6: not 0 while segments of the response follow
};
static_assert(sizeof(ResponseHead) == 8, "a response head is 8 bytes");

// A kGetState answer (at least its first five bytes).
struct StateAnswer {
  uint8_t channel;       // +0
  uint8_t error;         // +1
  uint8_t reserved2;     // +2
  uint8_t state;         // +3
  uint8_t flags;         // +4: bits 0 to 3 handed out
  uint8_t reserved5[3];  // +5
};
static_assert(sizeof(StateAnswer) == 8, "a state answer is 8 bytes");
inline constexpr size_t kStateAnswerMinimum = 5;

// Session states; above kStateLast the answer is refused.
enum SessionState : uint8_t {
  kIdle = 0,
  kNotConnected = 1,
  kConnecting = 2,
  kConnected = 3,
  kStateLast = 4,
};

// Response flags of ResponseHead as the library reads them; their meaning is the firmware's. The emulated firmware
// sets kWaitingForAnswer while the control unit has not answered yet.
inline constexpr uint8_t kResponseIntermediate = 1u << 0;
inline constexpr uint8_t kWaitingForAnswer = 1u << 1;
inline constexpr uint8_t kAnswerFinal = 1u << 2;
inline constexpr uint8_t kRequestSending = 1u << 3;

// State flag bit: a response waits to be fetched.
inline constexpr uint8_t kResponseWaiting = 1u << 1;
inline constexpr uint8_t kStateFlagsMask = 0x0F;

inline constexpr uint8_t kExtendedError = 255;

enum SessionControl : uint8_t {
  kFlagSet = 0,      // {u16 id, u8 value, u8 0}
  kFlagGet = 1,      // {u16 id, u16 0} -> +8 u16 id, +10 u8 value
  kLastError = 2,    // -> +8 u32 code
  kPropertySet = 3,  // {u16 id, u16 0, u32 value}
  kPropertyGet = 4,  // {u16 id, u16 0} -> +8 u16 id, +12 u32 value
  kSessionReset = 5,
  kReset = 6,
};
inline constexpr size_t kSessionControlHeadBytes = 4;
inline constexpr uint32_t kSessionControlAnswerBytes = 12;
inline constexpr uint32_t kPropertyAnswerBytes = 16;
inline constexpr size_t kAnswerValueOffset = 8;
inline constexpr size_t kFlagValueOffset = 10;
inline constexpr size_t kPropertyValueOffset = 12;

// The flag that turns unsolicited responses on.
inline constexpr uint16_t kNotificationFlag = 4;

// The answer buffer of kGetResponse.
inline constexpr uint32_t kResponseAnswerCapacity = QOR_RESPONSE_CAPACITY;

}  // namespace qor::diag_protocol
