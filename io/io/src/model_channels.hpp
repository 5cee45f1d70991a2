// What each model (host interface type) has of inputs, outputs and relays, and where the library learns their
// number: one typed table, read by every counting function of the library.
#pragma once

#include <cstdint>
#include <optional>

#include "qor_common_controller.h"

namespace qor::io {

enum class CountFrom : uint8_t {
  Firmware,      // the state command's answer tells
  Transceivers,  // the device's analog transceivers tell (transceiverChannels)
  None,          // the model has none: 0 without a command
};

struct ModelChannels {
  CountFrom analogInputs;
  CountFrom analogOutputs;
  CountFrom digitalInputs;
  CountFrom digitalOutputs;
  CountFrom relays;
  uint16_t fixedRelays;  // when relays is None: the relays the model always has (0 for none)
};

// The row of a host interface type; none above the last type.
std::optional<ModelChannels> modelChannels(uint32_t hostType);

enum class AnalogDirection : uint8_t { Inputs, Outputs };
// The analog channels that the first transceiver carrying any gives; 0 when none does.
uint16_t transceiverChannels(const Qor_Common_TransceiverInfo_t& info, AnalogDirection direction);

}  // namespace qor::io
