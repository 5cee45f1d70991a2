/*
 * Looks up a host type's I/O row and counts analog channels from the transceivers the device
 * reports, using a small table of codes.
 */
#include "model_channels.hpp"

#include <algorithm>
#include <array>

namespace qor::io {
namespace {

struct AnalogTransceiver {
  uint16_t code;
  uint16_t inputs;
  uint16_t outputs;
};
constexpr std::array<AnalogTransceiver, 3> kAnalogTransceivers = {{{0x500, 6, 6}, {0x501, 4, 4}, {0x502, 0, 6}}};

}  // namespace

std::optional<IoFacts> modelChannels(uint32_t hostType) {
  const HostType* host = findHostType(hostType);
  if (host == nullptr) return std::nullopt;
  return host->io;
}

uint16_t transceiverChannels(const Qor_Common_TransceiverInfo_t& info, AnalogDirection direction) {
  // Clamping to QOR_COMMON_MAX_TRANSCEIVERS keeps the index inside the info's array, whatever
  // count it reports.
  const uint32_t count = std::min<uint32_t>(info.count, QOR_COMMON_MAX_TRANSCEIVERS);
  for (uint32_t i = 0; i < count; ++i) {
    for (const AnalogTransceiver& analog : kAnalogTransceivers) {
      if (analog.code != info.transceivers[i].code) continue;
      const uint16_t channels = direction == AnalogDirection::Inputs ? analog.inputs : analog.outputs;
      // A matching transceiver with 0 channels in this direction does not end the search, so later
      // transceivers are still tried.
      if (channels != 0) return channels;
    }
  }
  return 0;
}

}  // namespace qor::io
