/*
 * Sends a state command once and picks the caller's channels out of its answer. queryStates checks
 * that the answer is long enough for the count it names, in the kind's layout; selectedStates then
 * checks each number against that count before reading. countByFirmware gives the count alone, and
 * countAnalogByTransceivers counts from the transceiver info instead.
 */
#include "channel_states.hpp"

#include <vector>

#include "qor_common_controller.h"

namespace qor::io {
namespace {

// A queryStates code equal to this becomes a count of 0 with success.
constexpr uint32_t kFirmwareHasNone = 2;

struct StateAnswer {
  std::vector<uint8_t> bytes;
  uint16_t channels = 0;
};

// The answer's number of channels, checked against the bytes that carry their states.
uint32_t queryStates(const kit::Call& call, const ChannelKind& kind, StateAnswer& state) {
  // Control bytes 0 and an empty record: the command takes no parameters.
  if (uint32_t code = call.exchange(kind.stateCommand, 0, kit::RecordWriter(0), state.bytes)) return code;
  const kit::AnswerReader reader(state.bytes);
  // The four head bytes must be present before the count can be read.
  if (uint32_t code = call.checkAnswer(reader, 4)) return code;
  if (kind.layout == StateLayout::AnalogValues) {
    state.channels = reader.u16(0);
    // Analog: the count is at +0 and there are four bytes per channel after the head. Three
    // channels need 16 bytes, with channel 3 at bytes 12 to 15.
    return call.checkAnswer(reader, 4 + 4 * size_t{state.channels});
  }
  state.channels = reader.u16(2);
  // Digital: the count is at +2 and there is one bit per channel, rounded up to whole bytes. Nine
  // channels need 4 + 2 = 6 bytes.
  return call.checkAnswer(reader, 4 + (size_t{state.channels} + 7) / 8);
}

template <class Result>
uint32_t selectedStates(const kit::Call& call, const ChannelKind& kind, uint16_t count, const uint8_t* numbers,
                        Result* results) {
  // With count 0 both pointers may be null, and the command is still sent.
  if (count != 0) {
    if (uint32_t code = call.checkPointer(numbers, "numbers")) return code;
    if (uint32_t code = call.checkPointer(results, "states")) return code;
  }
  StateAnswer state;
  if (uint32_t code = queryStates(call, kind, state)) return code;
  const kit::AnswerReader reader(state.bytes);
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t k = numbers[i];
    if (k == 0) return call.fail(kit::GeneralError::InvalidParameter, "%s", kind.numberFromOneText);
    // beyondText is a format string that takes the channel count.
    if (k > state.channels) return call.fail(kit::GeneralError::InvalidParameter, kind.beyondText, state.channels);
    // The result type picks the reading: uint32_t results read four-byte values, and anything else
    // reads bits.
    if constexpr (sizeof(Result) == sizeof(uint32_t)) {
      // Since 1 ≤ k ≤ channels, the bytes 4k to 4k+3 lie inside the checked length.
      results[i] = reader.u32(4 * size_t{k});
    } else {
      // Channel 10 is bit 1 of byte 5: (10 − 1) / 8 = 1 and (10 − 1) % 8 = 1.
      results[i] = (reader.u8(4 + (k - 1) / 8) >> ((k - 1) % 8)) & 1;
    }
  }
  return 0;
}

}  // namespace

// Each kind pairs its state command with the layout of its answer and the texts for a number 0 or
// a number above the count.
const ChannelKind kAnalogInputs{0x50, StateLayout::AnalogValues,
                                "invalid input number - input numbers are starting with '1'",
                                "there are only %u analog inputs on the selected hardware"};
const ChannelKind kDigitalInputs{0x60, StateLayout::DigitalBits,
                                 "invalid input number - input numbers are starting with '1'",
                                 "there are only %u digital inputs on the selected hardware"};
const ChannelKind kDigitalOutputs{0x74, StateLayout::DigitalBits,
                                  "invalid output number - output numbers are starting with '1'",
                                  "there are only %u digital outputson the selected hardware"};

uint32_t readSelectedStates(const kit::Call& call, const ChannelKind& kind, uint16_t count, const uint8_t* numbers,
                            uint32_t* values) {
  return selectedStates(call, kind, count, numbers, values);
}

uint32_t readSelectedStates(const kit::Call& call, const ChannelKind& kind, uint16_t count, const uint8_t* numbers,
                            uint8_t* states) {
  return selectedStates(call, kind, count, numbers, states);
}

// *count is zeroed first, so every failure leaves it 0.
uint32_t countByFirmware(const kit::Call& call, const ChannelKind& kind, uint16_t* count) {
  *count = 0;
  StateAnswer state;
  if (uint32_t code = queryStates(call, kind, state)) return code == kFirmwareHasNone ? 0 : code;
  *count = state.channels;
  return 0;
}

uint32_t countAnalogByTransceivers(const kit::Call& call, AnalogDirection direction, uint16_t* count) {
  // A failure from the core is passed on unchanged, and *count is not written.
  Qor_Common_TransceiverInfo_t info{};
  if (uint32_t code = Qor_Common_GetTransceiverInfo(call.port(), &info)) return code;
  *count = transceiverChannels(info, direction);
  return 0;
}

}  // namespace qor::io
