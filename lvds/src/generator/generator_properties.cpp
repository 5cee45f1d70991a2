// The frame generator's properties and the video multiplexer's source (command 0x27, keyed by the sub-function and
// the channel), which any LVDS port may address, and the generator's raw data on the data channel.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "generator/frame_generator.hpp"
#include "lvds_data_records.hpp"
#include "lvds_generator_records.hpp"
#include "qor_error_codes.h"
#include "qor_lvds_generator.h"

namespace {

using namespace qor;
using namespace qor::lvds;
namespace gen = qor::lvds_generator;
namespace data = qor::lvds_data;

// Passed as the second argument to call.exchange by each of the four property and multiplexer
// functions here; the two data-channel functions pass 1 instead.
constexpr uint8_t kPropertyControlBytes = 2;
// Ids 0 through 11 are accepted. An id of 12 or more is refused by checkPropertyId before any
// record is built.
constexpr uint16_t kLastPropertyId = 11;
// Data_Write refuses a count above 8. The cap also keeps the later static_cast of the count to one
// byte lossless.
constexpr uint32_t kMaxRawBytes = 8;
// This is the only flag bit MuxSource_Set accepts. A flags value of 0 or 1 passes, while 2 or 3
// fails in checkFlags with kUnknownFlag.
constexpr uint32_t kMuxSourceFlags = 1;

// Returns 0 for a known id and the code of call.fail otherwise, so callers can chain it as "if
// (code) return code".
uint32_t checkPropertyId(const kit::Call& call, uint16_t id) {
  return id > kLastPropertyId ? call.fail(kLvds.code(kInvalidParameter), "property id is unknown") : 0;
}

}  // namespace

extern "C" {

// Checks run in this order: the id, then the value pointer (only when length is nonzero, so a null
// value with length 0 is accepted), then the size limit from call.parameterLength. After the
// checks, the head and the value bytes go out in one record.
uint32_t Qor_Lvds_FrameGenerator_Property_SetById(uint32_t port, uint8_t channel, uint16_t id, uint16_t length,
                                                  const void* value) {
  return onLvds(port, [=](const kit::Call& call) {
    if (uint32_t code = checkPropertyId(call, id)) return code;
    if (length != 0) {
      if (uint32_t code = call.checkPointer(value, "value")) return code;
    }
    uint32_t maximum = 0;
    if (uint32_t code = call.parameterLength(&maximum)) return code;
    // The sum is taken in 64 bits so that a length near 0xFFFF cannot wrap past the limit. The
    // value may be at most maximum minus the head's size.
    if (uint64_t{length} + sizeof(gen::PropertyHead) > maximum) {
      return call.fail(kLvds.code(kInvalidParameter), "too many data bytes");
    }
    kit::RecordWriter record(sizeof(gen::PropertyHead) + length);
    // The record is the sub-function, the channel, two zero bytes, the id and the length, then
    // exactly length value bytes, which matches the size given to the writer.
    record.u8(gen::kPropertySet).u8(channel).u16(0).u16(id).u16(length).bytes(value, length);
    std::vector<uint8_t> answer;
    // Success depends only on exchange's code; the answer's contents are not examined.
    return call.exchange(gen::kPropertyCommand, kPropertyControlBytes, record, answer);
  });
}

// *length is in and out. On entry it is the room in value; on success it becomes the property's
// size. Value is checked for null only when that room is nonzero.
uint32_t Qor_Lvds_FrameGenerator_Property_GetById(uint32_t port, uint8_t channel, uint16_t id, uint16_t* length,
                                                  void* value) {
  return onLvds(port, [=](const kit::Call& call) {
    if (uint32_t code = checkPropertyId(call, id)) return code;
    if (uint32_t code = call.checkPointer(length, "length")) return code;
    if (*length != 0) {
      if (uint32_t code = call.checkPointer(value, "value")) return code;
    }
    kit::RecordWriter record(sizeof(gen::PropertyHead));
    // A get request carries a length of 0 and no value bytes.
    record.u8(gen::kPropertyGet).u8(channel).u16(0).u16(id).u16(0);
    std::vector<uint8_t> answer;
    if (uint32_t code = call.exchange(gen::kPropertyCommand, kPropertyControlBytes, record, answer)) return code;
    const kit::AnswerReader reader(answer);
    // Both head fields are read before one complete() check, which catches an answer too short to
    // hold the head.
    const uint16_t answeredId = reader.u16(offsetof(gen::PropertyHead, id));
    const uint16_t declared = reader.u16(offsetof(gen::PropertyHead, length));
    if (!reader.complete()) return call.shortAnswer(reader);
    // An answer for a different id is reported as an internal server error and is never copied
    // out.
    if (answeredId != id) return call.fail(QOR_ERR_SERVER_INTERNAL);
    const auto bytes = reader.bytes(sizeof(gen::PropertyHead), declared);
    // This second check catches an answer shorter than the head plus the declared length. For
    // example, a declared 10 with only 6 bytes after the head fails here with
    // kResponseBufferUndersized.
    if (!reader.complete()) {
      return call.fail(kLvds.code(kResponseBufferUndersized), "reponse buffer (%zu bytes) < response data (%zu bytes)",
                       answer.size(), sizeof(gen::PropertyHead) + declared);
    }
    // If *length is 4 and the property needs 6, this fails with "needs 6 bytes". Both value and
    // *length are left unchanged.
    if (declared > *length) {
      return call.fail(kLvds.code(kUserBufferTooSmall), "the property value needs %u bytes", unsigned{declared});
    }
    // The copy is skipped for an empty property, so a null value with *length 0 is never touched.
    if (declared != 0) std::memcpy(value, bytes.data(), declared);
    *length = declared;
    return 0u;
  });
}

// The four bytes of reserved are checked before anything is sent. The record is the sub-function,
// three zero bytes, the flags, the two source bytes and two zero bytes. Unlike the property
// records, it carries no channel byte.
uint32_t Qor_Lvds_FrameGenerator_MuxSource_Set(uint32_t port, const Qor_Lvds_FrameGenerator_MuxSource_t* source) {
  return onLvds(port, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(source, "source")) return code;
    if (uint32_t code = checkFlags(call, source->flags, kMuxSourceFlags)) return code;
    if (uint32_t code = call.checkReserved(source->reserved)) return code;
    kit::RecordWriter record(sizeof(gen::MuxSourceSet));
    record.u8(gen::kMuxSourceSet).zeros(3).u32(source->flags).u8(source->first).u8(source->second).u16(0);
    std::vector<uint8_t> answer;
    return call.exchange(gen::kPropertyCommand, kPropertyControlBytes, record, answer);
  });
}

