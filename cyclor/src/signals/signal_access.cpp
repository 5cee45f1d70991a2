// The signal table's exported operations: configuration, write, read, information and lookups.
#include <algorithm>
#include <cstring>
#include <set>

#include "cyclor_library.hpp"
#include "qor_api.h"
#include "signals/signal_table.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace {

// Internal type codes for array signals. These skip the value check on write, and a dynamic array
// also skips the fixed read size.
constexpr uint32_t kFixedArray = 9;
constexpr uint32_t kDynamicArray = 10;
// Run-time sub-command that asks the firmware for one segment of a signal's value.
constexpr uint32_t kSignalRead = 2;
// A value arrives in segments; a firmware that never ends it is given up on after this many.
constexpr uint32_t kMaxSegments = 1024;

// Pin the sizes and offsets of the exchanged structs, so any layout change stops compilation here
// rather than misplacing fields at run time.
static_assert(sizeof(Qor_Cyclor_Signal_Config_t) == 320);
static_assert(offsetof(Qor_Cyclor_Signal_Config_t, internalBitSize) == 264);
static_assert(offsetof(Qor_Cyclor_Signal_Config_t, physicalType) == 280);
static_assert(offsetof(Qor_Cyclor_Signal_Config_t, physicalMinValue) == 288);
static_assert(sizeof(Qor_Cyclor_Signal_Info_t) == 336);
static_assert(offsetof(Qor_Cyclor_Signal_Info_t, internalType) == 292);
static_assert(offsetof(Qor_Cyclor_Signal_Info_t, physicalMinValue) == 296);
static_assert(offsetof(Qor_Cyclor_Signal_Info_t, physicalType) == 328);
static_assert(sizeof(Qor_Cyclor_Signal_AssemblyBuffer_Fw_t) == 260);

// Checks one record before it enters a table: reserved bytes zero, transmission mode 1 or 2, types
// 0 to 12 and length type 0 to 2. The first rule that fails sets the error, naming the record's
// index.
uint32_t checkRecord(const kit::Call& call, const Qor_Cyclor_Signal_Config_t& record, uint32_t index) {
  if (record.reserved0 != 0 || record.reserved1[0] != 0 || record.reserved1[1] != 0 ||
      std::any_of(std::begin(record.reserved2), std::end(record.reserved2), [](uint8_t b) { return b != 0; })) {
    return call.fail(kCyclor.code(kInvalidParameter), "reserved bytes have to be zero (signal index %u)", index);
  }
  if (record.transmissionMode != 1 && record.transmissionMode != 2) {
    return call.fail(kCyclor.code(kUnknownMode), "TransmissionMode value is unknown (signal index %u)", index);
  }
  if (record.internalType > 12)
    return call.fail(kCyclor.code(kInvalidParameter), "internal type value is unknown (signal index %u)", index);
  if (record.physicalType > 12)
    return call.fail(kCyclor.code(kInvalidParameter), "physical type value is unknown (signal index %u)", index);
  if (record.signalLengthType > 2) {
    return call.fail(kCyclor.code(kInvalidParameter), "signal length type value is unknown (signal index %u)", index);
  }
  return 0;
}

uint32_t invalidSignalId(const kit::Call& call) {
  return call.fail(kCyclor.code(kInvalidParameter), "invalid signal id");
}

// Zeroes info first, so every field not set below reads as 0. The name is copied at the full size
// of info's name field.
void fillInfo(const Signal& signal, Qor_Cyclor_Signal_Info_t& info) {
  info = Qor_Cyclor_Signal_Info_t{};
  memcpy(info.name, signal.name, sizeof info.name);
  info.offset = signal.offset;
  info.factor = signal.factor;
  info.internalMinValue = signal.internalMin;
  info.internalMaxValue = signal.internalMax;
  info.internalDefaultValue = signal.internalDefault;
  info.internalType = static_cast<uint8_t>(signal.internalType);
  info.internalSize = signal.internalSize;
  info.physicalMinValue = signal.physicalMin;
  info.physicalMaxValue = signal.physicalMax;
  info.physicalType = static_cast<uint8_t>(signal.physicalType);
  info.physicalSize = signal.physicalSize;
}

