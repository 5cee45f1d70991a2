// The video multiplexer and splitter: one FPGA register selects and powers the channels, a second sets the line
// drivers. Every function reads the register, changes its bits and writes it back, and checks first that the port is
// a switch of its kind: register 17 of another FPGA device means something else altogether.
#include <cstdint>
#include <span>

#include "lvds_library.hpp"
#include "qor_api.h"
#include "qor_fpga.h"
#include "qor_lvds_internal.h"
#include "qor_lvds_routing.h"

namespace {

using namespace qor;
using namespace qor::lvds;

// In register 16, bits 0–3 select the multiplexer channel, the splitter's output enables start at
// bit 4 with one bit per output, bit 12 is the power mode and bit 15 is host control.
constexpr uint8_t kControlRegister = 16;
constexpr uint32_t kChannelBits = 0x000F;
constexpr uint32_t kFirstOutputBit = 4;
constexpr uint32_t kPowerModeBit = 1u << 12;
constexpr uint32_t kHostControlBit = 1u << 15;
// In register 17, the low nibble holds the equaliser bits and the next nibble the preemphasis
// bits. Each enable or disable sets or clears a whole nibble.
constexpr uint8_t kDriverRegister = 17;
constexpr uint32_t kEqualiserBits = 0x000F;
constexpr uint32_t kPreemphasisBits = 0x00F0;

// The role a port's model must have for a function, and the text reported when it does not.
struct VideoSwitch {
  LvdsRole role;
  const char* wrongModelText;
};
constexpr VideoSwitch kMultiplexer{LvdsRole::Multiplexer, "LVDS Muxltiplexer device expected"};
constexpr VideoSwitch kSplitter{LvdsRole::Splitter, "LVDS Splitter device expected"};

// The handle, the switch's model, then the LVDS interface.
uint32_t checkSwitch(const kit::Call& call, const VideoSwitch& videoSwitch) {
  if (uint32_t code = call.checkPort()) return code;
  if (modelOf(call.port()).role != videoSwitch.role) {
    return call.fail(kLvds.code(kWrongHostDeviceType), "%s", videoSwitch.wrongModelText);
  }
  return checkLvds(call);
}

// The register with the bits of mask cleared and those of bits set; the FPGA functions' codes unchanged.
uint32_t changeRegister(uint32_t port, uint8_t reg, uint32_t mask, uint32_t bits) {
  uint32_t value = 0;
  if (uint32_t code = Qor_Fpga_ReadRegister(port, reg, &value)) return code;
  return Qor_Fpga_WriteRegister(port, reg, (value & ~mask) | (bits & mask));
}

// Mode 0 sets the bit, mode 1 clears it.
uint32_t setModeBit(uint32_t port, const VideoSwitch& videoSwitch, uint32_t bit, uint8_t mode) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkSwitch(call, videoSwitch)) return code;
  if (mode > 1) return call.fail(kLvds.code(kUnknownMode));
  return changeRegister(port, kControlRegister, bit, mode == 0 ? bit : 0);
} catch (...) {
  return kLvds.failedCall(port);
}

// Enable sets every bit in bits and disable clears every one; the rest of register 17 is kept.
uint32_t setDrivers(uint32_t port, const VideoSwitch& videoSwitch, uint32_t bits, bool enable) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkSwitch(call, videoSwitch)) return code;
  return changeRegister(port, kDriverRegister, bits, enable ? bits : 0);
} catch (...) {
  return kLvds.failedCall(port);
}

// The message reports the port's channel count, the bound every channel or output index must stay
// below.
uint32_t failChannel(const kit::Call& call) {
  return call.fail(kLvds.code(kInvalidParameter), "maximum number of channels = %u",
                   Qor_Lvds_Internal_GetNumberOfChannels(call.port()));
}

