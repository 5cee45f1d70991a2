// Element converters between value types, generated from one template, and the composite steps before a write and
// after a read. Conversions to integers are defined for every input: NaN gives 0, values beyond the range of the
// route's signed type saturate before the low bytes are kept.
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "cyclor_library.hpp"
#include "signals/signal_record.hpp"

namespace qor::cyclor {
namespace {

struct BoolValue {
  uint8_t byte;
};

template <class T>
constexpr bool kIsBool = std::is_same_v<T, BoolValue>;

// The value of a source of type From as read from memory.
template <class From>
From load(const void* source) {
  From value;
  memcpy(&value, source, sizeof value);
  return value;
}

template <class Wide, class Floating>
Wide saturated(Floating value) {
  if (std::isnan(value)) return 0;
  const Floating rounded = std::round(value);
  // The bounds as floating values: the upper one is exact (a power of two), so >= catches everything above.
  constexpr auto lowest = static_cast<Floating>(std::numeric_limits<Wide>::min());
  constexpr auto highest = static_cast<Floating>(std::numeric_limits<Wide>::max());
  if (rounded <= lowest) return std::numeric_limits<Wide>::min();
  if (rounded >= highest) return std::numeric_limits<Wide>::max();
  return static_cast<Wide>(rounded);
}

template <class To, class Floating>
To floatingToInteger(Floating value) {
  if constexpr (std::is_same_v<To, uint64_t>) {
    // Values of 2^63 and more keep their top bit; the rest convert as signed 64 bits.
    constexpr Floating two63 = 9223372036854775808.0;
    if (!std::isnan(value) && std::round(value) >= two63) {
      const Floating rest = std::round(value) - two63;
      if (rest >= two63) return std::numeric_limits<uint64_t>::max();
      return static_cast<uint64_t>(static_cast<int64_t>(rest)) | (uint64_t{1} << 63);
    }
    return static_cast<uint64_t>(saturated<int64_t>(value));
  } else if constexpr (sizeof(To) >= 4 && !(std::is_same_v<To, int32_t>)) {
    return static_cast<To>(saturated<int64_t>(value));  // S64 and U32
  } else {
    return static_cast<To>(saturated<int32_t>(value));  // S32, S16, S8, U16, U8
  }
}

template <class To>
void store(void* destination, To value, uint16_t* size) {
  memcpy(destination, &value, sizeof value);
  if (size != nullptr) *size = sizeof value;
}

template <class From, class To>
void convert(const void* source, void* destination, uint16_t* size) {
  const From value = load<From>(source);  // read whole before writing: source and destination may be one
  if constexpr (kIsBool<From>) {
    const bool set = value.byte != 0;
    if constexpr (kIsBool<To>) {
      store<uint8_t>(destination, set ? 1 : 0, size);
    } else {
      store<To>(destination, static_cast<To>(set ? 1 : 0), size);
    }
  } else if constexpr (kIsBool<To>) {
    if constexpr (std::is_floating_point_v<From>) {
      store<uint8_t>(destination, std::isnan(value) || std::round(value) != 0 ? 1 : 0, size);
    } else {
      store<uint8_t>(destination, value != 0 ? 1 : 0, size);
    }
  } else if constexpr (std::is_floating_point_v<From> && std::is_integral_v<To>) {
    store<To>(destination, floatingToInteger<To>(value), size);
  } else if constexpr (std::is_same_v<From, double> && std::is_same_v<To, float>) {
    // Beyond the float range the value becomes an infinity of its sign, never undefined.
    constexpr double highest = std::numeric_limits<float>::max();
    if (value > highest || value < -highest) {
      store<float>(destination,
                   std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(value > 0 ? 1 : -1)), size);
    } else {
      store<float>(destination, static_cast<float>(value), size);
    }
  } else {
    store<To>(destination, static_cast<To>(value), size);  // integer to integer keeps the low bytes
  }
}

}  // namespace
}  // namespace qor::cyclor

namespace {
using Bool = qor::cyclor::BoolValue;
using U8 = uint8_t;
using U16 = uint16_t;
using U32 = uint32_t;
using U64 = uint64_t;
using S8 = int8_t;
using S16 = int16_t;
using S32 = int32_t;
using S64 = int64_t;
using Float32 = float;
using Float64 = double;
}  // namespace

extern "C" {

#define QOR_CYCLOR_DEFINE_CONVERSION(from, to)                                                              \
  void Qor_Cyclor_Signal_Conversion_##from##To##to(const void* source, void* destination, uint16_t* size) { \
    qor::cyclor::convert<from, to>(source, destination, size);                                              \
  }
QOR_CYCLOR_CONVERSION_PAIRS(QOR_CYCLOR_DEFINE_CONVERSION)
#undef QOR_CYCLOR_DEFINE_CONVERSION

void Qor_Cyclor_Signal_Conversion_None(const void*, void*, uint16_t* size) {
  if (size != nullptr) *size = 0;
}

}  // extern "C"
