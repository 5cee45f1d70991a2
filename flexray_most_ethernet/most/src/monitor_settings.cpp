// The MOST monitor's settings that the library passes through: the streaming-data selection, the input and the data
// hold time.
#include <algorithm>
#include <cstring>
#include <vector>

#include "monitor_records.hpp"
#include "most_library.hpp"
#include "qor_most_monitor.h"

namespace qor::most {
namespace {

// The streaming record's head is 12 bytes: the selector byte and three zeros, the flags byte and
// three zeros, then the count byte and three zeros. The selected bytes start at offset 12. In the
// answer, flags sit at offset 4 and the count at offset 8.
constexpr size_t kStreamingHeadBytes = 12;
// The input answer must reach its value byte at offset 4, so it needs 5 bytes.
constexpr size_t kInputAnswerBytes = 5;
// The hold time is a 16-bit value at offset 4, so the answer needs 6 bytes.
constexpr size_t kHoldTimeAnswerBytes = 6;

// A count of 0 lets bytes be null, and then nothing is appended after the head. The record is the
// head plus count bytes; for example, a count of 3 gives a 15-byte record.
uint32_t setStreamingData(const kit::Call& call, uint32_t flags, uint8_t count, const uint8_t* bytes) {
  if (uint32_t code = checkMostInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, QOR_MOST_MONITOR_STREAMING_FLAGS)) return code;
  if (count > 0) {
    if (uint32_t code = call.checkPointer(bytes, "bytes")) return code;
  }
  kit::RecordWriter record(kStreamingHeadBytes + count);
  record.u8(monitor::kStreamingData).zeros(3).u8(static_cast<uint8_t>(flags)).zeros(3);
  record.u8(count).zeros(3).bytes(bytes, count);
  return sendMonitorSetting(call, record);
}

// *count is in and out. On entry it is the capacity of bytes, and it is read before any answer is
// fetched. On success it becomes the number of bytes written.
uint32_t getStreamingData(const kit::Call& call, uint32_t* flags, uint8_t* count, uint8_t* bytes) {
  if (uint32_t code = checkMostInterface(call)) return code;
  if (uint32_t code = call.checkPointer(flags, "flags")) return code;
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  if (*count > 0) {
    if (uint32_t code = call.checkPointer(bytes, "bytes")) return code;
  }
  std::vector<uint8_t> received;
  if (uint32_t code = readMonitorSetting(call, monitor::kReadStreamingData, received)) return code;
  const kit::AnswerReader answer(received);
  if (!answer.has(kStreamingHeadBytes)) return shortAnswer(call, answer.size());
  // The count announced at offset 8 goes to itemsThatFit with the 12-byte head and an item size of
  // 1. Its result, cast to 8 bits, is the number of bytes copied.
  const auto selected = static_cast<uint8_t>(answer.itemsThatFit(answer.u8(8), kStreamingHeadBytes, 1));
  // This check comes before any output is written, so on an undersized buffer the flags, count and
  // bytes keep their old values. The message carries the number of bytes needed.
  if (selected > *count) {
    return call.fail(kit::GeneralError::ResponseBufferUndersized,
                     "'%u' bytes are nedded for configured streaming data bytes", selected);
  }
  *flags = answer.u8(4) & QOR_MOST_MONITOR_STREAMING_FLAGS;
  // Only the masked flags and the selected bytes behind the head reach the caller.
  std::ranges::copy(answer.bytes(kStreamingHeadBytes, selected), bytes);
  *count = selected;
  return 0;
}

// An input above QOR_MOST_MONITOR_INPUT_MAX fails before anything is sent. The 8-byte record is
// the selector and three zeros, then the input byte and three zeros.
uint32_t setInput(const kit::Call& call, uint32_t input) {
  if (uint32_t code = checkMostInterface(call)) return code;
  if (input > QOR_MOST_MONITOR_INPUT_MAX) return call.fail(kit::GeneralError::InvalidParameter, "unknown input");
  kit::RecordWriter record(8);
  record.u8(monitor::kInputSelection).zeros(3).u8(static_cast<uint8_t>(input)).zeros(3);
  return sendMonitorSetting(call, record);
}

uint32_t getInput(const kit::Call& call, uint32_t* input) {
  if (uint32_t code = checkMostInterface(call)) return code;
  if (uint32_t code = call.checkPointer(input, "input")) return code;
  std::vector<uint8_t> received;
  if (uint32_t code = readMonitorSetting(call, monitor::kReadInputSelection, received)) return code;
  const kit::AnswerReader answer(received);
  if (!answer.has(kInputAnswerBytes)) return shortAnswer(call, answer.size());
  const uint8_t value = answer.u8(4);
  // The value is checked before it is stored, so *input is left unchanged when the firmware
  // reports an unknown input.
  if (value > QOR_MOST_MONITOR_INPUT_MAX) {
    return call.fail(kit::GeneralError::InvalidResponseParameter, "input '%u' is unknown", value);
  }
  *input = value;
  return 0;
}

// Every 16-bit time is accepted. The record is the selector and three zeros, the time as u16, and
// a zero u16 that pads it to 8 bytes.
uint32_t setHoldTime(const kit::Call& call, uint16_t time) {
  if (uint32_t code = checkMostInterface(call)) return code;
  kit::RecordWriter record(8);
  record.u8(monitor::kDataHoldTime).zeros(3).u16(time).u16(0);
  return sendMonitorSetting(call, record);
}

uint32_t getHoldTime(const kit::Call& call, uint16_t* time) {
  if (uint32_t code = checkMostInterface(call)) return code;
  if (uint32_t code = call.checkPointer(time, "time")) return code;
  std::vector<uint8_t> received;
  if (uint32_t code = readMonitorSetting(call, monitor::kReadDataHoldTime, received)) return code;
  const kit::AnswerReader answer(received);
  if (!answer.has(kHoldTimeAnswerBytes)) return shortAnswer(call, answer.size());
  *time = answer.u16(4);
  return 0;
}

}  // namespace
}  // namespace qor::most

using qor::kit::Call;
using qor::most::kMost;

// Each exported function builds a Call for kMost and the port and runs the matching helper. The
// catch turns any exception into kMost.failedCall(port), so no exception leaves through the C
// interface.
uint32_t Qor_Most_Monitor_StreamingDataConfig_Set(uint32_t port, uint32_t flags, uint8_t count,
                                                  const uint8_t* bytes) try {
  return qor::most::setStreamingData(Call(kMost, port), flags, count, bytes);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Monitor_StreamingDataConfig_Get(uint32_t port, uint32_t* flags, uint8_t* count, uint8_t* bytes) try {
  return qor::most::getStreamingData(Call(kMost, port), flags, count, bytes);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Monitor_InputSelection_Set(uint32_t port, uint32_t input) try {
  return qor::most::setInput(Call(kMost, port), input);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Monitor_InputSelection_Get(uint32_t port, uint32_t* input) try {
  return qor::most::getInput(Call(kMost, port), input);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Monitor_DataHoldTime_Set(uint32_t port, uint16_t time) try {
  return qor::most::setHoldTime(Call(kMost, port), time);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Monitor_DataHoldTime_Get(uint32_t port, uint16_t* time) try {
  return qor::most::getHoldTime(Call(kMost, port), time);
} catch (...) {
  return kMost.failedCall(port);
}
