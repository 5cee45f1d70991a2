/*
 * Checks and encodes the diagnostic configuration of a LIN diag instance and its timing changes,
 * then sends each as one record. Each worker needs checkLinInterface to pass, then checks the
 * pointer and the fields, and only then builds the record, so nothing is sent for a refused
 * configuration. Configuration records (raw, LIN 2.0 or off) go out under command 0xA0 and start
 * with the instance and kind. Timing records go out under 0xA8 with a sub-function byte.
 */
#include <algorithm>
#include <cstring>

#include "lin_library.hpp"
#include "qor_lin_diag.h"

namespace qor::lin {
namespace {

constexpr uint8_t kConfigureCommand = 0xA0;
constexpr uint8_t kTimingCommand = 0xA8;
constexpr uint8_t kLastTxMethod = 4;
constexpr uint8_t kLastRxEndCondition = 3;
constexpr uint32_t kLastSpecialResponseFlags = 31;
// Raw record bytes before the special responses; the writer's capacity adds room for the largest
// allowed number of special responses at kSpecialResponseBytes each.
constexpr size_t kRawHeadBytes = 52;
constexpr size_t kSpecialResponseBytes = 20;
// LIN 2.0 record bytes up to the tester present data length: head 4, values 8, mode 1, response
// mode 1, value 2, zeros 3, length 1, so 4+8+1+1+2+3+1 = 20.
constexpr size_t kLin20HeadBytes = 20;
constexpr size_t kTesterPresentBytes = 12;  // mode, response mode, value and data of the raw record

enum ConfigKind : uint8_t { kOff = 0, kRaw = 1, kLin20 = 2 };
enum TimingSubFunction : uint8_t { kScheduleDelays = 0, kTxTimeout = 1 };

constexpr char kReservedText[] = "reserved bytes have to be zero";

// Compares the raw bytes of any field, array or scalar, so a reserved field passes only when every
// one of its sizeof bytes is 0.
template <class Field>
bool isZero(const Field& field) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&field);
  return std::all_of(bytes, bytes + sizeof field, [](uint8_t byte) { return byte == 0; });
}

// The third byte is always written as 0; instance, kind and txMethod fill the other three.
kit::RecordWriter configHead(uint8_t instance, ConfigKind kind, uint8_t txMethod, size_t capacity) {
  kit::RecordWriter record(capacity);
  record.u8(instance).u8(kind).u8(0).u8(txMethod);
  return record;
}

// A mode is 0 or 1; anything larger fails as UnknownMode with the given name in the message, and 0
// lets the caller go on.
uint32_t checkMode(const kit::Call& call, uint8_t mode, const char* name) {
  return mode > 1 ? call.fail(kit::GeneralError::UnknownMode, "%s '0x%x' is unknown", name, mode) : 0;
}

uint32_t checkTxMethod(const kit::Call& call, uint8_t txMethod) {
  return txMethod > kLastTxMethod
             ? call.fail(kit::GeneralError::InvalidParameter, "txMethod '0x%x' is unknown", txMethod)
             : 0;
}

// The special responses lie behind the configuration, as many as it counts.
Qor_Lin_DiagSpecialResponse_t specialResponse(const Qor_Lin_DiagConfigRaw_t& config, size_t index) {
  // Response i is copied from sizeof config + i * sizeof response bytes past the configuration's
  // start. The caller must therefore lay specialResponseCount responses right behind the
  // structure. memcpy reads them without needing them aligned.
  Qor_Lin_DiagSpecialResponse_t response;
  std::memcpy(&response, reinterpret_cast<const uint8_t*>(&config) + sizeof config + index * sizeof response,
              sizeof response);
  return response;
}

