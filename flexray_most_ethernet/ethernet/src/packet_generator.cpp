// The packet generator (command 0x21): reset, configuration with the frame to send, and its state.
#include <iterator>
#include <vector>

#include "ethernet_library.hpp"
#include "qor_ethernet_packet_generator.h"

namespace qor::ethernet {
namespace {

constexpr uint8_t kGeneratorCommand = 0x21;
// Every exchange passes the same 32-byte capacity, but only the state answer is read.
constexpr uint32_t kGeneratorAnswerCapacity = 32;
constexpr size_t kConfigHeadBytes = 24;
constexpr size_t kStateAnswerBytes = 32;
// Where the state answer holds the values of the result, in the result's order.
constexpr size_t kValueOffsets[] = {24, 28, 12, 16, 20};

// The sub-function is the first u32 of every record this command sends.
enum GeneratorSubFunction : uint32_t { kReset = 0, kConfigure = 1, kState = 2 };

uint32_t exchange(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer) {
  return call.exchange(kGeneratorCommand, 1, record, answer, kGeneratorAnswerCapacity);
}

uint32_t reset(const kit::Call& call) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  // 4 bytes: the reset record carries only the sub-function.
  kit::RecordWriter record(4);
  record.u32(kReset);
  std::vector<uint8_t> answer;
  return exchange(call, record, answer);
}

uint32_t configure(const kit::Call& call, const Qor_Ethernet_PktGen_Config_t* config) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = call.checkFlags(config->flags, QOR_ETHERNET_PKT_GEN_FLAGS)) return code;
  if (uint32_t code = call.checkReserved(config->reserved)) return code;
  // The mode and the frame length are checked before the record is sized, so the record never
  // exceeds 24 bytes plus the maximum frame length.
  if (config->mode > QOR_ETHERNET_PKT_GEN_MAX_MODE) return call.fail(kEthernet.code(kUnknownMode));
  if (config->frameLength > QOR_ETHERNET_PKT_GEN_MAX_FRAME_BYTES) {
    return call.fail(kEthernet.code(kInvalidParameter), "maximum length is %u bytes",
                     QOR_ETHERNET_PKT_GEN_MAX_FRAME_BYTES);
  }
  // 24 head bytes plus the frame: sub-function 4, flags 1 with 3 bytes of pad, mode 1 with 1 byte
  // of pad, length 2, three values 12. A frameLength of 0 sends the head alone.
  kit::RecordWriter record(kConfigHeadBytes + config->frameLength);
  // Only the low byte of the flags is sent, and value3 goes ahead of value1 and value2.
  record.u32(kConfigure).u8(static_cast<uint8_t>(config->flags)).zeros(3).u8(config->mode).u8(0);
  record.u16(config->frameLength).u32(config->value3).u32(config->value1).u32(config->value2);
  record.bytes(config->frame, config->frameLength);
  std::vector<uint8_t> answer;
  return exchange(call, record, answer);
}

uint32_t getState(const kit::Call& call, const uint32_t* flags, Qor_Ethernet_PktGen_State_t* state) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  if (uint32_t code = call.checkPointer(flags, "flags")) return code;
  if (uint32_t code = call.checkPointer(state, "state")) return code;
  // The flags pass only against an allowed mask of 0 and are not sent; the record carries a zero
  // in their place.
  if (uint32_t code = call.checkFlags(*flags, 0)) return code;
  kit::RecordWriter record(8);
  record.u32(kState).u32(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchange(call, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, kStateAnswerBytes)) return code;
  // The mode is the u32 at byte 8. A mode above QOR_ETHERNET_PKT_GEN_MAX_MODE is reported as
  // QOR_ETHERNET_PKT_GEN_MODE_UNKNOWN, not as the raw number.
  const uint32_t mode = reader.u32(8);
  *state = {};
  // The status is byte 4 masked to the status bits. The state was zeroed just before, so any
  // member not set here reads 0.
  state->status = reader.u8(4) & QOR_ETHERNET_PKT_GEN_STATUS_BITS;
  state->mode = static_cast<uint8_t>(mode <= QOR_ETHERNET_PKT_GEN_MAX_MODE ? mode : QOR_ETHERNET_PKT_GEN_MODE_UNKNOWN);
  // values[0] comes from byte 24 and values[2] from byte 12. The highest offset is 28, and 28 plus
  // 4 fits the 32 bytes the answer check demands.
  for (size_t i = 0; i < std::size(kValueOffsets); ++i) state->values[i] = reader.u32(kValueOffsets[i]);
  return 0;
}

}  // namespace
}  // namespace qor::ethernet

using namespace qor::ethernet;
using qor::kit::Call;

// Any exception becomes the code from kEthernet.failedCall for the port.
uint32_t Qor_Ethernet_PktGen_Reset(uint32_t port) try { return reset(Call(kEthernet, port)); } catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_PktGen_Config(uint32_t port, const Qor_Ethernet_PktGen_Config_t* config) try {
  return configure(Call(kEthernet, port), config);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_PktGen_GetState(uint32_t port, const uint32_t* flags, Qor_Ethernet_PktGen_State_t* state) try {
  return getState(Call(kEthernet, port), flags, state);
} catch (...) {
  return kEthernet.failedCall(port);
}
