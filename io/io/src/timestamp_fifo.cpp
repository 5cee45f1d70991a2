// The time-stamp FIFO of a software input line: the controller stamps the line's edges, the host reads the stamps.
#include <algorithm>
#include <optional>
#include <vector>

#include "qor_io.h"
#include "trigger_answers.hpp"
#include "trigger_commands.hpp"

namespace qor::io {
namespace {

// The channel the firmware gets: as given with flag bit 0, else counted from 1.
uint32_t fifoChannel(const kit::Call& call, uint32_t flags, uint8_t channel, uint8_t* firmwareChannel) {
  // With QOR_IO_TSFIFO_CHANNEL_FROM_0 set, the channel goes to the firmware unchanged and the call
  // succeeds. Otherwise fromOne rejects 0 and subtracts one, so channel 3 becomes firmware channel
  // 2.
  if (flags & QOR_IO_TSFIFO_CHANNEL_FROM_0) {
    *firmwareChannel = channel;
    return 0;
  }
  return fromOne(call, channel, "channel may not be '0'", firmwareChannel);
}

// The checks run in an order that matters: the pointer before any field is read, then that only
// the from-0 flag is set, then the reserved bytes, and only then is the channel converted. The
// first nonzero code is returned.
uint32_t checkSelector(const kit::Call& call, const Qor_Io_Trigger_TsFifo_Selector_t* fifo, uint8_t* channel) {
  if (uint32_t code = call.checkPointer(fifo, "fifo")) return code;
  if (uint32_t code = call.checkFlags(fifo->flags, QOR_IO_TSFIFO_CHANNEL_FROM_0)) return code;
  if (uint32_t code = call.checkReserved(fifo->reserved)) return code;
  return fifoChannel(call, fifo->flags, fifo->channel, channel);
}

}  // namespace
}  // namespace qor::io

using qor::io::checkIoInterface;
using qor::io::exchangeTrigger;
using qor::io::kIo;
using qor::io::triggerRecord;
using qor::io::TriggerSub;
using qor::kit::Call;

uint32_t Qor_Io_Trigger_SoftwareIn_TsFifo_Reset(uint32_t port, const Qor_Io_Trigger_TsFifo_Selector_t* fifo) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  uint8_t channel = 0;
  if (uint32_t code = qor::io::checkSelector(call, fifo, &channel)) return code;
  // Eight bytes: the four-byte sub-function word from triggerRecord, the firmware channel and
  // three zero bytes.
  qor::kit::RecordWriter record = triggerRecord(TriggerSub::FifoReset, 8);
  record.u8(channel).zeros(3);
  return exchangeTrigger(call, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_SoftwareIn_TsFifo_Init(uint32_t port, const Qor_Io_Trigger_TsFifo_Config_t* config) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = call.checkFlags(config->flags, QOR_IO_TSFIFO_CHANNEL_FROM_0)) return code;
  if (uint32_t code = call.checkReserved(config->reserved)) return code;
  uint8_t channel = 0;
  if (uint32_t code = qor::io::fifoChannel(call, config->flags, config->channel, &channel)) return code;
  uint8_t edge = 0;
  if (uint32_t code = qor::io::kTriggerEdge.toFirmware(call, config->edge, &edge)) return code;
  // Sixteen bytes: the sub-function word, a zero word, the channel, the edge counted from 0, a
  // zero half-word and the parameter.
  qor::kit::RecordWriter record = triggerRecord(TriggerSub::FifoInit, 16);
  record.u32(0).u8(channel).u8(edge).u16(0).u32(config->parameter);
  return exchangeTrigger(call, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_SoftwareIn_TsFifo_Read(uint32_t port, const Qor_Io_Trigger_TsFifo_Selector_t* fifo,
                                               uint16_t* count, Qor_Io_Trigger_TsFifo_Entry_t* entries) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  uint8_t channel = 0;
  if (uint32_t code = qor::io::checkSelector(call, fifo, &channel)) return code;
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  // entries is required only when the caller offers room. A count of 0 with no buffer still asks
  // the controller, and it succeeds only when no stamps arrive.
  if (*count != 0) {
    if (uint32_t code = call.checkPointer(entries, "entries")) return code;
  }
  qor::kit::RecordWriter record = triggerRecord(TriggerSub::FifoRead, 8);
  record.u8(channel).zeros(3);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeTrigger(call, record, answer)) return code;
  const std::optional<uint16_t> carried = qor::io::fifoStampCount(answer);
  // An answer shorter than its own count of stamps needs is reported as a short answer, and
  // nothing is copied.
  if (!carried) return call.shortAnswer(qor::kit::AnswerReader(answer));
  const uint16_t named = *carried;
  if (named == 0) {
    *count = 0;
    return 0;
  }
  // Copies as many stamps as fit. With room for 5 and 3 named, 3 are copied and *count becomes 3.
  // With room for 2 and 3 named, 2 are copied and the call fails with ResponseBufferUndersized
  // naming 3, leaving *count at 2.
  const uint16_t copied = std::min(*count, named);
  for (uint16_t i = 0; i < copied; ++i) entries[i] = qor::io::fifoStamp(answer, i);
  if (copied < named) {
    return call.fail(qor::kit::GeneralError::ResponseBufferUndersized,
                     "entry buffer too small for all returnes entries (%u)", named);
  }
  *count = named;
  return 0;
} catch (...) {
  return kIo.failedCall(port);
}
