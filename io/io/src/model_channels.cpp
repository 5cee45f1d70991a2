#include "model_channels.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "qor_types.h"

namespace qor::io {
namespace {

struct TypeRange {
  uint8_t first;
  uint8_t last;
};

using Ranges = std::initializer_list<TypeRange>;

constexpr bool inRanges(Ranges ranges, uint32_t type) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](TypeRange range) { return type >= range.first && type <= range.last; });
}

// Models whose analog channels the transceivers tell.
constexpr Ranges kAnalogByTransceivers = {{22, 27}, {29, 32}, {34, 34}, {38, 38}, {40, 41}, {44, 51}, {72, 72},
                                          {74, 74}, {78, 86}};
// Models whose analog inputs the firmware counts; every other model has none.
constexpr Ranges kAnalogInputsByFirmware = {{0, 18}, {20, 21}, {28, 28}, {35, 35}, {52, 52}, {55, 55}};
// Models without digital inputs, without digital outputs; the firmware counts those of every other model.
constexpr Ranges kNoDigitalInputs = {{19, 19}, {33, 33}, {36, 37}, {39, 39}, {42, 43}, {53, 54}, {56, 57},
                                     {64, 71}, {73, 73}, {76, 76}};
constexpr Ranges kNoDigitalOutputs = {{19, 19}, {33, 33}, {36, 37}, {39, 39}, {42, 43}, {53, 54}, {56, 71},
                                      {73, 73}, {75, 75}, {77, 77}};

struct FixedRelays {
  uint8_t type;
  uint16_t relays;
};
// Models whose relays the firmware does not count: a fixed number, 0 for none.
constexpr std::array<FixedRelays, 22> kFixedRelays = {{
    {36, 32}, {66, 32}, {37, 16}, {64, 16}, {65, 18}, {69, 18}, {67, 64}, {71, 64}, {68, 128}, {70, 128},
    {19, 0}, {33, 0}, {39, 0}, {42, 0}, {43, 0}, {53, 0}, {54, 0}, {55, 0}, {56, 0}, {57, 0}, {58, 0}, {73, 0},
}};

constexpr ModelChannels rowOf(uint32_t type) {
  ModelChannels row{};
  const bool byTransceivers = inRanges(kAnalogByTransceivers, type);
  row.analogInputs = byTransceivers                             ? CountFrom::Transceivers
                     : inRanges(kAnalogInputsByFirmware, type) ? CountFrom::Firmware
                                                                : CountFrom::None;
  row.analogOutputs = byTransceivers ? CountFrom::Transceivers : CountFrom::None;
  row.digitalInputs = inRanges(kNoDigitalInputs, type) ? CountFrom::None : CountFrom::Firmware;
  row.digitalOutputs = inRanges(kNoDigitalOutputs, type) ? CountFrom::None : CountFrom::Firmware;
  row.relays = CountFrom::Firmware;
  for (const FixedRelays& fixed : kFixedRelays) {
    if (fixed.type == type) {
      row.relays = CountFrom::None;
      row.fixedRelays = fixed.relays;
    }
  }
  return row;
}

constexpr std::array<ModelChannels, QOR_HOST_INTERFACE_TYPE_COUNT> kModels = [] {
  std::array<ModelChannels, QOR_HOST_INTERFACE_TYPE_COUNT> rows{};
  for (uint32_t type = 0; type < rows.size(); ++type) rows[type] = rowOf(type);
  return rows;
}();

struct AnalogTransceiver {
  uint16_t code;
  uint16_t inputs;
  uint16_t outputs;
};
constexpr std::array<AnalogTransceiver, 3> kAnalogTransceivers = {{{0x500, 6, 6}, {0x501, 4, 4}, {0x502, 0, 6}}};

}  // namespace

std::optional<ModelChannels> modelChannels(uint32_t hostType) {
  if (hostType >= kModels.size()) return std::nullopt;
  return kModels[hostType];
}

uint16_t transceiverChannels(const Qor_Common_TransceiverInfo_t& info, AnalogDirection direction) {
  const uint32_t count = std::min<uint32_t>(info.count, QOR_COMMON_MAX_TRANSCEIVERS);
  for (uint32_t i = 0; i < count; ++i) {
    for (const AnalogTransceiver& analog : kAnalogTransceivers) {
      if (analog.code != info.transceivers[i].code) continue;
      const uint16_t channels = direction == AnalogDirection::Inputs ? analog.inputs : analog.outputs;
      if (channels != 0) return channels;
    }
  }
  return 0;
}

}  // namespace qor::io