uint32_t checkRaw(const kit::Call& call, uint8_t txMethod, const Qor_Lin_DiagConfigRaw_t& config) {
  // Reserved bytes are checked before any other field, so a configuration with both a non-zero
  // reserved byte and a bad txMethod reports the reserved bytes.
  if (!(isZero(config.reserved6) && isZero(config.reserved45) && isZero(config.reserved9) &&
        isZero(config.reserved21))) {
    return call.fail(kit::GeneralError::InvalidParameter, "%s", kReservedText);
  }
  if (uint32_t code = checkTxMethod(call, txMethod)) return code;
  if (uint32_t code = checkMode(call, config.defaultMasterDataMode, "default master data mode")) return code;
  if (uint32_t code = checkMode(call, config.defaultSlaveDataMode, "default slave data mode")) return code;
  if (uint32_t code = checkMode(call, config.testerPresentMode, "tester present mode")) return code;
  // The response mode is only checked when tester present is on; with it off rawRecord writes
  // zeros in its place, so its content is ignored.
  if (config.testerPresentMode == 1) {
    if (uint32_t code = checkMode(call, config.testerPresentResponseMode, "tester present response mode")) {
      return code;
    }
  }
  if (config.rxEndCondition > kLastRxEndCondition) {
    return call.fail(kit::GeneralError::InvalidParameter, "RxEndCondition '0x%x' is unknown", config.rxEndCondition);
  }
  // Bounding the count first also bounds how far specialResponse reads behind the configuration.
  if (config.specialResponseCount > QOR_LIN_DIAG_MAX_SPECIAL_RESPONSES) {
    return call.fail(kit::GeneralError::InvalidParameter, "at most %u special responses",
                     QOR_LIN_DIAG_MAX_SPECIAL_RESPONSES);
  }
  for (unsigned index = 0; index < config.specialResponseCount; ++index) {
    // Flags take five bits, 0 to 31; 32, for example, is refused with the response's index in the
    // message, and every accepted value fits the single byte rawRecord writes.
    if (specialResponse(config, index).flags > kLastSpecialResponseFlags) {
      return call.fail(kit::GeneralError::UnknownFlag, "unknown flag in special response #%u", index);
    }
  }
  return 0;
}

kit::RecordWriter rawRecord(uint8_t instance, uint8_t txMethod, const Qor_Lin_DiagConfigRaw_t& config) {
  kit::RecordWriter record =
      configHead(instance, kRaw, txMethod, kRawHeadBytes + QOR_LIN_DIAG_MAX_SPECIAL_RESPONSES * kSpecialResponseBytes);
  record.u16(0).u16(config.value1).u16(config.value2).u16(config.value3);
  record.u8(config.defaultMasterDataMode).zeros(3).bytes(config.defaultMasterData, sizeof config.defaultMasterData);
  record.u8(config.defaultSlaveDataMode).zeros(3).bytes(config.defaultSlaveData, sizeof config.defaultSlaveData);
  // Either branch writes kTesterPresentBytes. When on, these are mode 1, the response mode, the
  // value and the data. When off, they are mode 0 and 11 zero bytes, so the fields after it keep
  // their offsets.
  if (config.testerPresentMode == 1) {
    record.u8(1).u8(config.testerPresentResponseMode).u16(config.testerPresentValue);
    record.bytes(config.testerPresentData, sizeof config.testerPresentData);
  } else {
    record.u8(0).zeros(kTesterPresentBytes - 1);
  }
  // The end condition, two zero bytes and the count follow. Each response is then written as its
  // data, its flags narrowed to one byte (nothing is lost after the limit of 31) and three zero
  // bytes.
  record.u8(config.rxEndCondition).u16(0).u8(config.specialResponseCount);
  for (size_t index = 0; index < config.specialResponseCount; ++index) {
    const Qor_Lin_DiagSpecialResponse_t response = specialResponse(config, index);
    record.bytes(response.data, sizeof response.data).u8(static_cast<uint8_t>(response.flags)).zeros(3);
  }
  return record;
}

