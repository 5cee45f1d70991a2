// The one signal the rest-bus benchmarks send and watch: a U32 on the device, a Float64 of half its value to the
// caller.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qor_cyclor.h"

inline constexpr uint16_t kSignal = 1;

inline uint32_t configureSpeedSignal(uint32_t port) {
  Qor_Cyclor_Signal_Config_t record{};
  std::snprintf(record.name, sizeof record.name, "speed");
  record.signalId = kSignal;
  record.transmissionMode = 1;
  record.internalType = 8;  // U32
  record.physicalType = 2;  // Float64
  record.factor = 0.5;
  record.internalMaxValue = 0xFFFFFFFF;
  record.physicalMaxValue = 1e12;
  return Qor_Cyclor_Signal_Config2(port, 0, 1, &record);
}
