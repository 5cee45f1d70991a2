// The lines of the trigger bus (inputs or outputs) and the software trigger lines the host writes and reads.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "qor_io.h"
#include "trigger_answers.hpp"
#include "trigger_commands.hpp"

namespace qor::io {
namespace {

// A bus-direction record is an 8-byte head (the sub-function word, the count and three zero
// bytes), then 4 bytes per channel.
constexpr size_t kBusHead = 8;
constexpr size_t kBusEntry = 4;
// Software output values 0 to 2 are accepted.
constexpr uint8_t kLastSoftwareValue = 2;
constexpr char kChannelZero[] = "channel may not be '0'";

// Shared by the software output and input reads, which differ only in sub-function.
uint32_t readLine(uint32_t port, TriggerSub sub, uint8_t channel, uint32_t* state) {
  const kit::Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(state, "state")) return code;
  *state = 0;
  kit::RecordWriter record = triggerRecord(sub, 8);
  record.u8(channel).zeros(3);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeTrigger(call, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The answer needs five bytes; only bit 0 of byte 4 is returned.
  if (uint32_t code = call.checkAnswer(reader, 5)) return code;
  *state = reader.u8(4) & 1;
  return 0;
}

}  // namespace
}  // namespace qor::io

using qor::io::checkIoInterface;
using qor::io::exchangeTrigger;
using qor::io::kIo;
using qor::io::triggerRecord;
using qor::io::TriggerSub;
using qor::kit::Call;