// The signal's raw value from the firmware, segment by segment, into value (room bytes); *total: its length.
uint32_t readRaw(const kit::Call& call, uint16_t signalId, uint8_t* value, uint32_t room, uint32_t* total) {
  // The request holds the sub-command, a zero word, the signal id and a zero half-word. The same
  // record is sent for every segment.
  kit::RecordWriter record = runTimeRecord();
  record.u32(kSignalRead).u32(0).u16(signalId).u16(0);
  uint32_t got = 0;
  *total = 0;
  for (uint32_t round = 0; round < kMaxSegments; ++round) {
    std::vector<uint8_t> answer;
    if (uint32_t code = runTime(call, restbus::kComRunTimeCommand, record, answer)) return code;
    const kit::AnswerReader reader(answer);
    // Each answer is at least 12 bytes long: the total at 6, this segment's length at 8, a "more"
    // flag at 10 and the segment's bytes from 12.
    if (uint32_t code = call.checkAnswer(reader, 12)) return code;
    *total = reader.u16(6);
    const uint16_t length = reader.u16(8);
    const bool more = reader.u16(10) != 0;
    const std::span<const uint8_t> segment = reader.bytes(12, length);
    if (!reader.complete()) return call.shortAnswer(reader);
    // Bytes beyond room are counted but not copied, so total still reports the size needed. For
    // example, with room 8 and two segments of 6 with total 12: 6 bytes are copied, then 2, got
    // reaches 12, and total > room fails with kBufferTooSmall.
    const uint32_t fits = got < room ? std::min<uint32_t>(length, room - got) : 0;
    if (fits != 0) memcpy(value + got, segment.data(), fits);
    got += length;
    if (!more || got >= *total) {
      if (*total > room) return call.fail(kCyclor.code(kBufferTooSmall), "%u bytes are needed", *total);
      return 0;
    }
    // An empty segment that still claims more cannot make progress, so the loop ends and reports
    // that the value did not end.
    if (length == 0) break;
  }
  return call.fail(kCyclor.code(kConfigurationError), "the value of signal %u did not end", signalId);
}

}  // namespace

namespace qor::cyclor {

// Builds a map from signal id to a shared Signal, checking each record and refusing a repeated id.
// The map is cleared first; on failure it holds the records that came before the failing one.
uint32_t describeSignals(const kit::Call& call, std::span<const Qor_Cyclor_Signal_Config_t> records,
                         SignalMap& signals) {
  signals.clear();
  for (uint32_t i = 0; i < records.size(); ++i) {
    const Qor_Cyclor_Signal_Config_t& record = records[i];
    if (uint32_t code = checkRecord(call, record, i)) return code;
    auto signal = std::make_shared<Signal>();
    describeSignal(record, *signal);
    if (!signals.emplace(record.signalId, signal).second) {
      return call.fail(kCyclor.code(kInvalidParameter),
                       "ComId %u of signal '%s' with signal index %u is used multiple times", record.signalId,
                       signal->name, i);
    }
  }
  return 0;
}

}  // namespace qor::cyclor

extern "C" {

// After the interface and flag checks, clears the port's table. A zero count, a bad pointer or a
// rejected record therefore leaves it empty, and only a fully described set replaces it.
uint32_t Qor_Cyclor_Signal_Config2(uint32_t port, uint32_t flags, uint32_t count,
                                   const Qor_Cyclor_Signal_Config_t* records) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, 0)) return code;
  clearSignals(port);
  if (count == 0) return 0;
  if (uint32_t code = call.checkPointer(records, "records")) return code;
  SignalMap signals;
  if (uint32_t code = describeSignals(call, std::span(records, count), signals)) return code;
  return replaceSignals(port, std::move(signals));
} catch (...) {
  // An exception also leaves the port's table cleared.
  clearSignals(port);
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Signal_Write(uint32_t port, uint8_t mode, uint32_t flags, uint16_t signalId, uint16_t valueSize,
                                 const void* value) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, 0x1)) return code;
  const std::shared_ptr<Signal> signal = findSignal(port, signalId);
  if (!signal) return invalidSignalId(call);
  if (valueSize != 0) {
    if (uint32_t code = call.checkPointer(value, "value")) return code;
  }
  // Flag 0x1 turns off the value check; array signals are never checked.
  const bool check = (flags & 0x1) == 0 && signal->internalType != kFixedArray && signal->internalType != kDynamicArray;
  Qor_Cyclor_Signal_AssemblyBuffer_Fw_t buffer{};
  if (uint32_t code = convertForWriting(call, *signal, mode, check, valueSize, value, buffer)) return code;
  // Sends only the used part: buffer.length plus 4 bytes from the buffer's start.
  return Qor_Cyclor_WriteSignal(port, reinterpret_cast<const uint8_t*>(&buffer), buffer.length + 4u);
} catch (...) {
  return kCyclor.failedCall(port);
}

