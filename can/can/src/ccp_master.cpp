/*
 * Holds the CCP master's shared machinery: one process-wide byte-order setting guarded by a mutex,
 * the conversion of multi-byte values in that order, the check and transmission of a CRO record,
 * the reading of the response record and the full wait for one CRO's answer. exchange checks the
 * command, reads the response once, sends the CRO, then polls the response every millisecond until
 * no running bit is set and the CRM is not an earlier command's, or the limit passes.
 */
#include "ccp_master.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "qor_kit/answer_reader.hpp"
#include "qor_kit/poll.hpp"

namespace qor::can::ccp {
namespace {

constexpr uint32_t kHighestFlag = 1;
// The five low bits of answer byte 4 become response.state.
constexpr uint8_t kStateBits = 0x1F;
constexpr uint32_t kRunning = QOR_CAN_CCP_STATE_RUNNING | QOR_CAN_CCP_STATE_RUNNING_2;
// The answer must reach byte 17, the error class, so 18 bytes is the minimum.
constexpr size_t kResponseAnswerBytes = 18;
constexpr uint64_t kFirmwareMarginMs = 5000;
constexpr uint32_t kPollIntervalMs = 1;

// One setting for the whole process, read and written only under the mutex, each read returning a
// copy.
std::mutex settingsMutex;
Settings current;

bool finished(const Qor_Can_Ccp_Response_t& response) { return (response.state & kRunning) == 0; }

// A valid CRM whose counter is not the CRO's, without the firmware seeing a mismatch, is still the previous
// command's: the firmware has not taken this one yet.
bool answersEarlierCommand(const Qor_Can_Ccp_Response_t& response, const Qor_Can_Ccp_Command_t& command) {
  return (response.state & QOR_CAN_CCP_STATE_VALID_CRM) != 0 &&
         (response.state & QOR_CAN_CCP_STATE_COUNTER_MISMATCH) == 0 && response.crm[2] != command.cro[1];
}

}  // namespace

// Firmware class 1 becomes a negative acknowledge and 2 becomes unknown; the others pass as they
// are, except values above QOR_CAN_CCP_ERROR_INTERNAL, which also become unknown.
uint32_t errorClassOfFirmware(uint8_t firmwareClass) {
  switch (firmwareClass) {
    case 1:
      return QOR_CAN_CCP_ERROR_NEGATIVE_ACKNOWLEDGE;
    case 2:
      return QOR_CAN_CCP_ERROR_UNKNOWN;
    default:
      return firmwareClass > QOR_CAN_CCP_ERROR_INTERNAL ? QOR_CAN_CCP_ERROR_UNKNOWN : firmwareClass;
  }
}

Settings settings() {
  const std::lock_guard lock(settingsMutex);
  return current;
}

void setSettings(const Settings& value) {
  const std::lock_guard lock(settingsMutex);
  current = value;
}

void putValue(uint8_t* bytes, uint32_t value, unsigned width) {
  // Read once, so every byte of one value uses the same order: value 0x12345678 with width 4 gives
  // 12 34 56 78 in Motorola order and 78 56 34 12 otherwise.
  const bool motorola = settings().motorola;
  for (unsigned index = 0; index < width; ++index) {
    const unsigned shift = 8 * (motorola ? width - 1 - index : index);
    bytes[index] = static_cast<uint8_t>(value >> shift);
  }
}

uint32_t valueAt(const uint8_t* bytes, unsigned width) {
  const bool motorola = settings().motorola;
  uint32_t value = 0;
  for (unsigned index = 0; index < width; ++index) {
    const unsigned shift = 8 * (motorola ? width - 1 - index : index);
    value |= uint32_t{bytes[index]} << shift;
  }
  return value;
}

uint32_t checkCommand(const kit::Call& call, const Qor_Can_Ccp_Command_t& command) {
  if (command.flags > kHighestFlag) {
    return call.fail(kit::GeneralError::UnknownFlag, "flag value '0x%04x' is unknown", command.flags);
  }
  return call.checkReserved(command.reserved, "reserved bytes have to be zero");
}

uint32_t sendCro(const kit::Call& call, uint8_t channel, const Qor_Can_Ccp_Command_t& command) {
  if (uint32_t code = checkCommand(call, command)) return code;
  kit::RecordWriter record(20);
  record.u8(kSendCro)
      .u8(channel)
      .u16(0)
      .u32(command.timeout)
      .bytes(command.cro, sizeof command.cro)
      .u8(command.retries)
      .u8(static_cast<uint8_t>(command.flags))
      .u16(0);
  std::vector<uint8_t> answer;
  return call.exchange(kCommand, kControlBytes, record, answer);
}

uint32_t readResponse(const kit::Call& call, uint8_t channel, Qor_Can_Ccp_Response_t& response) {
  response = {};
  kit::RecordWriter record(4);
  record.u8(kResponse).u8(channel).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = call.exchange(kCommand, kControlBytes, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  if (!reader.has(kResponseAnswerBytes)) return call.shortAnswer(reader);
  response.state = reader.u8(4) & kStateBits;
  std::ranges::copy(reader.bytes(8, sizeof response.crm), response.crm);
  response.valueByte = reader.u8(16);
  response.errorClass = errorClassOfFirmware(reader.u8(17));
  return 0;
}

uint64_t exchangeLimitMs(const Qor_Can_Ccp_Command_t& command) {
  // Computed in 64 bits so timeout × (retries + 1) cannot wrap: timeout 100 with 2 retries gives
  // 300 + 5000 = 5300 ms.
  return uint64_t{command.timeout} * (uint64_t{command.retries} + 1) + kFirmwareMarginMs;
}

uint32_t exchange(const kit::Call& call, uint8_t channel, const Qor_Can_Ccp_Command_t& command,
                  Qor_Can_Ccp_Response_t& response, uint64_t limitMs) {
  if (uint32_t code = checkCommand(call, command)) return code;
  // The response is read once before the CRO goes out; a failure there ends the exchange with
  // nothing sent.
  if (uint32_t code = readResponse(call, channel, response)) return code;
  if (uint32_t code = sendCro(call, channel, command)) return code;
  // Clamped to the largest 32-bit value, so a limit of 5000000000 ms becomes 4294967295.
  const auto limit = static_cast<uint32_t>(std::min<uint64_t>(limitMs, std::numeric_limits<uint32_t>::max()));
  const std::optional<uint32_t> result = kit::pollUntil(limit, kPollIntervalMs, [&]() -> std::optional<uint32_t> {
    if (uint32_t code = readResponse(call, channel, response)) return code;
    if (finished(response) && !answersEarlierCommand(response, command)) return 0;
    return std::nullopt;
  });
  // An empty poll result means the limit passed without a finished answer; response then holds the
  // last one read.
  return result ? *result : call.fail(kCan.code(kCcpGeneralTimeout));
}

}  // namespace qor::can::ccp
