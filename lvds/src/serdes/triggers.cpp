// The routing of the trigger inputs (a source with its polarity, targets fed by a channel) and outputs (a source, a
// target, a polarity and a value per channel). The API counts trigger channels from 1, the firmware from 0.
#include <cstddef>
#include <vector>

#include "lvds_library.hpp"
#include "lvds_serdes_records.hpp"
#include "qor_lvds_common.h"
#include "qor_lvds_internal.h"
#include "qor_lvds_routing.h"

namespace {

using namespace qor;
using namespace qor::lvds;
using namespace qor::lvds_firmware;

constexpr uint8_t kControlBytes = 1;
// Flag mask given to checkFlags for an input source set.
constexpr uint32_t kSourceFlags = QOR_LVDS_TRIGGER_ENABLED | QOR_LVDS_TRIGGER_POLARITY_GIVEN;
constexpr uint32_t kTargetFlags = QOR_LVDS_TRIGGER_ENABLED;
// Flag mask given to checkFlags for an output set.
constexpr uint32_t kOutputFlags = 0x1F;
// Input targets 0 to 1 and output targets 0 to 3 are accepted.
constexpr uint8_t kLastInputTarget = 1;
constexpr uint8_t kLastOutputTarget = 3;

uint32_t checkChannel(const kit::Call& call, uint8_t channel) {
  // The firmware channel is this value minus one, so 0 is refused rather than wrapped to 255.
  return channel == 0 ? call.fail(kLvds.code(kInvalidParameter), "'TriggerChannel' may not be '0'") : 0;
}

uint32_t checkTarget(const kit::Call& call, uint8_t target, uint8_t last) {
  return target > last ? call.fail(kLvds.code(kInvalidParameter), "'Target' is unknown") : 0;
}

// Shared by the two getters that take a channel selector. It checks, in order, the pointers, the
// flags, the channel and the reserved field.
uint32_t checkSelector(const kit::Call& call, const Qor_Lvds_Trigger_ChannelSelector_t* selector, const void* result) {
  if (uint32_t code = call.checkPointer(selector, "selector")) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  if (uint32_t code = checkFlags(call, selector->flags)) return code;
  if (uint32_t code = checkChannel(call, selector->triggerChannel)) return code;
  return call.checkReserved(selector->reserved);
}

// Members other than these three stay zero.
TriggerQuery queryOf(uint8_t sub, uint8_t first, uint8_t second) {
  TriggerQuery query{};
  query.sub = sub;
  query.first = first;
  query.second = second;
  return query;
}

// Sends a record of the trigger commands and gives the answer, at least `needed` bytes of it, to the reader.
template <class Request>
uint32_t exchangeTrigger(const kit::Call& call, uint8_t command, const Request& request, std::vector<uint8_t>& answer,
                         size_t needed) {
  // The record is exactly the request's size. Setters pass `needed` as 0, getters the answer size
  // they read from.
  kit::RecordWriter record(sizeof request);
  record.record(request);
  if (uint32_t code = call.exchange(command, kControlBytes, record, answer)) return code;
  return call.checkAnswer(kit::AnswerReader(answer), needed);
}

constexpr size_t kAnswerByte = offsetof(TriggerAnswer, bytes);

// The translation's status is ignored because it always returns 0. An unknown firmware polarity
// comes back as 2.
uint8_t polarityOf(uint8_t firmware) {
  uint8_t api = 0;
  Qor_Lvds_Internal_Translate_Polarity_Fw2Api(firmware, &api);
  return api;
}

}  // namespace