// All four flags bytes go through checkReserved. The request is the sub-function followed by seven
// zero bytes.
uint32_t Qor_Lvds_FrameGenerator_MuxSource_Get(uint32_t port, const uint8_t flags[4],
                                               Qor_Lvds_FrameGenerator_MuxSourceResult_t* result) {
  return onLvds(port, [=](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(flags, "flags")) return code;
    if (uint32_t code = call.checkPointer(result, "result")) return code;
    if (uint32_t code = call.checkReserved(std::span(flags, 4))) return code;
    kit::RecordWriter record(sizeof(gen::MuxSourceQuery));
    record.u8(gen::kMuxSourceGet).zeros(7);
    std::vector<uint8_t> answer;
    if (uint32_t code = call.exchange(gen::kPropertyCommand, kPropertyControlBytes, record, answer)) return code;
    const kit::AnswerReader reader(answer);
    Qor_Lvds_FrameGenerator_MuxSourceResult_t read{};
    read.first = reader.u8(offsetof(gen::MuxSourceAnswer, first));
    read.second = reader.u8(offsetof(gen::MuxSourceAnswer, second));
    // *result is written only after both bytes were read from a long enough answer, so a short
    // answer leaves it as it was.
    if (!reader.complete()) return call.shortAnswer(reader);
    *result = read;
    return 0u;
  });
}

// checkFlags runs with its default allowed mask of 0, so any nonzero flags value is refused. The
// record is a 32-bit sub-command, the count as one byte, three zero bytes and then count data
// bytes.
uint32_t Qor_Lvds_FrameGenerator_Data_Write(uint32_t port, uint32_t flags, uint32_t count, const uint8_t* bytes) {
  return generatorCall(port, [=](const kit::Call& call) {
    if (uint32_t code = checkFlags(call, flags)) return code;
    if (count > kMaxRawBytes) return call.fail(kLvds.code(kInvalidParameter), "max number of bytes = %u", kMaxRawBytes);
    if (count != 0) {
      if (uint32_t code = call.checkPointer(bytes, "data")) return code;
    }
    kit::RecordWriter record(sizeof(data::RawWriteHead) + count);
    record.u32(data::kRawWrite).u8(static_cast<uint8_t>(count)).zeros(3).bytes(bytes, count);
    std::vector<uint8_t> answer;
    return call.exchange(data::kCommand, 1, record, answer);
  });
}

// *length is the caller's room on entry and the number of bytes copied on return. bytes may be
// null only when that room is 0.
uint32_t Qor_Lvds_FrameGenerator_Data_Read(uint32_t port, uint32_t flags, uint32_t* length, void* bytes) {
  return generatorCall(port, [=](const kit::Call& call) {
    if (uint32_t code = checkFlags(call, flags)) return code;
    if (uint32_t code = call.checkPointer(length, "length")) return code;
    if (*length != 0) {
      if (uint32_t code = call.checkPointer(bytes, "data")) return code;
    }
    kit::RecordWriter record(sizeof(uint32_t));
    record.u32(data::kRawRead);
    std::vector<uint8_t> answer;
    if (uint32_t code = call.exchange(data::kCommand, 1, record, answer)) return code;
    const kit::AnswerReader reader(answer);
    const uint32_t count = reader.u32(offsetof(data::RawReadAnswer, count));
    if (!reader.complete()) return call.shortAnswer(reader);
    const auto arrived = reader.rest(sizeof(data::RawReadAnswer));
    // When the data fits, every declared byte must have arrived. With a count of 6 and only 5
    // bytes after the head, the function returns a short answer and copies nothing.
    if (count <= *length) {
      if (count > arrived.size()) return call.shortAnswer(reader);
      std::copy_n(arrived.begin(), count, static_cast<uint8_t*>(bytes));
      *length = count;
      return 0u;
    }
    // More than the room: the room is filled, as far as the bytes arrived.
    const uint32_t room = *length;
    *length = static_cast<uint32_t>(std::min<size_t>(room, arrived.size()));
    std::copy_n(arrived.begin(), *length, static_cast<uint8_t*>(bytes));
    // For example, with *length 4, a count of 6 and 6 bytes arrived, 4 bytes are copied, *length
    // stays 4, and this error reports 6 against 4. If only 3 bytes had arrived, 3 would be copied
    // and *length would become 3.
    return call.fail(kLvds.code(kUserBufferTooSmall), "%u bytes were read but the buffer can hold only %u bytes", count,
                     room);
  });
}

}  // extern "C"
