// Trigger routing and the time base: which source drives each trigger output, how time stamps synchronise, and the
// current time stamp.
#include <vector>

#include "qor_io.h"
#include "trigger_commands.hpp"

namespace qor::io {
namespace {

constexpr char kOutputZero[] = "output number may not be '0'";
constexpr uint32_t kSourceNumberZeroAllowed = 5;  // with the type "no source"
// Only the two low flag bits reach the firmware. The from-0 flag is accepted too, but stays in the
// library as the per-port note.
constexpr uint32_t kFirmwareTimestampFlags = 0x3;
constexpr uint32_t kTimestampFlags = kFirmwareTimestampFlags | QOR_IO_TIMESTAMP_SOURCE_FROM_0;
// The bits kept from the flags byte of the configuration answer.
constexpr uint32_t kAnsweredTimestampFlags = 0x7;

}  // namespace
}  // namespace qor::io

using qor::io::checkIoInterface;
using qor::io::exchangeTrigger;
using qor::io::kIo;
using qor::io::triggerRecord;
using qor::io::TriggerSub;
using qor::kit::Call;

uint32_t Qor_Io_Trigger_Source_Set(uint32_t port, uint32_t outputType, uint8_t output, uint32_t sourceType,
                                   uint8_t source) try {
  const Call call(kIo, port);
  uint8_t outputFromZero = 0;
  // Output numbers are counted from 1 here and passed to Set2 counted from 0.
  if (uint32_t code = qor::io::fromOne(call, output, qor::io::kOutputZero, &outputFromZero)) return code;
  // A nonzero source is passed less one, so source 3 becomes 2.
  if (source != 0) return Qor_Io_Trigger_Source_Set2(port, outputType, outputFromZero, sourceType, source - 1);
  // Source 0 is allowed only with no source or with type 5, and is then passed as 0.
  if (sourceType != QOR_IO_TRIGGER_NO_SOURCE && sourceType != qor::io::kSourceNumberZeroAllowed) {
    return call.fail(qor::kit::GeneralError::InvalidParameter, "source number may not be '0'");
  }
  return Qor_Io_Trigger_Source_Set2(port, outputType, outputFromZero, sourceType, 0);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_Source_Set2(uint32_t port, uint32_t outputType, uint8_t output, uint32_t sourceType,
                                    uint8_t source) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  uint8_t firmwareOutput = 0;
  // Both types are converted before anything is sent, so an obsolete or unknown type fails the
  // call.
  if (uint32_t code = qor::io::outputTypeToFirmware(call, outputType, &firmwareOutput)) return code;
  uint8_t firmwareSource = 0;
  if (uint32_t code = qor::io::sourceTypeToFirmware(call, sourceType, &firmwareSource)) return code;
  qor::kit::RecordWriter record = triggerRecord(TriggerSub::SourceSet, 8);
  // Eight bytes: the sub-function word, then the firmware output type, output number, firmware
  // source type and source number.
  record.u8(firmwareOutput).u8(output).u8(firmwareSource).u8(source);
  return exchangeTrigger(call, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_Source_Get(uint32_t port, uint32_t outputType, uint8_t output, uint32_t* sourceType,
                                   uint8_t* source) try {
  const Call call(kIo, port);
  uint8_t outputFromZero = 0;
  if (uint32_t code = qor::io::fromOne(call, output, qor::io::kOutputZero, &outputFromZero)) return code;
  if (uint32_t code = Qor_Io_Trigger_Source_Get2(port, outputType, outputFromZero, sourceType, source)) return code;
  *source = static_cast<uint8_t>(*source + 1);
  return 0;
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_Source_Get2(uint32_t port, uint32_t outputType, uint8_t output, uint32_t* sourceType,
                                    uint8_t* source) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(sourceType, "sourceType")) return code;
  if (uint32_t code = call.checkPointer(source, "source")) return code;
  uint8_t firmwareOutput = 0;
  if (uint32_t code = qor::io::outputTypeToFirmware(call, outputType, &firmwareOutput)) return code;
  qor::kit::RecordWriter record = triggerRecord(TriggerSub::SourceGet, 8);
  record.u8(firmwareOutput).u8(output).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeTrigger(call, record, answer)) return code;
  const qor::kit::AnswerReader reader(answer);
  // The answer needs eight bytes: the firmware source type at offset 6, converted back, and the
  // source number at 7.
  if (uint32_t code = call.checkAnswer(reader, 8)) return code;
  *sourceType = qor::io::sourceTypeToApplication(reader.u8(6));
  *source = reader.u8(7);
  return 0;
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_TimestampConfig_Set(uint32_t port, const Qor_Io_Trigger_TimestampConfig_t* config) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = call.checkFlags(config->flags, qor::io::kTimestampFlags)) return code;
  uint8_t sourceType = 0;
  if (uint32_t code = qor::io::sourceTypeToFirmware(call, config->syncSourceType, &sourceType)) return code;
  // The from-0 choice is stored per port so that TimestampConfig_Get can return the number in the
  // same counting.
  const bool fromZero = (config->flags & QOR_IO_TIMESTAMP_SOURCE_FROM_0) != 0;
  qor::io::noteSyncSourceFromZero(port, fromZero);
  // Counted from 0, the number is sent as given; otherwise 0 fails and 3 is sent as 2.
  uint8_t sourceNumber = config->syncSourceNumber;
  if (!fromZero) {
    if (uint32_t code =
            qor::io::fromOne(call, config->syncSourceNumber, "sync source number may not be '0'", &sourceNumber)) {
      return code;
    }
  }
  uint8_t edge = 0;
  if (uint32_t code = qor::io::kTriggerEdge.toFirmware(call, config->edge, &edge)) return code;
  uint8_t clock = 0;
  if (uint32_t code = qor::io::kClockSource.toFirmware(call, config->clockSource, &clock)) return code;
  qor::kit::RecordWriter record = triggerRecord(TriggerSub::TimestampConfigSet, 16);
  // Sixteen bytes: the sub-function word, the two firmware flag bits as a word, source type,
  // source number, edge, clock and a zero word.
  record.u32(config->flags & qor::io::kFirmwareTimestampFlags).u8(sourceType).u8(sourceNumber).u8(edge).u8(clock);
  record.u32(0);
  return exchangeTrigger(call, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_TimestampConfig_Get(uint32_t port, Qor_Io_Trigger_TimestampConfig_t* config) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  // flags is cleared before the exchange, so it reads 0 when the exchange or the length check
  // fails.
  config->flags = 0;
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeTrigger(call, triggerRecord(TriggerSub::TimestampConfigGet, 4), answer)) return code;
  const qor::kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, 12)) return code;
  const bool fromZero = qor::io::syncSourceFromZero(port);
  const uint8_t number = reader.u8(9);
  // This port's from-0 note adds QOR_IO_TIMESTAMP_SOURCE_WAS_FROM_0 beside the three answered
  // bits.
  config->flags =
      (reader.u8(4) & qor::io::kAnsweredTimestampFlags) | (fromZero ? QOR_IO_TIMESTAMP_SOURCE_WAS_FROM_0 : 0);
  config->syncSourceType = static_cast<uint8_t>(qor::io::sourceTypeToApplication(reader.u8(8)));
  // Without the note, firmware number 2 is returned as 3; with it, as 2.
  config->syncSourceNumber = fromZero ? number : static_cast<uint8_t>(number + 1);
  // Edge and clock come back counted from 1, or as 0 for a firmware value past the enumeration's
  // count.
  config->edge = qor::io::kTriggerEdge.toApplication(reader.u8(10));
  config->clockSource = qor::io::kClockSource.toApplication(reader.u8(11));
  return 0;
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Trigger_Timestamp_Get(uint32_t port, uint32_t stamp[2]) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(stamp, "stamp")) return code;
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeTrigger(call, triggerRecord(TriggerSub::TimestampGet, 4), answer)) return code;
  const qor::kit::AnswerReader reader(answer);
  // The answer needs twelve bytes: stamp[0] takes the word at offset 4 and stamp[1] the word at 8.
  if (uint32_t code = call.checkAnswer(reader, 12)) return code;
  stamp[0] = reader.u32(4);
  stamp[1] = reader.u32(8);
  return 0;
} catch (...) {
  return kIo.failedCall(port);
}