extern "C" {

uint32_t Qor_Lvds_TriggerIn_SourceConfig_Get(uint32_t port, const Qor_Lvds_Trigger_ChannelSelector_t* selector,
                                             Qor_Lvds_TriggerIn_Source_t* result) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  if (uint32_t code = checkSelector(call, selector, result)) return code;
  std::vector<uint8_t> answer;
  // API channel 1 goes to the firmware as 0.
  const TriggerQuery query = queryOf(kSourceGet, static_cast<uint8_t>(selector->triggerChannel - 1), 0);
  if (uint32_t code = exchangeTrigger(call, kTriggerInCommand, query, answer, kTriggerInAnswerSize)) return code;
  const kit::AnswerReader reader(answer);
  *result = {reader.u32(offsetof(TriggerAnswer, flags)) & QOR_LVDS_TRIGGER_ENABLED,
             static_cast<uint8_t>(reader.u8(kAnswerByte) + 1), polarityOf(reader.u8(kAnswerByte + 1)), 0};
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_TriggerIn_SourceConfig_Set(uint32_t port, const Qor_Lvds_TriggerIn_Source_t* source) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  if (uint32_t code = call.checkPointer(source, "source")) return code;
  if (uint32_t code = checkFlags(call, source->flags, kSourceFlags)) return code;
  if (uint32_t code = checkChannel(call, source->triggerChannel)) return code;
  TriggerSourceSet request{};
  // Polarity is translated only when flagged. Otherwise it stays 0 from value-initialisation.
  if (source->flags & QOR_LVDS_TRIGGER_POLARITY_GIVEN) {
    if (uint32_t code = Qor_Lvds_Internal_Translate_Polarity_Api2Fw(port, source->polarity, &request.polarity)) {
      return code;
    }
  }
  // The reserved field is checked after the polarity, so an unknown polarity is reported first.
  if (uint32_t code = call.checkReserved(source->reserved)) return code;
  request.sub = kSourceSet;
  request.flags = source->flags;
  request.channel = static_cast<uint8_t>(source->triggerChannel - 1);
  std::vector<uint8_t> answer;
  return exchangeTrigger(call, kTriggerInCommand, request, answer, 0);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_TriggerIn_TargetConfig_Get(uint32_t port, const Qor_Lvds_TriggerIn_TargetSelector_t* selector,
                                             Qor_Lvds_TriggerIn_Target_t* result) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  if (uint32_t code = call.checkPointer(selector, "selector")) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  if (uint32_t code = checkFlags(call, selector->flags)) return code;
  if (uint32_t code = checkTarget(call, selector->target, kLastInputTarget)) return code;
  if (uint32_t code = call.checkReserved(selector->reserved)) return code;
  std::vector<uint8_t> answer;
  // The target index is passed unshifted; only trigger channels are shifted by one.
  const TriggerQuery query = queryOf(kTargetGet, selector->targetIndex, selector->target);
  if (uint32_t code = exchangeTrigger(call, kTriggerInCommand, query, answer, kTriggerInAnswerSize)) return code;
  const kit::AnswerReader reader(answer);
  // A target byte beyond the known input targets is reported as unknown rather than passed
  // through.
  const uint8_t target = reader.u8(kAnswerByte + 1);
  *result = {reader.u32(offsetof(TriggerAnswer, flags)) & QOR_LVDS_TRIGGER_ENABLED, reader.u8(kAnswerByte),
             target > kLastInputTarget ? uint8_t{QOR_LVDS_TRIGGER_IN_TARGET_UNKNOWN} : target,
             static_cast<uint8_t>(reader.u8(kAnswerByte + 2) + 1), 0};
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_TriggerIn_TargetConfig_Set(uint32_t port, const Qor_Lvds_TriggerIn_Target_t* target) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  if (uint32_t code = call.checkPointer(target, "target")) return code;
  if (uint32_t code = checkFlags(call, target->flags, kTargetFlags)) return code;
  if (uint32_t code = checkChannel(call, target->triggerChannel)) return code;
  if (uint32_t code = checkTarget(call, target->target, kLastInputTarget)) return code;
  if (uint32_t code = call.checkReserved(target->reserved)) return code;
  TriggerTargetSet request{};
  request.sub = kTargetSet;
  request.flags = target->flags;
  request.index = target->targetIndex;
  request.target = target->target;
  // The index goes out as given, while the channel is shifted to firmware counting.
  request.channel = static_cast<uint8_t>(target->triggerChannel - 1);
  std::vector<uint8_t> answer;
  return exchangeTrigger(call, kTriggerInCommand, request, answer, 0);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_TriggerOut_Config_Get(uint32_t port, const Qor_Lvds_Trigger_ChannelSelector_t* selector,
                                        Qor_Lvds_TriggerOut_Config_t* result) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  if (uint32_t code = checkSelector(call, selector, result)) return code;
  std::vector<uint8_t> answer;
  const TriggerQuery query = queryOf(kOutputGet, static_cast<uint8_t>(selector->triggerChannel - 1), 0);
  if (uint32_t code = exchangeTrigger(call, kTriggerOutCommand, query, answer, kTriggerOutAnswerSize)) return code;
  const kit::AnswerReader reader(answer);
  // Output answers hold, in order: the channel, the source, the target and the polarity byte,
  // followed by a 32-bit value.
  const uint8_t target = reader.u8(kAnswerByte + 2);
  *result = {reader.u32(offsetof(TriggerAnswer, flags)) & QOR_LVDS_TRIGGER_ENABLED,
             static_cast<uint8_t>(reader.u8(kAnswerByte) + 1),
             reader.u8(kAnswerByte + 1),
             target > kLastOutputTarget ? uint8_t{QOR_LVDS_TRIGGER_OUT_TARGET_UNKNOWN} : target,
             polarityOf(reader.u8(kAnswerByte + 3)),
             reader.u32(offsetof(TriggerAnswer, value))};
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_TriggerOut_Config_Set(uint32_t port, const Qor_Lvds_TriggerOut_Config_t* config) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = checkFlags(call, config->flags, kOutputFlags)) return code;
  if (uint32_t code = checkChannel(call, config->triggerChannel)) return code;
  if (uint32_t code = checkTarget(call, config->target, kLastOutputTarget)) return code;
  TriggerOutputSet request{};
  // Unlike an input source, the output polarity is always translated. Values other than 0 and 1
  // are refused.
  if (uint32_t code = Qor_Lvds_Internal_Translate_Polarity_Api2Fw(port, config->polarity, &request.polarity))
    return code;
  request.sub = kOutputSet;
  request.flags = config->flags;
  request.channel = static_cast<uint8_t>(config->triggerChannel - 1);
  request.source = config->source;
  request.target = config->target;
  request.value = config->value;
  std::vector<uint8_t> answer;
  return exchangeTrigger(call, kTriggerOutCommand, request, answer, 0);
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
