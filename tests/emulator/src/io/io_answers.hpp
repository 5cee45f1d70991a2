// What the emulated I/O, sequence and serial channel firmware build their answers from.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>

#include "io_serial_protocol.hpp"
#include "qor_emulator/device.hpp"
#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {

inline void put16(Bytes& bytes, uint16_t value) { appendLittleEndian(bytes, value, 2); }
inline void put32(Bytes& bytes, uint32_t value) { appendLittleEndian(bytes, value, 4); }

// Answers are put together by resize and copy, which GCC 12 does not misread as overflows in optimised builds.
inline void append(Bytes& bytes, std::span<const uint8_t> more) {
  if (more.empty()) return;
  const size_t at = bytes.size();
  bytes.resize(at + more.size());
  std::memcpy(bytes.data() + at, more.data(), more.size());
}

// The first count parameter bytes, zero-filled where the parameters are shorter: an answer's head.
inline Bytes head(std::span<const uint8_t> parameters, size_t count) {
  Bytes bytes;
  append(bytes, parameters.first(std::min(count, parameters.size())));
  bytes.resize(count, 0);
  return bytes;
}

// Hands the commands of the device's interface ioInterface to firmware->answer(frame) from now on; the firmware keeps
// them only while it lives. Frames of other interfaces, and all once it is gone, get a negative acknowledge with
// refusal.
template <class Firmware>
void serveInterface(Device& device, std::initializer_list<uint8_t> commands, uint8_t ioInterface,
                    const std::shared_ptr<Firmware>& firmware, uint32_t refusal) {
  const std::weak_ptr<Firmware> weak = firmware;
  const Handler handler = [weak, ioInterface, refusal](const ReceivedFrame& frame) -> Reply {
    const auto alive = weak.lock();
    if (!alive || frame.header().TPort != ioInterface) return frame.negativeAcknowledge(refusal, "refused");
    return alive->answer(frame);
  };
  for (uint8_t command : commands) device.onCommand(command, handler);
}

// What a test inspects of a model's table: get(entry) of key's entry under the model's lock, none without one.
template <class Value, class Table, class Key, class Get>
Value inspect(std::mutex& mutex, const Table& table, const Key& key, Get get, Value none = Value{}) {
  std::lock_guard lock(mutex);
  const auto found = table.find(key);
  return found == table.end() ? none : Value(get(found->second));
}

// A numbered property of a serial channel: records {head, u16 id, u16 0[, u32 value]}. A set keeps the value and
// answers the head; a read answers the record's first 8 bytes and the value. Ids beyond the table and short records
// get a negative acknowledge with refusal.
template <size_t N>
Reply answerProperty(const ReceivedFrame& frame, std::array<uint32_t, N>& properties, bool set, uint32_t refusal) {
  const auto parameters = frame.parameters();
  const uint16_t id = readU16LE(parameters, 4).value_or(UINT16_MAX);
  if (id >= N) return frame.negativeAcknowledge(refusal, "refused");
  if (!set) {
    Bytes data = head(parameters, io_serial::kPropertyReadBytes);
    put32(data, properties[id]);
    return frame.response(data);
  }
  const std::optional<uint32_t> value = readU32LE(parameters, io_serial::kPropertyValueOffset);
  if (!value) return frame.negativeAcknowledge(refusal, "refused");
  properties[id] = *value;
  return frame.response(head(parameters, io_serial::kHeadBytes));
}

}  // namespace qor::emulator
