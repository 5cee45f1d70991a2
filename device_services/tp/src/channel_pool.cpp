// The firmware's pool of transport-protocol channels (command 0x8E).
#include <vector>

#include "qor_kit/answer_reader.hpp"
#include "qor_tp.h"
#include "tp_library.hpp"

namespace qor::tp {
namespace {

// Sends a pool record under command 0x8E with two control bytes (sub-function and channel) that
// match the answer to its request, and asks for an 8-byte answer.
uint32_t poolCommand(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer) {
  return call.exchange(tp_protocol::kPoolCommand, tp_protocol::kControlBytes, record, answer,
                       tp_protocol::kPoolAnswerBytes);
}

}  // namespace
}  // namespace qor::tp

using namespace qor;
using namespace qor::tp;

uint32_t Qor_Tp_Channel_Get(uint32_t port, uint8_t* channel) try {
  const kit::Call call(kTp, port);
  if (uint32_t code = checkTp(call)) return code;
  if (uint32_t code = checkPointer(call, channel, "channel")) return code;
  kit::RecordWriter record(4);
  record.u8(tp_protocol::kPoolGet).u8(0).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = poolCommand(call, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The channel byte sits at +5, so the answer must hold at least 6 bytes before either +4 or +5
  // is read.
  if (!reader.has(tp_protocol::kPoolChannelOffset + 1))
    return call.fail(kTp.code(kInvalidResponse), "%s", kResponseTooSmallText);
  // A found byte of 0 means the pool has no free channel, and *channel is left untouched.
  if (reader.u8(tp_protocol::kPoolFoundOffset) == 0) return call.fail(kTp.code(kNoFreeChannel));
  *channel = reader.u8(tp_protocol::kPoolChannelOffset);
  return 0;
} catch (...) {
  // Any exception is turned into a returned error code for this port.
  return kTp.failedCall(port);
}

uint32_t Qor_Tp_Channel_Free(uint32_t port, uint8_t channel) try {
  const kit::Call call(kTp, port);
  if (uint32_t code = checkTp(call)) return code;
  kit::RecordWriter record(4);
  record.u8(tp_protocol::kPoolFree).u8(channel).u16(0);
  std::vector<uint8_t> answer;
  // Only the exchange's own result is returned; the answer's contents are not read.
  return poolCommand(call, record, answer);
} catch (...) {
  return kTp.failedCall(port);
}

uint32_t Qor_Tp_Reset(uint32_t port, uint8_t channel) try {
  const kit::Call call(kTp, port);
  if (uint32_t code = checkTp(call)) return code;
  kit::RecordWriter record(8);
  // Reset sends an 8-byte record with a zero u32 and a zero u16, where Get and Free send 4 bytes.
  record.u8(tp_protocol::kPoolReset).u8(channel).u32(0).u16(0);
  std::vector<uint8_t> answer;
  return poolCommand(call, record, answer);
} catch (...) {
  return kTp.failedCall(port);
}
