// Digital and analog inputs and outputs: their states, their numbers, and setting the outputs.
#include <optional>

#include "channel_states.hpp"
#include "qor_api.h"
#include "qor_error_codes.h"
#include "qor_io.h"

namespace qor::io {
namespace {

// The commands that the output setters send; the state reads use the ChannelKind commands instead.
constexpr uint8_t kAnalogOutputsSet = 0x58;
constexpr uint8_t kDigitalOutputsSet = 0x71;
constexpr uint8_t kDigitalOutputsReset = 0x72;
constexpr uint8_t kDigitalOutputsSetDirect = 0x73;
// Second u16 of the switch record: listed numbers follow, or the command applies to all outputs.
constexpr uint16_t kListedOutputs = 0;
constexpr uint16_t kAllOutputs = 1;
// Every output record starts with a u16 count and a second u16.
constexpr size_t kRecordHead = 4;
// Each analog entry is u16 output, u16 zero, u32 value.
constexpr size_t kAnalogEntry = 8;

// The model's row; a host type beyond the table is the core's "unknown device type", with an empty text.
uint32_t rowOfPort(const kit::Call& call, IoFacts* row) {
  // Looks the row up by the port's host interface type. A type without a row fails with the core's
  // code and no text.
  const std::optional<IoFacts> found = modelChannels(Qor_GetHostInterfaceType(call.port()));
  if (!found) return call.fail(QOR_ERR_API_UNKNOWN_DEVICE_TYPE);
  *row = *found;
  return 0;
}

// The row's IoCount picks where the count comes from. None leaves *count as the caller set it and
// returns success.
uint32_t countOf(const kit::Call& call, const ChannelKind* kind, IoCount from, AnalogDirection direction,
                 uint16_t* count) {
  switch (from) {
    case IoCount::Firmware:
      return countByFirmware(call, *kind, count);
    case IoCount::Transceivers:
      return countAnalogByTransceivers(call, direction, count);
    case IoCount::None:
      break;
  }
  return 0;
}

enum class Switch : uint8_t { Set, Reset };

// flags may be 0 or QOR_IO_OUTPUTS_ALL. With all, the record is only the head, though count still
// goes in the first u16. Otherwise the numbers follow: the list {3, 5} gives the bytes u16 2, u16
// 0, 3, 5.
uint32_t switchOutputs(const kit::Call& call, Switch how, uint32_t flags, uint16_t count, const uint8_t* outputs) {
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, QOR_IO_OUTPUTS_ALL)) return code;
  // Equality is enough because checkFlags allowed no other bit.
  const bool all = flags == QOR_IO_OUTPUTS_ALL;
  if (!all && count != 0) {
    if (uint32_t code = call.checkPointer(outputs, "outputs")) return code;
  }
  kit::RecordWriter record(kRecordHead + (all ? 0 : count));
  record.u16(count).u16(all ? kAllOutputs : kListedOutputs);
  if (!all) {
    for (uint16_t i = 0; i < count; ++i) {
      // The whole list is checked before any byte is appended. Only Set refuses output 0; Reset
      // passes it on.
      if (how == Switch::Set && outputs[i] == 0) {
        return call.fail(kit::GeneralError::InvalidParameter, "output[%u]: output number may not be '0'", i);
      }
    }
    record.bytes(outputs, count);
  }
  return call.send(how == Switch::Set ? kDigitalOutputsSet : kDigitalOutputsReset, record);
}

}  // namespace
}  // namespace qor::io

using qor::IoFacts;
using qor::io::AnalogDirection;
using qor::io::checkIoInterface;
using qor::io::kIo;
using qor::kit::Call;

// *count is zeroed only after the pointer check, so every later failure leaves it 0.
uint32_t Qor_Io_Inputs_Analog_GetNumberOfInputs(uint32_t port, uint16_t* count) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  *count = 0;
  IoFacts row{};
  if (uint32_t code = qor::io::rowOfPort(call, &row)) return code;
  return qor::io::countOf(call, &qor::io::kAnalogInputs, row.analogInputs, AnalogDirection::Inputs, count);
} catch (...) {
  return kIo.failedCall(port);
}

