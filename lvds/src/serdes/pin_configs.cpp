// The multifunction pins of the MI connector and the GPIO pins of the SerDes chip: an output type and a further
// setting per pin, kept by the firmware.
#include <cstddef>
#include <vector>

#include "lvds_library.hpp"
#include "lvds_serdes_records.hpp"
#include "qor_lvds_routing.h"

namespace {

using namespace qor;
using namespace qor::lvds;
using namespace qor::lvds_firmware;

// Gets and sets the output type and the further setting of MI multifunction pins and SerDes GPIO
// pins. Each call sends one record under its own command. MI uses kMiPinCommand with two control
// bytes; GPIO uses kSerdesGpioCommand with one control byte and a capped answer capacity. Both Get
// paths check that the answer reaches the extra byte, then decode it with pinStateOf. Set calls
// check the values before sending and ignore the answer.
constexpr uint8_t kLastOutputType = 2;
constexpr uint8_t kLastSetting = 3;
constexpr uint32_t kPinFlags = 1;
constexpr uint8_t kMiControlBytes = 2;
constexpr uint8_t kGpioControlBytes = 1;

// Both limits are checked together, so an unknown furtherSetting is reported with the same
// output-type text.
uint32_t checkPinSetting(const kit::Call& call, uint8_t outputType, uint8_t setting, const char* text) {
  if (outputType > kLastOutputType || setting > kLastSetting)
    return call.fail(kLvds.code(kInvalidParameter), "%s", text);
  return 0;
}

// Any firmware output type above 2 becomes QOR_LVDS_OUTPUT_TYPE_UNKNOWN. For example, 5 is
// reported as unknown, while 0 to 2 pass unchanged.
uint8_t outputTypeOf(uint8_t firmware) {
  return firmware > kLastOutputType ? uint8_t{QOR_LVDS_OUTPUT_TYPE_UNKNOWN} : firmware;
}

// What a pin answer tells; the answer holds kPinAnswerBytes at least.
constexpr size_t kPinAnswerBytes = offsetof(PinAnswer, extra) + 1;
// The fields read from a pin answer, with the output type already mapped by outputTypeOf.
struct PinState {
  uint8_t group;
  uint8_t outputType;
  uint8_t setting;
  uint8_t extra;
};
// Safe to call only after checkAnswer has confirmed kPinAnswerBytes, since its reads are not
// checked again.
PinState pinStateOf(const kit::AnswerReader& reader) {
  return {reader.u8(offsetof(PinAnswer, group)), outputTypeOf(reader.u8(offsetof(PinAnswer, outputType))),
          reader.u8(offsetof(PinAnswer, setting)), reader.u8(offsetof(PinAnswer, extra))};
}

}  // namespace

extern "C" {

uint32_t Qor_Lvds_Mi_Mfp_PinConfig_Get(uint32_t port, const Qor_Lvds_Mi_Mfp_PinSelector_t* selector,
                                       Qor_Lvds_Mi_Mfp_PinResult_t* result) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  if (uint32_t code = call.checkPointer(selector, "selector")) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  if (uint32_t code = checkFlags(call, selector->flags)) return code;
  if (uint32_t code = call.checkReserved(selector->reserved)) return code;
  MiPinGet request{};
  request.sub = kPinGet;
  request.group = selector->pinGroup;
  request.pin = selector->pin;
  kit::RecordWriter record(sizeof request);
  record.record(request);
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(kMiPinCommand, kMiControlBytes, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, kPinAnswerBytes)) return code;
  const PinState state = pinStateOf(reader);
  *result = {state.group, selector->pin, state.outputType, state.setting, state.extra, {}};
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Mi_Mfp_PinConfig_Set(uint32_t port, const Qor_Lvds_Mi_Mfp_PinConfig_t* config) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = checkFlags(call, config->flags, kPinFlags)) return code;
  if (uint32_t code = checkPinSetting(call, config->outputType, config->furtherSetting, "'OutputType' is unknown")) {
    return code;
  }
  MiPinSet request{};
  request.sub = kPinSet;
  request.group = config->pinGroup;
  // Only flag bit 0 can be set here, so the narrowing keeps it.
  request.flags = static_cast<uint16_t>(config->flags);
  request.pin = config->pin;
  request.outputType = config->outputType;
  request.setting = config->furtherSetting;
  kit::RecordWriter record(sizeof request);
  record.record(request);
  std::vector<uint8_t> answer;
  return call.exchange(kMiPinCommand, kMiControlBytes, record, answer);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_SerDesGpio_IocPinConfig_Get(uint32_t port, const Qor_Lvds_SerDesGpio_PinSelector_t* selector,
                                              Qor_Lvds_SerDesGpio_PinResult_t* result) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  if (uint32_t code = call.checkPointer(selector, "selector")) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  if (uint32_t code = call.checkReserved(selector->reserved)) return code;
  GpioPinGet request{};
  request.sub = kPinGet;
  request.pin = selector->pin;
  kit::RecordWriter record(sizeof request);
  record.record(request);
  std::vector<uint8_t> answer;
  // kGpioAnswerCapacity bounds the size of the answer the GPIO command may return.
  if (uint32_t code = call.exchange(kSerdesGpioCommand, kGpioControlBytes, record, answer, kGpioAnswerCapacity)) {
    return code;
  }
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, kPinAnswerBytes)) return code;
  const PinState state = pinStateOf(reader);
  *result = {state.outputType, state.setting, state.extra, 0};
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_SerDesGpio_IocPinConfig_Set(uint32_t port, const Qor_Lvds_SerDesGpio_PinConfig_t* config) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = checkFlags(call, config->flags, kPinFlags)) return code;
  if (uint32_t code = checkPinSetting(call, config->outputType, config->furtherSetting, "'IocOutputType' is unknown")) {
    return code;
  }
  if (uint32_t code = call.checkReserved(config->reserved)) return code;
  GpioPinSet request{};
  request.sub = kPinSet;
  request.flags = config->flags;
  request.pin = config->pin;
  request.outputType = config->outputType;
  request.setting = config->furtherSetting;
  kit::RecordWriter record(sizeof request);
  record.record(request);
  std::vector<uint8_t> answer;
  // The answer is not read; the exchange's code is the result.
  return call.exchange(kSerdesGpioCommand, kGpioControlBytes, record, answer, kGpioAnswerCapacity);
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