uint32_t Qor_Io_Trigger_TriggerBusDirection_Set(uint32_t port, uint8_t count,
                                                const Qor_Io_Trigger_BusChannel_t* channels) try {
  const Call call(kIo, port);
  if (count != 0) {
    if (uint32_t code = call.checkPointer(channels, "channels")) return code;
  }
  // The converted copy lives in a local array of UINT8_MAX entries, which holds any count a
  // uint8_t can carry. It is passed to Set2, which makes the interface check and the remaining
  // checks.
  std::array<Qor_Io_Trigger_BusChannel_t, UINT8_MAX> fromZero{};
  for (unsigned i = 0; i < count; ++i) {
    // Channels are counted from 1 here. A 0 fails before anything is sent, and the message names
    // its position counted from 0.
    if (channels[i].channel == 0) {
      return call.fail(qor::kit::GeneralError::InvalidParameter, "channel number of channel %u may not be '0'", i);
    }
    fromZero[i] = channels[i];
    fromZero[i].channel = static_cast<uint8_t>(channels[i].channel - 1);
  }
  return Qor_Io_Trigger_TriggerBusDirection_Set2(port, count, fromZero.data());
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_TriggerBusDirection_Set2(uint32_t port, uint8_t count,
                                                 const Qor_Io_Trigger_BusChannel_t* channels) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (count != 0) {
    if (uint32_t code = call.checkPointer(channels, "channels")) return code;
  }
  qor::kit::RecordWriter record =
      triggerRecord(TriggerSub::BusDirectionSet, qor::io::kBusHead + qor::io::kBusEntry * count);
  record.u8(count).zeros(3);
  for (unsigned i = 0; i < count; ++i) {
    // Each entry is checked while the record is built, so a bad reserved field or direction in any
    // entry fails the whole call before the exchange.
    if (uint32_t code = call.checkReserved(channels[i].reserved, "reserved bytes have to be 0")) return code;
    uint8_t direction = 0;
    if (uint32_t code = qor::io::kBusDirection.toFirmware(call, channels[i].direction, &direction)) return code;
    // The channel goes out as given, counted from 0, followed by the direction counted from 0 and
    // a zero half-word.
    record.u8(channels[i].channel).u8(direction).u16(0);
  }
  return exchangeTrigger(call, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_TriggerBusDirection_Get(uint32_t port, uint8_t* count,
                                                Qor_Io_Trigger_BusChannel_t* channels) try {
  const uint32_t code = Qor_Io_Trigger_TriggerBusDirection_Get2(port, count, channels);
  // On any failure the count is zeroed when a pointer was given. This includes a too small buffer,
  // for which Get2 has already filled entries.
  if (code != 0) {
    if (count != nullptr) *count = 0;
    return code;
  }
  // Only the entries that Get2 reported are shifted to counting from 1.
  for (uint8_t i = 0; i < *count; ++i) ++channels[i].channel;
  return 0;
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_TriggerBusDirection_Get2(uint32_t port, uint8_t* count,
                                                 Qor_Io_Trigger_BusChannel_t* channels) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  // channels is required only when the caller offers room for at least one entry.
  if (*count != 0) {
    if (uint32_t code = call.checkPointer(channels, "channels")) return code;
  }
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeTrigger(call, triggerRecord(TriggerSub::BusDirectionGet, 4), answer)) {
    *count = 0;
    return code;
  }
  const std::optional<uint8_t> carried = qor::io::busChannelCount(answer);
  if (!carried) {
    *count = 0;
    return call.shortAnswer(qor::kit::AnswerReader(answer));
  }
  const uint8_t named = *carried;
  // With room for 2 and 4 channels named, 2 are copied, *count becomes 2, and the call fails with
  // ResponseBufferUndersized naming 4.
  const uint8_t copied = std::min(*count, named);
  for (uint8_t i = 0; i < copied; ++i) channels[i] = qor::io::busChannel(answer, i);
  *count = copied;
  if (copied < named) {
    return call.fail(qor::kit::GeneralError::ResponseBufferUndersized,
                     "there are %u channels - not all channel information could be returned", named);
  }
  return 0;
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_SoftwareOut_Write(uint32_t port, uint8_t channel, uint8_t value, uint32_t parameter) try {
  uint8_t fromZero = 0;
  // The variants without the 2 suffix convert a channel counted from 1 and call the 2 variant,
  // which takes it counted from 0.
  if (uint32_t code = qor::io::fromOne(Call(kIo, port), channel, qor::io::kChannelZero, &fromZero)) return code;
  return Qor_Io_Trigger_SoftwareOut_Write2(port, fromZero, value, parameter);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_SoftwareOut_Write2(uint32_t port, uint8_t channel, uint8_t value, uint32_t parameter) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  // Values above 2 fail with UnknownMode. The record is 12 bytes: the sub-function word, channel,
  // value, a zero half-word and the parameter.
  if (value > qor::io::kLastSoftwareValue) return call.fail(qor::kit::GeneralError::UnknownMode);
  qor::kit::RecordWriter record = triggerRecord(TriggerSub::SoftwareOutWrite, 12);
  record.u8(channel).u8(value).u16(0).u32(parameter);
  return exchangeTrigger(call, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_SoftwareOut_Read(uint32_t port, uint8_t channel, uint32_t* state) try {
  uint8_t fromZero = 0;
  if (uint32_t code = qor::io::fromOne(Call(kIo, port), channel, qor::io::kChannelZero, &fromZero)) return code;
  return Qor_Io_Trigger_SoftwareOut_Read2(port, fromZero, state);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_SoftwareOut_Read2(uint32_t port, uint8_t channel, uint32_t* state) try {
  // Reads go through readLine, which makes the interface check itself.
  return qor::io::readLine(port, TriggerSub::SoftwareOutRead, channel, state);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_SoftwareIn_Read(uint32_t port, uint8_t channel, uint32_t* state) try {
  uint8_t fromZero = 0;
  if (uint32_t code = qor::io::fromOne(Call(kIo, port), channel, qor::io::kChannelZero, &fromZero)) return code;
  return Qor_Io_Trigger_SoftwareIn_Read2(port, fromZero, state);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_SoftwareIn_Read2(uint32_t port, uint8_t channel, uint32_t* state) try {
  return qor::io::readLine(port, TriggerSub::SoftwareInRead, channel, state);
} catch (...) {
  return kIo.failedCall(port);
}
