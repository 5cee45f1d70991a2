// The state commands of inputs and outputs: one answer holds the number of channels and every channel's state, and
// the functions pick the channels the caller names. Every read stays inside the answer that arrived.
#pragma once

#include <cstdint>

#include "io_library.hpp"
#include "model_channels.hpp"

namespace qor::io {

enum class StateLayout : uint8_t {
  AnalogValues,  // +0 u16 n; channel k's u32 at +4k
  DigitalBits,   // +2 u16 n; channel k is bit (k - 1) mod 8 of byte 4 + (k - 1) div 8
};

struct ChannelKind {
  uint8_t stateCommand;
  StateLayout layout;
  const char* numberFromOneText;  // a number 0
  const char* beyondText;         // a number above n, with n
};

extern const ChannelKind kAnalogInputs;
extern const ChannelKind kDigitalInputs;
extern const ChannelKind kDigitalOutputs;

// The state of the numbered channels: values[i] (analog) or 1 and 0 (digital) for numbers[i]. The command is sent
// also for count 0; a failing number leaves the entries before it written.
uint32_t readSelectedStates(const kit::Call& call, const ChannelKind& kind, uint16_t count, const uint8_t* numbers,
                            uint32_t* values);
uint32_t readSelectedStates(const kit::Call& call, const ChannelKind& kind, uint16_t count, const uint8_t* numbers,
                            uint8_t* states);

// The number of the channels as the state command's answer tells; the firmware's code 2 means the controller has
// none.
uint32_t countByFirmware(const kit::Call& call, const ChannelKind& kind, uint16_t* count);
// The analog channels that the device's transceivers carry.
uint32_t countAnalogByTransceivers(const kit::Call& call, AnalogDirection direction, uint16_t* count);

}  // namespace qor::io
