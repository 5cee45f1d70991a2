// Value types, the choice of converters for a signal, and the composite steps before a write and after a read.
#include <cmath>
#include <cstring>

#include "cyclor_library.hpp"
#include "signals/signal_record.hpp"

namespace qor::cyclor {
namespace {

// Type numbers as listed at converterIndex; kLastType bounds the thirteen-entry lookup tables
// below.
constexpr uint32_t kFixedArray = 9;
constexpr uint32_t kDynamicArray = 10;
constexpr uint32_t kLastType = 12;

// Each entry names a converter by pasting its two type names.
#define QOR_CYCLOR_CONVERSION_ROW(from, to) Qor_Cyclor_Signal_Conversion_##from##To##to,
// Rows and columns in the order Bool, U8, U16, U32, U64, S8, S16, S32, S64, Float32, Float64.
constexpr Qor_Cyclor_Signal_Conversion_t kConverters[11][11] = {
    {QOR_CYCLOR_CONVERSION_TYPES(QOR_CYCLOR_CONVERSION_ROW, Bool)},
    {QOR_CYCLOR_CONVERSION_TYPES(QOR_CYCLOR_CONVERSION_ROW, U8)},
    {QOR_CYCLOR_CONVERSION_TYPES(QOR_CYCLOR_CONVERSION_ROW, U16)},
    {QOR_CYCLOR_CONVERSION_TYPES(QOR_CYCLOR_CONVERSION_ROW, U32)},
    {QOR_CYCLOR_CONVERSION_TYPES(QOR_CYCLOR_CONVERSION_ROW, U64)},
    {QOR_CYCLOR_CONVERSION_TYPES(QOR_CYCLOR_CONVERSION_ROW, S8)},
    {QOR_CYCLOR_CONVERSION_TYPES(QOR_CYCLOR_CONVERSION_ROW, S16)},
    {QOR_CYCLOR_CONVERSION_TYPES(QOR_CYCLOR_CONVERSION_ROW, S32)},
    {QOR_CYCLOR_CONVERSION_TYPES(QOR_CYCLOR_CONVERSION_ROW, S64)},
    {QOR_CYCLOR_CONVERSION_TYPES(QOR_CYCLOR_CONVERSION_ROW, Float32)},
    {QOR_CYCLOR_CONVERSION_TYPES(QOR_CYCLOR_CONVERSION_ROW, Float64)},
};
#undef QOR_CYCLOR_CONVERSION_ROW

// The row of a value type in kConverters; -1 for byte arrays and unknown types.
int converterIndex(uint32_t type) {
  // Types 0 Bool, 1 Float32, 2 Float64, 3 S8, 4 S16, 5 S32, 6 U8, 7 U16, 8 U32, 11 S64, 12 U64.
  constexpr int kIndex[] = {0, 9, 10, 5, 6, 7, 1, 2, 3, -1, -1, 8, 4};
  // For example, type 11 (S64) maps to row 8, and type 9 (fixed array) maps to -1.
  return type <= kLastType ? kIndex[type] : -1;
}

uint16_t sizeOf(uint32_t type, uint32_t bitSize) {
  // A fixed array takes its bit size in whole bytes, capped at the value size; for example, 20
  // bits gives 2 bytes.
  if (type == kFixedArray) return static_cast<uint16_t>(std::min<uint32_t>(bitSize / 8, QOR_CYCLOR_SIGNAL_VALUE_SIZE));
  // Every other type takes its size from the table, which gives 0 for a dynamic array.
  return Qor_Cyclor_Signal_GetTypeSize(type);
}

Qor_Cyclor_Signal_Conversion_t converter(uint32_t from, uint32_t to) {
  return Qor_Cyclor_Signal_Conversion_GetFunction(from, to);
}

// Type numbers of Float64 and U32, the pivots for limit checks and scaling.
constexpr uint32_t kFloat64 = 2;
constexpr uint32_t kU32 = 8;

uint32_t limitsFail(const kit::Call& call) {
  return call.fail(kit::GeneralError::InvalidParameter, "value not within signal limits");
}

bool outsidePhysical(const Signal& signal, double value) {
  // A value beyond a limit by no more than kTolerance still counts as inside; for example, max 10
  // accepts 10.000005.
  if (value < signal.physicalMin) return std::fabs(value - signal.physicalMin) > kTolerance;
  if (value > signal.physicalMax) return std::fabs(value - signal.physicalMax) > kTolerance;
  return false;
}

uint32_t unknownMode(const kit::Call& call, uint8_t mode) {
  return call.fail(kit::GeneralError::UnknownMode, "mode '0x%02x' is unknown", mode);
}

}  // namespace

void describeSignal(const Qor_Cyclor_Signal_Config_t& config, Signal& signal) {
  copyName(signal.name, sizeof signal.name, config.name);
  signal.signalId = config.signalId;
  signal.transmissionMode = config.transmissionMode;
  signal.internalType = config.internalType;
  // The length prefix type is kept only for dynamic arrays and is 0 for every other type.
  signal.signalLengthType = config.internalType == kDynamicArray ? config.signalLengthType : 0;
  signal.internalSize = sizeOf(config.internalType, config.internalBitSize);
  signal.internalMin = config.internalMinValue;
  signal.internalMax = config.internalMaxValue;
  signal.internalDefault = config.internalDefaultValue;
  signal.physicalType = config.physicalType;
  signal.physicalSize = sizeOf(config.physicalType, config.internalBitSize);
  signal.physicalMin = config.physicalMinValue;
  signal.physicalMax = config.physicalMaxValue;
  signal.offset = config.offset;
  signal.factor = config.factor;
  // Arrays always count as identity-scaled, so they never take the double scaling path.
  const bool array = config.internalType == kFixedArray || config.internalType == kDynamicArray;
  // For example, offset 0 and factor 1.000001 count as identity.
  const bool identity = std::fabs(config.offset) <= kTolerance && std::fabs(1.0 - config.factor) <= kTolerance;
  signal.flags = array || identity ? Signal::kIdentityScaling : 0;
  const uint32_t internal = config.internalType;
  const uint32_t physical = config.physicalType;
  // The converters are chosen once here; any pair involving an array type gets Conversion_None.
  signal.physicalToInternal = converter(physical, internal);
  signal.internalToPhysical = converter(internal, physical);
  signal.physicalToFloat64 = converter(physical, kFloat64);
  signal.internalToU32 = converter(internal, kU32);
  signal.internalToFloat64 = converter(internal, kFloat64);
  signal.float64ToInternal = converter(kFloat64, internal);
  signal.float64ToPhysical = converter(kFloat64, physical);
}

uint32_t convertForWriting(const kit::Call& call, const Signal& signal, uint8_t mode, bool checkLimits,
                           uint16_t valueSize, const void* value, Qor_Cyclor_Signal_AssemblyBuffer_Fw_t& out) {
  out.signalId = signal.signalId;
  out.length = 0;
  uint8_t converted[16] = {};
  const auto* bytes = static_cast<const uint8_t*>(value);
  // Mode 0 takes the value as internal bytes, and mode 1 takes it as physical and converts it.
  if (mode == 0) {
    const bool dynamic = signal.internalType == kDynamicArray;
    // A dynamic array accepts any size up to the write limit; every other type must match
    // internalSize exactly.
    if (!dynamic && valueSize != signal.internalSize) {
      return call.fail(kCyclor.code(kInvalidValueSize), "valueSize needs to be '%u' (bytes)", signal.internalSize);
    }
    if (valueSize > QOR_CYCLOR_SIGNAL_MAX_WRITE_SIZE) {
      return call.fail(kCyclor.code(kInvalidValueSize), "valueSize exceeds '%u' (bytes)",
                       QOR_CYCLOR_SIGNAL_MAX_WRITE_SIZE);
    }
    if (checkLimits) {
      uint32_t raw = 0;
      // The limit check reads the internal value as a U32 and compares it with the configured
      // internal range.
      signal.internalToU32(value, &raw, nullptr);
      if (raw < signal.internalMin || raw > signal.internalMax) return limitsFail(call);
    }
    // A zero size copies nothing, so the value may be null then.
    if (valueSize != 0) memcpy(out.value, bytes, valueSize);
    out.length = valueSize;
    return 0;
  }
  if (mode != 1) return unknownMode(call, mode);
  if (valueSize != signal.physicalSize) {
    return call.fail(kCyclor.code(kInvalidValueSize), "valueSize needs to be '%u' (bytes)", signal.physicalSize);
  }
  uint16_t length = 0;
  // A physical fixed array with identity scaling is copied unchanged.
  if (signal.identityScaling() && signal.physicalType == kFixedArray) {
    if (valueSize > QOR_CYCLOR_SIGNAL_MAX_WRITE_SIZE) {
      return call.fail(kCyclor.code(kInvalidValueSize), "valueSize exceeds '%u' (bytes)",
                       QOR_CYCLOR_SIGNAL_MAX_WRITE_SIZE);
    }
    memcpy(out.value, bytes, valueSize);
    out.length = valueSize;
    return 0;
  }
  double physical = 0;
  // The physical value as a double serves both the limit check and the scaling.
  signal.physicalToFloat64(value, &physical, nullptr);
  if (checkLimits && outsidePhysical(signal, physical)) return limitsFail(call);
  if (signal.identityScaling()) {
    signal.physicalToInternal(value, converted, &length);
  } else {
    // This inverts the read scaling: for example, offset 10, factor 0.5 and physical 12 give
    // internal 4.
    const double internal = (physical - signal.offset) / signal.factor;
    signal.float64ToInternal(&internal, converted, &length);
  }
  // The converter reports how many internal bytes it wrote.
  memcpy(out.value, converted, length);
  out.length = length;
  return 0;
}

uint32_t convertAfterReading(const kit::Call& call, const Signal& signal, uint8_t mode, bool* within, uint16_t* size,
                             void* value) {
  if (within != nullptr) *within = true;
  // Arrays stay unchanged in modes 0 and 1, and within stays true for them.
  if (signal.internalType == kFixedArray || signal.internalType == kDynamicArray) {
    return mode <= 1 ? 0 : unknownMode(call, mode);
  }
  if (mode == 0) {
    if (within != nullptr) {
      uint32_t raw = 0;
      // Mode 0 leaves the value as it is and only checks it against the internal range.
      signal.internalToU32(value, &raw, nullptr);
      *within = raw >= signal.internalMin && raw <= signal.internalMax;
    }
    return 0;
  }
  if (mode != 1) return unknownMode(call, mode);
  double physical = 0;
  // This is read before the in-place conversion overwrites value; on the identity path, this
  // unscaled double is what the limit check sees.
  signal.internalToFloat64(value, &physical, nullptr);
  uint16_t length = 0;
  if (signal.identityScaling()) {
    signal.internalToPhysical(value, value, &length);
  } else {
    // For example, internal 4 with factor 0.5 and offset 10 gives physical 12.
    physical = physical * signal.factor + signal.offset;
    signal.float64ToPhysical(&physical, value, &length);
  }
  if (within != nullptr) *within = !outsidePhysical(signal, physical);
  // The size reported is physicalSize, whatever length the converter returned.
  if (size != nullptr) *size = signal.physicalSize;
  return 0;
}

}  // namespace qor::cyclor

