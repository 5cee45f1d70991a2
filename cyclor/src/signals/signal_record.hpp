// A signal of the port's table: what the configuration said of it, the converters chosen for its pair of types, its
// last value from the firmware and its update callback. The value and the callback fields are guarded by the
// signal's lock; the rest does not change after the signal is made.
#pragma once

#include <cstdint>
#include <mutex>

#include "qor_cyclor_signal.h"
#include "qor_kit/call.hpp"

struct Qor_Cyclor_Signal_Signal {
  static constexpr uint32_t kIdentityScaling = 0x1;

  uint32_t flags = 0;
  uint16_t signalId = 0;
  char name[256] = "";
  uint32_t transmissionMode = 0;
  uint32_t internalType = 0;
  uint32_t signalLengthType = 0;  // for dynamic signals only
  uint16_t internalSize = 0;
  uint32_t internalMin = 0, internalMax = 0, internalDefault = 0;
  uint32_t physicalType = 0;
  uint16_t physicalSize = 0;
  double physicalMin = 0, physicalMax = 0;
  double offset = 0, factor = 1;

  Qor_Cyclor_Signal_Conversion_t physicalToInternal = nullptr;
  Qor_Cyclor_Signal_Conversion_t internalToPhysical = nullptr;
  Qor_Cyclor_Signal_Conversion_t physicalToFloat64 = nullptr;
  Qor_Cyclor_Signal_Conversion_t internalToU32 = nullptr;
  Qor_Cyclor_Signal_Conversion_t internalToFloat64 = nullptr;
  Qor_Cyclor_Signal_Conversion_t float64ToInternal = nullptr;
  Qor_Cyclor_Signal_Conversion_t float64ToPhysical = nullptr;

  // Guarded by lock.
  mutable std::recursive_mutex lock;
  uint32_t callbackMode = 0;
  Qor_Cyclor_Signal_UpdateCallback_t callback = nullptr;
  uint8_t value[QOR_CYCLOR_SIGNAL_VALUE_SIZE] = {};

  bool identityScaling() const { return (flags & kIdentityScaling) != 0; }
};

namespace qor::cyclor {

using Signal = Qor_Cyclor_Signal_Signal;

// The scaling tolerance: the single-precision constant 1e-5, as a double.
inline constexpr double kTolerance = static_cast<double>(1e-5f);

// The record of a configured signal (checked before), with its sizes, identity flag and converters.
void describeSignal(const Qor_Cyclor_Signal_Config_t& config, Signal& signal);

}  // namespace qor::cyclor

namespace qor::cyclor {

// The composite steps (the exported functions' work, for a signal of the table).
uint32_t convertForWriting(const kit::Call& call, const Signal& signal, uint8_t mode, bool checkLimits,
                           uint16_t valueSize, const void* value, Qor_Cyclor_Signal_AssemblyBuffer_Fw_t& out);
// value holds room for the larger of the internal and the physical size; within may be null.
uint32_t convertAfterReading(const kit::Call& call, const Signal& signal, uint8_t mode, bool* within, uint16_t* size,
                             void* value);

}  // namespace qor::cyclor