// Pointer and number checks happen in readSelectedStates, after the command has been sent.
uint32_t Qor_Io_Inputs_Analog_GetState(uint32_t port, uint16_t count, const uint8_t* inputs, uint32_t* values) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::readSelectedStates(call, qor::io::kAnalogInputs, count, inputs, values);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Inputs_Digital_GetNumberOfInputs(uint32_t port, uint16_t* count) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  *count = 0;
  IoFacts row{};
  if (uint32_t code = qor::io::rowOfPort(call, &row)) return code;
  return qor::io::countOf(call, &qor::io::kDigitalInputs, row.digitalInputs, AnalogDirection::Inputs, count);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Inputs_Digital_GetState(uint32_t port, uint16_t count, const uint8_t* inputs, uint8_t* states) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::readSelectedStates(call, qor::io::kDigitalInputs, count, inputs, states);
} catch (...) {
  return kIo.failedCall(port);
}

// *count is zeroed before the interface check whenever it is not null. Unlike the other counters,
// an unknown model returns success with 0.
uint32_t Qor_Io_Outputs_Analog_GetNumberOfOutputs(uint32_t port, uint16_t* count) try {
  const Call call(kIo, port);
  if (count != nullptr) *count = 0;
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  // A model beyond the table has no analog outputs the library knows of.
  const std::optional<IoFacts> row = qor::io::modelChannels(Qor_GetHostInterfaceType(port));
  if (!row) return 0;
  return qor::io::countOf(call, nullptr, row->analogOutputs, AnalogDirection::Outputs, count);
} catch (...) {
  return kIo.failedCall(port);
}

// The record holds u16 count and two zero bytes, then eight bytes per output, so two outputs make
// 20 bytes. Output numbers are sent as given.
uint32_t Qor_Io_Outputs_Analog_Set(uint32_t port, uint16_t count, const uint16_t* outputs, const uint32_t* values) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (count != 0) {
    if (uint32_t code = call.checkPointer(outputs, "outputs")) return code;
    if (uint32_t code = call.checkPointer(values, "values")) return code;
  }
  qor::kit::RecordWriter record(qor::io::kRecordHead + qor::io::kAnalogEntry * count);
  record.u16(count).u8(0).u8(0);
  for (uint16_t i = 0; i < count; ++i) record.u16(outputs[i]).u16(0).u32(values[i]);
  return call.send(qor::io::kAnalogOutputsSet, record);
} catch (...) {
  return kIo.failedCall(port);
}

// Set and Reset share switchOutputs and differ only in the command and the refusal of output 0.
uint32_t Qor_Io_Outputs_Digital_Set(uint32_t port, uint32_t flags, uint16_t count, const uint8_t* outputs) try {
  return qor::io::switchOutputs(Call(kIo, port), qor::io::Switch::Set, flags, count, outputs);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Outputs_Digital_Reset(uint32_t port, uint32_t flags, uint16_t count, const uint8_t* outputs) try {
  return qor::io::switchOutputs(Call(kIo, port), qor::io::Switch::Reset, flags, count, outputs);
} catch (...) {
  return kIo.failedCall(port);
}

// The bits are copied raw after u16 byteCount and u16 zero. byteCount 0 sends the four-byte head
// alone.
uint32_t Qor_Io_Outputs_Digital_SetDirect(uint32_t port, uint16_t byteCount, const uint8_t* bits) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (byteCount != 0) {
    if (uint32_t code = call.checkPointer(bits, "bits")) return code;
  }
  qor::kit::RecordWriter record(qor::io::kRecordHead + byteCount);
  record.u16(byteCount).u16(0).bytes(bits, byteCount);
  return call.send(qor::io::kDigitalOutputsSetDirect, record);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Outputs_Digital_GetState(uint32_t port, uint16_t count, const uint8_t* outputs, uint8_t* states) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::readSelectedStates(call, qor::io::kDigitalOutputs, count, outputs, states);
} catch (...) {
  return kIo.failedCall(port);
}

// Unlike the analog outputs, an unknown model here is an error through rowOfPort.
uint32_t Qor_Io_Outputs_Digital_GetNumberOfOutputs(uint32_t port, uint16_t* count) try {
  const Call call(kIo, port);
  if (count != nullptr) *count = 0;
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  IoFacts row{};
  if (uint32_t code = qor::io::rowOfPort(call, &row)) return code;
  return qor::io::countOf(call, &qor::io::kDigitalOutputs, row.digitalOutputs, AnalogDirection::Outputs, count);
} catch (...) {
  return kIo.failedCall(port);
}