// Reads one value in mode 0, sized by internalSize, or in mode 1, sized by physicalSize. Both
// modes read raw bytes through readRaw and pass them to convertAfterReading. Mode 0 reads straight
// into value; mode 1 reads into scratch and copies back the converted value. Status bit 0x1 is set
// when the conversion reports the value not within.
uint32_t Qor_Cyclor_Signal_Read(uint32_t port, uint8_t mode, uint32_t flags, uint16_t signalId, uint32_t* status,
                                uint16_t* valueSize, void* value) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  // status is zeroed before the remaining checks, so it reads 0 on any later early failure.
  if (status != nullptr) *status = 0;
  if (uint32_t code = call.checkFlags(flags, 0)) return code;
  if (uint32_t code = call.checkPointer(status, "status")) return code;
  if (uint32_t code = call.checkPointer(valueSize, "valueSize")) return code;
  const std::shared_ptr<Signal> signal = findSignal(port, signalId);
  if (!signal) return invalidSignalId(call);
  if (mode > 1) return call.fail(kCyclor.code(kUnknownMode), "mode '0x%02x' is unknown", mode);
  // A dynamic signal's internal value has no fixed size: the caller's size is its room.
  const bool dynamic = mode == 0 && signal->internalType == kDynamicArray;
  const uint16_t expected = mode == 0 ? signal->internalSize : signal->physicalSize;
  // For example, a signal of internal size 4 read in mode 0 needs *valueSize 4; a dynamic array
  // accepts any size as its room.
  if (!dynamic && *valueSize != expected) {
    return call.fail(kCyclor.code(kInvalidValueSize), "valueSize needs to be '%u' (bytes)", expected);
  }
  if (*valueSize != 0) {
    if (uint32_t code = call.checkPointer(value, "value")) return code;
  }
  // Read into room for the internal value and its conversion; the caller gets the size it asked for.
  uint8_t scratch[QOR_CYCLOR_SIGNAL_VALUE_SIZE] = {};
  const uint32_t room = mode == 0 ? *valueSize : sizeof scratch;
  uint8_t* into = mode == 0 ? static_cast<uint8_t*>(value) : scratch;
  uint32_t total = 0;
  if (uint32_t code = readRaw(call, signalId, into, room, &total)) {
    // On kBufferTooSmall the needed size appears only in the recorded text; *valueSize reports the
    // bytes filled, which equal the room.
    if (mode == 0 && total > room) *valueSize = static_cast<uint16_t>(room);
    return code;
  }
  if (mode == 0) {
    *valueSize = static_cast<uint16_t>(std::min<uint32_t>(total, room));
    // Conversion reads the internal size: a shorter value from the firmware is checked on a copy.
    memcpy(scratch, into, std::min<size_t>(*valueSize, sizeof scratch));
  }
  bool within = true;
  if (uint32_t code = convertAfterReading(call, *signal, mode, &within, nullptr, scratch)) return code;
  if (mode == 1) {
    // Copies back exactly the physical size checked above.
    memcpy(value, scratch, expected);
    *valueSize = expected;
  }
  if (!within) *status |= 0x1;
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Signal_GetSignalInfo(uint32_t port, uint16_t signalId, Qor_Cyclor_Signal_Info_t* info) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(info, "info")) return code;
  const std::shared_ptr<Signal> signal = findSignal(port, signalId);
  if (!signal) return invalidSignalId(call);
  fillInfo(*signal, *info);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Signal_GetSignalList(uint32_t port, uint32_t* count, Qor_Cyclor_Signal_Info_t* list) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  const auto signals = allSignals(port);
  // Fills at most *count entries. For example, *count 3 with 5 signals fills 3, sets *count to 3
  // and fails with kNotEnoughMemory. A count of 0 with signals present just reports that failure.
  const auto filled = static_cast<uint32_t>(std::min<size_t>(*count, signals.size()));
  if (filled != 0) {
    if (uint32_t code = call.checkPointer(list, "list")) return code;
  }
  for (uint32_t i = 0; i < filled; ++i) fillInfo(*signals[i], list[i]);
  *count = filled;
  if (filled < signals.size()) {
    return call.fail(kCyclor.code(kNotEnoughMemory), "could not return signal information for all %zu signals",
                     signals.size());
  }
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Signal_GetNumberOfSignals(uint32_t port, uint32_t* count) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  *count = static_cast<uint32_t>(allSignals(port).size());
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Signal_GetSignalHandle(uint32_t port, const char* name, uint16_t* signalId) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(name, "name")) return code;
  if (uint32_t code = call.checkPointer(signalId, "signalId")) return code;
  for (const auto& signal : allSignals(port)) {
    // Names are compared over the full name field, so a name that fills it need not be terminated.
    // The first signal in allSignals order with that name wins.
    if (strncmp(signal->name, name, sizeof signal->name) == 0) {
      *signalId = signal->signalId;
      return 0;
    }
  }
  // %.255s bounds the caller's name in the text.
  return call.fail(kCyclor.code(kSignalNotFound), "signal '%.255s' was not found", name);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Signal_GetSignalTransmissionMode(uint32_t port, uint16_t signalId, uint8_t* mode) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(mode, "mode")) return code;
  const std::shared_ptr<Signal> signal = findSignal(port, signalId);
  // Unlike the other lookups, this failure text names the id.
  if (!signal) return call.fail(kCyclor.code(kInvalidParameter), "invalid signal id '%u'", signalId);
  *mode = static_cast<uint8_t>(signal->transmissionMode);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // extern "C"
