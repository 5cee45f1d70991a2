// The TOG channel: command 0x21 with the sub-function and the channel as its two control bytes.
#include <vector>

#include "io_library.hpp"
#include "qor_io.h"
#include "qor_kit/record_writer.hpp"

namespace qor::io {
namespace {

// There is no sub-function word here: the first two record bytes, the sub-function and the
// channel, serve as the control bytes.
constexpr uint8_t kTogCommand = 0x21;
constexpr uint8_t kControlBytes = 2;
constexpr uint32_t kAnswerRoom = 4;
constexpr uint8_t kModeSet = 0;
constexpr uint8_t kTimingsSet = 1;

// Every TOG request goes out with room for a four-byte answer, and that answer is discarded.
uint32_t sendTog(const kit::Call& call, const kit::RecordWriter& record) {
  std::vector<uint8_t> answer;
  return call.exchange(kTogCommand, kControlBytes, record, answer, kAnswerRoom);
}

}  // namespace
}  // namespace qor::io

using qor::io::kIo;

uint32_t Qor_Io_Tog_Mode_Set(uint32_t port, uint8_t channel, uint8_t mode) try {
  const qor::kit::Call call(kIo, port);
  if (uint32_t code = qor::io::checkIoInterface(call)) return code;
  // Modes above QOR_IO_TOG_MOST_MODE fail before any exchange.
  if (mode > QOR_IO_TOG_MOST_MODE) {
    return call.fail(qor::io::codeOf(qor::io::kUnknownMode), "mode value '0x%02x' is unknown", mode);
  }
  // Eight bytes: sub-function, channel, a zero half-word, mode, a zero half-word and a zero byte.
  qor::kit::RecordWriter record(8);
  record.u8(qor::io::kModeSet).u8(channel).u16(0).u8(mode).u16(0).u8(0);
  return qor::io::sendTog(call, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Tog_Timings_Set(uint32_t port, uint8_t channel, const Qor_Io_Tog_Timings_t* timings) try {
  const qor::kit::Call call(kIo, port);
  if (uint32_t code = qor::io::checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(timings, "timings")) return code;
  // Four head bytes (sub-function, channel and two zeros), then the timing bytes as given, without
  // any check of their content.
  qor::kit::RecordWriter record(4 + sizeof timings->bytes);
  record.u8(qor::io::kTimingsSet).u8(channel).u8(0).u8(0).bytes(timings->bytes, sizeof timings->bytes);
  return qor::io::sendTog(call, record);
} catch (...) {
  return kIo.failedCall(port);
}