using namespace qor;
using namespace qor::cyclor;

extern "C" {

uint16_t Qor_Cyclor_Signal_GetTypeSize(uint32_t type) {
  // Sizes by type number; 0 for both array types and for any type above 12.
  constexpr uint16_t kSizes[] = {1, 4, 8, 1, 2, 4, 1, 2, 4, 0, 0, 8, 8};
  return type <= kLastType ? kSizes[type] : 0;
}

uint16_t Qor_Cyclor_Signal_GetSignalLengthTypeSize(uint32_t lengthType) {
  // A length prefix takes 1, 2 or 4 bytes for length types 0 to 2, and 0 for any other.
  constexpr uint16_t kSizes[] = {1, 2, 4};
  return lengthType <= 2 ? kSizes[lengthType] : 0;
}

uint32_t Qor_Cyclor_Signal_GetSignalLengthFromDynSignal(uint32_t lengthType, const void* data) {
  if (data == nullptr) return 0;
  uint32_t length = 0;
  // The prefix fills the lowest-addressed bytes of a zeroed u32, so the result follows host byte
  // order; an unknown length type copies nothing and gives 0.
  memcpy(&length, data, Qor_Cyclor_Signal_GetSignalLengthTypeSize(lengthType));
  return length;
}

Qor_Cyclor_Signal_Conversion_t Qor_Cyclor_Signal_Conversion_GetFunction(uint32_t from, uint32_t to) {
  const int row = converterIndex(from);
  const int column = converterIndex(to);
  if (row < 0 || column < 0) return Qor_Cyclor_Signal_Conversion_None;
  // Bool to Bool returns the Bool-to-U8 converter instead of the table's entry.
  if (row == 0 && column == 0) return Qor_Cyclor_Signal_Conversion_BoolToU8;
  return kConverters[row][column];
}

uint32_t Qor_Cyclor_Signal_ConvertForWriting(uint32_t port, const Qor_Cyclor_Signal_Signal_t* signal, uint8_t mode,
                                             bool checkLimits, uint16_t valueSize, const void* value,
                                             Qor_Cyclor_Signal_AssemblyBuffer_Fw_t* out) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = call.checkPointer(signal, "signal")) return code;
  if (uint32_t code = call.checkPointer(out, "out")) return code;
  // A value pointer is required only when there are bytes to take from it.
  if (valueSize != 0) {
    if (uint32_t code = call.checkPointer(value, "value")) return code;
  }
  return convertForWriting(call, *signal, mode, checkLimits, valueSize, value, *out);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Signal_ConvertAfterReading(uint32_t port, const Qor_Cyclor_Signal_Signal_t* signal, uint8_t mode,
                                               bool* withinLimits, uint16_t* size, void* value) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = call.checkPointer(signal, "signal")) return code;
  // The value is always required, because the conversion works in place.
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  return convertAfterReading(call, *signal, mode, withinLimits, size, value);
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // extern "C"
