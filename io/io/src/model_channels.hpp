// What each model (host interface type) has of inputs, outputs and relays, and where the library learns their
// number: the host-type table's I/O columns, read by every counting function of the library.
#pragma once

#include <cstdint>
#include <optional>

#include "qor_common_controller.h"
#include "qor_shared/host_types.hpp"

namespace qor::io {

// The row of a host interface type; none above the last type.
std::optional<IoFacts> modelChannels(uint32_t hostType);

enum class AnalogDirection : uint8_t { Inputs, Outputs };
// The analog channels that the first transceiver carrying any gives; 0 when none does.
uint16_t transceiverChannels(const Qor_Common_TransceiverInfo_t& info, AnalogDirection direction);

}  // namespace qor::io
