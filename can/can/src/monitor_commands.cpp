/*
 * Implements the command 0x50 helpers: every record starts with the four-byte head from
 * monitorRecord, and each exchange expects one control byte back.
 */
#include "monitor_commands.hpp"

#include "qor_api.h"

namespace qor::can {
namespace {

constexpr uint8_t kSubFunctionControlBytes = 1;

}  // namespace

uint32_t parameterWidth(const kit::Call& call, uint32_t* width) {
  // Reads property QOR_PROPERTY_PARAMETER_WIDTH into width and returns the core's code unchanged.
  return Qor_GetPropertyById(call.port(), QOR_PROPERTY_PARAMETER_WIDTH, width);
}

kit::RecordWriter monitorRecord(uint8_t subFunction, uint8_t instance, size_t capacity) {
  kit::RecordWriter record(capacity);
  record.u8(subFunction).u8(instance).u16(0);
  return record;
}

uint32_t monitorExchange(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer) {
  return call.exchange(monitor::kCommand, kSubFunctionControlBytes, record, answer);
}

uint32_t monitorCommand(const kit::Call& call, uint8_t subFunction, uint8_t instance) {
  std::vector<uint8_t> answer;
  // The answer is collected only because exchange requires one; just the code is returned.
  return monitorExchange(call, monitorRecord(subFunction, instance), answer);
}

}  // namespace qor::can
