// Value conversion: the element converters for every kind of pair, defined results for NaN, infinities and values
// out of range (the sanitizers watch), and the composite steps of a signal with limits and scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "cyclor_library.hpp"
#include "qor_api.h"
#include "qor_cyclor.h"
#include "signals/signal_record.hpp"

namespace qor::cyclor {
namespace {

// The tests drive the library's value conversion: the element converter chosen by a pair of type
// codes, type and length-prefix sizes, and the composite write and read steps of a signal built
// from a configuration. The enum gives the numeric type codes those functions take. Converter
// cases push raw bytes through the chosen function and compare the bytes and the size it reports,
// bit for bit. signalOf builds a Signal through describeSignal. written and convertAfterReading
// then run values through it on a call with no port, and the result code and last error text are
// checked after each step.
enum Type : uint32_t {
  kBool = 0,
  kF32 = 1,
  kF64 = 2,
  kS8 = 3,
  kS16 = 4,
  kS32 = 5,
  kU8 = 6,
  kU16 = 7,
  kU32 = 8,
  kFixed = 9,
  kDynamic = 10,
  kS64 = 11,
  kU64 = 12
};

// Copies the value's object representation, so expected outputs are the exact bytes a converter
// must write; bytesOf<uint16_t>(0x1234) on a little-endian host is {0x34, 0x12}.
template <class T>
std::vector<uint8_t> bytesOf(T value) {
  std::vector<uint8_t> bytes(sizeof value);
  memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// from and to are type codes, input holds the source element's bytes, and expected holds both the
// bytes and the count the converter must report; what labels a failing case.
struct Case {
  const char* what;
  uint32_t from, to;
  std::vector<uint8_t> input, expected;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ElementConverters, GiveTheSpecifiedOrADefinedResultForEveryInput) {
  const Case cases[] = {
      {"sign extension", kS8, kS32, bytesOf<int8_t>(-1), bytesOf<int32_t>(-1)},
      {"signed to wider unsigned keeps the bits", kS8, kU16, bytesOf<int8_t>(-1), bytesOf<uint16_t>(0xFFFF)},
      {"narrowing keeps the low bytes", kU16, kU8, bytesOf<uint16_t>(0x1234), bytesOf<uint8_t>(0x34)},
      {"unsigned 64 to float", kU64, kF64, bytesOf<uint64_t>(~0ull), bytesOf<double>(18446744073709551615.0)},
      {"bool to integer", kBool, kU16, {5}, bytesOf<uint16_t>(1)},
      {"bool to float", kBool, kF32, {0}, bytesOf<float>(0.0f)},
      {"integer to bool", kS32, kBool, bytesOf<int32_t>(-7), {1}},
      {"half away from zero", kF64, kU8, bytesOf(2.5), bytesOf<uint8_t>(3)},
      {"negative half away from zero", kF64, kS8, bytesOf(-2.5), bytesOf<int8_t>(-3)},
      {"low byte, not clamped", kF64, kU8, bytesOf(300.0), bytesOf<uint8_t>(44)},
      {"negative to U32 through signed 64", kF64, kU32, bytesOf(-1.0), bytesOf<uint32_t>(0xFFFFFFFF)},
      {"2^63 to U64 keeps the top bit", kF64, kU64, bytesOf(9223372036854775808.0), bytesOf<uint64_t>(1ull << 63)},
      {"negative to U64 through signed 64", kF64, kU64, bytesOf(-1.0), bytesOf<uint64_t>(~0ull)},
      {"NaN to integer is 0", kF64, kS32, bytesOf(kNaN), bytesOf<int32_t>(0)},
      {"NaN to U64 is 0", kF32, kU64, bytesOf(std::numeric_limits<float>::quiet_NaN()), bytesOf<uint64_t>(0)},
      {"NaN to bool is 1", kF64, kBool, bytesOf(kNaN), {1}},
      {"0.4 to bool rounds to 0", kF64, kBool, bytesOf(0.4), {0}},
      {"+inf saturates at the route's signed range", kF64, kS32, bytesOf(kInf), bytesOf<int32_t>(INT32_MAX)},
      {"-inf saturates", kF64, kS64, bytesOf(-kInf), bytesOf<int64_t>(INT64_MIN)},
      {"1e20 to S16: int32 maximum's low bytes", kF64, kS16, bytesOf(1e20), bytesOf<int16_t>(-1)},
      {"1e20 to U32: int64 maximum's low bytes", kF64, kU32, bytesOf(1e20), bytesOf<uint32_t>(0xFFFFFFFF)},
      {"beyond 2^64 to U64 saturates", kF64, kU64, bytesOf(1e30), bytesOf<uint64_t>(~0ull)},
      {"beyond float range is infinity", kF64, kF32, bytesOf(-1e300), bytesOf(-std::numeric_limits<float>::infinity())},
      {"widening float", kF32, kF64, bytesOf(1.5f), bytesOf(1.5)},
      {"bool to bool is the U8 converter", kBool, kBool, {9}, {1}},
  };
  for (const Case& c : cases) {
    // Eight bytes of 0xEE hold the widest element. The size check catches a wrong reported length,
    // and the resize drops the untouched filler before the bytes are compared.
    std::vector<uint8_t> out(8, 0xEE);
    uint16_t size = 0;
    // GetFunction returns a converter that is called at once with source, destination and the size
    // out-parameter.
    Qor_Cyclor_Signal_Conversion_GetFunction(c.from, c.to)(c.input.data(), out.data(), &size);
    ASSERT_EQ(size, c.expected.size()) << c.what;
    out.resize(size);
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST(ElementConverters, ChoiceOfConverter) {
  EXPECT_EQ(Qor_Cyclor_Signal_Conversion_GetFunction(kBool, kBool), &Qor_Cyclor_Signal_Conversion_BoolToU8);
  EXPECT_EQ(Qor_Cyclor_Signal_Conversion_GetFunction(kU8, kF64), &Qor_Cyclor_Signal_Conversion_U8ToFloat64);
  EXPECT_EQ(Qor_Cyclor_Signal_Conversion_GetFunction(kS64, kU64), &Qor_Cyclor_Signal_Conversion_S64ToU64);
  // 13 is one past kU64, so the Fixed code, the Dynamic code and an unknown code on either side
  // all map to the None converter.
  for (uint32_t other : {uint32_t{kFixed}, uint32_t{kDynamic}, 13u}) {
    EXPECT_EQ(Qor_Cyclor_Signal_Conversion_GetFunction(other, kU8), &Qor_Cyclor_Signal_Conversion_None);
    EXPECT_EQ(Qor_Cyclor_Signal_Conversion_GetFunction(kU8, other), &Qor_Cyclor_Signal_Conversion_None);
  }
  // In place: the source is read whole before the wider destination is written.
  uint8_t value[8] = {200};
  uint16_t size = 0;
  Qor_Cyclor_Signal_Conversion_U8ToFloat64(value, value, &size);
  double converted = 0;
  memcpy(&converted, value, sizeof converted);
  EXPECT_EQ(converted, 200.0);
}

TEST(TypeSizes, TypesLengthPrefixesAndDynamicLengths) {
  // Indexed by type code: bool and the 8-bit types take 1 byte, F32 takes 4, and Fixed, Dynamic
  // and code 13 take 0.
  const uint16_t sizes[] = {1, 4, 8, 1, 2, 4, 1, 2, 4, 0, 0, 8, 8, 0};
  for (uint32_t type = 0; type < std::size(sizes); ++type) EXPECT_EQ(Qor_Cyclor_Signal_GetTypeSize(type), sizes[type]);
  // Length-prefix type 2 is 4 bytes wide and type 3 is 0. The prefix reads below are
  // little-endian: type 0 takes the one byte 0x34, type 1 takes two bytes to give 0x1234, and type
  // 3 yields 0.
  EXPECT_EQ(Qor_Cyclor_Signal_GetSignalLengthTypeSize(2), 4u);
  EXPECT_EQ(Qor_Cyclor_Signal_GetSignalLengthTypeSize(3), 0u);
  const uint8_t prefix[] = {0x34, 0x12, 0, 0};
  EXPECT_EQ(Qor_Cyclor_Signal_GetSignalLengthFromDynSignal(0, prefix), 0x34u);
  EXPECT_EQ(Qor_Cyclor_Signal_GetSignalLengthFromDynSignal(1, prefix), 0x1234u);
  EXPECT_EQ(Qor_Cyclor_Signal_GetSignalLengthFromDynSignal(3, prefix), 0u);
}

// The defaults give factor 1, offset 0 and limits 0..255 both physically and raw, so most cases
// vary only the two types.
std::unique_ptr<Signal> signalOf(uint32_t internal, uint32_t physical, double factor = 1, double offset = 0,
                                 double min = 0, double max = 255, uint32_t rawMin = 0, uint32_t rawMax = 255) {
  Qor_Cyclor_Signal_Config_t config{};
  config.signalId = 7;
  config.transmissionMode = 1;
  config.internalType = static_cast<uint8_t>(internal);
  config.physicalType = static_cast<uint8_t>(physical);
  config.internalBitSize = 16;
  config.factor = factor;
  config.offset = offset;
  config.physicalMinValue = min;
  config.physicalMaxValue = max;
  config.internalMinValue = rawMin;
  config.internalMaxValue = rawMax;
  auto signal = std::make_unique<Signal>();
  describeSignal(config, *signal);
  return signal;
}

// Built once as a function-local static and shared by every conversion call in the tests.
const kit::Call& anyPort() {
  static const kit::Call call(kCyclor, QOR_NO_PORT);
  return call;
}

// Passes the byte count of value as the value size, stores the result code through code and
// returns only the first out.length bytes of the assembly buffer.
std::vector<uint8_t> written(const std::unique_ptr<Signal>& signal, uint8_t mode, bool check,
                             std::vector<uint8_t> value, uint32_t* code) {
  Qor_Cyclor_Signal_AssemblyBuffer_Fw_t out{};
  *code = convertForWriting(anyPort(), *signal, mode, check, static_cast<uint16_t>(value.size()), value.data(), out);
  return std::vector<uint8_t>(out.value, out.value + out.length);
}

TEST(SignalConversion, WritesScaleRoundAndCheckTheLimits) {
  uint32_t code = 0;
  // In mode 1 with an F64 physical value, 2.5 rounds half away from zero to 3, which is within
  // 0..255, so the code is 0.
  EXPECT_EQ(written(signalOf(kU8, kF64), 1, true, bytesOf(2.5), &code), bytesOf<uint8_t>(3));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(written(signalOf(kS8, kF64, 1, 0, -128, 127), 1, true, bytesOf(-2.5), &code), bytesOf<int8_t>(-3));
  // With the limit check off, 300 is not refused and narrows to its low byte: 300 - 256 = 44.
  EXPECT_EQ(written(signalOf(kU8, kF64), 1, false, bytesOf(300.0), &code), bytesOf<uint8_t>(44));
  // Scaling: physical 20 with factor 0.5 and offset 10 is internal 20.
  EXPECT_EQ(written(signalOf(kU16, kF64, 0.5, 10, 0, 1000), 1, true, bytesOf(20.0), &code), bytesOf<uint16_t>(20));
  // 1e-6 below the minimum passes, 1e-4 does not.
  written(signalOf(kU8, kF64, 1, 0, 10, 20), 1, true, bytesOf(10.0 - 1e-6), &code);
  // 10 - 1e-6 is just under the minimum of 10, yet it still passes, so the limit check has a small
  // tolerance.
  EXPECT_EQ(code, 0u);
  written(signalOf(kU8, kF64, 1, 0, 10, 20), 1, true, bytesOf(10.0 - 1e-4), &code);
  EXPECT_EQ(code, QOR_CYCLOR_ERR_INVALID_PARAMETER);
  // Raw limits compare as unsigned 32-bit numbers: S8 -1 is 0xFFFFFFFF.
  written(signalOf(kS8, kS8), 0, true, bytesOf<int8_t>(-1), &code);
  EXPECT_EQ(code, QOR_CYCLOR_ERR_INVALID_PARAMETER);
  // Mode 0 with two bytes for a U32 signal: the size must be exactly 4, even with the check off.
  written(signalOf(kU32, kF64), 0, false, {1, 2}, &code);
  EXPECT_EQ(code, QOR_CYCLOR_ERR_INVALID_VALUE_SIZE);
  EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find("valueSize needs to be '4' (bytes)"), std::string::npos);
  // A factor of 0 divides into an infinity, which converts to a defined value.
  written(signalOf(kS32, kF64, 0.0, 0, -1e9, 1e9), 1, false, bytesOf(5.0), &code);
  EXPECT_EQ(code, 0u);
}

TEST(SignalConversion, ReadsScaleAndReportTheLimits) {
  // Reading turns raw 20 into 20 * 0.5 + 10 = 20, which lies above the physical maximum of 15. The
  // 16-byte buffer has room for the double written over the two raw bytes, and size becomes 8.
  const auto scaled = signalOf(kU16, kF64, 0.5, 10, 0, 15);
  uint8_t value[16] = {};
  memcpy(value, bytesOf<uint16_t>(20).data(), 2);
  bool within = false;
  uint16_t size = 0;
  ASSERT_EQ(convertAfterReading(anyPort(), *scaled, 1, &within, &size, value), 0u);
  double physical = 0;
  memcpy(&physical, value, sizeof physical);
  EXPECT_EQ(physical, 20.0);
  EXPECT_EQ(size, 8u);
  EXPECT_FALSE(within);  // 20 is above 15
  // A factor of 1 + 1e-6 still counts as identity scaling, while 1 + 1e-4 does not.
  const auto identity = signalOf(kS8, kS16, 1 + 1e-6, 0, -10, 10);
  EXPECT_TRUE(identity->identityScaling());
  EXPECT_FALSE(signalOf(kS8, kS16, 1 + 1e-4)->identityScaling());
  // Mode 2 is refused on reading with UNKNOWN_MODE.
  EXPECT_EQ(convertAfterReading(anyPort(), *identity, 2, &within, &size, value), QOR_CYCLOR_ERR_UNKNOWN_MODE);
}

}  // namespace
}  // namespace qor::cyclor