// Every listed output is checked before the register is touched, so one bad index leaves all
// outputs as they were. Outputs {0, 2} give mask 0x50. Duplicates only repeat a bit. A count of 0
// rewrites the register unchanged.
uint32_t switchOutputs(uint32_t port, uint32_t count, const uint8_t* outputs, bool enable) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkSwitch(call, kSplitter)) return code;
  if (count != 0) {
    if (uint32_t code = call.checkPointer(outputs, "outputs")) return code;
  }
  const std::span<const uint8_t> listed(outputs, count);
  const uint32_t channels = Qor_Lvds_Internal_GetNumberOfChannels(port);
  uint32_t mask = 0;
  for (uint8_t output : listed) {
    if (output >= channels) return failChannel(call);
    mask |= 1u << (kFirstOutputBit + output);
  }
  return changeRegister(port, kControlRegister, mask, enable ? mask : 0);
} catch (...) {
  return kLvds.failedCall(port);
}

}  // namespace

extern "C" {

// Each multiplexer and splitter entry differs only in the VideoSwitch it passes, so each one
// refuses a port of the other kind.
uint32_t Qor_Lvds_Multiplexer_HostControlMode_Set(uint32_t port, uint8_t mode) {
  return setModeBit(port, kMultiplexer, kHostControlBit, mode);
}

uint32_t Qor_Lvds_Multiplexer_PowerMode_Set(uint32_t port, uint8_t mode) {
  return setModeBit(port, kMultiplexer, kPowerModeBit, mode);
}

uint32_t Qor_Lvds_Multiplexer_Source_Select(uint32_t port, uint8_t channel) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkSwitch(call, kMultiplexer)) return code;
  // Channel 3 writes 3 into the low nibble and keeps the power, host-control and output bits.
  if (channel >= Qor_Lvds_Internal_GetNumberOfChannels(port)) return failChannel(call);
  return changeRegister(port, kControlRegister, kChannelBits, channel);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Multiplexer_Preemphasis_Enable(uint32_t port) {
  return setDrivers(port, kMultiplexer, kPreemphasisBits, true);
}
uint32_t Qor_Lvds_Multiplexer_Preemphasis_Disable(uint32_t port) {
  return setDrivers(port, kMultiplexer, kPreemphasisBits, false);
}
uint32_t Qor_Lvds_Multiplexer_Eq_Enable(uint32_t port) { return setDrivers(port, kMultiplexer, kEqualiserBits, true); }
uint32_t Qor_Lvds_Multiplexer_Eq_Disable(uint32_t port) {
  return setDrivers(port, kMultiplexer, kEqualiserBits, false);
}

uint32_t Qor_Lvds_Splitter_HostControlMode_Set(uint32_t port, uint8_t mode) {
  return setModeBit(port, kSplitter, kHostControlBit, mode);
}

uint32_t Qor_Lvds_Splitter_PowerMode_Set(uint32_t port, uint8_t mode) {
  return setModeBit(port, kSplitter, kPowerModeBit, mode);
}

uint32_t Qor_Lvds_Splitter_Outputs_Enable(uint32_t port, uint32_t count, const uint8_t* outputs) {
  return switchOutputs(port, count, outputs, true);
}
uint32_t Qor_Lvds_Splitter_Outputs_Disable(uint32_t port, uint32_t count, const uint8_t* outputs) {
  return switchOutputs(port, count, outputs, false);
}

uint32_t Qor_Lvds_Splitter_Preemphasis_Enable(uint32_t port) {
  return setDrivers(port, kSplitter, kPreemphasisBits, true);
}
uint32_t Qor_Lvds_Splitter_Preemphasis_Disable(uint32_t port) {
  return setDrivers(port, kSplitter, kPreemphasisBits, false);
}
uint32_t Qor_Lvds_Splitter_Eq_Enable(uint32_t port) { return setDrivers(port, kSplitter, kEqualiserBits, true); }
uint32_t Qor_Lvds_Splitter_Eq_Disable(uint32_t port) { return setDrivers(port, kSplitter, kEqualiserBits, false); }

}  // extern "C"