uint32_t configureRaw(const kit::Call& call, uint8_t instance, uint8_t txMethod,
                      const Qor_Lin_DiagConfigRaw_t* config) {
  // The pointer is checked before checkRaw dereferences it, so a null config is never read.
  if (uint32_t code = checkLinInterface(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = checkRaw(call, txMethod, *config)) return code;
  return call.send(kConfigureCommand, rawRecord(instance, txMethod, *config));
}

uint32_t checkLin20(const kit::Call& call, uint8_t txMethod, const Qor_Lin_DiagConfigLin20_t& config) {
  if (!(isZero(config.reserved1) && isZero(config.reserved12) && isZero(config.reserved14))) {
    return call.fail(kit::GeneralError::InvalidParameter, "%s", kReservedText);
  }
  if (uint32_t code = checkTxMethod(call, txMethod)) return code;
  if (uint32_t code = checkMode(call, config.testerPresentMode, "tester present mode")) return code;
  if (config.testerPresentMode == 1) {
    if (uint32_t code = checkMode(call, config.testerPresentResponseMode, "tester present response mode")) {
      return code;
    }
    // The data length is only checked when tester present is on, matching lin20Record, which
    // writes the data only then.
    if (config.testerPresentDataLength > QOR_LIN_DIAG_MAX_TESTER_PRESENT_DATA) {
      return call.fail(kit::GeneralError::InvalidParameter, "tester present data length %u is above %u",
                       config.testerPresentDataLength, QOR_LIN_DIAG_MAX_TESTER_PRESENT_DATA);
    }
  }
  return 0;
}

kit::RecordWriter lin20Record(uint8_t instance, uint8_t txMethod, const Qor_Lin_DiagConfigLin20_t& config) {
  kit::RecordWriter record =
      configHead(instance, kLin20, txMethod, kLin20HeadBytes + QOR_LIN_DIAG_MAX_TESTER_PRESENT_DATA);
  record.u8(config.value0).u8(0).u16(config.value1).u16(config.value2).u16(config.value3);
  record.u8(config.testerPresentMode);
  if (config.testerPresentMode == 1) {
    // With tester present on, the record holds 20 bytes plus testerPresentDataLength data bytes,
    // bounded by checkLin20. With it off, the record ends after the mode byte at 13 bytes.
    record.u8(config.testerPresentResponseMode).u16(config.testerPresentValue).u16(0).u8(0);
    record.u8(config.testerPresentDataLength).bytes(config.testerPresentData, config.testerPresentDataLength);
  }
  return record;
}

uint32_t configureLin20(const kit::Call& call, uint8_t instance, uint8_t txMethod,
                        const Qor_Lin_DiagConfigLin20_t* config) {
  if (uint32_t code = checkLinInterface(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = checkLin20(call, txMethod, *config)) return code;
  return call.send(kConfigureCommand, lin20Record(instance, txMethod, *config));
}

// Switching off sends two bytes, the instance and kind 0, with no check beyond the interface.
uint32_t switchOff(const kit::Call& call, uint8_t instance) {
  if (uint32_t code = checkLinInterface(call)) return code;
  kit::RecordWriter record(2);
  record.u8(instance).u8(kOff);
  return call.send(kConfigureCommand, record);
}

kit::RecordWriter timingHead(uint8_t instance, TimingSubFunction subFunction, size_t capacity) {
  kit::RecordWriter record(capacity);
  record.u8(instance).u8(subFunction).u16(0);
  return record;
}

uint32_t changeScheduleDelay(const kit::Call& call, uint8_t instance, uint32_t delay1, uint32_t delay2) {
  if (uint32_t code = checkLinInterface(call)) return code;
  // 12 bytes: the 4-byte head, then both delays as u32 values converted by ticksOf.
  kit::RecordWriter record = timingHead(instance, kScheduleDelays, 12);
  record.u32(ticksOf(delay1)).u32(ticksOf(delay2));
  return call.send(kTimingCommand, record);
}

uint32_t changeTxTimeout(const kit::Call& call, uint8_t instance, uint16_t timeout) {
  if (uint32_t code = checkLinInterface(call)) return code;
  // 6 bytes: the head and the u16 timeout, passed as given without a range check.
  kit::RecordWriter record = timingHead(instance, kTxTimeout, 6);
  record.u16(timeout);
  return call.send(kTimingCommand, record);
}

}  // namespace
}  // namespace qor::lin

using qor::kit::Call;
using qor::lin::kLin;

// Each exported function builds the Call for its port. Any exception thrown inside becomes
// kLin.failedCall(port) instead of leaving the C function.
uint32_t Qor_Lin_Diag_Config_Raw(uint32_t port, uint8_t instance, uint8_t txMethod,
                                 const Qor_Lin_DiagConfigRaw_t* config) try {
  return qor::lin::configureRaw(Call(kLin, port), instance, txMethod, config);
} catch (...) {
  return kLin.failedCall(port);
}

uint32_t Qor_Lin_Diag_Config_Lin_2_0(uint32_t port, uint8_t instance, uint8_t txMethod,
                                     const Qor_Lin_DiagConfigLin20_t* config) try {
  return qor::lin::configureLin20(Call(kLin, port), instance, txMethod, config);
} catch (...) {
  return kLin.failedCall(port);
}

uint32_t Qor_Lin_Diag_Config_Off(uint32_t port, uint8_t instance) try {
  return qor::lin::switchOff(Call(kLin, port), instance);
} catch (...) {
  return kLin.failedCall(port);
}

uint32_t Qor_Lin_Diag_ChangeScheduleDelay(uint32_t port, uint8_t instance, uint32_t delay1, uint32_t delay2) try {
  return qor::lin::changeScheduleDelay(Call(kLin, port), instance, delay1, delay2);
} catch (...) {
  return kLin.failedCall(port);
}

uint32_t Qor_Lin_Diag_ChangeTxTimeout(uint32_t port, uint8_t instance, uint16_t timeout) try {
  return qor::lin::changeTxTimeout(Call(kLin, port), instance, timeout);
} catch (...) {
  return kLin.failedCall(port);
}
